// The built-in variables of the game as a whole: script arguments, the current room with its
// backgrounds and views, input, score, lives and health, captions, time and date, the event being
// performed, error state and the platform values. The instance they are asked on is ignored.
#include <ctime>
#include <string>

#include "core/code/Code_Object.h"
#include "core/vm/Code_VM.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "core/text/String_UTF8.h"
#include "core/variables/Variable_Access.h"
#include "graphics/device/Graphics_Display.h"
#include "library/File_System.h"
#include "input/IO_Input.h"
#include "settings/Settings_Paths.h"
#include "input/Window_ViewMapping.h"
#include "world/gamedata/Game_Header.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hooks.h"
#include "world/objects/Object_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"
#include "world/rooms/Transition_Registry.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/variables/Variable_BuiltIn_Values.h"

using namespace builtin_value;

namespace {

// Stays empty until Variable_TakeWorkingDirectory fills it; both working_directory and
// Variable_WorkingDirectory read it.
std::string g_workingDirectory;

// --- Script arguments -----------------------------------------------------------------------

int ArgumentIndex(int index) { return index >= 0 && index < kScriptArgumentCount ? index : 0; }

bool GetArgumentRelative(CRunInstance*, int, ScriptValue* out) { return Real(out, g_ArgumentRelative ? 1 : 0); }

bool GetArgument(CRunInstance*, int index, ScriptValue* out) {
  // ArgumentIndex sends an out-of-range index to argument 0, so argument[-1] reads the same slot
  // as argument[0] and the read does not fail.
  CopyInto(out, Code_ScriptArgument(ArgumentIndex(index)));
  return true;
}
bool SetArgument(CRunInstance*, int index, const ScriptValue* value) {
  // When the value is the slot itself there is nothing to store, and going on would free the value
  // before it could be copied.
  if (Code_ScriptArgument(ArgumentIndex(index)) == value) return true;
  ScriptValue* argument = Code_ScriptArgumentToWrite(ArgumentIndex(index));
  // The old content is released before the copy, otherwise a text or array held by the slot would
  // be lost without being freed.
  ScriptValue_Free(argument);
  ScriptValue_Copy(argument, value);
  return true;
}

// argument0 to argument15, whole or one element.
template <int N>
bool GetArgumentN(CRunInstance*, int index, ScriptValue* out) {
  // A result that still holds an array is released first, because the element is about to be
  // written over it. The outcome of ScriptValue_ReadElement is also the getter's outcome.
  if (out->IsArray()) ScriptValue_Free(out);
  return ScriptValue_ReadElement(out, Code_ScriptArgument(N), index);
}
template <int N>
bool SetArgumentN(CRunInstance*, int index, const ScriptValue* value) {
  // N picks the argument at compile time and index picks the element: for element 2 of argument3,
  // N is 3 and index is 2.
  ScriptValue_WriteElement(Code_ScriptArgumentToWrite(N), value, index);
  return true;
}

bool GetArgumentCount(CRunInstance*, int, ScriptValue* out) { return Real(out, g_ArgumentCount); }

bool GetDebugMode(CRunInstance*, int, ScriptValue* out) { return Real(out, Header_DebugMode()); }

// --- Rooms ----------------------------------------------------------------------------------

bool GetRoom(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.currentRoomIndex); }
bool SetRoom(CRunInstance*, int, const ScriptValue* value) {
  // Assigning room only hands the rounded index to Run_RoomGoto; g_Run.currentRoomIndex, which
  // GetRoom reads, is not written here.
  Run_RoomGoto(Rounded(value));
  return true;
}
bool GetRoomFirst(CRunInstance*, int, ScriptValue* out) { return Real(out, Room_First()); }
bool GetRoomLast(CRunInstance*, int, ScriptValue* out) { return Real(out, Room_Last()); }

bool GetTransitionKind(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.transitionKind); }
// Room changes are never animated here.
bool SetTransitionKind(CRunInstance*, int, const ScriptValue*) {
  // Logged on each assignment, whatever the value.
  g_pConsoleOutput->Log(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  // The assigned value is ignored, so a script that stores 3 reads back 0. Returning true tells
  // the caller the assignment was handled.
  g_Run.transitionKind = 0;
  return true;
}
bool GetTransitionSteps(CRunInstance*, int, ScriptValue* out) { return Real(out, GV_TransitionSteps()); }
bool SetTransitionSteps(CRunInstance*, int, const ScriptValue* value) {
  SV_TransitionSteps(Rounded(value));
  return true;
}

// --- Score, lives, health -------------------------------------------------------------------

bool GetScore(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.score); }
bool SetScore(CRunInstance*, int, const ScriptValue* value) {
  g_Run.score = Rounded(value);
  return true;
}

