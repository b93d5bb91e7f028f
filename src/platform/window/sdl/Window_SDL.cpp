// The main window over SDL2 (works under the "offscreen" video driver).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include "core/Console_Log.h"
#include "platform/window/x11/Window_X11Content.h"
#include "platform/window/x11/Window_X11Manager.h"
#include "platform/window/Window_Platform.h"
#include "platform/window/sdl/Window_SDLPointer.h"
#include "platform/window/sdl/Window_SDLXEvents.h"
#include "platform/window/wayland/Window_WaylandSeat.h"
#include "platform/window/x11/Window_X11Placement.h"
#include "platform/window/x11/Window_X11Pointer.h"
#include "platform/window/x11/Window_X11Record.h"
#include "platform/window/x11/Window_X11ServerLoss.h"

namespace {

std::string g_startError;  // why the video system could not start; empty while it has not failed

// Drivers that show nothing: taken only when asked for by name (SDL_VIDEODRIVER=offscreen), never
// in place of a display that cannot be reached, where the game would run with no window at all.
bool Headless(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

// The drivers to try when none was asked for: every one that shows a window. False when there is
// none.
bool OfferOnlyVisibleDrivers() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (asked && *asked) return true;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (Headless(driver)) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += driver;
  }
  if (drivers.empty()) return false;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return true;
}

// SDL lists the displays of every X screen, each at the origin, and finds a window's screen by
// its position: the window would open on the first screen whatever DISPLAY names. Without RandR's
// list SDL knows only the screen DISPLAY names (and the display modes are read through RandR by
// the display-mode layer, not through SDL).
void KeepToTheNamedScreen() {
  const char* display = std::getenv("DISPLAY");
  const char* colon = display ? std::strrchr(display, ':') : nullptr;
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  if (dot && std::atoi(dot + 1) > 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

// SDL's Wayland driver (2.26) reads a seat at its start without looking whether the compositor
// offers one, and ends the process on a null pointer where none is (headless compositors, sessions
// without input devices). Such a compositor is left out of the drivers to try; a game that asked
// for it alone starts on X where a display is set. False when nothing is left to try.
bool g_waylandLeftOut = false;
bool LeaveOutWaylandWithoutSeat() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::vector<std::string> drivers;
  std::istringstream list(asked ? asked : "");
  for (std::string driver; std::getline(list, driver, ',');)
    if (!driver.empty()) drivers.push_back(driver);
  auto wayland = [](const std::string& driver) { return SDL_strcasecmp(driver.c_str(), "wayland") == 0; };
  if (std::none_of(drivers.begin(), drivers.end(), wayland) || WaylandSeat_Probe() != WaylandSeat::Missing) return true;
  g_waylandLeftOut = true;
  std::erase_if(drivers, wayland);
  const char* display = std::getenv("DISPLAY");
  if (drivers.empty() && display && *display) drivers.push_back("x11");
  std::string rest;
  for (const std::string& driver : drivers) rest += (rest.empty() ? "" : ",") + driver;
  g_pConsoleOutput->Log("The Wayland compositor offers no seat, which SDL's Wayland driver needs: %s\n",
                        rest.empty() ? "no other video driver to try" : ("trying " + rest).c_str());
  if (rest.empty()) return false;
  // Over SDL_VIDEODRIVER too, which ordinary hints do not override.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, rest.c_str(), SDL_HINT_OVERRIDE);
  return true;
}

std::string NoDisplayText() {
  if (g_waylandLeftOut)
    return "the Wayland compositor offers no seat (keyboard or pointer), which SDL's Wayland driver needs, and no "
           "X display could be used instead";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && *asked) return std::string("the video driver \"") + asked + "\" could not start";
  const char* display = std::getenv("DISPLAY");
  std::string why = display && *display ? std::string("the display \"") + display + "\" cannot be reached"
                                        : std::string("no display is set (DISPLAY is empty)");
  return why + "; to run without a window, set SDL_VIDEODRIVER=offscreen";
}

bool OnX11() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver && std::strcmp(driver, "x11") == 0;
}

