// The steam_* built-ins. Each checks its arguments, then that Steam is running; on either
// failure it gives its default: the real -1, or the empty string for the two text results.
#include "net/steam/Function_Steam.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Function_Args.h"
#include "core/Function_Table.h"
#include "core/code/Error_Report.h"
#include "core/values/Number_Convert.h"
#include "net/steam/Steam_Leaderboard.h"
#include "net/steam/Steam_Main.h"
#include "net/steam/Steam_RemoteStorage.h"
#include "net/steam/Steam_UserStats.h"
#include "platform/steam/Steam_Platform.h"

namespace {

// The default result, then the checks: true when the built-in may go on.
bool Start(ScriptValue& result, int argc, const ScriptValue* args, const char* kinds) {
  // The default goes in before the checks, so a caller that stops on false can return at once with
  // the result already set. A built-in that goes on overwrites it.
  Builtin_SetReal(result, -1);
  // The kinds string has one letter per argument, "r" for a number and "s" for a text, and is
  // empty for a built-in that takes none. The arguments are tested first, so Steam's state is not
  // asked about when they are wrong.
  return Builtin_ArgsOk(argc, args, kinds) && Steam_IsInitialised();
}
// Start for the built-ins that give a text: a script that reads the result as a string gets an
// empty one on failure, not the number -1.
bool StartText(ScriptValue& result, int argc, const ScriptValue* args, const char* kinds) {
  Builtin_SetText(result, "");
  return Builtin_ArgsOk(argc, args, kinds) && Steam_IsInitialised();
}

// Checks neither the index nor the kind, so it may be used only after Start or StartText returned
// true for a kinds string with "r" at position i.
int32_t Int(const ScriptValue* args, int i) { return Convert::RoundToInt32(args[i].real); }
// Turns a null text into the empty string, so what follows, such as the strlen in
// steam_file_write, never gets a null pointer. As with Int, the kinds string must already have
// vouched for position i.
const char* Text(const ScriptValue* args, int i) { return args[i].text ? args[i].text : ""; }

// Gives every built-in the one signature that the table in Function_Steam_Init stores. The two
// instance parameters are unnamed because no routine here uses them.
#define STEAM_BUILTIN(name) void name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args)

STEAM_BUILTIN(steam_activate_overlay) {
  if (Start(result, argc, args, "r")) Builtin_SetReal(result, SteamOverlay_Activate(Int(args, 0)));
}
STEAM_BUILTIN(steam_is_overlay_enabled) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamUtils_IsOverlayEnabled());
}
STEAM_BUILTIN(steam_is_overlay_activated) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamOverlay_IsActive());
}
STEAM_BUILTIN(steam_get_persona_name) {
  if (StartText(result, argc, args, "")) Builtin_SetText(result, SteamFriends_GetPersonaName());
}
// Does without Start because Steam not running is an answer here, not a failure: the script gets 0
// where the other built-ins would leave -1. The arguments are ignored.
STEAM_BUILTIN(steam_initialised) {
  (void)argc;
  (void)args;
  Builtin_SetReal(result, Steam_IsInitialised() ? 1 : 0);
}
STEAM_BUILTIN(steam_is_cloud_enabled_for_app) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamRemoteStorage_CloudEnabledForApp());
}
STEAM_BUILTIN(steam_is_cloud_enabled_for_account) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamRemoteStorage_CloudEnabledForAccount());
}
STEAM_BUILTIN(steam_file_persisted) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamRemoteStorage_Persisted(Text(args, 0)));
}
STEAM_BUILTIN(steam_get_quota_total) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamRemoteStorage_QuotaTotal());
}
STEAM_BUILTIN(steam_get_quota_free) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamRemoteStorage_QuotaFree());
}
// The size is kept within the text, so no byte past it is ever sent.
STEAM_BUILTIN(steam_file_write) {
  if (!Start(result, argc, args, "ssr")) return;
  const char* data = Text(args, 1);
  // The length is capped while it is still a size_t. A longer text cast straight to int32_t could
  // come out negative, and the clamp below needs an upper bound that is not under 0.
  int32_t length = static_cast<int32_t>(std::min<size_t>(std::strlen(data), INT32_MAX));
  // With the text "hello", a size of 10 becomes 5, -3 becomes 0 and 3 sends "hel". The length
  // counts bytes, not characters.
  int32_t size = std::clamp(Int(args, 2), 0, length);
  Builtin_SetReal(result, SteamRemoteStorage_Write(Text(args, 0), data, size));
}
STEAM_BUILTIN(steam_file_write_file) {
  if (Start(result, argc, args, "ss")) Builtin_SetReal(result, SteamRemoteStorage_WriteFile(Text(args, 0), Text(args, 1)));
}
// The text ends at the file's first zero byte, as every string does.
STEAM_BUILTIN(steam_file_read) {
  if (!StartText(result, argc, args, "s")) return;
  std::string bytes;
  // When the read fails, the empty string set by StartText stays, so a script cannot tell a failed
  // read from an empty file by the result alone.
  if (SteamRemoteStorage_Read(Text(args, 0), &bytes)) Builtin_SetText(result, bytes.c_str());
}
STEAM_BUILTIN(steam_file_delete) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamRemoteStorage_Delete(Text(args, 0)));
}
STEAM_BUILTIN(steam_file_exists) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamRemoteStorage_Exists(Text(args, 0)));
}
STEAM_BUILTIN(steam_file_size) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamRemoteStorage_Size(Text(args, 0)));
}
STEAM_BUILTIN(steam_file_share) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamRemoteStorage_Share(Text(args, 0)));
}
STEAM_BUILTIN(steam_publish_workshop_file) {
  if (Start(result, argc, args, "ssss"))
    Builtin_SetReal(result, SteamRemoteStorage_PublishWorkshopFile(Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3)));
}
STEAM_BUILTIN(steam_is_screenshot_requested) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamScreenshots_TakeRequest());
}
STEAM_BUILTIN(steam_send_screenshot) {
  if (Start(result, argc, args, "srr")) Builtin_SetReal(result, SteamScreenshots_Add(Text(args, 0), Int(args, 1), Int(args, 2)));
}
STEAM_BUILTIN(steam_is_user_logged_on) {
  // Three results are possible: -1 from Start when Steam is not running, otherwise 1 or 0 for the
  // log-on state.
  if (Start(result, argc, args, "")) Builtin_SetReal(result, Steam_LoggedOn() ? 1 : 0);
}
STEAM_BUILTIN(steam_get_user_steam_id) {
  if (!Start(result, argc, args, "")) return;
  // The user interface can be null even after Start has passed, so it is tested before use. The
  // script then gets 0, which differs from the -1 of a failed check.
  ISteamUser* user = Steam_User();
  Builtin_SetReal(result, user ? static_cast<double>(user->GetSteamID()) : 0);
}
STEAM_BUILTIN(steam_set_achievement) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamUserStats_SetAchievement(Text(args, 0)));
}
STEAM_BUILTIN(steam_get_achievement) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamUserStats_GetAchievement(Text(args, 0)));
}
STEAM_BUILTIN(steam_clear_achievement) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamUserStats_ClearAchievement(Text(args, 0)));
}
STEAM_BUILTIN(steam_set_stat_int) {
  if (Start(result, argc, args, "sr")) Builtin_SetReal(result, SteamUserStats_SetStatInt(Text(args, 0), Int(args, 1)));
}
STEAM_BUILTIN(steam_set_stat_float) {
  // The value skips Int and keeps its fraction, narrowed to float: 2.5 stays 2.5 here, while
  // steam_set_stat_int passes a whole number.
  if (Start(result, argc, args, "sr"))
    Builtin_SetReal(result, SteamUserStats_SetStatFloat(Text(args, 0), static_cast<float>(args[1].real)));
}
STEAM_BUILTIN(steam_set_stat_avg_rate) {
  // The first number is narrowed to float and the second stays a double, the types Steam's
  // average-rate update takes for the session's count and its length.
  if (Start(result, argc, args, "srr"))
    Builtin_SetReal(result, SteamUserStats_SetStatAvgRate(Text(args, 0), static_cast<float>(args[1].real), args[2].real));
}
STEAM_BUILTIN(steam_get_stat_int) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamUserStats_GetStatInt(Text(args, 0)));
}
STEAM_BUILTIN(steam_get_stat_float) {
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamUserStats_GetStatFloat(Text(args, 0)));
}
STEAM_BUILTIN(steam_get_stat_avg_rate) {
  // Steam keeps an average-rate stat's computed value as a float, so it is read by the same call
  // as a plain float stat. Only setting one needs a call of its own.
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamUserStats_GetStatFloat(Text(args, 0)));
}
STEAM_BUILTIN(steam_reset_all_stats) {
  // The flag says whether achievements are reset along with the stats. False leaves them as they
  // are; steam_reset_all_stats_achievements passes true.
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamUserStats_ResetAll(false));
}
STEAM_BUILTIN(steam_reset_all_stats_achievements) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamUserStats_ResetAll(true));
}
STEAM_BUILTIN(steam_stats_ready) {
  if (Start(result, argc, args, "")) Builtin_SetReal(result, SteamUserStats_Ready() ? 1 : 0);
}
STEAM_BUILTIN(steam_create_leaderboard) {
  if (Start(result, argc, args, "srr")) Builtin_SetReal(result, SteamLeaderboard_Create(Text(args, 0), Int(args, 1), Int(args, 2)));
}
STEAM_BUILTIN(steam_upload_score) {
  if (Start(result, argc, args, "sr")) Builtin_SetReal(result, SteamLeaderboard_Upload(Text(args, 0), Int(args, 1)));
}
STEAM_BUILTIN(steam_download_scores_around_user) {
  // The three download built-ins share one call and differ in the kind of request. Here and in
  // steam_download_scores the two numbers from the script are passed on in the order given.
  if (Start(result, argc, args, "srr"))
    Builtin_SetReal(result, SteamLeaderboard_Download(Text(args, 0), kLeaderboardAroundUser, Int(args, 1), Int(args, 2)));
}
STEAM_BUILTIN(steam_download_scores) {
  if (Start(result, argc, args, "srr"))
    Builtin_SetReal(result, SteamLeaderboard_Download(Text(args, 0), kLeaderboardGlobal, Int(args, 1), Int(args, 2)));
}
STEAM_BUILTIN(steam_download_friends_scores) {
  // The script gives no range for friends, so zeros fill the two range parameters.
  if (Start(result, argc, args, "s")) Builtin_SetReal(result, SteamLeaderboard_Download(Text(args, 0), kLeaderboardFriends, 0, 0));
}