// The events come only when the value crosses out of the positive range.
bool GetLives(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.lives); }
bool SetLives(CRunInstance*, int, const ScriptValue* value) {
  // The old value is kept because the test below needs both sides of the change: 3 to 0 performs
  // the event, while 3 to 1 and 0 to -1 do not. The new value is stored first, so the event's code
  // sees it and may set lives again.
  int32_t before = g_Run.lives;
  g_Run.lives = Rounded(value);
  if (before > 0 && g_Run.lives < 1) PerformEventAll(ev_other, ev_no_more_lives);
  return true;
}
bool GetHealth(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.health); }
bool SetHealth(CRunInstance*, int, const ScriptValue* value) {
  double before = g_Run.health;
  // Health is not rounded, unlike score and lives, so dropping from 1 to 0.5 performs no event and
  // dropping on to 0 does. As with lives, the value is stored before the event runs.
  g_Run.health = value->real;
  if (before > 0 && g_Run.health <= 0) PerformEventAll(ev_other, ev_no_more_health);
  return true;
}

bool GetGameId(CRunInstance*, int, ScriptValue* out) { return Real(out, g_GameHeader.gameId); }
bool GetGameGuid(CRunInstance*, int, ScriptValue* out) { return Text(out, ""); }

// --- Folders --------------------------------------------------------------------------------

bool GetWorkingDirectory(CRunInstance*, int, ScriptValue* out) { return Text(out, g_workingDirectory.c_str()); }
bool GetTempDirectory(CRunInstance*, int, ScriptValue* out) {
  // The folder text belongs to this getter. It has to be freed, and only after Text has read it.
  char* folder = File_GetTempFolder();
  Text(out, folder);
  MemoryManager::Free(folder);
  return true;
}
bool GetProgramDirectory(CRunInstance*, int, ScriptValue* out) {
  std::string path = Win32_GetProgramPath();
  size_t slash = path.find_last_of('/');
  // Keeps what stands before the last slash, so "/opt/game/runner" gives "/opt/game"; a path
  // without a slash gives an empty text. The temporary string made by substr lives until the whole
  // return expression is done, so its pointer is valid during the call to Text.
  return Text(out, slash == std::string::npos ? "" : path.substr(0, slash).c_str());
}

// --- The current room -----------------------------------------------------------------------

bool GetInstanceCount(CRunInstance*, int, ScriptValue* out) {
  CRunRoom* room = Room_Current();
  // Without a current room the && stops before Real, so the getter returns false and leaves the
  // result untouched. The other room getters use the same form.
  return room && Real(out, room->m_active.count);
}
bool GetInstanceId(CRunInstance*, int index, ScriptValue* out) {
  CRunRoom* room = Room_Current();
  if (!room) return false;
  // A negative index starts from null and so ends as kTargetNoone, like an index past the end of
  // the list.
  CRunInstance* instance = index >= 0 ? room->m_active.first : nullptr;
  // Walks the active list link by link: index 0 is the first instance and index 2 is two links
  // further. The cost grows with the index, and an index refers to another instance once the list
  // changes.
  for (int i = 0; instance && i < index; ++i) instance = instance->next;
  return Real(out, instance ? instance->id : kTargetNoone);
}