// On X the video layer fails this way too when the server goes away under it: the game then ends
// as it does for a lost server at any other moment.
void EndIfXServerGone() {
  if (OnX11()) X11ServerLoss_EndIfGone();
}

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Tried once: every later query would only fail the same way.
  if (!g_startError.empty()) return false;
  KeepToTheNamedScreen();
  if (!OfferOnlyVisibleDrivers() || !LeaveOutWaylandWithoutSeat() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    g_pConsoleError->Log("SDL video init failed: %s\n", SDL_GetError());
    g_startError = NoDisplayText();
    return false;
  }
  return true;
}

class CWindowSDL : public IPlatformWindow {
 public:
  explicit CWindowSDL(SDL_Window* window) : m_window(window) {
    Display* display = nullptr;
    Window own = 0;
    if (X11Window(&display, &own)) {
      X11Manager_LetGoneFramesPass(own);
      m_record = std::make_unique<X11WindowRecord>(display, own);
      // The record lives on the server's events: followed whoever started the video layer.
      WindowSDL_FollowXEvents();
      // The pointer over a window the manager has just moved or made full screen is read again.
      m_record->OnSettled([this] { WindowSDL_PostPointerCheck(m_window); });
    }
  }
  ~CWindowSDL() override {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
  }
  CWindowSDL(const CWindowSDL&) = delete;
  CWindowSDL& operator=(const CWindowSDL&) = delete;

