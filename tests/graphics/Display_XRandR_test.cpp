// The display's modes on a real X server through RandR: a private Xvfb, whose one output is given
// modes by the test, two of them rounding to the same refresh rate.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "platform/display/Display_Settings.h"
#include "platform/display/xrandr/Display_XRandRSettings.h"
#include "platform/gpu/null/Gpu_NullDevice.h"
#include "platform/window/Window_Platform.h"
#include "shell/Window_Main.h"
#include "support/Wait_Until.h"
#include "support/X_Server_Process.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "support/Window_Manager_Process.h"
#include "support/X_Request_Log.h"

extern char** environ;

namespace {

// A connection of the test's own to the server, to give its output modes and read it back.
class Server {
 public:
  explicit Server(const std::string& name) : m_display(XOpenDisplay(name.c_str())) {
    if (m_display) m_root = DefaultRootWindow(m_display);
  }
  ~Server() {
    if (m_display) XCloseDisplay(m_display);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  bool Open() const { return m_display != nullptr; }

  // Adds a mode of that timing to the first output; its id.
  RRMode AddMode(const char* name, unsigned width, unsigned height, unsigned hTotal, unsigned vTotal,
                 unsigned long dotClock) {
    XRRModeInfo info{};
    info.width = width;
    info.height = height;
    info.hTotal = hTotal;
    info.vTotal = vTotal;
    info.dotClock = dotClock;
    info.name = const_cast<char*>(name);
    info.nameLength = static_cast<unsigned>(std::string(name).size());
    const RRMode id = XRRCreateMode(m_display, m_root, &info);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
    XRRAddOutputMode(m_display, resources->outputs[0], id);
    XRRFreeScreenResources(resources);
    XSync(m_display, False);
    return id;
  }

  bool SetMode(RRMode mode, int x = 0, int y = 0) {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
    XRROutputInfo* output = XRRGetOutputInfo(m_display, resources, resources->outputs[0]);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, output->crtc);
    const Status status = XRRSetCrtcConfig(m_display, resources, output->crtc, CurrentTime, x, y, mode,
                                           crtc->rotation, crtc->outputs, crtc->noutput);
    XRRFreeCrtcInfo(crtc);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    XSync(m_display, False);
    return status == RRSetConfigSuccess;
  }

  void SetScreenSize(int width, int height, int mmWidth, int mmHeight) {
    XRRSetScreenSize(m_display, m_root, width, height, mmWidth, mmHeight);
    XSync(m_display, False);
  }

  // A window's client area on the screen, as "WxH at X,Y".
  std::string Geometry(uint64_t window) {
    Window root, child;
    int x, y, screenX, screenY;
    unsigned width, height, border, depth;
    if (!XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(m_display, window, root, 0, 0, &screenX, &screenY, &child))
      return "none";
    return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(screenX) + "," +
           std::to_string(screenY);
  }

  // The frame a window manager draws around the window: left, right, top, bottom; empty before
  // it has said.
  std::vector<long> FrameExtents(uint64_t window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> extents;
    XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                       XA_CARDINAL, &type, &format, &count, &after, &data);
    if (data && format == 32 && count == 4) extents.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + 4);
    if (data) XFree(data);
    return extents;
  }

  RRMode CrtcMode() {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
    XRROutputInfo* output = XRRGetOutputInfo(m_display, resources, resources->outputs[0]);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, output->crtc);
    const RRMode mode = crtc->mode;
    XRRFreeCrtcInfo(crtc);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    return mode;
  }

 private:
  Display* m_display = nullptr;
  Window m_root = 0;
};

// The screen's size in pixels and millimetres as a new connection is told it.
std::string ScreenSizeOf(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return "no display";
  const int screen = DefaultScreen(display);
  const std::string size = std::to_string(DisplayWidth(display, screen)) + "x" +
                           std::to_string(DisplayHeight(display, screen)) + " pixels, " +
                           std::to_string(DisplayWidthMM(display, screen)) + "x" +
                           std::to_string(DisplayHeightMM(display, screen)) + " mm";
  XCloseDisplay(display);
  return size;
}

std::string Describe(const DisplaySettings::Area& area) {
  return std::to_string(area.width) + "x" + std::to_string(area.height) + " at " + std::to_string(area.x) + "," +
         std::to_string(area.y);
}