// The field is a template argument, so each instantiation is a plain function whose address fits
// the table. Width, height and speed share this body.
template <int32_t CRunRoom::*Field>
bool GetRoomInt(CRunInstance*, int, ScriptValue* out) {
  CRunRoom* room = Room_Current();
  return room && Real(out, room->*Field);
}
bool GetRoomCaption(CRunInstance*, int, ScriptValue* out) {
  CRunRoom* room = Room_Current();
  return room && Text(out, room->m_caption);
}
bool SetRoomCaption(CRunInstance*, int, const ScriptValue* value) {
  CRunRoom* room = Room_Current();
  if (!room) return false;
  // Goes through the room's SetCaption instead of assigning m_caption directly.
  room->SetCaption(TextOf(value));
  return true;
}
bool SetRoomSpeed(CRunInstance*, int, const ScriptValue* value) {
  CRunRoom* room = Room_Current();
  if (!room) return false;
  int32_t speed = Rounded(value);
  // The test comes after rounding, on the integer that would be stored. A refused speed is
  // reported and the old one stays; the setter still returns true, since the variable itself was
  // found.
  if (speed < 1) {
    Code_Error_Report("Trying to set the room speed to a value <= 0.", false);
    return true;
  }
  room->m_speed = speed;
  return true;
}
// For flags kept as uint8_t: the stored byte is reduced to 1 or 0 on reading, so any non-zero byte
// reads as 1.
template <uint8_t CRunRoom::*Field>
bool GetRoomFlag(CRunInstance*, int, ScriptValue* out) {
  CRunRoom* room = Room_Current();
  return room && Real(out, room->*Field ? 1 : 0);
}
template <uint8_t CRunRoom::*Field>
bool SetRoomFlag(CRunInstance*, int, const ScriptValue* value) {
  CRunRoom* room = Room_Current();
  if (!room) return false;
  // The byte is written as exactly 1 or 0, whatever number the script assigned.
  room->*Field = AtLeastOneFlag(value) ? 1 : 0;
  return true;
}
bool GetRoomColour(CRunInstance*, int, ScriptValue* out) {
  CRunRoom* room = Room_Current();
  return room && Real(out, room->m_colour);
}
bool SetRoomColour(CRunInstance*, int, const ScriptValue* value) {
  CRunRoom* room = Room_Current();
  if (!room) return false;
  // The cast keeps the bit pattern of a negative number, so -1 is stored as 0xFFFFFFFF.
  room->m_colour = static_cast<uint32_t>(Rounded(value));
  return true;
}

// --- Background slots and views: indices outside 0-7 address slot 0 ---------------------------

int SlotIndex(int index) { return index >= 0 && index < kRoomBackgrounds ? index : 0; }

// Returns a pointer into the current room, or null without one. The slot accessors below use it at
// once and do not keep it, because it is valid only as long as that room.
RoomBackground* Background(int index) {
  CRunRoom* room = Room_Current();
  return room ? &room->m_backgrounds[SlotIndex(index)] : nullptr;
}
RoomView* View(int index) {
  // SlotIndex checks against the number of backgrounds. Views may share it only while both counts
  // are equal, so changing one of them alone stops the build here.
  static_assert(kRoomViews == kRoomBackgrounds);
  CRunRoom* room = Room_Current();
  return room ? &room->m_views[SlotIndex(index)] : nullptr;
}

// Find is Background or View, fixed at compile time together with the record type and the field.
// One body thus serves every flag of both kinds of slot, and a null slot makes the read fail.
template <typename Record, Record* (*Find)(int), uint8_t Record::*Field>
bool GetSlotFlag(CRunInstance*, int index, ScriptValue* out) {
  Record* slot = Find(index);
  return slot && Real(out, slot->*Field ? 1 : 0);
}
template <typename Record, Record* (*Find)(int), uint8_t Record::*Field>
bool SetSlotFlag(CRunInstance*, int index, const ScriptValue* value) {
  Record* slot = Find(index);
  if (!slot) return false;
  slot->*Field = AtLeastOneFlag(value) ? 1 : 0;
  return true;
}
// T follows the field's own type: float for positions and scales, int32_t for indices and view
// rectangles, uint32_t for the blend colour. Real then takes the value in that type.
template <typename Record, Record* (*Find)(int), typename T, T Record::*Field>
bool GetSlotField(CRunInstance*, int index, ScriptValue* out) {
  Record* slot = Find(index);
  return slot && Real(out, slot->*Field);
}
// For integer fields. The value is rounded before it is stored, so a script reads back a whole
// number and not the fraction it assigned.
template <typename Record, Record* (*Find)(int), int32_t Record::*Field>
bool SetSlotRounded(CRunInstance*, int index, const ScriptValue* value) {
  Record* slot = Find(index);
  if (!slot) return false;
  slot->*Field = Rounded(value);
  return true;
}
// For float fields. The value is narrowed by Float and not rounded, so a background can sit at x =
// 10.5.
template <typename Record, Record* (*Find)(int), float Record::*Field>
bool SetSlotFloat(CRunInstance*, int index, const ScriptValue* value) {
  Record* slot = Find(index);
  if (!slot) return false;
  slot->*Field = Float(value);
  return true;
}

