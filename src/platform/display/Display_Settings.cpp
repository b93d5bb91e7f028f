#include "platform/display/Display_Settings.h"

#include <optional>

namespace DisplaySettings {
namespace {

Backend* g_installed = nullptr;

// The mode before the first change of the run, and the backend that changed it.
struct Original {
  Backend* backend = nullptr;
  Mode mode;
};
std::optional<Original> g_original;

bool Asked(int value, int had) { return value <= 0 || value == had; }

bool HasAskedFields(const Mode& mode, int width, int height, int frequency, int bits) {
  return Asked(width, mode.width) && Asked(height, mode.height) && Asked(frequency, mode.refreshRate) &&
         Asked(bits, mode.bitsPerPixel);
}

std::optional<Mode> Choose(const std::vector<Mode>& modes, const Mode& current, int width, int height,
                           int frequency, int bits) {
  const Mode wanted{width > 0 ? width : current.width, height > 0 ? height : current.height,
                    bits > 0 ? bits : current.bitsPerPixel, frequency > 0 ? frequency : current.refreshRate};
  std::optional<Mode> first;
  for (const Mode& mode : modes) {
    if (mode == wanted) return mode;
    if (!first && HasAskedFields(mode, width, height, frequency, bits)) first = mode;
  }
  return first;
}

}  // namespace

bool Current(Mode* mode) { return Active().CurrentMode(mode); }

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
  if (!mode || !backend.SetMode(*mode)) return false;
  if (!g_original) g_original = Original{&backend, before};
  return true;
}

void Restore() {
  if (!g_original) return;
  Original original = *g_original;
  g_original.reset();
  original.backend->SetMode(original.mode);
}

Backend& Active() { return g_installed ? *g_installed : SystemBackend(); }

void Install(Backend* backend) {
  g_installed = backend;
  g_original.reset();
}

}  // namespace DisplaySettings
