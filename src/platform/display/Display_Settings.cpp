#include "platform/display/Display_Settings.h"

#include <optional>

namespace DisplaySettings {
namespace {

Backend* g_installed = nullptr;

// The display's state before the first change of the run, and the backend that changed it.
struct Original {
  Backend* backend = nullptr;
  std::unique_ptr<Backend::State> state;
};
std::optional<Original> g_original;

// The listed mode whose fields are the asked ones (above 0) and, for the others, the current
// mode's; the current mode itself when it is such a mode.
std::optional<Mode> Choose(const std::vector<Mode>& modes, const Mode& current, int width, int height, int frequency,
                           int bits) {
  Mode wanted = current;
  if (width > 0) wanted.width = width;
  if (height > 0) wanted.height = height;
  if (frequency > 0) wanted.refreshRate = frequency;
  if (bits > 0) wanted.bitsPerPixel = bits;
  if (wanted.SameFields(current)) {
    for (const Mode& mode : modes)
      if (mode.SameFields(current)) return current;
    return std::nullopt;
  }
  for (const Mode& mode : modes)
    if (mode.SameFields(wanted)) return mode;
  return std::nullopt;
}

}  // namespace

bool Current(Mode* mode) { return Active().CurrentMode(mode); }

bool CurrentArea(Area* area) { return Active().CurrentArea(area); }

bool Test(int width, int height, int frequency, int bits) {
  Backend& backend = Active();
  Mode current;
  return backend.CurrentMode(&current) && Choose(backend.Modes(), current, width, height, frequency, bits);
}

bool Change(int width, int height, int frequency, int bits) {
  Backend& backend = Active();
  Mode before;
  if (!backend.CurrentMode(&before)) return false;
  std::optional<Mode> mode = Choose(backend.Modes(), before, width, height, frequency, bits);
  if (!mode) return false;
  // What the display shows already is asked for by its exact mode: one that merely rounds alike
  // would change it. A display whose mode cannot change still refuses.
  if (mode->SameFields(before)) return backend.SetMode(before);
  std::unique_ptr<Backend::State> saved;
  if (!g_original) {
    // A change that could not be put back is not made.
    saved = backend.Save();
    if (!saved) return false;
  }
  if (!backend.SetMode(*mode)) return false;
  if (!g_original) g_original = Original{&backend, std::move(saved)};
  return true;
}

void Restore() {
  if (!g_original) return;
  Original original = std::move(*g_original);
  g_original.reset();
  original.backend->PutBack(*original.state);
}

Backend& Active() { return g_installed ? *g_installed : SystemBackend(); }

void Install(Backend* backend) {
  g_installed = backend;
  g_original.reset();
}

}  // namespace DisplaySettings