bool SetBackgroundBlend(CRunInstance*, int index, const ScriptValue* value) {
  RoomBackground* slot = Background(index);
  if (!slot) return false;
  // Blend is unsigned, so assigning -1 stores 0xFFFFFFFF and GetSlotField reads it back as
  // 4294967295.
  slot->blend = static_cast<uint32_t>(Rounded(value));
  return true;
}

// The size of the slot's background resource, 0 when it does not exist.
template <bool Width>
bool GetBackgroundSize(CRunInstance*, int index, ScriptValue* out) {
  RoomBackground* slot = Background(index);
  if (!slot) return false;
  int32_t width = 0, height = 0;
  const InstanceSpriteHooks& hooks = Instance_SpriteHooks();
  // The hook may be absent, or may fail after writing one of the two sizes, so both are set back
  // to 0 in either case. The size belongs to the resource the slot's index names, so it changes
  // when background_index is assigned.
  if (!hooks.backgroundSize || !hooks.backgroundSize(slot->index, &width, &height)) width = height = 0;
  return Real(out, Width ? width : height);
}

bool GetViewCurrent(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.viewCurrent); }

// --- Input ----------------------------------------------------------------------------------

bool GetMouseX(CRunInstance*, int, ScriptValue* out) { return Real(out, Window_ViewsMouseGetX(0)); }
bool GetMouseY(CRunInstance*, int, ScriptValue* out) { return Real(out, Window_ViewsMouseGetY(0)); }
bool GetMouseButton(CRunInstance*, int, ScriptValue* out) { return Real(out, IO_GetMouseButton(0)); }
// Assigning writes into the input state, so the value stays readable through GetMouseButton until
// something else changes that state.
bool SetMouseButton(CRunInstance*, int, const ScriptValue* value) {
  IO_SetMouseButton(Rounded(value), 0);
  return true;
}
bool GetMouseLastButton(CRunInstance*, int, ScriptValue* out) { return Real(out, IO_GetMouseLastButton(0)); }
bool SetMouseLastButton(CRunInstance*, int, const ScriptValue* value) {
  IO_SetMouseLastButton(Rounded(value), 0);
  return true;
}
bool GetKeyboardKey(CRunInstance*, int, ScriptValue* out) { return Real(out, IO_GetCurrentKey()); }
bool SetKeyboardKey(CRunInstance*, int, const ScriptValue* value) {
  IO_SetCurrentKey(Rounded(value));
  return true;
}
bool GetKeyboardLastKey(CRunInstance*, int, ScriptValue* out) { return Real(out, IO_GetLastKey()); }
bool SetKeyboardLastKey(CRunInstance*, int, const ScriptValue* value) {
  IO_SetLastKey(Rounded(value));
  return true;
}
bool GetKeyboardLastChar(CRunInstance*, int, ScriptValue* out) {
  char buffer[4] = {};
  char* cursor = buffer;
  UTF8_EncodeChar(&cursor, IO_GetLastChar());
  *cursor = '\0';
  return Text(out, buffer);
}
bool SetKeyboardLastChar(CRunInstance*, int, const ScriptValue* value) {
  const char* text = TextOf(value);
  // Takes the first byte of the text, so "AB" stores 65. The cast to uint8_t keeps a byte above
  // 127 from turning negative where char is signed. A null or empty text leaves the last character
  // as it was.
  if (text && text[0]) IO_SetLastChar(static_cast<uint8_t>(text[0]));
  return true;
}
bool GetKeyboardString(CRunInstance*, int, ScriptValue* out) { return Text(out, IO_GetKeyboardString()); }
bool SetKeyboardString(CRunInstance*, int, const ScriptValue* value) {
  IO_SetKeyboardString(TextOf(value));
  return true;
}

// --- Display of score, lives and health -----------------------------------------------------

bool GetCursorSprite(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.cursorSprite); }
bool SetCursorSprite(CRunInstance*, int, const ScriptValue* value) {
  g_Run.cursorSprite = Rounded(value);
  return true;
}