TEST(DisplayXRandR, OnlyTheAskedFieldsChangeAndTheExactStateIsPutBack) {
  testsupport::XvfbProcess xvfb({"1024x768x24"});
  ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
  Server server(xvfb.Name());
  ASSERT_TRUE(server.Open());
  // 60.32 Hz and 59.87 Hz both read as 60; the display starts in the second, listed later, on a
  // screen larger than the output with a density of its own.
  const RRMode first60 = server.AddMode("800x600a", 800, 600, 1056, 628, 40000000);
  const RRMode own = server.AddMode("800x600b", 800, 600, 1056, 628, 39700000);
  const RRMode at75 = server.AddMode("800x600c", 800, 600, 1056, 625, 49500000);
  const RRMode small = server.AddMode("640x480a", 640, 480, 800, 525, 25175000);
  ASSERT_TRUE(server.SetMode(own));
  server.SetScreenSize(1024, 768, 300, 220);
  const std::string startScreen = ScreenSizeOf(xvfb.Name());
  ASSERT_EQ(startScreen, "1024x768 pixels, 300x220 mm");

  std::unique_ptr<DisplaySettings::Backend> backend = DisplaySettings::XRandROpen(xvfb.Name().c_str());
  ASSERT_TRUE(backend);
  DisplaySettings::Install(backend.get());
  DisplaySettings::Mode mode;
  ASSERT_TRUE(DisplaySettings::Current(&mode));
  EXPECT_TRUE(mode == (DisplaySettings::Mode{800, 600, 32, 60, own}))
      << mode.width << "x" << mode.height << "x" << mode.bitsPerPixel << " at " << mode.refreshRate << " Hz, mode "
      << mode.id;
  DisplaySettings::Area area;
  ASSERT_TRUE(DisplaySettings::CurrentArea(&area));
  EXPECT_EQ(Describe(area), "800x600 at 0,0");

  // What it shows already: nothing changes, not even to the mode that rounds alike.
  EXPECT_TRUE(DisplaySettings::Change(0, 0, 0, 32));
  EXPECT_TRUE(DisplaySettings::Change(800, 600, 60, 0));
  EXPECT_EQ(server.CrtcMode(), own);
  EXPECT_EQ(ScreenSizeOf(xvfb.Name()), startScreen);

  // A frequency alone keeps the size; one no mode of this size has is refused.
  EXPECT_FALSE(DisplaySettings::Test(-1, -1, 72, -1));
  EXPECT_FALSE(DisplaySettings::Change(0, 0, 72, 0));
  EXPECT_EQ(server.CrtcMode(), own);
  EXPECT_TRUE(DisplaySettings::Change(0, 0, 75, 0));
  EXPECT_EQ(server.CrtcMode(), at75);
  // A size alone: 640 x 480 has no 75 Hz, so its rate nearest 75; a rate asked with it must be there.
  EXPECT_FALSE(DisplaySettings::Change(640, 480, 75, 0));
  EXPECT_EQ(server.CrtcMode(), at75);
  EXPECT_TRUE(DisplaySettings::Change(640, 480, 0, 0));
  EXPECT_EQ(server.CrtcMode(), small);
  ASSERT_TRUE(DisplaySettings::CurrentArea(&area));
  EXPECT_EQ(Describe(area), "640x480 at 0,0");

  DisplaySettings::Restore();
  EXPECT_EQ(server.CrtcMode(), own);
  EXPECT_NE(server.CrtcMode(), first60);
  EXPECT_EQ(ScreenSizeOf(xvfb.Name()), startScreen);
  DisplaySettings::Install(nullptr);
}

