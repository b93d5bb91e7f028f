/*
 * Gives scripts access to the high score table: adding, reading, clearing and drawing scores, and
 * setting how the table should look. The routines convert their arguments and pass them to the
 * score module, which owns both the entries and the display settings. No table dialog opens here,
 * so the show routines come down to storing settings, where they take any, and clearing the input.
 * Missing numbers read as 0, and missing texts as null.
 */
#include "core/Console_Log.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "shell/HighScore_Table.h"
#include "input/IO_Input.h"

namespace {

double Real(int argc, const ScriptValue* args, int i) { return i < argc ? args[i].real : 0.0; }
int32_t Int(int argc, const ScriptValue* args, int i) { return Convert::RoundToInt32(Real(argc, args, i)); }
// A text argument, or null when it is not a text.
const char* TextOrNull(int argc, const ScriptValue* args, int i) {
  // A text argument whose pointer is null becomes "", so a null result means that no text was
  // given at all.
  return i < argc && args[i].IsString() ? (args[i].text ? args[i].text : "") : nullptr;
}

// The table dialog of other platforms is not shown here.
void ShowTableHook() {}

#define BUILTIN(name) void name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args)
// The last cast has no semicolon, because the line that uses the macro supplies it.
#define UNUSED_ALL \
  (void)result;    \
  (void)argc;      \
  (void)args

BUILTIN(highscore_clear) {
  UNUSED_ALL;
  Score_Clear();
}

BUILTIN(highscore_add) {
  (void)result;
  Score_Add(TextOrNull(argc, args, 0), Int(argc, args, 1));
}

BUILTIN(highscore_add_current) {
  UNUSED_ALL;
  const HighScoreHooks& hooks = Score_Hooks();
  // The current score comes from an optional hook; without one, an entry with a score of 0 is
  // added under the fixed name.
  Score_Add("DEFAULT", hooks.currentScore ? hooks.currentScore() : 0);
  IO_Clear();
}

BUILTIN(highscore_value) { result = ScriptValue_Real(Score_GetValue(Int(argc, args, 0))); }

BUILTIN(highscore_name) {
  // The score module may have no name for a position; the script then gets an empty text instead
  // of a null pointer.
  const char* name = Score_GetName(Int(argc, args, 0));
  result = ScriptValue_String(name ? name : "");
}

BUILTIN(draw_highscore) {
  (void)result;
  Score_Draw(Real(argc, args, 0), Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3));
}

BUILTIN(highscore_show) {
  UNUSED_ALL;
  ShowTableHook();
  IO_Clear();
}

BUILTIN(highscore_show_ext) {
  (void)result;
  // A reference to the shared settings, so each assignment below takes effect at once and stays
  // after the call.
  HighScoreDisplay& d = Score_Display();
  // Reading starts at the second argument; the first is not used. The background colour,
  // colourBack, is not among these values and keeps what highscore_set_colors stored.
  d.background = Int(argc, args, 1);
  // Numbers from 0.5 up switch the border on, so 0.4 leaves it off.
  d.border = Real(argc, args, 2) >= 0.5;
  d.colourNew = Int(argc, args, 3);
  d.colourOther = Int(argc, args, 4);
  const char* font = TextOrNull(argc, args, 5);
  d.fontName = font ? font : "";
  d.fontSize = Int(argc, args, 6);
  ShowTableHook();
  IO_Clear();
}

BUILTIN(highscore_set_background) {
  (void)result;
  Score_Display().background = Int(argc, args, 0);
}

BUILTIN(highscore_set_border) {
  (void)result;
  Score_Display().border = Real(argc, args, 0) >= 0.5;
}

BUILTIN(highscore_set_colors) {
  (void)result;
  HighScoreDisplay& d = Score_Display();
  // The order of the arguments is back, new, other, while highscore_show_ext takes just the last
  // two of these.
  d.colourBack = Int(argc, args, 0);
  d.colourNew = Int(argc, args, 1);
  d.colourOther = Int(argc, args, 2);
}

BUILTIN(highscore_set_font) {
  (void)result;
  HighScoreDisplay& d = Score_Display();
  const char* font = TextOrNull(argc, args, 0);
  // Anything but a text clears the font name; the previous one is not kept.
  d.fontName = font ? font : "";
  d.fontSize = Int(argc, args, 1);
  g_pConsoleOutput->Log("Function F_HighscoreSetFont has no implementation.\n\n");
}

BUILTIN(highscore_set_strings) {
  (void)result;
  // Null is passed on for an argument that is not a text, so the score module can tell it from an
  // empty one.
  Score_SetStrings(TextOrNull(argc, args, 0), TextOrNull(argc, args, 1), TextOrNull(argc, args, 2));
}

#undef UNUSED_ALL
#undef BUILTIN

struct Registration {
  const char* name;
  BuiltinRoutine routine;
  int argc;
};

// The count in each row is the one given to the registry. The routines check the count themselves
// when they read an argument, so a short list does not lead them past its end.
const Registration kBuiltins[] = {
    {"highscore_show", highscore_show, 1},
    {"highscore_set_background", highscore_set_background, 1},
    {"highscore_set_border", highscore_set_border, 1},
    {"highscore_set_font", highscore_set_font, 3},
    {"highscore_set_strings", highscore_set_strings, 3},
    {"highscore_set_colors", highscore_set_colors, 3},
    {"highscore_show_ext", highscore_show_ext, 7},
    {"highscore_clear", highscore_clear, 0},
    {"highscore_add", highscore_add, 2},
    {"highscore_add_current", highscore_add_current, 0},
    {"highscore_value", highscore_value, 1},
    {"highscore_name", highscore_name, 1},
    {"draw_highscore", draw_highscore, 4},
};

}  // namespace

void Function_HighScore_Init() {
  for (const Registration& r : kBuiltins) Code_Function_Register(r.name, r.routine, r.argc);
}