// RunState keeps these flags as bool, so they need their own pair of templates beside the uint8_t
// ones for rooms.
template <bool RunState::*Field>
bool GetRunFlag(CRunInstance*, int, ScriptValue* out) {
  return Real(out, g_Run.*Field ? 1 : 0);
}
template <bool RunState::*Field>
bool SetRunFlag(CRunInstance*, int, const ScriptValue* value) {
  g_Run.*Field = AtLeastOneFlag(value);
  return true;
}
// The game took over the score display: saved games record that.
bool SetShowScore(CRunInstance* self, int index, const ScriptValue* value) {
  // Set on every assignment, even one that leaves showScore at its old value. It is the reason
  // show_score has its own setter while show_lives and show_health use SetRunFlag directly.
  g_Run.showScoreSetByGame = true;
  return SetRunFlag<&RunState::showScore>(self, index, value);
}

template <std::string RunState::*Field>
bool GetCaption(CRunInstance*, int, ScriptValue* out) {
  return Text(out, (g_Run.*Field).c_str());
}
template <std::string RunState::*Field>
bool SetCaption(CRunInstance*, int, const ScriptValue* value) {
  const char* text = TextOf(value);
  // TextOf may give null, and a std::string must not be assigned a null pointer, so null becomes
  // an empty caption.
  g_Run.*Field = text ? text : "";
  return true;
}

// --- Time -----------------------------------------------------------------------------------

bool GetFps(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Run.fps); }
bool GetFpsReal(CRunInstance*, int, ScriptValue* out) {
  const BuiltinVariableHooks& hooks = Variable_BuiltInHooks();
  // The hook is looked up on each read, so one installed after the table was filled still takes
  // effect.
  return Real(out, hooks.frameRate ? hooks.frameRate() : 0.0f);
}
bool GetCurrentTime(CRunInstance*, int, ScriptValue* out) {
  return Real(out, static_cast<double>(Timer_GetTime() / 1000));
}

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the struct given to it, where localtime would return a buffer shared by the
  // whole process.
  localtime_r(&now, &local);
  return local;
}
template <int std::tm::*Field, int Offset>
bool GetDatePart(CRunInstance*, int, ScriptValue* out) {
  // Offset corrects the C library's counting: tm_year 124 plus 1900 gives 2024, and tm_mon 0 plus
  // 1 gives January as 1. Weekdays need no offset and run from 0 for Sunday. The clock is read
  // anew for each variable.
  return Real(out, LocalNow().*Field + Offset);
}

// --- Events, errors, platform ---------------------------------------------------------------

template <int32_t CurrentEventContext::*Field>
bool GetEventField(CRunInstance*, int, ScriptValue* out) {
  // Reads the shared event context at the moment of the call. CTimeLine::Compile writes to the
  // same structure, so the values describe whatever set it last.
  return Real(out, g_CurrentEvent.*Field);
}

bool GetSecureMode(CRunInstance*, int, ScriptValue* out) { return Real(out, 0); }

bool GetErrorOccurred(CRunInstance*, int, ScriptValue* out) { return Real(out, Code_Error_Aborted() ? 1 : 0); }
bool SetErrorOccurred(CRunInstance*, int, const ScriptValue* value) {
  // error_occurred has no storage of its own: 0.5 and above raises the abort state that
  // GetErrorOccurred reads back, anything lower clears it.
  if (value->real >= 0.5) {
    Code_Error_SetAbort();
  } else {
    Code_Error_ClearAbort();
  }
  return true;
}
bool GetErrorLast(CRunInstance*, int, ScriptValue* out) { return Text(out, Code_Error_LastText()); }
bool SetErrorLast(CRunInstance*, int, const ScriptValue* value) {
  Code_Error_SetLastText(TextOf(value));
  return true;
}

// Serves the platform variables whose answer is fixed at compile time, with the answer as the
// template argument.
template <int Value>
bool GetConstant(CRunInstance*, int, ScriptValue* out) {
  return Real(out, Value);
}
bool GetOsVersion(CRunInstance*, int, ScriptValue* out) {
  const BuiltinVariableHooks& hooks = Variable_BuiltInHooks();
  // Unlike the frame rate, a missing hook reads as -1 here, so it cannot be mistaken for version
  // 0.
  return Real(out, hooks.osVersion ? hooks.osVersion() : -1);
}
bool GetBrowserWidth(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Display.outputWidth); }
bool GetBrowserHeight(CRunInstance*, int, ScriptValue* out) { return Real(out, g_Display.outputHeight); }

