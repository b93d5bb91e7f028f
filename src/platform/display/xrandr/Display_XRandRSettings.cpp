// libXrandr, and Xlib through it, are opened when a game first asks about display modes, so that
// games which never do (and headless runs) do not load them.
#include "platform/display/xrandr/Display_XRandRSettings.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Console_Log.h"
#include "platform/library/Library_Dependency.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace DisplaySettings {
namespace {

#define DISPLAY_XRANDR_FUNCTIONS(X)                                                                     \
  X(XOpenDisplay) X(XCloseDisplay) X(XDefaultScreen) X(XRootWindow) X(XDefaultDepth) X(XDisplayWidth)  \
  X(XDisplayWidthMM) X(XGetGeometry) X(XGrabServer) X(XUngrabServer) X(XSync) X(XSetErrorHandler)       \
  X(XSetIOErrorHandler) X(XSetIOErrorExitHandler)                                                       \
  X(XRRQueryExtension) X(XRRQueryVersion) X(XRRGetScreenResourcesCurrent) X(XRRFreeScreenResources)     \
  X(XRRGetOutputPrimary) X(XRRGetOutputInfo) X(XRRFreeOutputInfo) X(XRRGetCrtcInfo) X(XRRFreeCrtcInfo) \
  X(XRRSetCrtcConfig) X(XRRSetScreenSize) X(XRRGetScreenSizeRange)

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
  return sideways ? Mode{height, width, bits, rate} : Mode{width, height, bits, rate};
}

// A lost connection (the X server gone) is given up, where Xlib would end the process: the mode
// is put back on the way out, when the server may have gone first, and Xlib's exit() there would
// run inside the process's own exit(). Other connections keep the handler that was there.
Display* g_connection = nullptr;
bool g_connectionLost = false;
XIOErrorHandler g_otherConnections = nullptr;

int OnConnectionError(Display* display) {
  if (display == g_connection) return 0;  // then OnConnectionLost, and the calls under way fail
  return g_otherConnections ? g_otherConnections(display) : 0;
}

void OnConnectionLost(Display*, void*) { g_connectionLost = true; }

