#include "platform/display/fake/Display_FakeSettings.h"

#include <algorithm>

bool FakeDisplaySettings::SetMode(const DisplaySettings::Mode& mode) {
  if (std::find(modes.begin(), modes.end(), mode) == modes.end()) return false;
  current = mode;
  ++modeSets;
  return true;
}
