/*
 * Lets scripts read and change the main window. Function_Window_Register puts script names,
 * routines and argument counts into the function table, and a script call then runs the matching
 * routine. A routine converts its numeric arguments through IntArg, hands them to a Window_
 * operation and writes its answer into result; the setters answer 0. No window state is held here,
 * and the one value written outside the Window_ calls is the cursor flag in g_GameOptions.
 */
#include "shell/Function_Window.h"

#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "shell/Window_Main.h"
#include "world/gamedata/Game_Options.h"

namespace {

int IntArg(int argc, const ScriptValue* args, int i) { return i < argc ? Convert::RoundToInt32(args[i].real) : 0; }
void SetReal(ScriptValue& r, double v) { r = ScriptValue_Real(v); }

// Gives the routines one signature, the one the BuiltinRoutine column of the table below has to
// accept. Most bodies leave some parameters alone, hence the maybe_unused marks.
#define BUILTIN(name) void name(ScriptValue& result, [[maybe_unused]] CRunInstance* self, \
                                [[maybe_unused]] CRunInstance* other, [[maybe_unused]] int argc, \
                                [[maybe_unused]] ScriptValue* args)

// The raw real is tested, not a rounded one: 0.5 and above turns fullscreen on, 0.4 turns it off,
// and so does a call without arguments.
BUILTIN(window_set_fullscreen) { Window_SetFullscreen(argc > 0 && args[0].real >= 0.5), SetReal(result, 0); }
BUILTIN(window_get_fullscreen) { SetReal(result, Window_GetFullscreen() ? 1 : 0); }
BUILTIN(window_set_caption) {
  // A missing or non-string argument sets an empty caption, so the text field is read only when
  // the value really is a string.
  Window_SetCaption(argc > 0 && args[0].IsString() ? args[0].text : "", false);
  SetReal(result, 0);
}
BUILTIN(window_get_caption) { result = ScriptValue_String(Window_GetCaption()); }
BUILTIN(window_set_cursor) {
  int cursor = IntArg(argc, args, 0);
  Window_SetCursor(cursor);
  // Cursor -1 is the one value that clears the option; 0 or any other number sets it. The option
  // is written on each call so that it stays in step with the cursor just set.
  g_GameOptions.showCursor = cursor != -1;
  SetReal(result, 0);
}
BUILTIN(window_get_cursor) { SetReal(result, Window_GetCursor()); }
BUILTIN(window_set_colour) {
  // The colour is rounded as a signed integer first, so a negative argument wraps in the cast: -1
  // becomes 0xFFFFFFFF.
  Window_SetColour(static_cast<uint32_t>(IntArg(argc, args, 0)));
  SetReal(result, 0);
}
BUILTIN(window_get_colour) { SetReal(result, Window_GetColour()); }
BUILTIN(window_set_position) { Window_SetPosition(IntArg(argc, args, 0), IntArg(argc, args, 1)), SetReal(result, 0); }
BUILTIN(window_set_size) { Window_SetSize(IntArg(argc, args, 0), IntArg(argc, args, 1)), SetReal(result, 0); }
BUILTIN(window_set_rectangle) {
  Window_SetRectangle(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2), IntArg(argc, args, 3));
  SetReal(result, 0);
}
BUILTIN(window_center) { Window_Center(), SetReal(result, 0); }
BUILTIN(window_get_x) { SetReal(result, Window_GetX()); }
BUILTIN(window_get_y) { SetReal(result, Window_GetY()); }
BUILTIN(window_get_width) { SetReal(result, Window_GetWidth()); }
BUILTIN(window_get_height) { SetReal(result, Window_GetHeight()); }
BUILTIN(window_mouse_get_x) { SetReal(result, Window_GetMouseX()); }
BUILTIN(window_mouse_get_y) { SetReal(result, Window_GetMouseY()); }
BUILTIN(window_mouse_set) { Window_SetMousePosition(IntArg(argc, args, 0), IntArg(argc, args, 1)), SetReal(result, 0); }
BUILTIN(window_view_mouse_get_x) { SetReal(result, Window_ViewMouseGetX(IntArg(argc, args, 0))); }
BUILTIN(window_view_mouse_get_y) { SetReal(result, Window_ViewMouseGetY(IntArg(argc, args, 0))); }
// Unlike the window_view_ routines, this one takes no view number from the script and passes a
// fixed 0.
BUILTIN(window_views_mouse_get_x) { SetReal(result, Window_ViewsMouseGetX(0)); }
BUILTIN(window_views_mouse_get_y) { SetReal(result, Window_ViewsMouseGetY(0)); }
// Window features this platform does not have: fixed answers.
BUILTIN(answer_one) { SetReal(result, 1); }
// Shared by setters and getters alike. Registered under a setter's name, it accepts the arguments,
// ignores them and changes nothing.
BUILTIN(answer_zero) { SetReal(result, 0); }

#undef BUILTIN

}  // namespace

// Adding a built-in takes a routine above and a row here; a routine without a row cannot be
// reached by scripts, because the routines are local to this file.
void Function_Window_Register() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // Several names may share one routine, as the color and colour spellings do. The last column is
  // the argument count given to the function table, so it should match the indexes the routine
  // reads: window_set_rectangle reads 0 to 3 and has 4.
  static const Entry kEntries[] = {
      {"window_set_visible", answer_zero, 1},
      {"window_get_visible", answer_one, 0},
      {"window_set_fullscreen", window_set_fullscreen, 1},
      {"window_get_fullscreen", window_get_fullscreen, 0},
      {"window_set_showborder", answer_zero, 1},
      {"window_get_showborder", answer_zero, 0},
      {"window_set_showicons", answer_zero, 1},
      {"window_get_showicons", answer_zero, 0},
      {"window_set_stayontop", answer_zero, 1},
      {"window_get_stayontop", answer_zero, 0},
      {"window_set_sizeable", answer_zero, 1},
      {"window_get_sizeable", answer_zero, 0},
      {"window_set_caption", window_set_caption, 1},
      {"window_get_caption", window_get_caption, 0},
      {"window_set_cursor", window_set_cursor, 1},
      {"window_get_cursor", window_get_cursor, 0},
      {"window_set_color", window_set_colour, 1},
      {"window_set_colour", window_set_colour, 1},
      {"window_get_color", window_get_colour, 0},
      {"window_get_colour", window_get_colour, 0},
      {"window_set_position", window_set_position, 2},
      {"window_set_size", window_set_size, 2},
      {"window_set_rectangle", window_set_rectangle, 4},
      {"window_center", window_center, 0},
      {"window_default", answer_zero, 0},
      {"window_get_x", window_get_x, 0},
      {"window_get_y", window_get_y, 0},
      {"window_get_width", window_get_width, 0},
      {"window_get_height", window_get_height, 0},
      {"window_mouse_get_x", window_mouse_get_x, 0},
      {"window_mouse_get_y", window_mouse_get_y, 0},
      {"window_mouse_set", window_mouse_set, 2},
      {"window_view_mouse_get_x", window_view_mouse_get_x, 1},
      {"window_view_mouse_get_y", window_view_mouse_get_y, 1},
      {"window_view_mouse_set", answer_zero, 3},
      {"window_views_mouse_get_x", window_views_mouse_get_x, 0},
      {"window_views_mouse_get_y", window_views_mouse_get_y, 0},
      {"window_views_mouse_set", answer_zero, 2},
  };
  // Registration follows the row order, so moving a row changes the order in which the function
  // table receives the names.
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