void KeepProcessOnConnectionLoss(Display* display) {
  g_connection = display;
  g_otherConnections = g_x.XSetIOErrorHandler(OnConnectionError);
  g_x.XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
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

class XRandRSettings final : public Backend {
 public:
  explicit XRandRSettings(Display* display)
      : m_display(display), m_root(g_x.XRootWindow(display, g_x.XDefaultScreen(display))) {
    const int depth = g_x.XDefaultDepth(display, g_x.XDefaultScreen(display));
    m_bits = depth == 24 ? 32 : depth;  // 24 bits of colour are held in 32-bit pixels
  }

  bool CurrentMode(Mode* mode) override {
    Output output;
    if (!ReadOutput(&output)) return false;
    const XRRModeInfo* info = FindModeInfo(*output.resources, output.crtcInfo->mode);
    if (!info) return false;
    *mode = ModeOf(*info, Sideways(*output.crtcInfo), m_bits);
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
    Output output;
    if (!ReadOutput(&output)) return false;
    const XRRCrtcInfo& crtc = *output.crtcInfo;
    const XRRModeInfo* target = nullptr;
    for (int i = 0; i < output.info->nmode && !target; ++i) {
      const XRRModeInfo* info = FindModeInfo(*output.resources, output.info->modes[i]);
      if (info && ModeOf(*info, Sideways(crtc), m_bits) == mode) target = info;
    }
    if (!target) return false;
    if (target->id == crtc.mode) return true;
    return Switch(output, *target, mode);
  }

 private:
  // The primary output when it is lit, else the first lit output.
  bool ReadOutput(Output* out) {
    if (g_connectionLost) return false;
    out->resources = Resources(g_x.XRRGetScreenResourcesCurrent(m_display, m_root), g_x.XRRFreeScreenResources);
    if (!out->resources) return false;
    const XRRScreenResources& resources = *out->resources;
    RROutput primary = g_x.XRRGetOutputPrimary(m_display, m_root);
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < resources.noutput; ++i) {
        if (pass == 0 && resources.outputs[i] != primary) continue;
        OutputInfo info(g_x.XRRGetOutputInfo(m_display, out->resources.get(), resources.outputs[i]),
                        g_x.XRRFreeOutputInfo);
        if (!info || info->connection != RR_Connected || info->crtc == None) continue;
        CrtcInfo crtc(g_x.XRRGetCrtcInfo(m_display, out->resources.get(), info->crtc), g_x.XRRFreeCrtcInfo);
        if (!crtc || crtc->mode == None) continue;
        out->crtc = info->crtc;
        out->info = std::move(info);
        out->crtcInfo = std::move(crtc);
        return true;
      }
    }
    return false;
  }

  // Sets the output's CRTC to the mode. The screen must hold every lit CRTC at every moment, so
  // it grows before the switch and shrinks after it.
  bool Switch(const Output& output, const XRRModeInfo& target, const Mode& mode) {
    const XRRCrtcInfo& crtc = *output.crtcInfo;
    int width = crtc.x + mode.width, height = crtc.y + mode.height;
    const XRRScreenResources& resources = *output.resources;
    for (int i = 0; i < resources.ncrtc; ++i) {
      if (resources.crtcs[i] == output.crtc) continue;
      CrtcInfo other(g_x.XRRGetCrtcInfo(m_display, output.resources.get(), resources.crtcs[i]), g_x.XRRFreeCrtcInfo);
      if (!other || other->mode == None) continue;
      width = std::max(width, other->x + static_cast<int>(other->width));
      height = std::max(height, other->y + static_cast<int>(other->height));
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    g_x.XRRGetScreenSizeRange(m_display, m_root, &minWidth, &minHeight, &maxWidth, &maxHeight);
    if (width > maxWidth || height > maxHeight) return false;
    width = std::max(width, minWidth);
    height = std::max(height, minHeight);

    Window root;
    int x, y;
    unsigned int oldWidth, oldHeight, border, depth;
    if (!g_x.XGetGeometry(m_display, m_root, &root, &x, &y, &oldWidth, &oldHeight, &border, &depth)) return false;
    const int grownWidth = std::max(width, static_cast<int>(oldWidth));
    const int grownHeight = std::max(height, static_cast<int>(oldHeight));

    ErrorTrap trap(m_display);
    g_x.XGrabServer(m_display);
    if (grownWidth != static_cast<int>(oldWidth) || grownHeight != static_cast<int>(oldHeight))
      SetScreenSize(grownWidth, grownHeight);
    RROutput* outputs = crtc.outputs;
    const Status status = g_x.XRRSetCrtcConfig(m_display, output.resources.get(), output.crtc, CurrentTime, crtc.x,
                                               crtc.y, target.id, crtc.rotation, outputs, crtc.noutput);
    const bool switched = status == RRSetConfigSuccess;
    if (switched && (width != grownWidth || height != grownHeight)) SetScreenSize(width, height);
    if (!switched && (grownWidth != static_cast<int>(oldWidth) || grownHeight != static_cast<int>(oldHeight)))
      SetScreenSize(static_cast<int>(oldWidth), static_cast<int>(oldHeight));
    g_x.XUngrabServer(m_display);
    g_x.XSync(m_display, False);
    return switched && !trap.Failed();
  }

  // The screen's physical size keeps the pixel density the server reported.
  void SetScreenSize(int width, int height) {
    const int screen = g_x.XDefaultScreen(m_display);
    const int pixels = g_x.XDisplayWidth(m_display, screen), millimetres = g_x.XDisplayWidthMM(m_display, screen);
    const double perPixel = pixels > 0 && millimetres > 0 ? static_cast<double>(millimetres) / pixels : 25.4 / 96;
    g_x.XRRSetScreenSize(m_display, m_root, width, height, static_cast<int>(std::lround(width * perPixel)),
                         static_cast<int>(std::lround(height * perPixel)));
  }

  Display* m_display;
  Window m_root;
  int m_bits;
};

}  // namespace

Backend* XRandRBackend() {
  static Backend* backend = []() -> Backend* {
    if (!LoadXRandR()) return nullptr;
    Display* display = g_x.XOpenDisplay(nullptr);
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
    // Kept for the run: the mode is put back through it when the program ends.
    KeepProcessOnConnectionLoss(display);
    return new XRandRSettings(display);
  }();
  return backend;
}

}  // namespace DisplaySettings
