// The window's event source: platform events turned into the message kinds the window procedure
// handles, with keys in the Windows virtual-key space the engine keeps as its key numbers.
#pragma once
#include <cstdint>

struct WindowEvent {
  enum Kind {
    KeyDown,      // vk, repeat, extended (right-hand Alt, Control and Shift), alt
    KeyUp,        // vk, extended
    Char,         // character (one code point per event)
    MouseMove,    // x, y in client pixels
    MouseDown,    // button 1 left, 2 right, 3 middle
    MouseUp,
    Wheel,        // delta: > 0 up, < 0 down
    Close,        // the user asked to close the window
    FocusGained,
    FocusLost,
    AppDeactivated,  // another program took the activation
  };
  Kind kind;
  int vk = 0;
  bool repeat = false;
  bool extended = false;
  bool alt = false;  // Alt was down as the key went down
  uint32_t character = 0;
  int x = 0, y = 0;
  int button = 0;
  int delta = 0;
};

using WindowEventSink = void (*)(const WindowEvent& event, void* context);

// Delivers every queued platform event to the sink. Returns false when the sink asked to stop.
void Window_PollEvents(WindowEventSink sink, void* context);

// Waits at most that many microseconds (to the millisecond below) for a platform event, which
// stays queued for the next poll. True when one is queued.
bool Window_WaitEvent(int64_t microseconds);

// Whether the user has asked to quit (closed the window) in an event not yet polled, which stays
// queued. For long waits outside the message pump, on the thread that pumps.
bool Window_QuitPending();

// Queues a synthetic key event; it arrives through the next poll like a real one.
void Window_PostKey(int vk, bool down);
// The key's state right now, outside the step's latched state.
bool Window_IsKeyDownNow(int vk);
bool Window_GetNumLock();
// Turns the keyboard's NumLock on or off, on the window system where it has one, and in the
// state Window_GetNumLock reads.
void Window_SetNumLock(bool on);

// System cursors by kind, and hiding the cursor.
enum class SystemCursor { Arrow, None, Cross, IBeam, SizeNESW, SizeNS, SizeNWSE, SizeWE, UpArrow, Wait, Hand, No,
                          AppStarting, Help, SizeAll };
void Window_SetSystemCursor(SystemCursor cursor);

// Keys: Windows virtual-key code of a platform scancode where it lies on a US keyboard (0 when it
// has none), and the key's code under the active layout and locks, given the platform's key code
// for it (0 for a character key the layout lacks; no two keys of a layout share a code).
int Window_ScancodeToVK(int scancode);
int Window_KeyToVK(int scancode, int keycode);
