// The keyboard's lock state on the X server, for what SDL does not change itself.
#pragma once

// Locks or unlocks NumLock on the X server named by DISPLAY through the keyboard extension,
// waiting until the server has done it. False when there is no such server, it lacks the
// extension, or no modifier carries NumLock.
bool X11Keyboard_LockNumLock(bool on);
// Whether the X server named by DISPLAY has NumLock locked; false when it cannot tell.
bool X11Keyboard_IsNumLockLocked();
