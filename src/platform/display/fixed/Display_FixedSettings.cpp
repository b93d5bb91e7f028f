#include "platform/display/fixed/Display_FixedSettings.h"

#include "platform/window/Window_Platform.h"

namespace DisplaySettings {
namespace {

class FixedSettings final : public Backend {
 public:
  bool CurrentMode(Mode* mode) override {
    WindowDisplayMode desktop;
    if (!Window_GetDesktopMode(&desktop)) return false;
    *mode = Mode{desktop.width, desktop.height, desktop.bitsPerPixel, desktop.refreshRate};
    return true;
  }
  std::vector<Mode> Modes() override {
    Mode current;
    if (!CurrentMode(&current)) return {};
    return {current};
  }
  bool SetMode(const Mode&) override { return false; }
};

}  // namespace

Backend& FixedBackend() {
  // Never destroyed: a mode may be put back at exit, after static objects are gone.
  static FixedSettings* backend = new FixedSettings;
  return *backend;
}

}  // namespace DisplaySettings
