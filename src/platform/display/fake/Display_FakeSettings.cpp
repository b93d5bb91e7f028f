/*
 * Plays a display in memory: SetMode accepts listed modes alone, and Save and PutBack carry the
 * mode together with the output's corner.
 */
#include "platform/display/fake/Display_FakeSettings.h"

namespace {

struct FakeState final : DisplaySettings::Backend::State {
  DisplaySettings::Mode mode;
  int x = 0, y = 0;
};

}  // namespace

bool FakeDisplaySettings::SetMode(const DisplaySettings::Mode& mode) {
  for (const DisplaySettings::Mode& listed : modes) {
    // With an id the fields must match too; id 0 takes the first listed mode with those fields.
    if (mode.id != 0 ? listed == mode : listed.SameFields(mode)) {
      if (!(listed == current)) ++modeSets;
      current = listed;
      return true;
    }
  }
  return false;
}

std::unique_ptr<DisplaySettings::Backend::State> FakeDisplaySettings::Save() {
  auto state = std::make_unique<FakeState>();
  state->mode = current;
  state->x = x;
  state->y = y;
  return state;
}

bool FakeDisplaySettings::PutBack(const State& state) {
  const FakeState& saved = static_cast<const FakeState&>(state);
  current = saved.mode;
  x = saved.x;
  y = saved.y;
  ++putBacks;
  return true;
}
