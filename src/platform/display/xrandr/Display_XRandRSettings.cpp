// libXrandr, and Xlib through it, are opened by name when a game first asks about display modes,
// not linked; the video library links them itself where it is built so (Debian's SDL2), and they
// are then loaded from start-up on.
#include "platform/display/xrandr/Display_XRandRSettings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Console_Log.h"
#include "platform/library/Library_Dependency.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace DisplaySettings {
namespace {

#define DISPLAY_XRANDR_FUNCTIONS(X)                                                                     \
  X(XOpenDisplay) X(XCloseDisplay) X(XDefaultScreen) X(XRootWindow) X(XDefaultDepth) X(XDisplayWidth)  \
  X(XDisplayWidthMM) X(XDisplayHeight) X(XDisplayHeightMM) X(XGetGeometry) X(XGrabServer) X(XUngrabServer)   \
  X(XSync) X(XSetErrorHandler) X(XSetIOErrorHandler) X(XSetIOErrorExitHandler)                          \
  X(XRRQueryExtension) X(XRRQueryVersion) X(XRRGetScreenResourcesCurrent) X(XRRFreeScreenResources)     \
  X(XRRGetOutputPrimary) X(XRRGetOutputInfo) X(XRRFreeOutputInfo) X(XRRGetCrtcInfo) X(XRRFreeCrtcInfo) \
  X(XRRSetCrtcConfig) X(XRRSetScreenSize) X(XRRGetScreenSizeRange) X(XRRGetPanning) X(XRRSetPanning)     \
  X(XRRFreePanning) X(XRRSelectInput) X(XPending) X(XNextEvent)

struct XRandRFunctions {
  DISPLAY_XRANDR_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
};

XRandRFunctions g_x;

bool LoadXRandR() {
  static PlatformLibrary::Dependency library("libXrandr.so.2");
  static const bool ok = library.Load() && PLATFORM_DEPENDENCY_RESOLVE_ALL(library, g_x, DISPLAY_XRANDR_FUNCTIONS);
  return ok;
}

using Resources = std::unique_ptr<XRRScreenResources, void (*)(XRRScreenResources*)>;
using OutputInfo = std::unique_ptr<XRROutputInfo, void (*)(XRROutputInfo*)>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, void (*)(XRRCrtcInfo*)>;

// The output the desktop's first display is on and the CRTC that drives it.
struct Output {
  Resources resources{nullptr, nullptr};
  OutputInfo info{nullptr, nullptr};
  RRCrtc crtc = None;
  CrtcInfo crtcInfo{nullptr, nullptr};
};

const XRRModeInfo* FindModeInfo(const XRRScreenResources& resources, RRMode id) {
  for (int i = 0; i < resources.nmode; ++i)
    if (resources.modes[i].id == id) return &resources.modes[i];
  return nullptr;
}

bool Sideways(const XRRCrtcInfo& crtc) { return (crtc.rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// A mode as the desktop sees it: its size turned with the CRTC, its refresh rate in whole hertz.
Mode ModeOf(const XRRModeInfo& info, bool sideways, int bits) {
  double lines = info.vTotal;
  if (info.modeFlags & RR_DoubleScan) lines *= 2;
  if (info.modeFlags & RR_Interlace) lines /= 2;
  const double dots = static_cast<double>(info.hTotal) * lines;
  const int rate = dots > 0 ? static_cast<int>(std::lround(static_cast<double>(info.dotClock) / dots)) : 0;
  const int width = static_cast<int>(info.width), height = static_cast<int>(info.height);
  Mode mode = sideways ? Mode{height, width, bits, rate} : Mode{width, height, bits, rate};
  mode.id = info.id;
  return mode;
}

// A lost connection (the X server gone) is given up, where Xlib would end the process: the mode
// is put back on the way out, when the server may have gone first, and Xlib's exit() there would
// run inside the process's own exit(). Other connections keep the handler that was there.
std::vector<Display*> g_ownConnections;
XIOErrorHandler g_otherConnections = nullptr;

int OnConnectionError(Display* display) {
  if (std::find(g_ownConnections.begin(), g_ownConnections.end(), display) != g_ownConnections.end())
    return 0;  // then OnConnectionLost, and the calls under way fail
  return g_otherConnections ? g_otherConnections(display) : 0;
}

void OnConnectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

void KeepProcessOnConnectionLoss(Display* display, bool* lost) {
  static const bool installed = (g_otherConnections = g_x.XSetIOErrorHandler(OnConnectionError), true);
  (void)installed;
  g_ownConnections.push_back(display);
  g_x.XSetIOErrorExitHandler(display, OnConnectionLost, lost);
}

void ForgetConnection(Display* display) {
  g_ownConnections.erase(std::remove(g_ownConnections.begin(), g_ownConnections.end(), display),
                         g_ownConnections.end());
}

// Collects the X errors of this connection while a change is made.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) {
    s_display = display;
    s_failed = false;
    s_previous = g_x.XSetErrorHandler(Handle);
  }
  ~ErrorTrap() {
    g_x.XSetErrorHandler(s_previous);
    s_display = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool Failed() const { return s_failed; }

 private:
  static int Handle(Display* display, XErrorEvent* error) {
    if (display == s_display) {
      s_failed = true;
      return 0;
    }
    return s_previous ? s_previous(display, error) : 0;
  }
  static inline Display* s_display = nullptr;
  static inline bool s_failed = false;
  static inline XErrorHandler s_previous = nullptr;
};

// The screen's size in pixels and millimetres.
struct ScreenSize {
  int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
};

// Everything a change of mode alters: the CRTC's mode and place, the screen's size and the
// CRTC's panning.
struct XRandRState final : Backend::State {
  RRCrtc crtc = None;
  RRMode mode = None;
  int x = 0, y = 0;
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
  ScreenSize screen;
  bool hasPanning = false;
  XRRPanning panning{};
};

class XRandRSettings final : public Backend {
 public:
  XRandRSettings(Display* display, int version)
      : m_display(display), m_root(g_x.XRootWindow(display, g_x.XDefaultScreen(display))), m_version(version) {
    const int depth = g_x.XDefaultDepth(display, g_x.XDefaultScreen(display));
    m_bits = depth == 24 ? 32 : depth;  // 24 bits of colour are held in 32-bit pixels
    const int screen = g_x.XDefaultScreen(display);
    m_screenAtOpen = ScreenSize{g_x.XDisplayWidth(display, screen), g_x.XDisplayHeight(display, screen),
                                g_x.XDisplayWidthMM(display, screen), g_x.XDisplayHeightMM(display, screen)};
    KeepProcessOnConnectionLoss(display, &m_lost);
    // The server tells this connection of every change of the outputs, by whomever: the current
    // mode and area are kept from one change to the next rather than asked at each call.
    g_x.XRRSelectInput(display, m_root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }

  ~XRandRSettings() override {
    ForgetConnection(m_display);
    g_x.XCloseDisplay(m_display);
  }
  XRandRSettings(const XRandRSettings&) = delete;
  XRandRSettings& operator=(const XRandRSettings&) = delete;

  bool CurrentMode(Mode* mode) override {
    if (!ReadCurrent() || !m_current->mode) return false;
    *mode = *m_current->mode;
    return true;
  }

  bool CurrentArea(Area* area) override {
    if (!ReadCurrent()) return false;
    *area = m_current->area;
    return true;
  }

  std::vector<Mode> Modes() override {
    std::vector<Mode> modes;
    Output output;
    if (!ReadOutput(&output)) return modes;
    for (int i = 0; i < output.info->nmode; ++i) {
      if (const XRRModeInfo* info = FindModeInfo(*output.resources, output.info->modes[i]))
        modes.push_back(ModeOf(*info, Sideways(*output.crtcInfo), m_bits));
    }
    return modes;
  }

  bool SetMode(const Mode& mode) override {
    m_current.reset();
    Output output;
    if (!ReadOutput(&output)) return false;
    const XRRCrtcInfo& crtc = *output.crtcInfo;
    const XRRModeInfo* target = nullptr;
    for (int i = 0; i < output.info->nmode; ++i) {
      const XRRModeInfo* info = FindModeInfo(*output.resources, output.info->modes[i]);
      if (!info || !ModeOf(*info, Sideways(crtc), m_bits).SameFields(mode)) continue;
      if (mode.id != 0 ? info->id == mode.id : (!target || info->id == crtc.mode)) target = info;
    }
    if (!target) return false;
    if (target->id == crtc.mode) return true;
    std::vector<RROutput> outputs(crtc.outputs, crtc.outputs + crtc.noutput);
    return Switch(output, target->id, crtc.x, crtc.y, crtc.rotation, outputs, Bounds(output, mode, crtc.x, crtc.y),
                  nullptr, nullptr);
  }

  std::unique_ptr<State> Save() override {
    Output output;
    if (!ReadOutput(&output)) return nullptr;
    auto state = std::make_unique<XRandRState>();
    const XRRCrtcInfo& crtc = *output.crtcInfo;
    state->crtc = output.crtc;
    state->mode = crtc.mode;
    state->x = crtc.x;
    state->y = crtc.y;
    state->rotation = crtc.rotation;
    state->outputs.assign(crtc.outputs, crtc.outputs + crtc.noutput);
    if (!ReadScreenSize(&state->screen)) return nullptr;
    if (m_version >= 103) {
      if (XRRPanning* panning = g_x.XRRGetPanning(m_display, output.resources.get(), output.crtc)) {
        state->panning = *panning;
        state->hasPanning = true;
        g_x.XRRFreePanning(panning);
      }
    }
    return state;
  }

  bool PutBack(const State& state) override {
    m_current.reset();
    const XRandRState& saved = static_cast<const XRandRState&>(state);
    Output output;
    if (!ReadOutput(&output, saved.crtc)) return false;
    return Switch(output, saved.mode, saved.x, saved.y, saved.rotation, saved.outputs, saved.screen, &saved.screen,
                  saved.hasPanning ? &saved.panning : nullptr);
  }

 private:
  // The output's mode and area as the server's last events left them: read again after a change
  // the server has told of, or one made here. False when the output cannot be read.
  bool ReadCurrent() {
    if (m_lost) return false;
    for (XEvent event; g_x.XPending(m_display) > 0;) {
      g_x.XNextEvent(m_display, &event);
      m_current.reset();
    }
    // Reading the events is where a server that went away is noticed.
    if (m_lost) m_current.reset();
    if (m_current || m_lost) return m_current.has_value();
    Output output;
    if (!ReadOutput(&output)) return false;
    const XRRCrtcInfo& crtc = *output.crtcInfo;
    m_current.emplace();
    m_current->area = Area{crtc.x, crtc.y, static_cast<int>(crtc.width), static_cast<int>(crtc.height)};
    if (const XRRModeInfo* info = FindModeInfo(*output.resources, crtc.mode))
      m_current->mode = ModeOf(*info, Sideways(crtc), m_bits);
    return true;
  }

  // The primary output when it is lit, else the first lit output; or the output a given CRTC
  // drives.
  bool ReadOutput(Output* out, RRCrtc onCrtc = None) {
    if (m_lost) return false;
    out->resources = Resources(g_x.XRRGetScreenResourcesCurrent(m_display, m_root), g_x.XRRFreeScreenResources);
    if (!out->resources) return false;
    const XRRScreenResources& resources = *out->resources;
    RROutput primary = g_x.XRRGetOutputPrimary(m_display, m_root);
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < resources.noutput; ++i) {
        if (pass == 0 && onCrtc == None && resources.outputs[i] != primary) continue;
        OutputInfo info(g_x.XRRGetOutputInfo(m_display, out->resources.get(), resources.outputs[i]),
                        g_x.XRRFreeOutputInfo);
        if (!info || info->connection != RR_Connected || info->crtc == None) continue;
        if (onCrtc != None && info->crtc != onCrtc) continue;
        CrtcInfo crtc(g_x.XRRGetCrtcInfo(m_display, out->resources.get(), info->crtc), g_x.XRRFreeCrtcInfo);
        if (!crtc || (crtc->mode == None && onCrtc == None)) continue;
        out->crtc = info->crtc;
        out->info = std::move(info);
        out->crtcInfo = std::move(crtc);
        return true;
      }
    }
    return false;
  }

  // The screen as it is now. The millimetres are those this connection was told at its start
  // while the size in pixels is still the one it was told then, else they keep that density.
  bool ReadScreenSize(ScreenSize* size) {
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    if (!g_x.XGetGeometry(m_display, m_root, &root, &x, &y, &width, &height, &border, &depth)) return false;
    size->width = static_cast<int>(width);
    size->height = static_cast<int>(height);
    if (size->width == m_screenAtOpen.width && size->height == m_screenAtOpen.height) {
      size->mmWidth = m_screenAtOpen.mmWidth;
      size->mmHeight = m_screenAtOpen.mmHeight;
    } else {
      size->mmWidth = Millimetres(size->width, m_screenAtOpen.width, m_screenAtOpen.mmWidth);
      size->mmHeight = Millimetres(size->height, m_screenAtOpen.height, m_screenAtOpen.mmHeight);
    }
    return true;
  }

  static int Millimetres(int pixels, int pixelsAtOpen, int mmAtOpen) {
    const double perPixel = pixelsAtOpen > 0 && mmAtOpen > 0 ? static_cast<double>(mmAtOpen) / pixelsAtOpen : 25.4 / 96;
    return static_cast<int>(std::lround(pixels * perPixel));
  }

  // The screen size that holds every lit CRTC with the output's CRTC showing a mode of that size
  // at (x, y): the screen must hold every lit CRTC at every moment.
  ScreenSize Bounds(const Output& output, const Mode& mode, int x, int y) {
    ScreenSize size{x + mode.width, y + mode.height, 0, 0};
    const XRRScreenResources& resources = *output.resources;
    for (int i = 0; i < resources.ncrtc; ++i) {
      if (resources.crtcs[i] == output.crtc) continue;
      CrtcInfo other(g_x.XRRGetCrtcInfo(m_display, output.resources.get(), resources.crtcs[i]), g_x.XRRFreeCrtcInfo);
      if (!other || other->mode == None) continue;
      size.width = std::max(size.width, other->x + static_cast<int>(other->width));
      size.height = std::max(size.height, other->y + static_cast<int>(other->height));
    }
    return size;
  }

  // Sets the output's CRTC to the mode at (x, y) under the server's grab: the screen grows
  // before, when the CRTC needs more room, and takes the final size after (`exact`, with its
  // millimetres, or else `needed` at least the server's minimum); the panning is set last.
  bool Switch(const Output& output, RRMode modeId, int x, int y, Rotation rotation, std::vector<RROutput> outputs,
              ScreenSize needed, const ScreenSize* exact, const XRRPanning* panning) {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    g_x.XRRGetScreenSizeRange(m_display, m_root, &minWidth, &minHeight, &maxWidth, &maxHeight);
    if (exact) {
      // The screen it had held every CRTC then; a CRTC lit since may need more.
      const XRRModeInfo* info = FindModeInfo(*output.resources, modeId);
      if (!info) return false;
      needed = Bounds(output, ModeOf(*info, (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0, m_bits), x, y);
      needed.width = std::max(needed.width, exact->width);
      needed.height = std::max(needed.height, exact->height);
    }
    if (needed.width > maxWidth || needed.height > maxHeight) return false;
    ScreenSize target = needed;
    target.width = std::max(target.width, minWidth);
    target.height = std::max(target.height, minHeight);
    if (exact && target.width == exact->width && target.height == exact->height) target = *exact;

    ScreenSize old;
    if (!ReadScreenSize(&old)) return false;
    ScreenSize grown{std::max(target.width, old.width), std::max(target.height, old.height), 0, 0};
    const bool grows = grown.width != old.width || grown.height != old.height;

    ErrorTrap trap(m_display);
    g_x.XGrabServer(m_display);
    if (grows) SetScreenSize(grown);
    const Status status = g_x.XRRSetCrtcConfig(m_display, output.resources.get(), output.crtc, CurrentTime, x, y,
                                               modeId, rotation, outputs.data(), static_cast<int>(outputs.size()));
    const bool switched = status == RRSetConfigSuccess;
    const bool resized = switched && (target.width != grown.width || target.height != grown.height || target.mmWidth != 0);
    if (switched) {
      if (resized) SetScreenSize(target);
      if (panning && m_version >= 103) {
        XRRPanning wanted = *panning;
        wanted.timestamp = CurrentTime;
        g_x.XRRSetPanning(m_display, output.resources.get(), output.crtc, &wanted);
      }
      // A server may take the mode and refuse what goes with it (XWayland takes a mode for its
      // client alone and keeps its screen's size): the output would then show a mode the desktop
      // does not have. The CRTC and the screen go back as they were, and the change is refused.
      // Putting a state back keeps whatever of it the server took.
      g_x.XSync(m_display, False);
      if (trap.Failed() && !exact) UndoSwitch(output, old, grows || resized);
    } else if (grows) {
      SetScreenSize(old);
    }
    g_x.XUngrabServer(m_display);
    g_x.XSync(m_display, False);
    return switched && !trap.Failed();
  }

  // Sets the output's CRTC back to what it showed before a switch, and the screen to its old size
  // when the switch changed it.
  void UndoSwitch(const Output& output, const ScreenSize& oldScreen, bool screenChanged) {
    const XRRCrtcInfo& crtc = *output.crtcInfo;
    g_x.XRRSetCrtcConfig(m_display, output.resources.get(), output.crtc, CurrentTime, crtc.x, crtc.y, crtc.mode,
                         crtc.rotation, crtc.outputs, crtc.noutput);
    if (screenChanged) SetScreenSize(oldScreen);
  }

  // Millimetres of 0 keep the pixel density this connection was told at its start.
  void SetScreenSize(const ScreenSize& size) {
    const int mmWidth =
        size.mmWidth > 0 ? size.mmWidth : Millimetres(size.width, m_screenAtOpen.width, m_screenAtOpen.mmWidth);
    const int mmHeight =
        size.mmHeight > 0 ? size.mmHeight : Millimetres(size.height, m_screenAtOpen.height, m_screenAtOpen.mmHeight);
    g_x.XRRSetScreenSize(m_display, m_root, size.width, size.height, mmWidth, mmHeight);
  }

  Display* m_display;
  Window m_root;
  int m_version;
  bool m_lost = false;  // the server is gone: every later call fails
  int m_bits;
  ScreenSize m_screenAtOpen;
  struct Current {
    std::optional<Mode> mode;  // none when the CRTC shows a mode the server does not list
    Area area;
  };
  std::optional<Current> m_current;
};

}  // namespace

std::unique_ptr<Backend> XRandROpen(const char* displayName) {
  if (!LoadXRandR()) return nullptr;
  Display* display = g_x.XOpenDisplay(displayName);
  if (!display) {
    g_pConsoleOutput->Log("The X display could not be opened: the display's mode stays as it is.\n");
    return nullptr;
  }
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!g_x.XRRQueryExtension(display, &eventBase, &errorBase) || !g_x.XRRQueryVersion(display, &major, &minor) ||
      major * 100 + minor < 102) {
    g_pConsoleOutput->Log("The X server offers no RandR 1.2: the display's mode stays as it is.\n");
    g_x.XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XRandRSettings>(display, major * 100 + minor);
}

bool XRandRServerIsXWayland(Display* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!LoadXRandR() || !g_x.XRRQueryExtension(display, &eventBase, &errorBase) ||
      !g_x.XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 103)
    return false;
  Resources resources(g_x.XRRGetScreenResourcesCurrent(display, g_x.XRootWindow(display, g_x.XDefaultScreen(display))),
                      g_x.XRRFreeScreenResources);
  if (!resources) return false;
  for (int i = 0; i < resources->noutput; ++i) {
    OutputInfo info(g_x.XRRGetOutputInfo(display, resources.get(), resources->outputs[i]), g_x.XRRFreeOutputInfo);
    if (info && info->name && std::string_view(info->name).starts_with("XWAYLAND")) return true;
  }
  return false;
}

Backend* XRandRBackend() {
  // Kept for the run: the mode is put back through it when the program ends.
  static Backend* backend = XRandROpen(nullptr).release();
  return backend;
}

}  // namespace DisplaySettings