  // On X the size, place and frame are the server's, as its events last showed them (the record
  // asks the server again after a change made here): the video layer's record keeps a size it
  // asked for that the manager refused (a tiling manager keeps its own), misses moves the manager
  // makes to a window it has reparented, and follows only the extents a manager publishes, which
  // some publish late or not at all, and leave behind on a window they no longer frame. Drivers
  // without a window manager (offscreen) have no frame: all four 0.
  void GetClientSize(int* width, int* height) override {
    if (m_record && m_record->ClientSize(width, height)) return;
    SDL_GetWindowSize(m_window, width, height);
  }
  void SetClientSize(int width, int height) override {
    if (ResizeUnderManager(width, height)) return;
    SDL_SetWindowSize(m_window, width, height);
    Changed();
  }
  void GetPosition(int* x, int* y) override {
    if (m_record && m_record->ClientOrigin(x, y)) return;
    SDL_GetWindowPosition(m_window, x, y);
  }
  void SetPosition(int x, int y) override {
    m_placedSinceCreation = true;
    if (m_fullscreen && !OnWayland()) {
      KeepForWindowed(x, y);
      return;
    }
    if (MoveClientTo(x, y)) Changed();
  }
  void GetBordersSize(int* top, int* left, int* bottom, int* right) override {
    if (m_record) {
      m_record->FrameExtents(top, left, bottom, right);
      return;
    }
    SDL_GetWindowBordersSize(m_window, top, left, bottom, right);
  }
  void SetDesktopArea(int x, int y, int width, int height) override {
    if (width > 0 && height > 0) m_area = SDL_Rect{x, y, width, height};
  }
  void Show() override {
    SDL_ShowWindow(m_window);
    if (OnWayland()) {
      SendFixedSizeOnWayland();
      m_placedSinceCreation = true;
      return;
    }
    // A window manager frames the window once it is mapped, in its own time (events stay queued
    // for the pump): a window still where it was created is centred again, now by its outer size.
    SDL_PumpEvents();
    Display* display = nullptr;
    Window window = 0;
    if (X11Window(&display, &window) && X11Manager_Runs(display, window)) {
      X11Content_ShowBlack(display, window);
      AwaitFrame();
      // A compositor's manager frames no X window (sway): it has taken the window once it gives it
      // the keyboard, and a request for full screen before would have it take the window as one
      // of any size (a tiling one tiles it after full screen).
      if (m_managedFullscreen && !HasFrame()) AwaitFocus();
    }
    if (m_fullscreen && !m_managedFullscreen && m_record) {
      // Full screen asked for before the window was shown, placed here: the frame the manager has
      // put around it is known now (one that takes no frame off keeps it, as twm does), so the
      // window is placed again by it, and it is the frame the window comes back to.
      GetBordersSize(&m_windowedFrame[0], &m_windowedFrame[1], &m_windowedFrame[2], &m_windowedFrame[3]);
      PlaceHere(Area(), m_windowedFrame, true);
    } else if (!m_placedSinceCreation || m_managedFullscreen) {
      CentreByOuterSize();
    }
    if (m_managedFullscreen) {
      // Full screen asked for before the window was shown: it is shown as a window first, so that
      // the manager takes it as one (a tiling manager floats a window of fixed size, and leaves it
      // floating after full screen), and where the manager put it is where it comes back to.
      RememberWindowed();
      m_record->CancelMove();
      RequestManagedFullscreen(Area());
      AwaitManagedFullscreen(true);
    }
    m_placedSinceCreation = true;
    Changed();
  }
  // Full screen is asked of the window manager where one runs: only it can put the window above
  // its panels and take its own frame off. Where none runs, it is a borderless window placed over
  // the desktop area here. The video layer's own full screen is not used: it follows its idea of
  // the display, read at start-up, not the mode the display has now, and without a window manager
  // it leaves the window as it was.
  bool SetFullscreen(bool fullscreen) override {
    if (OnWayland()) return SetWaylandFullscreen(fullscreen);
    const bool switched = SwitchFullscreen(fullscreen);
    Changed();
    return switched;
  }
  bool SwitchFullscreen(bool fullscreen) {
    if (fullscreen) {
      SDL_Rect area = Area();
      if (area.w <= 0 || area.h <= 0) return false;
      // Full screen again before the manager has answered its leaving (still awaited, or given up
      // on while the server still shows the window full screen): the window as it was stays the
      // one to come back to.
      if (!m_fullscreen && !Leaving() && !FullscreenOnServer()) RememberWindowed();
      if (m_record) m_record->CancelMove(), m_record->CancelLeave();
      const bool placedHere = m_fullscreen && !m_managedFullscreen;
      m_fullscreen = true;
      m_placedSinceCreation = true;
      if (!placedHere && EnterManagedFullscreen(area)) return true;
      // The manager takes its frame off in its own time: the rectangle is asked for the window
      // without it, and a manager that keeps the frame's corner where it was as it takes it off
      // leaves the client there.
      SDL_SetWindowBordered(m_window, SDL_FALSE);
      const int frameless[4] = {0, 0, 0, 0};
      PlaceHere(area, frameless, true);
      return true;
    }
    if (!m_fullscreen) return true;
    m_fullscreen = false;
    if (!m_managedFullscreen) {
      // Asked for in the frame the window had, which the manager puts back in its own time.
      SDL_SetWindowBordered(m_window, m_windowedBordered ? SDL_TRUE : SDL_FALSE);
      PlaceHere(m_windowed, m_windowedFrame);
      return true;
    }
    // The manager answers in its own time: the pump gives the window back its size and place once
    // it has answered (X11WindowRecord::ExpectLeave). A window not yet shown is given them here.
    if (LeaveManagedFullscreen()) return true;
    SDL_SetWindowSize(m_window, m_windowed.w, m_windowed.h);
    SDL_SetWindowPosition(m_window, m_windowed.x, m_windowed.y);
    // Last: the video layer puts its own record of the size back with the setting, and before the
    // lines above that could still be the full-screen size, which a manager takes a fixed window
    // of for a request for full screen again.
    SDL_SetWindowResizable(m_window, m_windowedResizable ? SDL_TRUE : SDL_FALSE);
    return true;
  }
  // Full screen placed here, where no manager holds it: the window is given the client rectangle
  // as any change of size and move (on X sent without waiting, read as asked until the manager's
  // answer), in the frame (top, left, bottom, right) it is to have. In full screen
  // (`clientCorner`) the client covers the area, and a frame the manager keeps lies outside it.
  void PlaceHere(const SDL_Rect& rect, const int frame[4], bool clientCorner = false) {
    if (!ResizeUnderManager(rect.w, rect.h)) SDL_SetWindowSize(m_window, rect.w, rect.h);
    m_placedSinceCreation = true;
    MoveClientTo(rect.x, rect.y, frame, clientCorner);
  }
  // A move asked in full screen is where the window comes back to as a window: the client corner
  // asked, by the frame the window has now, is put in the frame it had as a window.
  void KeepForWindowed(int x, int y) {
    int top = 0, left = 0, bottom = 0, right = 0;
    GetBordersSize(&top, &left, &bottom, &right);
    auto within = [](int64_t value) {
      return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    m_windowed.x = within(int64_t{x} - left + m_windowedFrame[1]);
    m_windowed.y = within(int64_t{y} - top + m_windowedFrame[0]);
  }
  void SetResizable(bool resizable) override {
    if (Leaving() || m_sizeFixedHere) {
      SetResizableHere(resizable);
      return;
    }
    SDL_SetWindowResizable(m_window, resizable ? SDL_TRUE : SDL_FALSE);
    if (m_record) m_record->Forget();
  }
  void SetTitle(const char* title) override { SDL_SetWindowTitle(m_window, title); }

  bool CreateGLContext(int major, int minor) override {
    if (m_context) return true;
    // The GL library stays loaded for the process: drivers keep state past their last context.
    static bool s_libraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    if (!s_libraryHeld) {
      EndIfXServerGone();
      g_pConsoleError->Log("OpenGL library could not be loaded: %s\n", SDL_GetError());
      return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
      EndIfXServerGone();
      g_pConsoleError->Log("OpenGL context creation failed: %s\n", SDL_GetError());
      return false;
    }
    if (SDL_GL_MakeCurrent(m_window, m_context) == 0) return true;
    EndIfXServerGone();
    return false;
  }
  void* GLProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }
  void GLSwapBuffers() override {
    SDL_GL_SwapWindow(m_window);
    if (m_waylandFullscreenPending && Shown()) EnterWaylandFullscreenOnceMapped();
  }
  void GLSetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
  uint64_t NativeHandle() override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
  }

 private:
  SDL_Rect Area() const {
    SDL_Rect area = m_area;
    if ((area.w <= 0 || area.h <= 0) && SDL_GetDisplayBounds(0, &area) != 0) area = SDL_Rect{0, 0, 0, 0};
    return area;
  }

  // The X connection and window the video layer draws through; false on another window system.
  bool X11Window(Display** display, Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11) {
      *display = info.info.x11.display;
      *window = info.info.x11.window;
      return true;
    }
