// The engine's message box. The shell installs the dialog service's box at start-up; until then
// (and in tests) messages go to standard error.
#pragma once

using MessageBoxHandler = void (*)(const char* text, const char* caption);

void MessageBox_SetHandler(MessageBoxHandler handler);
// The caption source: the main window's current caption (empty before there is a window).
void MessageBox_SetCaptionSource(const char* (*source)());
// The display leaves full screen before a box is shown, so that the box can be seen.
void MessageBox_SetLeaveFullscreen(void (*leave)());
// Top-most box with an OK button, after leaving full screen.
void MessageBox_ShowFatal(const char* text, const char* caption);
