#include "platform/display/Display_Settings.h"

#include <cstdlib>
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

// The value of `field` among the modes that is the target itself, else the nearest to it (the
// higher of two as near); the modes are not empty.
int Nearest(const std::vector<Mode>& modes, int Mode::*field, int target) {
  int best = modes.front().*field;
  for (const Mode& mode : modes) {
    const long long distance = std::llabs(static_cast<long long>(mode.*field) - target);
    const long long bestDistance = std::llabs(static_cast<long long>(best) - target);
    if (distance < bestDistance || (distance == bestDistance && mode.*field > best)) best = mode.*field;
  }
  return best;
}

// Keeps the modes whose `field` is the value.
void KeepOnly(std::vector<Mode>* modes, int Mode::*field, int value) {
  std::erase_if(*modes, [&](const Mode& mode) { return mode.*field != value; });
}

// The listed mode a request names; the current mode itself when it is such a mode.
// A size asks only for that size: the depth and the refresh rate not asked for are the current
// ones where that size has them, else its nearest ones (the depth chosen first). A rate or a
// depth alone keeps the size and the other field as they are.
std::optional<Mode> Choose(const std::vector<Mode>& modes, const Mode& current, int width, int height, int frequency,
                           int bits) {
  Mode wanted = current;
  if (width > 0) wanted.width = width;
  if (height > 0) wanted.height = height;
  if (frequency > 0) wanted.refreshRate = frequency;
  if (bits > 0) wanted.bitsPerPixel = bits;
  std::vector<Mode> candidates = modes;
  KeepOnly(&candidates, &Mode::width, wanted.width);
  KeepOnly(&candidates, &Mode::height, wanted.height);
  const bool sizeAsked = width > 0 || height > 0;
  if (!sizeAsked || bits > 0) KeepOnly(&candidates, &Mode::bitsPerPixel, wanted.bitsPerPixel);
  if (!sizeAsked || frequency > 0) KeepOnly(&candidates, &Mode::refreshRate, wanted.refreshRate);
  if (candidates.empty()) return std::nullopt;
  KeepOnly(&candidates, &Mode::bitsPerPixel, Nearest(candidates, &Mode::bitsPerPixel, current.bitsPerPixel));
  KeepOnly(&candidates, &Mode::refreshRate, Nearest(candidates, &Mode::refreshRate, current.refreshRate));
  // What the display shows already stays its exact mode, not another listed with its fields.
  return candidates.front().SameFields(current) ? current : candidates.front();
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
