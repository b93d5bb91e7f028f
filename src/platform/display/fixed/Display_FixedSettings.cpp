/*
 * Asks the window layer anew on each call and keeps no mode of its own, so Modes is empty when the
 * desktop's mode cannot be read.
 */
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
  bool CurrentArea(Area* area) override {
    int x = 0, y = 0, width = 0, height = 0;
    if (!Window_GetDesktopArea(&x, &y, &width, &height)) return false;
    *area = Area{x, y, width, height};
    return true;
  }
  std::vector<Mode> Modes() override {
    Mode current;
    if (!CurrentMode(&current)) return {};
    return {current};
  }
  // Even the mode already shown is refused, so for it Change returns false where Test returns
  // true.
  bool SetMode(const Mode&) override { return false; }
  // Empty but not null: as SetMode never succeeds, Restore gets no state of this backend to put
  // back.
  std::unique_ptr<State> Save() override { return std::make_unique<State>(); }
  bool PutBack(const State&) override { return false; }
};

}  // namespace

Backend& FixedBackend() {
  // Never destroyed: a mode may be put back at exit, after static objects are gone.
  static FixedSettings* backend = new FixedSettings;
  return *backend;
}

}  // namespace DisplaySettings
