// The miscellaneous built-in family, in its order: the event built-ins, the external calls (not
// in Steam mode), the window handle, the debug message and overlay, the priority and title, the
// variable built-ins, the clipboard and the date built-ins.
#pragma once

void Function_Misc_Init();