// --- The table ------------------------------------------------------------------------------

struct Entry {
  // The name scripts use; it may differ from the field behind it, as view_object reads and writes
  // follow.
  const char* name;
  BuiltinVariableGet getter;
  // Null for a variable without a setter, and passed on as null at registration.
  BuiltinVariableSet setter;
};

using R = CRunRoom;
using BG = RoomBackground;
using V = RoomView;
using E = CurrentEventContext;

// Gives a getter and a setter separated by a comma, filling the last two members of an Entry. Both
// come from the same field name, so the pair cannot end up on different fields.
#define BG_FLAG(field) GetSlotFlag<BG, Background, &BG::field>, SetSlotFlag<BG, Background, &BG::field>
#define BG_FLOAT(field) GetSlotField<BG, Background, float, &BG::field>, SetSlotFloat<BG, Background, &BG::field>
// For the int32_t fields of a view. view_angle is a float and view_visible a flag, so those two
// are written out in the table.
#define VIEW_INT(field) GetSlotField<V, View, int32_t, &V::field>, SetSlotRounded<V, View, &V::field>
// Builds a whole entry, braces included: ARGUMENT(3) becomes {"argument3", GetArgumentN<3>,
// SetArgumentN<3>}.
#define ARGUMENT(n) {"argument" #n, GetArgumentN<n>, SetArgumentN<n>}

