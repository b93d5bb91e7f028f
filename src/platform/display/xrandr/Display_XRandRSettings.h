// The X server's display modes through its RandR extension (1.2 or later): the modes of the
// output the desktop's first display is on, and switching that output to one of them.
#pragma once
#include "platform/display/Display_Settings.h"

namespace DisplaySettings {

// Null when libXrandr cannot be loaded, the X server cannot be reached or has no RandR 1.2
// (said once in the log).
Backend* XRandRBackend();

}  // namespace DisplaySettings
