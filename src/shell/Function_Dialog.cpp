/*
 * Implements the script built-ins for messages, questions, text entry, file choosers and splash
 * settings, and registers them by name. A routine reads its arguments through small helpers that
 * put 0 or an empty text in place of missing ones, calls the dialog layer, and stores the answer
 * in the result. Most dialog routines clear the input state at the end, so that keys and clicks
 * meant for the dialog do not reach the game. Services that are not offered share one template
 * that logs a line and gives a fixed answer. The splash routines only write one shared settings
 * record, which outside code reads through a const accessor.
 */
#include "shell/Function_Dialog.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/text/Text_Helpers.h"
#include "graphics/device/Graphics_Display.h"
#include "library/LoadSave_Paths.h"
#include "shell/Dialog_InputQuery.h"
#include "input/IO_Input.h"

namespace {

SplashSettings g_splash;

// Two to the power 63, which a double holds exactly, while the largest int64 does not fit one
// exactly. Comparing with a strict "less than" against it keeps the conversions to int64 within
// range.
constexpr double kInt64Limit = 9223372036854775808.0;

double Real(int argc, const ScriptValue* args, int i) { return i < argc ? args[i].real : 0.0; }
bool IsText(int argc, const ScriptValue* args, int i) { return i < argc && args[i].IsString(); }
// Never null: a missing argument, one that is not a text and a text with a null pointer all become
// "".
const char* Text(int argc, const ScriptValue* args, int i) {
  return IsText(argc, args, i) && args[i].text ? args[i].text : "";
}
// The value is rounded before the test, so 0.2 counts as false, 1 as true and any negative number
// as false.
bool Flag(int argc, const ScriptValue* args, int i) { return Convert::RoundToInt32(Real(argc, args, i)) > 0; }

// A message argument: a text with "#" line breaks, or a real.
std::string MessageText(int argc, const ScriptValue* args) {
  // The type is tested first because a text and a real take different paths: "a#b" has its "#"
  // turned into a line break, while the real 5 is shown as "5".
  if (IsText(argc, args, 0)) return String_WithLineBreaks(Text(argc, args, 0));
  return Dialog_FormatReal(Real(argc, args, 0));
}

// The default of an entry: a text with "#" line breaks, or a real formatted by `real`.
std::string DefaultText(int argc, const ScriptValue* args, std::string (*real)(double)) {
  if (IsText(argc, args, 1)) return String_WithLineBreaks(Text(argc, args, 1));
  // The caller picks the number format: with a default of 2.5, TwoDecimals shows "2.50" and
  // Dialog_FormatRounded shows "2".
  return real(Real(argc, args, 1));
}

std::string TwoDecimals(double value) {
  // Large enough for any double: the greatest has 309 digits before the point, to which a sign,
  // the point, two decimals and the closing zero are added.
  char text[512];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

void SetReal(ScriptValue& result, double value) { result = ScriptValue_Real(value); }
void SetText(ScriptValue& result, const std::string& text) { result = ScriptValue_String(text.c_str()); }

#define BUILTIN(name) void name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args)

BUILTIN(show_message) {
  std::string text = MessageText(argc, args);
  // Fullscreen is left before the box opens, and the input is cleared after it closes. Clearing
  // earlier would miss whatever was pressed while the box was up.
  Display_LeaveFullscreenForDialog();
  Common_ShowMessageBox(text.c_str());
  SetReal(result, 1);
  IO_Clear();
}

BUILTIN(show_message_async) {
  std::string text = MessageText(argc, args);
  // The message is only queued here, so the script goes on at once with the queue's answer as its
  // result.
  SetReal(result, InputQuery_QueueMessage(Dialog_Caption(), text.c_str()));
  IO_Clear();
}

BUILTIN(show_question) {
  std::string text = MessageText(argc, args);
  SetReal(result, InputQuery_ShowQuestion(Dialog_Caption(), text.c_str()));
  IO_Clear();
}

BUILTIN(show_question_async) {
  std::string text = MessageText(argc, args);
  SetReal(result, InputQuery_QueueQuestion(Dialog_Caption(), text.c_str()));
  IO_Clear();
}

BUILTIN(get_string) {
  // A real default is shown with two decimals, so 3 appears in the field as "3.00".
  std::string fallback = DefaultText(argc, args, TwoDecimals);
  std::string typed;
  bool ok = InputQuery_ShowInput(Dialog_Caption(), Text(argc, args, 0), fallback.c_str(), &typed);
  // A cancelled entry gives an empty text, not the default, so a script cannot tell it from an
  // empty entry that was confirmed.
  SetText(result, ok ? typed : std::string());
  IO_Clear();
}

BUILTIN(get_integer) {
  std::string fallback = DefaultText(argc, args, Dialog_FormatRounded);
  // This is the answer when the entry is cancelled: the rounded default, or 0 when the default
  // came as a text, even one that holds a number.
  double value = IsText(argc, args, 1) ? 0.0 : std::nearbyint(Real(argc, args, 1));
  std::string typed;
  if (InputQuery_ShowInput(Dialog_Caption(), Text(argc, args, 0), fallback.c_str(), &typed))
    value = std::atof(typed.c_str());
  SetReal(result, value);
  IO_Clear();
}

BUILTIN(get_string_async) {
  // The same routine is registered for get_integer_async, which is why a real default is rounded:
  // 7.6 is offered as "8".
  std::string fallback = DefaultText(argc, args, Dialog_FormatRounded);
  SetReal(result, InputQuery_QueueInput(Dialog_Caption(), Text(argc, args, 0), fallback.c_str()));
}

BUILTIN(get_login_async) {
  // Both arguments must be texts and there must be exactly two. Otherwise nothing is queued and -1
  // tells the script so.
  if (argc != 2 || !IsText(argc, args, 0) || !IsText(argc, args, 1)) {
    SetReal(result, -1);
    return;
  }
  SetReal(result, InputQuery_QueueLogin(Text(argc, args, 0), Text(argc, args, 1)));
}

BUILTIN(show_error) {
  (void)result;
  // A missing second argument reads as 0 and so passes false.
  Code_Error_Report(Text(argc, args, 0), Real(argc, args, 1) >= 0.5);
}

void FileResult(ScriptValue& result, bool save, int argc, ScriptValue* args, bool extended) {
  std::string path;
  // Null marks the plain form, which has no folder or title. In the extended form a missing one
  // becomes "" instead, so the chooser can tell the two forms apart.
  const char* folder = extended ? Text(argc, args, 2) : nullptr;
  const char* title = extended ? Text(argc, args, 3) : nullptr;
  bool chosen = save ? Interaction_SaveFileDialog(Text(argc, args, 0), Text(argc, args, 1), folder, title, &path)
                     : Interaction_OpenFileDialog(Text(argc, args, 0), Text(argc, args, 1), folder, title, &path);
  if (chosen) {
    // The player picked this file, so the game may use it outside its sandbox.
    if (save) LoadSave_AllowWrite(path.c_str());
    else LoadSave_AllowRead(path.c_str());
  }
  // The access is granted before the path reaches the script, so the game can use the file at
  // once. A cancelled chooser grants nothing and gives an empty text.
  SetText(result, chosen ? path : std::string());
  IO_Clear();
}

BUILTIN(get_open_filename) { FileResult(result, false, argc, args, false); }
BUILTIN(get_save_filename) { FileResult(result, true, argc, args, false); }
BUILTIN(get_open_filename_ext) { FileResult(result, false, argc, args, true); }
BUILTIN(get_save_filename_ext) { FileResult(result, true, argc, args, true); }

// Services this platform does not offer: they log, give their neutral answer and clear input.
template <const char* const* Line, int Result, bool Clear, bool TextResult>
void Unsupported(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  // The text is passed as an argument and not as the format, so a percent sign in it would print
  // as it stands.
  g_pConsoleOutput->Log("%s", *Line);
  // When TextResult is set, the Result number is not used; the row for get_directory carries a 0
  // there just to fill the place.
  if (TextResult) SetText(result, std::string());
  else SetReal(result, Result);
  if (Clear) IO_Clear();
}

// A string literal cannot be a template argument, but the address of a constant with static
// storage can. Each use therefore makes two constants: one holds the text pointer, the other holds
// the address of the first and is what the table passes to Unsupported.
#define LINE(id, text) \
  constexpr const char* id##_text = text; \
  constexpr const char* const* id = &id##_text;
LINE(kGetDirectory, "get_directory(dname) not implemented.\n")
LINE(kGetDirectoryAlt, "get_directory_alt(capt,root) not implemented.\n")
LINE(kShowMessageExt, "show_message_ext(str,but1,but2,but3) not impleneted\n")
LINE(kShowMenu, "show_menu(str,default) not implemented.\n")
LINE(kShowMenuPos, "show_menu_pos(X,Y,str,default) not implemented.\n")
LINE(kGetColor, "get_color(def) is not implemented\n")
LINE(kShowInfo, "show_info(str) not supported\n")
LINE(kLoadInfo, "load_info(str) not supported\n")
LINE(kMessageBackground, "message_background(back) not impleneted\n")
LINE(kMessageButton, "message_button(spr) not impleneted\n")
LINE(kMessageAlpha, "message_alpha(alpha) not impleneted\n")
LINE(kMessageTextFont, "message_text_font(name,size,color,style) not impleneted\n")
LINE(kMessageButtonFont, "message_button_font(name,size,color,style) not impleneted\n")
LINE(kMessageInputFont, "message_input_font(name,size,color,style) not impleneted\n")
LINE(kMessageMouseColor, "message_mouse_color(col) not impleneted\n")
LINE(kMessageInputColor, "message_input_color(col) not impleneted\n")
LINE(kMessagePosition, "message_position(x,y) not impleneted\n")
LINE(kMessageSize, "message_size(w,h)not impleneted\n")
LINE(kMessageCaption, "message_caption(show,str) not impleneted\n")
#undef LINE

BUILTIN(splash_set_caption) {
  (void)result;
  // An empty text still counts as a caption; a number, a missing argument or a null text does not,
  // and it also wipes the stored caption.
  g_splash.hasCaption = IsText(argc, args, 0) && args[0].text;
  g_splash.caption = g_splash.hasCaption ? args[0].text : "";
}

// The flag to set is a template argument, so each setting gets its own routine with the plain
// built-in signature that the table needs.
template <bool SplashSettings::*Field>
void SplashFlag(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  g_splash.*Field = Flag(argc, args, 0);
}

BUILTIN(splash_set_size) {
  (void)result;
  g_splash.width = Convert::RoundToInt32(Real(argc, args, 0));
  g_splash.height = Convert::RoundToInt32(Real(argc, args, 1));
}

BUILTIN(splash_set_color) {
  (void)result;
  g_splash.colour = Convert::RoundToInt32(Real(argc, args, 0));
}

BUILTIN(splash_set_scale) {
  (void)result;
  g_splash.scale = Real(argc, args, 0);
}

// The splash screens themselves are not shown on this platform; they report success.
BUILTIN(splash_show) {
  (void)result;
  (void)argc;
  (void)args;
  IO_Clear();
}

BUILTIN(show_video) {
  // The two flags are kept as opposites: a second argument of 1 sets fullscreen and clears
  // showWindowed, and 0 does the reverse.
  g_splash.fullscreen = Flag(argc, args, 1);
  g_splash.showWindowed = !g_splash.fullscreen;
  splash_show(result, nullptr, nullptr, argc, args);
}

BUILTIN(show_text) {
  // Stores the colour and leaves the rest to show_video, which reads the same argument list. With
  // 1 as the second and 255 as the third argument, the colour becomes 255 and fullscreen is set.
  g_splash.colour = Convert::RoundToInt32(Real(argc, args, 2));
  show_video(result, nullptr, nullptr, argc, args);
}

#undef BUILTIN

struct Registration {
  const char* name;
  BuiltinRoutine routine;
  int argc;
};

// The built-ins have internal linkage and are reached from scripts through this table, so a new
// one needs a row here. Several names may share a routine, as show_video and show_image do. The
// number is the argument count handed to the registry.
const Registration kBuiltins[] = {
    {"show_message", show_message, 1},
    {"show_message_async", show_message_async, 1},
    {"show_question", show_question, 1},
    {"show_question_async", show_question_async, 1},
    {"get_string", get_string, 2},
    {"get_integer", get_integer, 2},
    {"get_string_async", get_string_async, 2},
    {"get_integer_async", get_string_async, 2},
    {"get_login_async", get_login_async, 2},
    {"show_error", show_error, 2},
    {"get_open_filename", get_open_filename, 2},
    {"get_save_filename", get_save_filename, 2},
    {"get_open_filename_ext", get_open_filename_ext, 4},
    {"get_save_filename_ext", get_save_filename_ext, 4},
    {"get_directory", Unsupported<kGetDirectory, 0, true, true>, 1},
    {"get_directory_alt", Unsupported<kGetDirectoryAlt, 0, true, true>, 2},
    {"show_message_ext", Unsupported<kShowMessageExt, 1, true, false>, 4},
    {"show_menu", Unsupported<kShowMenu, 0, true, false>, 2},
    {"show_menu_pos", Unsupported<kShowMenuPos, 0, true, false>, 4},
    {"get_color", Unsupported<kGetColor, 0, true, false>, 1},
    {"show_info", Unsupported<kShowInfo, 0, true, false>, 0},
    {"load_info", Unsupported<kLoadInfo, 0, false, false>, 1},
    {"message_background", Unsupported<kMessageBackground, 0, false, false>, 1},
    {"message_button", Unsupported<kMessageButton, 0, false, false>, 1},
    {"message_alpha", Unsupported<kMessageAlpha, 0, false, false>, 1},
    {"message_text_font", Unsupported<kMessageTextFont, 0, false, false>, 4},
    {"message_button_font", Unsupported<kMessageButtonFont, 0, false, false>, 4},
    {"message_input_font", Unsupported<kMessageInputFont, 0, false, false>, 4},
    {"message_mouse_color", Unsupported<kMessageMouseColor, 0, false, false>, 1},
    {"message_input_color", Unsupported<kMessageInputColor, 0, false, false>, 1},
    {"message_position", Unsupported<kMessagePosition, 0, false, false>, 2},
    {"message_size", Unsupported<kMessageSize, 0, false, false>, 2},
    {"message_caption", Unsupported<kMessageCaption, 0, false, false>, 2},
    {"splash_set_caption", splash_set_caption, 1},
    {"splash_set_fullscreen", SplashFlag<&SplashSettings::fullscreen>, 1},
    {"splash_set_adapt", SplashFlag<&SplashSettings::adapt>, 1},
    {"splash_set_border", SplashFlag<&SplashSettings::border>, 1},
    {"splash_set_top", SplashFlag<&SplashSettings::top>, 1},
    {"splash_set_main", SplashFlag<&SplashSettings::main>, 1},
    {"splash_set_cursor", SplashFlag<&SplashSettings::cursor>, 1},
    {"splash_set_interrupt", SplashFlag<&SplashSettings::interrupt>, 1},
    {"splash_set_stop_key", SplashFlag<&SplashSettings::stopKey>, 1},
    {"splash_set_stop_mouse", SplashFlag<&SplashSettings::stopMouse>, 1},
    {"splash_set_size", splash_set_size, 2},
    {"splash_set_color", splash_set_color, 1},
    {"splash_set_scale", splash_set_scale, 1},
    {"splash_show_video", splash_show, 2},
    {"splash_show_image", splash_show, 2},
    {"splash_show_text", splash_show, 2},
    {"show_video", show_video, 3},
    {"show_image", show_video, 3},
    {"show_text", show_text, 4},
};

}  // namespace

std::string Dialog_FormatReal(double value) {
  // Whole numbers beyond the 32-bit range still print as integers.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < kInt64Limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, Convert::TruncToInt64(value));
    return text;
  }
  return TwoDecimals(value);
}

std::string Dialog_FormatRounded(double value) {
  double rounded = std::nearbyint(value);
  // Going through an integer also drops the sign of a negative zero: -0.4 rounds to -0.0 and
  // prints as "0". Values too large for int64, and those that are not finite, are left to "%.0f"
  // below.
  if (std::isfinite(rounded) && std::fabs(rounded) < kInt64Limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, Convert::TruncToInt64(rounded));
    return text;
  }
  char text[512];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return text;
}

// The reference is to the live record, so a caller that keeps it sees later changes made by the
// script.
const SplashSettings& Dialog_SplashSettings() { return g_splash; }

void Function_Dialog_Init() {
  for (const Registration& r : kBuiltins) Code_Function_Register(r.name, r.routine, r.argc);
}
