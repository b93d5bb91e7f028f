// The desktop's display mode: what it is, which modes the display offers, and switching to one
// of them. A switch lasts for the run: the display's state from before the first switch (its
// exact mode, and what a switch may alter with it) is put back by Restore, which the program runs
// however it ends.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace DisplaySettings {

struct Mode {
  int width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
  // The window system's own name of the mode (a RandR mode), 0 where it has none. A display may
  // offer several modes that agree in the four fields above (refresh rates that round alike).
  uint64_t id = 0;
  bool operator==(const Mode&) const = default;
  bool SameFields(const Mode& other) const {
    return width == other.width && height == other.height && bitsPerPixel == other.bitsPerPixel &&
           refreshRate == other.refreshRate;
  }
};

// Where the display shows the desktop: the rectangle of its output on the desktop, in desktop
// pixels, at the current mode.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Area&) const = default;
};

// One display's modes through the window system.
class Backend {
 public:
  // A display's state as it was at one time, for putting back.
  class State {
   public:
    virtual ~State() = default;
  };

  virtual ~Backend() = default;
  // False when the current mode cannot be read.
  virtual bool CurrentMode(Mode* mode) = 0;
  // False when the display's rectangle cannot be read.
  virtual bool CurrentArea(Area* area) = 0;
  // The modes the display can be set to. A display whose mode cannot be changed lists only its
  // current mode.
  virtual std::vector<Mode> Modes() = 0;
  // Sets one of the listed modes (the one with that id, else the first with those fields); false
  // when the window system refuses it or cannot change modes.
  virtual bool SetMode(const Mode& mode) = 0;
  // The display's state now: its exact mode and whatever a change of mode may alter with it.
  // Null when it cannot be read.
  virtual std::unique_ptr<State> Save() = 0;
  // Puts back a state Save gave; false when the window system refuses it.
  virtual bool PutBack(const State& state) = 0;
};

// The current mode of the display in use.
bool Current(Mode* mode);
// The rectangle of the display in use on the desktop, at its current mode.
bool CurrentArea(Area* area);
// A request names a mode by its fields above 0 (width, height, refresh rate, bits per pixel);
// the fields it does not name are those the display has now, except that a request naming a size
// takes, where that size lacks the current depth or refresh rate, its depth and then its rate
// nearest the current ones (the higher of two as near). A request no listed mode answers is
// refused.
// Whether the display lists the mode a request names; nothing changes.
bool Test(int width, int height, int frequency, int bits);
// Switches the display to the mode a request names; true when it took. When the display shows
// that mode already nothing changes (true where the display's mode can be changed at all).
bool Change(int width, int height, int frequency, int bits);
// Puts back the display's state from before the first change, if any change was made; later
// changes then count as first ones again.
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
