// Whether the Wayland compositor the video layer would use offers a seat (a keyboard, a pointer
// or a touch screen, as one group of input devices), asked of the compositor itself.
#pragma once

enum class WaylandSeat {
  Unreachable,  // no compositor answers (or the Wayland library is missing)
  Offered,
  Missing,      // the compositor answers and offers none: headless ones, sessions with no input
};

// Connects as the video layer would (WAYLAND_DISPLAY in XDG_RUNTIME_DIR) and reads the compositor's
// list of globals once.
WaylandSeat WaylandSeat_Probe();