#undef STEAM_BUILTIN

}  // namespace

// Makes the built-ins known to the script system, then starts Steam. The routines have internal
// linkage, so this table is the way scripts reach them.
void Function_Steam_Init() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    // Must equal the length of the kinds string the routine passes to Start or StartText:
    // steam_file_write is listed with 3 and checks "ssr".
    int argc;
  };
  static const Entry kEntries[] = {
      {"steam_activate_overlay", steam_activate_overlay, 1},
      {"steam_is_overlay_enabled", steam_is_overlay_enabled, 0},
      {"steam_is_overlay_activated", steam_is_overlay_activated, 0},
      {"steam_get_persona_name", steam_get_persona_name, 0},
      {"steam_initialised", steam_initialised, 0},
      {"steam_is_cloud_enabled_for_app", steam_is_cloud_enabled_for_app, 0},
      {"steam_is_cloud_enabled_for_account", steam_is_cloud_enabled_for_account, 0},
      {"steam_file_persisted", steam_file_persisted, 1},
      {"steam_get_quota_total", steam_get_quota_total, 0},
      {"steam_get_quota_free", steam_get_quota_free, 0},
      {"steam_file_write", steam_file_write, 3},
      {"steam_file_write_file", steam_file_write_file, 2},
      {"steam_file_read", steam_file_read, 1},
      {"steam_file_delete", steam_file_delete, 1},
      {"steam_file_exists", steam_file_exists, 1},
      {"steam_file_size", steam_file_size, 1},
      {"steam_file_share", steam_file_share, 1},
      {"steam_publish_workshop_file", steam_publish_workshop_file, 4},
      {"steam_is_screenshot_requested", steam_is_screenshot_requested, 0},
      {"steam_send_screenshot", steam_send_screenshot, 3},
      {"steam_is_user_logged_on", steam_is_user_logged_on, 0},
      {"steam_get_user_steam_id", steam_get_user_steam_id, 0},
      {"steam_set_achievement", steam_set_achievement, 1},
      {"steam_get_achievement", steam_get_achievement, 1},
      {"steam_clear_achievement", steam_clear_achievement, 1},
      {"steam_set_stat_int", steam_set_stat_int, 2},
      {"steam_set_stat_float", steam_set_stat_float, 2},
      {"steam_set_stat_avg_rate", steam_set_stat_avg_rate, 3},
      {"steam_get_stat_int", steam_get_stat_int, 1},
      {"steam_get_stat_float", steam_get_stat_float, 1},
      {"steam_get_stat_avg_rate", steam_get_stat_avg_rate, 1},
      {"steam_reset_all_stats", steam_reset_all_stats, 0},
      {"steam_reset_all_stats_achievements", steam_reset_all_stats_achievements, 0},
      {"steam_stats_ready", steam_stats_ready, 0},
      {"steam_create_leaderboard", steam_create_leaderboard, 3},
      {"steam_upload_score", steam_upload_score, 2},
      {"steam_download_scores_around_user", steam_download_scores_around_user, 3},
      {"steam_download_scores", steam_download_scores, 3},
      {"steam_download_friends_scores", steam_download_friends_scores, 1},
  };
  // Stops the build when a row is added or lost without this number being changed too. It counts
  // rows only, so a name paired with the wrong routine still compiles.
  static_assert(sizeof kEntries / sizeof kEntries[0] == 39);
  // The names are string literals, so their pointers stay valid after this function returns.
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
  // Registration does not depend on how this call turns out. Without Steam the names still exist
  // for scripts, and the built-ins that check for it give their defaults.
  Steam_Init();
}
