// The X server's display modes through its RandR extension (1.2 or later): the modes of the
// primary output (else the first lit one), and switching that output to one of them.
#pragma once
#include <memory>

#include "platform/display/Display_Settings.h"

struct _XDisplay;

namespace DisplaySettings {

// The backend on DISPLAY's server, opened once for the run. Null when libXrandr cannot be loaded,
// the X server cannot be reached or has no RandR 1.2 (said once in the log).
Backend* XRandRBackend();
// A backend on the named X display (null: DISPLAY's) of its own; null as above.
std::unique_ptr<Backend> XRandROpen(const char* displayName);

// Whether the server of `display` (a connection of the caller's) is XWayland, which names its
// outputs "XWAYLAND<n>": a Wayland compositor's, which places every window itself. False where
// libXrandr cannot be loaded or the server has no RandR 1.3.
bool XRandRServerIsXWayland(_XDisplay* display);

}  // namespace DisplaySettings
