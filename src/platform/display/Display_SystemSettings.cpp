#include "platform/display/Display_Settings.h"
#include "platform/display/fixed/Display_FixedSettings.h"
#include "platform/display/xrandr/Display_XRandRSettings.h"
#include "platform/window/Window_Platform.h"

namespace DisplaySettings {

Backend& SystemBackend() {
  // Only where the game's window is on X: another display server, or the headless video driver
  // beside a running X server, must not change that server's modes.
  if (Window_SystemName() == "x11") {
    if (Backend* randr = XRandRBackend()) return *randr;
  }
  return FixedBackend();
}

}  // namespace DisplaySettings