// The output's current mode and area are kept from one change of the outputs to the next, by
// whomever: reads between two changes send the server no request, and a change another client
// makes is read at the next call.
TEST(DisplayXRandR, TheCurrentModeIsAskedOfTheServerOnlyAfterAChange) {
  testsupport::XvfbProcess xvfb({"1024x768x24"});
  ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
  Server server(xvfb.Name());
  ASSERT_TRUE(server.Open());
  const RRMode small = server.AddMode("800x600a", 800, 600, 1056, 628, 40000000);
  std::unique_ptr<DisplaySettings::Backend> backend = DisplaySettings::XRandROpen(xvfb.Name().c_str());
  ASSERT_TRUE(backend);
  DisplaySettings::Install(backend.get());
  testsupport::RequestLog requests(xvfb.Name(), XRecordAllClients);
  ASSERT_TRUE(requests.Ready()) << "the server has no RECORD extension";
  Display* marks = XOpenDisplay(xvfb.Name().c_str());
  ASSERT_NE(marks, nullptr);
  int randr = 0, event = 0, error = 0;
  ASSERT_TRUE(XQueryExtension(marks, "RANDR", &randr, &event, &error));
  // The reads lie between two marks this connection sends: each is a round trip, done before the
  // second mark is sent.
  auto mark = [&](const char* name) {
    XInternAtom(marks, name, False);
    XSync(marks, False);
  };
  auto readsAskNothing = [&](const char* when) {
    DisplaySettings::Mode mode;
    DisplaySettings::Area area;
    ASSERT_TRUE(DisplaySettings::Current(&mode) && DisplaySettings::CurrentArea(&area));
    // Named after the round: Xlib asks the server for an atom's name only once.
    const std::string again = std::string("reads again ") + when, end = std::string("reads end ") + when;
    mark(again.c_str());
    for (int i = 0; i < 500; ++i) DisplaySettings::Current(&mode), DisplaySettings::CurrentArea(&area);
    mark(end.c_str());
    EXPECT_EQ(requests.Between(again, end, randr), std::optional<size_t>(0)) << "RandR requests of 1000 reads " << when;
  };
  readsAskNothing("at the start");

  ASSERT_TRUE(server.SetMode(small));
  DisplaySettings::Mode mode;
  DisplaySettings::Area area;
  ASSERT_TRUE(DisplaySettings::Current(&mode) && DisplaySettings::CurrentArea(&area));
  EXPECT_EQ(std::to_string(mode.width) + "x" + std::to_string(mode.height), "800x600") << "changed by another client";
  EXPECT_EQ(Describe(area), "800x600 at 0,0");
  readsAskNothing("after a change");
  XCloseDisplay(marks);
  DisplaySettings::Install(nullptr);
}

// An OpenGL window makes the GL library load the server's driver, which keeps allocations of its
// own for the process; the video layer's end unloads it again, and the leak checker would then
// count them against the test. Loaded drivers stay loaded instead.
void KeepGLDriversLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t path = line.find('/');
    if (path != std::string::npos && line.size() > 7 && line.compare(line.size() - 7, 7, "_dri.so") == 0)
      dlopen(line.c_str() + path, RTLD_NOW | RTLD_NOLOAD);
  }
}

// The X video driver on a test's private server, and everything as it was after it.
struct Environment {
  const char* names[2] = {"SDL_VIDEODRIVER", "DISPLAY"};
  std::string values[2];
  bool set[2] = {false, false};
  bool video = false;
  Environment() {
    for (int i = 0; i < 2; ++i)
      if (const char* value = std::getenv(names[i])) values[i] = value, set[i] = true;
  }
  ~Environment() {
    Graphics_ShutdownDevice();
    KeepGLDriversLoaded();
    Window_Destroy();
    DisplaySettings::Install(nullptr);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (int i = 0; i < 2; ++i) set[i] ? setenv(names[i], values[i].c_str(), 1) : unsetenv(names[i]);
  }
};

