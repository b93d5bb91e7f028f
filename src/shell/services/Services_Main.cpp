/*
 * Holds the shared state of the service family, a pause latch and a stored GUI size, and drives
 * the achievement queue from start-up to shutdown. Services_Init must prepare the queue first;
 * after that Services_Tick advances both the queue and the pause latch once per step. A pause
 * raised through Services_RaisePauseEvent is therefore seen by Services_Paused only after the next
 * tick. The GUI size is stored as given, and the back buffer's size is filled in only when the
 * size is read one dimension at a time.
 */
#include "shell/services/Services_Main.h"

#include <initializer_list>
#include <utility>

#include "core/compiler/Code_Constant.h"
#include "core/Console_Log.h"
#include "graphics/device/Graphics_Display.h"
#include "platform/files/Platform_Files.h"
#include "platform/system/System_Platform.h"
#include "shell/services/Services_Achievements.h"

namespace {

// A request sets raised, and only the tick turns it into registered. A raise before tick 1 is
// registered by tick 1 and dropped by tick 2, so a full step sees it no matter when it arrived.
struct PauseEvent {
  bool raised = false;
  bool registered = false;
};
PauseEvent g_pause;
int32_t g_guiWidth = -1, g_guiHeight = -1;

void DefineAll(std::initializer_list<std::pair<const char*, double>> constants) {
  for (const auto& [name, value] : constants) Code_Constant_InsertReal(name, value);
}

}  // namespace

void Services_Init() {
  AchievementCache_Reset();
  // Load reads the file only into an empty queue, so the reset has to come first.
  AchievementCache_Load();
  AchievementCache_SetLoggedIn(false);  // this platform has no achievement service
  Services_RegisterBuiltins();
  Services_Win8Init();
}

void Services_RegisterConstants() {
  // os_win32 and os_windows share the value 0, so a script cannot tell them apart.
  DefineAll({{"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
             {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
             {"os_win8native", 9}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538},
             {"os_llvm_ios", 65539}, {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541},
             {"os_llvm_linux", 65542}, {"os_llvm_winphone", 65543}});
  DefineAll({{"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
             {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4},
             {"device_emulator", 256}, {"device_tablet", 2}});
  DefineAll({{"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
             {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
             {"browser_windows_store", 8}});
  DefineAll({{"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2}});
  DefineAll({{"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1}});
  DefineAll({{"achievement_our_info", 1002}, {"achievement_friends_info", 1003},
             {"achievement_leaderboard_info", 1004}, {"achievement_achievement_info", 1005},
             {"achievement_pic_loaded", 1006}, {"achievement_challenge_completed", 1007},
             {"achievement_challenge_completed_by_remote", 1008}, {"achievement_challenge_received", 1009},
             {"achievement_challenge_list_received", 1010}, {"achievement_challenge_launched", 1011}});
  DefineAll({{"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
             {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1}});
  DefineAll({{"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
             {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7},
             {"asset_timeline", 8}});
}

void Services_Tick() {
  PlatformFiles::ReapFinishedPrograms();  // openers started by url_open
  AchievementCache_Process();
  // Testing raised first lets a new raise during a paused step extend the pause by another step.
  // Several raises between two ticks count as one.
  if (g_pause.raised) {
    g_pConsoleOutput->Log("Pause event has been registered for this frame\n");
    g_pause.registered = true;
    g_pause.raised = false;
  } else if (g_pause.registered) {
    g_pConsoleOutput->Log("Pause event has been unregistered\n");
    g_pause.registered = false;
  }
}

void Services_RaisePauseEvent() {
  g_pConsoleOutput->Log("OS has raised a pause event\n");
  g_pause.raised = true;
}

bool Services_Paused() { return g_pause.registered; }

// Script callbacks are queued by platform services that answer on other threads; this platform
// has none, so there is never a queue to run.
void Services_RunScriptCallbacks() {}

// Written whatever this run did with the queue: a file removed meanwhile comes back.
void Services_Shutdown() { AchievementCache_Write(); }

void Services_SetGuiSize(int32_t width, int32_t height) {
  g_guiWidth = width;
  g_guiHeight = height;
}

void Services_GuiSize(int32_t* width, int32_t* height) {
  *width = g_guiWidth;
  *height = g_guiHeight;
}

// A stored 0 counts as set, and each dimension falls back alone: with (640, -1) the width is 640
// and the height is the display's.
int32_t Services_GuiWidth() { return g_guiWidth >= 0 ? g_guiWidth : g_Display.outputWidth; }
int32_t Services_GuiHeight() { return g_guiHeight >= 0 ? g_guiHeight : g_Display.outputHeight; }

int32_t Services_OsVersion() {
  int32_t major = 0, minor = 0;
  if (!PlatformSystem::KernelVersion(&major, &minor)) return -1;
  // Version 5.15 gives 5 × 65536 + 15 = 327695.
  return major * 65536 + minor;
}

void Services_Reset() {
  g_pause = PauseEvent{};
  g_guiWidth = g_guiHeight = -1;
}
