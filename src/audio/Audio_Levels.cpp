#include "audio/Audio_Levels.h"

#include <algorithm>
#include <cmath>

bool Audio_LevelInRange(double value, float& level) {
  if (std::isnan(value)) return false;
  level = static_cast<float>(std::clamp(value, 0.0, static_cast<double>(kAudioLevelMax)));
  return true;
}