// The window on a real server whose output lies away from the screen's origin and changes its
// mode, with or without a window manager that frames it: the window is centred on the output as it
// is now (a new one and window_center by its outer size; a windowed reset puts the outer corner
// where the corner of a client area centred on the output lies), a size asked for keeps its
// place, full screen covers exactly the output, also after a change of mode while in it, and the
// window comes back in its frame.
void CheckTheWindowFollowsTheOutput(bool managed) {
  testsupport::XvfbProcess xvfb({"1024x768x24"});
  ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
  Server server(xvfb.Name());
  ASSERT_TRUE(server.Open());
  const RRMode large = server.AddMode("800x600a", 800, 600, 1056, 628, 40000000);
  server.AddMode("640x480a", 640, 480, 800, 525, 25175000);
  ASSERT_TRUE(server.SetMode(large, 224, 100));
  std::optional<testsupport::WindowManagerProcess> manager;
  if (managed) {
    manager.emplace(xvfb.Name());
    ASSERT_TRUE(manager->Ready()) << "metacity did not start";
  }

  if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already started elsewhere";
  std::unique_ptr<DisplaySettings::Backend> backend = DisplaySettings::XRandROpen(xvfb.Name().c_str());
  ASSERT_TRUE(backend);
  Environment environment;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", xvfb.Name().c_str(), 1);
  environment.video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  ASSERT_TRUE(environment.video) << SDL_GetError();
  DisplaySettings::Install(backend.get());
  g_WindowSettings = DisplayWindowSettings();
  g_WindowSettings.surfaceWidth = 400, g_WindowSettings.surfaceHeight = 300;
  ASSERT_TRUE(Window_Create(400, 300, 0));
  ASSERT_TRUE(GR_D3D_InitWithDevice(new CGpuNullDevice(400, 300), 400, 300, 0));
  g_Display.window = g_Window.window;
  const uint64_t window = g_Window.window->NativeHandle();
  auto settlesAt = [&](const std::string& geometry) {
    return testsupport::WaitUntil(
        [&] {
          Win32_ProcessMessages();
          return server.Geometry(window) == geometry;
        },
        std::chrono::milliseconds(10));
  };
  // The game reads the window's corner there, once its events have told it (the server may have
  // shown the last change only after the last pump above).
  auto readsAt = [&](int x, int y) {
    return testsupport::WaitUntil(
        [&] {
          Win32_ProcessMessages();
          return Window_GetX() == x && Window_GetY() == y;
        },
        std::chrono::milliseconds(10));
  };
  auto at = [](int width, int height, int x, int y) {
    return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) + "," + std::to_string(y);
  };

  g_Display.showWindowPending = true;
  ASSERT_TRUE(Display_ShowWindowIfPending());
  long left = 0, right = 0, top = 0, bottom = 0;
  if (managed) {
    std::vector<long> frame;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (frame = server.FrameExtents(window)).size() == 4; },
                                       std::chrono::milliseconds(10)));
    left = frame[0], right = frame[1], top = frame[2], bottom = frame[3];
    ASSERT_GT(top, 0) << "no title bar";
  }
  const int outerWidth = static_cast<int>(left + 400 + right), outerHeight = static_cast<int>(top + 300 + bottom);
  EXPECT_TRUE(settlesAt(at(400, 300, 224 + (800 - outerWidth) / 2 + left, 100 + (600 - outerHeight) / 2 + top)))
      << server.Geometry(window);

  ASSERT_TRUE(Display_ChangeSize(640, 480));
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_TRUE(settlesAt(at(400, 300, 344 + left, 190 + top))) << server.Geometry(window);
  Window_SetPosition(0, 0);
  Window_Center();
  EXPECT_TRUE(settlesAt(at(400, 300, 224 + (640 - outerWidth) / 2 + left, 100 + (480 - outerHeight) / 2 + top)))
      << server.Geometry(window);
  EXPECT_TRUE(readsAt(224 + (640 - outerWidth) / 2, 100 + (480 - outerHeight) / 2))
      << Window_GetX() << "," << Window_GetY();
  // A size asked for keeps the window where it is.
  Window_SetSize(480, 360);
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_TRUE(settlesAt(at(480, 360, 224 + (640 - outerWidth) / 2 + left, 100 + (480 - outerHeight) / 2 + top)))
      << server.Geometry(window);

  Window_SetFullscreen(true);
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_TRUE(settlesAt("640x480 at 224,100")) << server.Geometry(window);
  EXPECT_EQ(g_Display.outputWidth, 640);
  EXPECT_EQ(g_Display.outputHeight, 480);
  EXPECT_EQ(Window_GetWidth(), 640);
  EXPECT_EQ(Window_GetHeight(), 480);
  EXPECT_TRUE(readsAt(224, 100)) << Window_GetX() << "," << Window_GetY();

  ASSERT_TRUE(Display_ChangeSize(800, 600));
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_TRUE(settlesAt("800x600 at 224,100")) << server.Geometry(window);
  EXPECT_EQ(g_Display.outputWidth, 800);
  EXPECT_EQ(Window_GetWidth(), 800);

  Window_SetFullscreen(false);
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_TRUE(settlesAt(at(480, 360, 384 + left, 220 + top))) << server.Geometry(window);
  if (managed) {
    EXPECT_EQ(server.FrameExtents(window), (std::vector<long>{left, right, top, bottom}));
  }

  Graphics_ShutdownDevice();
  EXPECT_EQ(server.CrtcMode(), large);
}

TEST(DisplayXRandR, TheWindowCentresOnAndCoversTheOutputAsItIsNow) { CheckTheWindowFollowsTheOutput(false); }

TEST(DisplayXRandR, UnderAWindowManagerTheWindowCentresOnAndCoversTheOutputAsItIsNow) {
  CheckTheWindowFollowsTheOutput(true);
}

}  // namespace