#endif
    (void)display, (void)window;
    return false;
  }

  bool OnWayland() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
  }

  // A Wayland compositor places its windows itself and makes one full screen only when the window
  // asks through its shell, which the video layer's own full screen does (on the window's output,
  // at the output's mode: Wayland lets no client change modes).
  //
  // A window not yet shown is shown as a window first and made full screen once the compositor
  // has it (EnterWaylandFullscreenOnceMapped): one mapped with full screen asked for has sway take
  // the first pictures it draws at its own size, before its answer, as the size it wants, and
  // answer with full screen at that size rather than the output's.
  bool SetWaylandFullscreen(bool fullscreen) {
    if (fullscreen && !m_fullscreen) SDL_GetWindowSize(m_window, &m_windowed.w, &m_windowed.h);
    const bool change = fullscreen != m_fullscreen;
    m_fullscreen = fullscreen;
    m_waylandFullscreenPending = fullscreen && (m_waylandFullscreenPending || (change && !Shown()));
    if (m_waylandFullscreenPending) return true;
    m_waylandFirstPicture.reset();
    if (change && SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      g_pConsoleError->Log("Full screen could not be %s: %s\n", fullscreen ? "entered" : "left", SDL_GetError());
      return false;
    }
    if (!fullscreen) {
      SDL_SetWindowSize(m_window, m_windowed.w, m_windowed.h);
      SendFixedSizeOnWayland();
    }
    return true;
  }

  // A window of fixed size tells the compositor so through its shell surface, which it has only
  // once shown (and which full screen unfixes): told again before its first picture, by which a
  // tiling compositor decides to float it at its size rather than tile it.
  void SendFixedSizeOnWayland() {
    if (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_RESIZABLE)) return;
    SDL_SetWindowResizable(m_window, SDL_TRUE);
    SDL_SetWindowResizable(m_window, SDL_FALSE);
  }

  // The compositor has taken the window once it has its first picture and gives it the keyboard
  // (a second after the first picture at most, where the seat has no keyboard): full screen is
  // asked for at the first picture after that. Looked at picture by picture: the game goes on.
  void EnterWaylandFullscreenOnceMapped() {
    const auto now = std::chrono::steady_clock::now();
    if (!m_waylandFirstPicture) m_waylandFirstPicture = now;
    if (SDL_GetKeyboardFocus() != m_window && now - *m_waylandFirstPicture < kFocusLimit) return;
    m_waylandFullscreenPending = false;
    m_waylandFirstPicture.reset();
    if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      g_pConsoleError->Log("Full screen could not be entered: %s\n", SDL_GetError());
  }

  void RememberWindowed() {
    if (m_record) m_record->Forget();
    GetPosition(&m_windowed.x, &m_windowed.y);
    SDL_GetWindowSize(m_window, &m_windowed.w, &m_windowed.h);
    const Uint32 flags = SDL_GetWindowFlags(m_window);
    m_windowedBordered = (flags & SDL_WINDOW_BORDERLESS) == 0;
    m_windowedResizable = Resizable();
    int* frame = m_windowedFrame;
    GetBordersSize(&frame[0], &frame[1], &frame[2], &frame[3]);
  }

  bool Leaving() const { return m_record && m_record->Leaving(); }

  bool FullscreenOnServer() {
    Display* display = nullptr;
    Window window = 0;
    return m_record && X11Window(&display, &window) && X11Manager_IsFullscreen(display, window);
  }

  // Whether the window's size is the manager's to change.
  bool Resizable() const {
    return m_sizeFixedHere ? m_windowedResizable : (SDL_GetWindowFlags(m_window) & SDL_WINDOW_RESIZABLE) != 0;
  }
  // Out of full screen, a window's fixed size is set here, not by the video layer: the video layer
  // sends its own record of the window's size and place with the setting, which until its events
  // have caught up with the manager's answer is still the full-screen one. It keeps taking the
  // window as resizable (as full screen made it) until the window is made resizable again or full
  // screen.
  void SetResizableHere(bool resizable) {
    m_windowedResizable = resizable;
    Display* display = nullptr;
    Window window = 0;
    if (Leaving()) m_record->FixLeave(!resizable);
    else if (resizable && X11Window(&display, &window)) X11Placement_Unfix(display, window);
    m_sizeFixedHere = !resizable && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_RESIZABLE) != 0;
  }

  // False when no manager that honours full screen runs. A window not yet shown is made full
  // screen once it is (Show): managers decide at the first mapping how to hold a window (floating
  // or tiled, with a title bar or not), and one mapped in full screen and made resizable for it
  // comes out of it tiled, or a title bar's height low.
  bool EnterManagedFullscreen(const SDL_Rect& area) {
    Display* display = nullptr;
    Window window = 0;
    if (!X11Window(&display, &window)) return false;
    if (m_managedFullscreen) return true;
    if (!m_record || !m_record->HonoursFullscreen()) return false;
    m_managedFullscreen = true;
    if (!Shown()) return true;
    // The manager answers in its own time; until the pump has read its answer, the window reads as
    // covering the area.
    m_record->ExpectFullscreen(area.x, area.y, area.w, area.h);
    RequestManagedFullscreen(area);
    return true;
  }

  // The manager makes a window full screen on the output it lies on: one lying elsewhere is first
  // centred on the area. Where it lies is the place last known, not asked of the server, which the
  // manager may hold while it answers an earlier request.
  void RequestManagedFullscreen(const SDL_Rect& area) {
    Display* display = nullptr;
    Window window = 0;
    if (!X11Window(&display, &window)) return;
    int x = 0, y = 0, width = 0, height = 0;
    if (!m_record || !m_record->KnownClientOrigin(&x, &y)) GetPosition(&x, &y);
    SDL_GetWindowSize(m_window, &width, &height);
    const SDL_Point centre{x + width / 2, y + height / 2};
    // Sent, not waited for: the manager reads it before the request for full screen.
    if (!SDL_PointInRect(&centre, &area)) {
      XMoveWindow(display, window, area.x + (area.w - width) / 2, area.y + (area.h - height) / 2);
      XFlush(display);
    }
    // Managers refuse full screen to a window whose size is fixed. A fixed size not yet told to the
    // video layer, which takes the window as resizable still, is taken off here.
    if (m_sizeFixedHere) X11Placement_Unfix(display, window);
    m_sizeFixedHere = false;
    SDL_SetWindowResizable(m_window, SDL_TRUE);
    AskFullscreen(display, window, true);
  }

  bool Shown() { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) != 0; }

  // Full screen in or out, asked of the manager; of one that holds a window shown, without a
  // question to the server, which the manager may hold while it answers an earlier request.
  void AskFullscreen(Display* display, Window window, bool fullscreen) {
    if (Shown() && m_record && m_record->Root()) X11Manager_AskFullscreen(display, window, m_record->Root(), fullscreen);
    else X11Manager_RequestFullscreen(display, window, fullscreen);
  }

  // Asks the manager to take the window out of full screen and returns at once: until its first
  // answer the window reads as the one it was, and once it has answered, the pump gives it that
  // size and place (X11WindowRecord::ExpectLeave). False when the window is not shown yet (nothing
  // to wait for).
  bool LeaveManagedFullscreen() {
    Display* display = nullptr;
    Window window = 0;
    m_managedFullscreen = false;
    if (!m_record || !X11Window(&display, &window)) return false;
    if (!Shown()) {
      m_record->CancelFullscreen();
      X11Manager_RequestFullscreen(display, window, false);
      return false;
    }
    // Expected before it is asked: an answer made at once is an answer.
    m_record->ExpectLeave(m_windowed.x, m_windowed.y, m_windowed.w, m_windowed.h, !m_windowedResizable,
                          m_windowedFrame);
    AskFullscreen(display, window, false);
    m_sizeFixedHere = !m_windowedResizable && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_RESIZABLE) != 0;
    return true;
  }

  // The manager acts in its own time: waits until it has put the window in or out of full screen
  // (and, going in, the window covers the area), at most a second, so that the size and
  // place read next are its own (events stay queued for the pump).
  void AwaitManagedFullscreen(bool fullscreen) {
    Display* display = nullptr;
    Window window = 0;
    if (!X11Window(&display, &window)) return;
    const SDL_Rect area = Area();
    const auto end = std::chrono::steady_clock::now() + kManagerLimit;
    for (;;) {
      SDL_PumpEvents();
      if (X11Manager_IsFullscreen(display, window) == fullscreen && (!fullscreen || Covers(display, window, area))) return;
      if (std::chrono::steady_clock::now() >= end) return;
      X11Placement_AwaitInput(display, kLook);
    }
  }

  // A manager may give the window the area's size before it moves it there and takes its frame off.
  bool Covers(Display* display, Window window, const SDL_Rect& area) {
    if (m_record) m_record->Forget();
    int width = 0, height = 0, x = 0, y = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    if (width != area.w || height != area.h || !X11Manager_ClientOrigin(display, window, &x, &y)) return false;
    GetBordersSize(&top, &left, &bottom, &right);
    return x == area.x && y == area.y && top == 0 && left == 0;
  }

  bool HasFrame() {
    // Asked of the server: the manager's waits read it while the events may still be on their way.
    if (m_record) m_record->Forget();
    int top = 0, left = 0, bottom = 0, right = 0;
    GetBordersSize(&top, &left, &bottom, &right);
    return (top | left | bottom | right) != 0;
  }

  // At start-up, before the game's first step, the window is shown as the manager takes it: framed,
  // given the keyboard, in full screen. Waits for each at most a second (events stay queued for the
  // pump), looking again as soon as the server sends anything, and at least every few
  // milliseconds.
  static constexpr std::chrono::milliseconds kLook{5};
  static constexpr std::chrono::seconds kManagerLimit{1}, kFocusLimit{1};
  void AwaitFocus() {
    Display* display = nullptr;
    Window window = 0;
    const bool onX = X11Window(&display, &window);
    const auto end = std::chrono::steady_clock::now() + kFocusLimit;
    while (SDL_GetKeyboardFocus() != m_window && std::chrono::steady_clock::now() < end) {
      if (onX) X11Placement_AwaitInput(display, kLook);
      else SDL_Delay(static_cast<Uint32>(kLook.count()));
      SDL_PumpEvents();
    }
  }
  void AwaitFrame() {
    Display* display = nullptr;
    Window window = 0;
    if (!X11Window(&display, &window)) return;
    const auto end = std::chrono::steady_clock::now() + kManagerLimit;
    for (;;) {
      SDL_PumpEvents();
      if (HasFrame() || std::chrono::steady_clock::now() >= end) return;
      X11Placement_AwaitInput(display, kLook);
    }
  }

  // Also a frameless window on X: a manager may have placed it elsewhere (at 0,0, as kwin does).
  void CentreByOuterSize() {
    if (m_record) m_record->Forget();
    int top, left, bottom, right, width, height;
    GetBordersSize(&top, &left, &bottom, &right);
    const SDL_Rect area = Area();
    if (((top | left | bottom | right) == 0 && !m_record) || area.w <= 0 || area.h <= 0) return;
    SDL_GetWindowSize(m_window, &width, &height);
    MoveClientTo(area.x + (area.w - (left + width + right)) / 2 + left,
                 area.y + (area.h - (top + height + bottom)) / 2 + top);
  }

  // Puts the client area's corner at (x, y) and returns at once: until the manager's first answer
  // the corner asked for is read, and from then on where the server shows the window
  // (X11WindowRecord::Move). The request gives the frame's corner, by the frame the server shows
  // around the window, or `frame` (top, left, bottom, right) where the window is to have another.
  // A move to where the window stands, or to where a move still unanswered takes it, sends
  // nothing: a manager need not answer it. In full screen the manager holds the window where it
  // is: the move is sent as asked, nothing more. On X the move is made so whether a manager says
  // it runs or not: one that does not can still answer late, and the video layer's own move waits
  // for the window to move and then keeps, in its record, the place it read. False when nothing
  // was sent, or the record follows what was (nothing to read again).
  bool MoveClientTo(int x, int y, const int* frame = nullptr, bool clientCorner = false) {
    Display* display = nullptr;
    Window window = 0;
    if (Leaving()) {
      m_record->AimLeave(x, y);
      m_windowed.x = x, m_windowed.y = y;
      return true;
    }
    if (X11Window(&display, &window) && m_managedFullscreen) {
      XMoveWindow(display, window, x, y);
      XFlush(display);
      return true;
    }
    if (!display) {
      SDL_SetWindowPosition(m_window, x, y);
      return true;
    }
    int atX = 0, atY = 0;
    if (m_record->ClientOrigin(&atX, &atY) && atX == x && atY == y) return false;
    int shown[4] = {0, 0, 0, 0};
    if (!frame) m_record->FrameExtents(&shown[0], &shown[1], &shown[2], &shown[3]);
    m_record->Move(x, y, frame ? frame : shown, clientCorner);
    WindowSDL_PostPointerCheck(m_window);
    return false;
  }

  // The video layer waits after a change of size until the server shows one, a tenth of a second
  // where the manager refuses it (a tiling manager's tile) or is busy, and moves a window of fixed
  // size back to the place its record holds: on X the request is sent here, whether a manager says
  // it runs or not, and the size asked is read until the manager's first answer. A size the window
  // has already sends nothing. False on other window systems and in full screen.
  bool ResizeUnderManager(int width, int height) {
    Display* display = nullptr;
    Window window = 0;
    if (Leaving()) {
      m_record->SizeLeave(width, height);
      m_windowed.w = width, m_windowed.h = height;
      return true;
    }
    if (m_managedFullscreen || !X11Window(&display, &window)) return false;
    int atWidth = 0, atHeight = 0;
    if (m_record->ClientSize(&atWidth, &atHeight) && atWidth == width && atHeight == height) return true;
    m_record->Resize(width, height, !Resizable());
    WindowSDL_PostPointerCheck(m_window);
    return true;
  }

  // A change made here: the record reads the server again, and the pump where the pointer now lies
  // in the window.
  void Changed() {
    if (m_record) m_record->Forget();
    WindowSDL_PostPointerCheck(m_window);
  }

  SDL_Window* m_window;
  std::unique_ptr<X11WindowRecord> m_record;  // on X only
  SDL_GLContext m_context = nullptr;
  bool m_placedSinceCreation = false;
  SDL_Rect m_area{0, 0, 0, 0};
  bool m_fullscreen = false;
  SDL_Rect m_windowed{0, 0, 0, 0};
  bool m_windowedBordered = true;
  bool m_windowedResizable = false;
  int m_windowedFrame[4] = {0, 0, 0, 0};  // top, left, bottom, right
  bool m_sizeFixedHere = false;  // fixed by X11Placement_Resize, the video layer unaware (SetResizableHere)
  bool m_managedFullscreen = false;  // full screen as the window manager's state, not placed here
  bool m_waylandFullscreenPending = false;  // asked for before the window's first picture
  std::optional<std::chrono::steady_clock::time_point> m_waylandFirstPicture;  // while it is pending
};

}  // namespace

