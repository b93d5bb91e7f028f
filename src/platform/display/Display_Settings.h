// The desktop's display mode: what it is, which modes the display offers, and switching to one
// of them. A switch lasts for the run: the mode the display had before the first switch is put
// back by Restore, which the program runs however it ends.
#pragma once
#include <vector>

namespace DisplaySettings {

struct Mode {
  int width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
  bool operator==(const Mode&) const = default;
};

// One display's modes through the window system.
class Backend {
 public:
  virtual ~Backend() = default;
  // False when the current mode cannot be read.
  virtual bool CurrentMode(Mode* mode) = 0;
  // The modes the display can be set to. A display whose mode cannot be changed lists only its
  // current mode.
  virtual std::vector<Mode> Modes() = 0;
  // Sets one of the listed modes; false when the window system refuses it or cannot change modes.
  virtual bool SetMode(const Mode& mode) = 0;
};

// The current mode of the display in use.
bool Current(Mode* mode);
// A request names a mode by its fields above 0 (width, height, refresh rate, bits per pixel);
// the others stay as the display has them where the display lists such a mode, else they are
// those of the first listed mode that has the asked fields.
// Whether the display lists the mode a request names; nothing changes.
bool Test(int width, int height, int frequency, int bits);
// Switches the display to the mode a request names; true when it took. Nothing changes when no
// listed mode has the asked fields.
bool Change(int width, int height, int frequency, int bits);
// Puts back the mode from before the first change, if any change was made; later changes then
// count as first ones again.
void Restore();

// The window system's own backend: RandR on X11; elsewhere, and without RandR, a display whose
// mode cannot be changed.
Backend& SystemBackend();
// The backend in use: the one installed, else the system's.
Backend& Active();
// Installs a backend (null: back to the system's); the caller keeps ownership and keeps it alive
// while it is installed (until the program's exit handlers have run, if it ends so). A change made
// on the previous backend is no longer put back.
void Install(Backend* backend);

}  // namespace DisplaySettings
