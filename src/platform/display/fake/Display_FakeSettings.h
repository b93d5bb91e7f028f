// A display for tests: the modes it offers, the one it is in and where its output lies on the
// desktop; a set mode takes when listed.
#pragma once
#include <memory>
#include <vector>

#include "platform/display/Display_Settings.h"

class FakeDisplaySettings final : public DisplaySettings::Backend {
 public:
  std::vector<DisplaySettings::Mode> modes;
  DisplaySettings::Mode current;
  int x = 0, y = 0;  // the output's top-left corner on the desktop
  int modeSets = 0;  // SetMode calls that changed the mode
  int putBacks = 0;  // PutBack calls that took

  bool CurrentMode(DisplaySettings::Mode* mode) override {
    *mode = current;
    return true;
  }
  bool CurrentArea(DisplaySettings::Area* area) override {
    *area = DisplaySettings::Area{x, y, current.width, current.height};
    return true;
  }
  std::vector<DisplaySettings::Mode> Modes() override { return modes; }
  bool SetMode(const DisplaySettings::Mode& mode) override;
  std::unique_ptr<State> Save() override;
  bool PutBack(const State& state) override;
};