IPlatformWindow* Window_Create(const char* title, int width, int height) {
  if (!EnsureVideo()) return nullptr;
  // The GL driver is built with the window: from here on a server that goes away may make it fault.
  if (OnX11()) X11ServerLoss_Watch();
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    EndIfXServerGone();
    g_pConsoleError->Log("Window creation failed: %s\n", SDL_GetError());
    return nullptr;
  }
  return new CWindowSDL(window);
}

bool WindowSDL_PointerInClient(SDL_Window* window, int* x, int* y) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return X11Pointer_InWindow(info.info.x11.display, info.info.x11.window, x, y);
#endif
  (void)window, (void)x, (void)y;
  return false;
}

std::string Window_StartError() { return g_startError; }

std::string Window_SystemName() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver ? driver : "";
}

bool Window_GetDesktopMode(WindowDisplayMode* mode) {
  SDL_DisplayMode sdl;
  if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &sdl) != 0) return false;
  *mode = WindowDisplayMode{sdl.w, sdl.h, static_cast<int>(SDL_BITSPERPIXEL(sdl.format)), sdl.refresh_rate};
  if (mode->bitsPerPixel == 24) mode->bitsPerPixel = 32;
  return true;
}

bool Window_GetDesktopArea(int* x, int* y, int* width, int* height) {
  SDL_Rect bounds;
  if (!EnsureVideo() || SDL_GetDisplayBounds(0, &bounds) != 0) return false;
  *x = bounds.x, *y = bounds.y, *width = bounds.w, *height = bounds.h;
  return true;
}

