// A display whose mode cannot be changed from here (a display server without a way to set modes,
// the headless video driver): it reports the desktop's mode as the window layer sees it, offers
// only that mode, and refuses every change.
#pragma once
#include "platform/display/Display_Settings.h"

namespace DisplaySettings {

Backend& FixedBackend();

}  // namespace DisplaySettings
