// A display for tests: the modes it offers and the one it is in; a set mode takes when listed.
#pragma once
#include <vector>

#include "platform/display/Display_Settings.h"

class FakeDisplaySettings final : public DisplaySettings::Backend {
 public:
  std::vector<DisplaySettings::Mode> modes;
  DisplaySettings::Mode current;
  int modeSets = 0;  // SetMode calls that took

  bool CurrentMode(DisplaySettings::Mode* mode) override {
    *mode = current;
    return true;
  }
  std::vector<DisplaySettings::Mode> Modes() override { return modes; }
  bool SetMode(const DisplaySettings::Mode& mode) override;
};
