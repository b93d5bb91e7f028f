// The keyboard on the X server, for what SDL does not do itself: NumLock's lock, and the layout as
// it stands now, its group switches included.
#pragma once
#include <cstddef>
#include <cstdint>

// Locks or unlocks NumLock on the X server named by DISPLAY through the keyboard extension,
// waiting until the server has done it. False when there is no such server, it lacks the
// extension, or no modifier carries NumLock.
bool X11Keyboard_LockNumLock(bool on);
// Whether the X server named by DISPLAY has NumLock locked; false when it cannot tell.
bool X11Keyboard_IsNumLockLocked();
// The same into *locked; false when the server cannot tell.
bool X11Keyboard_ReadNumLock(bool* locked);

// The characters that the active layout puts without Shift on the keys of those keyboard-extension
// names ("AC01", "AB08", four characters at most), characters[i] for names[i]: the layout and
// group in force now. 0 for a key that carries no character (a dead key, none at all), -1 for one
// the keymap lacks. False, with nothing written, when the server cannot tell.
bool X11Keyboard_KeyCharacters(const char* const* names, size_t count, int32_t* characters);
// Whether the keypad key of that name gives its digit now, with the locks and modifiers in force
// (NumLock on and no Shift, on most layouts): 1 a digit or decimal sign, 0 another key (its
// navigation key), -1 when the server cannot tell.
int X11Keyboard_KeypadGivesDigit(const char* keyName);