std::vector<WindowDisplayMode> Window_ListDisplayModes() {
  std::vector<WindowDisplayMode> modes;
  if (!EnsureVideo()) return modes;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode sdl;
    if (SDL_GetDisplayMode(0, i, &sdl) != 0) continue;
    int bits = static_cast<int>(SDL_BITSPERPIXEL(sdl.format));
    if (bits == 24) bits = 32;
    modes.push_back(WindowDisplayMode{sdl.w, sdl.h, bits, sdl.refresh_rate});
  }
  return modes;
}

bool Window_GetCursorPosition(int* x, int* y) {
  if (!EnsureVideo()) return false;
  // SDL's global state on X is refreshed only by the server's raw motion, which pointers moved by
  // other clients (remote desktops, shared keyboards) need not make: the server is asked.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0 && X11Pointer_Query(x, y)) return true;
  SDL_GetGlobalMouseState(x, y);
  return true;
}

void Window_SetCursorPosition(int x, int y) {
  if (EnsureVideo()) SDL_WarpMouseGlobal(x, y);
}

bool Window_GetDisplayDpi(float* horizontal, float* vertical) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_GetDisplayDPI(0, nullptr, horizontal, vertical) == 0;
}

namespace {
// Stands in while no video system runs; like the system's, it holds a text once one was set,
// even an empty one.
std::string g_privateClipboard;
bool g_privateClipboardSet = false;
// SDL reports an empty clipboard text as no text at all: remember that this process put an
// empty text there, until the clipboard is seen holding something else.
bool g_emptyTextSet = false;
}  // namespace

bool Window_ClipboardHasText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return g_privateClipboardSet;
  if (SDL_HasClipboardText() == SDL_TRUE) {
    g_emptyTextSet = false;
    return true;
  }
  return g_emptyTextSet;
}

std::string Window_ClipboardGetText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return g_privateClipboard;
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

bool Window_ClipboardSetText(const std::string& text) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    g_privateClipboard = text;
    g_privateClipboardSet = true;
    return true;
  }
  bool set = SDL_SetClipboardText(text.c_str()) == 0;
  g_emptyTextSet = set && text.empty();
  return set;
}