// The order matters: entries are registered from top to bottom and their ids follow from it, so
// inserting, removing or moving a line shifts the ids of those after it. A new variable needs a
// getter, and a setter only if scripts may assign it.
const Entry kGlobals[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    ARGUMENT(0), ARGUMENT(1), ARGUMENT(2), ARGUMENT(3), ARGUMENT(4), ARGUMENT(5), ARGUMENT(6), ARGUMENT(7),
    ARGUMENT(8), ARGUMENT(9), ARGUMENT(10), ARGUMENT(11), ARGUMENT(12), ARGUMENT(13), ARGUMENT(14), ARGUMENT(15),
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_guid", GetGameGuid, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", GetRoomInt<&R::m_width>, nullptr},
    {"room_height", GetRoomInt<&R::m_height>, nullptr},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomInt<&R::m_speed>, SetRoomSpeed},
    {"room_persistent", GetRoomFlag<&R::m_persistent>, SetRoomFlag<&R::m_persistent>},
    {"background_color", GetRoomColour, SetRoomColour},
    {"background_showcolor", GetRoomFlag<&R::m_showColour>, SetRoomFlag<&R::m_showColour>},
    {"background_visible", BG_FLAG(visible)},
    {"background_foreground", BG_FLAG(foreground)},
    {"background_htiled", BG_FLAG(tileH)},
    {"background_vtiled", BG_FLAG(tileV)},
    {"background_index", GetSlotField<BG, Background, int32_t, &BG::index>, SetSlotRounded<BG, Background, &BG::index>},
    {"background_x", BG_FLOAT(x)},
    {"background_y", BG_FLOAT(y)},
    {"background_xscale", BG_FLOAT(xscale)},
    {"background_yscale", BG_FLOAT(yscale)},
    {"background_hspeed", BG_FLOAT(hspeed)},
    {"background_vspeed", BG_FLOAT(vspeed)},
    {"background_alpha", BG_FLOAT(alpha)},
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    {"background_blend", GetSlotField<BG, Background, uint32_t, &BG::blend>, SetBackgroundBlend},
    {"view_enabled", GetRoomFlag<&R::m_viewsEnabled>, SetRoomFlag<&R::m_viewsEnabled>},
    {"view_current", GetViewCurrent, nullptr},
    {"view_visible", GetSlotFlag<V, View, &V::visible>, SetSlotFlag<V, View, &V::visible>},
    {"view_xview", VIEW_INT(viewX)},
    {"view_yview", VIEW_INT(viewY)},
    {"view_wview", VIEW_INT(viewWidth)},
    {"view_hview", VIEW_INT(viewHeight)},
    {"view_xport", VIEW_INT(portX)},
    {"view_yport", VIEW_INT(portY)},
    {"view_wport", VIEW_INT(portWidth)},
    {"view_hport", VIEW_INT(portHeight)},
    {"view_hborder", VIEW_INT(hborder)},
    {"view_vborder", VIEW_INT(vborder)},
    {"view_hspeed", VIEW_INT(hspeed)},
    {"view_vspeed", VIEW_INT(vspeed)},
    {"view_object", VIEW_INT(follow)},
    {"view_surface_id", VIEW_INT(extra)},
    {"view_angle", GetSlotField<V, View, float, &V::angle>, SetSlotFloat<V, View, &V::angle>},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetRunFlag<&RunState::showScore>, SetShowScore},
    {"show_lives", GetRunFlag<&RunState::showLives>, SetRunFlag<&RunState::showLives>},
    {"show_health", GetRunFlag<&RunState::showHealth>, SetRunFlag<&RunState::showHealth>},
    {"caption_score", GetCaption<&RunState::scoreCaption>, SetCaption<&RunState::scoreCaption>},
    {"caption_lives", GetCaption<&RunState::livesCaption>, SetCaption<&RunState::livesCaption>},
    {"caption_health", GetCaption<&RunState::healthCaption>, SetCaption<&RunState::healthCaption>},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetDatePart<&std::tm::tm_year, 1900>, nullptr},
    {"current_month", GetDatePart<&std::tm::tm_mon, 1>, nullptr},
    {"current_day", GetDatePart<&std::tm::tm_mday, 0>, nullptr},
    {"current_weekday", GetDatePart<&std::tm::tm_wday, 0>, nullptr},
    {"current_hour", GetDatePart<&std::tm::tm_hour, 0>, nullptr},
    {"current_minute", GetDatePart<&std::tm::tm_min, 0>, nullptr},
    {"current_second", GetDatePart<&std::tm::tm_sec, 0>, nullptr},
    {"event_type", GetEventField<&E::eventType>, nullptr},
    {"event_number", GetEventField<&E::eventNumber>, nullptr},
    {"event_object", GetEventField<&E::objectIndex>, nullptr},
    {"event_action", GetEventField<&E::actionNumber>, nullptr},
    {"secure_mode", GetSecureMode, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"os_type", GetConstant<0>, nullptr},
    {"os_device", GetConstant<-1>, nullptr},
    {"os_version", GetOsVersion, nullptr},
    {"os_browser", GetConstant<-1>, nullptr},
    {"browser_width", GetBrowserWidth, nullptr},
    {"browser_height", GetBrowserHeight, nullptr},
};

#undef BG_FLAG
#undef BG_FLOAT
#undef VIEW_INT
#undef ARGUMENT

}  // namespace

void Variable_RegisterGlobalBuiltIns() {
  // Has no guard against a second run; Variable_BuiltIn_Init provides it by checking for "x"
  // first. It also calls this after the instance variables, which the fixed ids depend on.
  for (const Entry& e : kGlobals) Variable_RegisterBuiltIn(e.name, e.getter, e.setter);
}

void Variable_TakeWorkingDirectory(const char* gameDataPath) {
  // A null path is treated as an empty one, which leaves the working directory empty.
  std::string path = gameDataPath ? gameDataPath : "";
  size_t cut = path.find_last_of('/');
  // The backslash is tried only when the path has no forward slash at all: "C:\game\data.win"
  // gives "C:\game", while "C:/game\data.win" is cut at the slash and gives "C:".
  if (cut == std::string::npos) cut = path.find_last_of('\\');
  // A bare file name has no folder part and gives an empty text. The separator itself is dropped,
  // so code that appends a file name must add one.
  g_workingDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut);
  std::string rule(73, '#');
  g_pConsoleOutput->Log("%s\n", rule.c_str());
  g_pConsoleOutput->Log("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory.c_str());
  g_pConsoleOutput->Log("%s\n", rule.c_str());
}

// The pointer refers to the stored string and may become invalid at the next
// Variable_TakeWorkingDirectory, so a caller that needs the text longer must copy it.
const char* Variable_WorkingDirectory() { return g_workingDirectory.c_str(); }
