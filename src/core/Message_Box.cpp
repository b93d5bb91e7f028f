/*
 * Shows text to the user through whichever handler is installed, or on standard error while there
 * is none; the three setters only store pointers, which the show functions test at each call.
 */
#include "core/Message_Box.h"

#include <cstdio>

#include "core/Memory_Manager.h"

namespace {
MessageBoxHandler g_handler = nullptr;
const char* (*g_captionSource)() = nullptr;
void (*g_leaveFullscreen)() = nullptr;
}  // namespace

void MessageBox_SetHandler(MessageBoxHandler handler) { g_handler = handler; }
void MessageBox_SetCaptionSource(const char* (*source)()) { g_captionSource = source; }
void MessageBox_SetLeaveFullscreen(void (*leave)()) { g_leaveFullscreen = leave; }

void MessageBox_ShowFatal(const char* text, const char* caption) {
  if (g_handler) {
    // Null texts become empty strings, so a handler never receives null.
    g_handler(text ? text : "", caption ? caption : "");
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

void Common_ShowMessageBox(const char* text) {
  if (g_leaveFullscreen) g_leaveFullscreen();
  MessageBox_ShowFatal(text, g_captionSource ? g_captionSource() : "");
}
