#include "platform/dialog/gtk/Dialog_GTKLibrary.h"

DialogGtkFunctions g_gtk;

bool Dialog_GTK_LoadLibrary() {
  static PlatformLibrary::Dependency library("libgtk-3.so.0");
  static bool ok = [] {
    if (!library.Load()) return false;
    bool all = true;
    // Each name is already redirected to its table member by the header: `name` expands to it,
    // while #name keeps the function's own name.
#define DIALOG_GTK_RESOLVE(name) all = library.Resolve(#name, &name) && all;
    DIALOG_GTK_FUNCTIONS(DIALOG_GTK_RESOLVE)
#undef DIALOG_GTK_RESOLVE
    return all;
  }();
  return ok;
}
