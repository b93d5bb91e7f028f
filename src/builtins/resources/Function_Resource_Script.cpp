// The script and timeline blocks of the resource family.
#include <algorithm>

#include "core/code/Code_Object.h"
#include "core/vm/Code_VM.h"
#include "core/Console_Log.h"
#include "core/code/Script_Main.h"
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Args.h"
#include "world/timelines/Timeline_Class.h"
#include "world/timelines/Timeline_Main.h"

namespace {

RESOURCE_BUILTIN(F_ScriptGetName) { Resource_SetText(result, Script_NameOf(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_ScriptExists) { Resource_SetReal(result, Script_IsDefined(ResourceArgs(argc, args).Int(0))); }

RESOURCE_BUILTIN(F_ScriptGetText) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  // Script_At is called only for a defined index. A missing script gives an empty text, the same
  // answer as a script whose source is empty.
  const CScript* script = Script_IsDefined(index) ? Script_At(index) : nullptr;
  Resource_SetText(result, script ? script->GetSource() : "");
}

// script_execute is listed with -1 in place of a count, as its body works out the number of
// arguments from argc.
const ResourceBuiltin kScriptBuiltins[] = {
    {"script_name", F_ScriptGetName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
};

RESOURCE_BUILTIN(F_TimelineGetName) {
  Resource_SetText(result, TimeLine_GetName(ResourceArgs(argc, args).Int(0)));
}
RESOURCE_BUILTIN(F_TimelineExists) { Resource_SetReal(result, TimeLine_Exists(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_TimelineAdd) { Resource_SetReal(result, TimeLine_Add()); }

RESOURCE_BUILTIN(F_TimelineDelete) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  // A missing timeline is reported and the result left unset.
  if (!TimeLine_Exists(index)) {
    Resource_Report("Trying to delete non-existing timeline.");
    return;
  }
  Resource_SetReal(result, TimeLine_Delete(index));
}

RESOURCE_BUILTIN(F_TimelineMomentClear) {
  ResourceArgs a(argc, args);
  // Relies on TimeLine_Get returning null for an index it cannot serve, with no separate existence
  // test and no report.
  if (CTimeLine* timeline = TimeLine_Get(a.Int(0))) timeline->DeleteMoment(a.Int(1));
}

// Logs a line and does nothing else; no argument is read.
RESOURCE_BUILTIN(F_TimelineMomentAdd) { g_pConsoleOutput->Log("timeline_moment_add :: deprecated function\n"); }

const ResourceBuiltin kTimelineBuiltins[] = {
    {"timeline_name", F_TimelineGetName, 1},
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineGetName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
};

}  // namespace

// Runs a script with copies of the caller's arguments and returns its answer. Other builtins can
// be entered while it runs, so the global argument count is put back afterwards.
RESOURCE_BUILTIN(F_ScriptExecute) {
  const int32_t script = ResourceArgs(argc, args).Int(0);
  if (!Script_IsDefined(script)) {
    Resource_Report("Trying to execute non-existing script.");
    return;
  }
  // The script index and at most 15 arguments after it.
  const int count = std::clamp(argc, 1, kScriptArgumentCount) - 1;
  // Zeroed in full, because the loop at the end frees every slot, including those past count that
  // were never filled.
  ScriptValue local[kScriptArgumentCount] = {};
  // Argument 0 is the script index, so the script's arguments start one later: with argc 4, count
  // is 3 and args[1] to args[3] land in local[0] to local[2].
  for (int i = 0; i < count; ++i) ScriptValue_Copy(&local[i], &args[i + 1]);
  const int32_t savedCount = g_ArgumentCount;
  g_ArgumentCount = count;
  ScriptValue answer{};
  const bool ok = Script_Call(script, self, other, count, &answer, local);
  // Restored before the outcome is looked at, so a failed call also gives the calling script its
  // own count back.
  g_ArgumentCount = savedCount;
  if (!ok) {
    const char* text = Code_Error_LastText();
    // The last error text may be null, and an empty one is reported in its place.
    Resource_Report(text ? text : "");
  }
  // Done after failure too: result then takes whatever answer holds, which started out zeroed. The
  // old value is freed first, and answer is not freed because result takes it over.
  ScriptValue_Free(&result);
  result = answer;
  for (ScriptValue& value : local) ScriptValue_Free(&value);
}

void Function_Resource_RegisterScripts() { Resource_RegisterAll(kScriptBuiltins); }
// Scripts and timelines are registered separately, each from its own table.
void Function_Resource_RegisterTimelines() { Resource_RegisterAll(kTimelineBuiltins); }
