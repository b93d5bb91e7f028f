// The X server's display modes through its RandR extension (1.2 or later): the modes of the
// primary output (else the first lit one), and switching that output to one of them.
#pragma once
#include <memory>

#include "platform/display/Display_Settings.h"

namespace DisplaySettings {

// The backend on DISPLAY's server, opened once for the run. Null when libXrandr cannot be loaded,
// the X server cannot be reached or has no RandR 1.2 (said once in the log).
Backend* XRandRBackend();
// A backend on the named X display (null: DISPLAY's) of its own; null as above.
std::unique_ptr<Backend> XRandROpen(const char* displayName);

}  // namespace DisplaySettings
