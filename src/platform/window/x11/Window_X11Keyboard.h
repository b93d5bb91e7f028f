// The keyboard on the X server, for what SDL does not do itself: NumLock's lock, and the layout as
// it stands now, its group switches included.
#pragma once
#include <cstdint>

// Locks or unlocks NumLock on the X server named by DISPLAY through the keyboard extension,
// waiting until the server has done it. False when there is no such server, it lacks the
// extension, or no modifier carries NumLock.
bool X11Keyboard_LockNumLock(bool on);
// Whether the X server named by DISPLAY has NumLock locked; false when it cannot tell.
bool X11Keyboard_IsNumLockLocked();
// The same into *locked; false when the server cannot tell.
bool X11Keyboard_ReadNumLock(bool* locked);

// The character that the active layout puts on the key of that keyboard-extension name ("AC01",
// "AB08", four characters at most) without Shift: the layout and group in force now. 0 when the
// key carries no character (a dead key, none at all); -1 when the server cannot tell.
int32_t X11Keyboard_KeyCharacter(const char* keyName);
