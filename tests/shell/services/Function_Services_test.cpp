/*
 * Calls the service builtins by name, as game code would, and checks their results, the errors
 * they report and the text they log. The fixture registers the family once for the process and
 * resets the service state and virtual buttons before each test. Most tests run a table of cases
 * through the builtin caller, then read the last error or the captured output. Others set shared
 * state directly, such as the display size, the window hooks or the locale variables, before they
 * call. The last few tests need no fixture and check the language codes, the constants and the
 * system version.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/compiler/Code_Constant.h"
#include "core/Function_Table.h"
#include "graphics/device/Graphics_Display.h"
#include "library/File_Test_Fixture.h"
#include "library/Function_Buffer.h"
#include "builtins/Function_Misc.h"
#include "input/Virtual_Buttons.h"
#include "shell/Window_Main.h"
#include "shell/services/Services_Language.h"
#include "shell/services/Services_Main.h"
#include "support/Builtin_Call.h"
#include "world/gamedata/Game_Header.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::Val;

// Splits at any whitespace, so the name list can be one long literal. Each piece of that list
// except the last must end in a space: the compiler joins the pieces, and without it two names
// would fuse into one and the count would drop to 206.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The family's registration order, as game code's function ids depend on it.
const char* const kServiceNames =
    "Nimbo_AddVirtualKey Nimbo_DeleteVirtualKey Nimbo_ShowVirtualKey Nimbo_HideVirtualKey virtual_key_add "
    "virtual_key_delete virtual_key_show virtual_key_hide Nimbo_LoginAchievements Nimbo_LogoutAchievements "
    "Nimbo_PostAchievement Nimbo_PostScore Nimbo_AchievementsAvailable achievement_available achievement_post_score "
    "achievement_post achievement_login achievement_logout achievement_reset achievement_show_achievements "
    "achievement_show_leaderboards achievement_load_friends achievement_load_leaderboard achievement_get_pic "
    "achievement_load_progress achievement_send_challenge achievement_get_challenges "
    "achievement_show_challenge_notifications cloud_file_save cloud_string_save cloud_synchronise Nimbo_OpenURL "
    "Nimbo_OpenURL_ext Nimbo_OpenURL_full url_open url_open_ext url_open_full url_get_domain Nimbo_EnableAds "
    "Nimbo_DisableAds Nimbo_LeaveRating ads_enable ads_disable ads_event ads_event_preload ads_get_display_width "
    "ads_get_display_height ads_move ads_interstitial_available ads_interstitial_display ads_engagement_available "
    "ads_engagement_launch ads_engagement_active ads_setup ads_set_reward_callback playhaven_add_notification_badge "
    "playhaven_hide_notification_badge playhaven_update_notification_badge playhaven_position_notification_badge "
    "pocketchange_display_reward pocketchange_display_shop clickable_add clickable_add_ext clickable_change "
    "clickable_change_ext clickable_delete shop_leave_rating Nimbo_GetTimer Nimbo_GetPlatform Nimbo_GetDevice "
    "Nimbo_GetCPUDetails Nimbo_GetConfig get_timer os_get_config os_get_language display_get_dpi_x display_get_dpi_y "
    "display_set_gui_size display_get_gui_width display_get_gui_height code_is_compiled Nimbo_SelectPicture "
    "Nimbo_GetPictureSprite device_ios_get_imagename device_ios_get_image Nimbo_OF_StartDashboard "
    "Nimbo_OF_AddAchievement Nimbo_OF_AddLeaderboard Nimbo_OF_SendChallenge Nimbo_OF_SendInvite Nimbo_OF_SendSocial "
    "Nimbo_OF_SetURL Nimbo_OF_AcceptChallenge Nimbo_OF_IsOnline Nimbo_OF_SendChallengeResult openfeint_start "
    "achievement_map_achievement achievement_map_leaderboard openfeint_send_challenge openfeint_send_invite "
    "openfeint_send_social openfeint_set_url openfeint_accept_challenge achievement_login_status "
    "openfeint_send_result Nimbo_MouseCheckButton Nimbo_MouseCheckButtonPressed Nimbo_MouseCheckButtonReleased "
    "Nimbo_MouseX Nimbo_MouseY Nimbo_MouseXRaw Nimbo_MouseYRaw Nimbo_GetTiltX Nimbo_GetTiltY Nimbo_GetTiltZ "
    "Nimbo_IsKeypadOpen device_mouse_check_button device_mouse_check_button_pressed "
    "device_mouse_check_button_released device_mouse_x device_mouse_y device_mouse_raw_x device_mouse_raw_y "
    "device_get_tilt_x device_get_tilt_y device_get_tilt_z device_is_keypad_open facebook_init facebook_login "
    "facebook_status facebook_graph_request facebook_dialog facebook_logout facebook_user_id facebook_accesstoken "
    "facebook_launch_offerwall facebook_post_message facebook_send_invite Nimbo_OSPauseEvent os_is_paused "
    "window_has_focus base64_encode base64_decode md5_string_unicode md5_string_utf8 md5_file sha1_string_unicode "
    "sha1_string_utf8 sha1_file os_is_network_connected os_powersave_enable os_lock_orientation analytics_event "
    "analytics_event_ext winphone_tile_title winphone_tile_count winphone_tile_back_title "
    "winphone_tile_back_content winphone_tile_back_content_wide winphone_tile_front_image "
    "winphone_tile_front_image_small winphone_tile_front_image_wide winphone_tile_back_image "
    "winphone_tile_back_image_wide winphone_tile_background_color winphone_tile_icon_image "
    "winphone_tile_small_icon_image winphone_tile_wide_content winphone_tile_cycle_images "
    "winphone_tile_small_background_image cairnlogLogin cairnlogSave cairnlogLoad cairnlogIsLoggedIn "
    "cairnlogIsLoaded immersion_play_effect immersion_stop win8_livetile_tile_notification win8_livetile_tile_clear "
    "win8_livetile_badge_notification win8_livetile_badge_clear win8_livetile_queue_enable win8_appbar_enable "
    "win8_appbar_add_element win8_appbar_remove_element win8_share_image win8_share_screenshot win8_share_file "
    "win8_share_url win8_share_text win8_settingscharm_add_entry win8_settingscharm_add_html_entry "
    "win8_settingscharm_remove_entry win8_search_enable win8_search_disable win8_search_add_suggestions "
    "win8_device_touchscreen_available win8_secondarytile_pin win8_secondarytile_delete "
    "win8_secondarytile_badge_notification win8_livetile_notification_begin "
    "win8_livetile_notification_secondary_begin win8_livetile_notification_expiry win8_livetile_notification_tag "
    "win8_livetile_notification_text_add win8_livetile_notification_image_add win8_livetile_notification_end";

// Builds on the file fixture, which supplies the game and save directories, the Write helper and
// the captured output used below.
class ServiceBuiltins : public FileAreas {
 protected:
  // Registers only while s_first is negative, so a second run of the suite in the same process
  // adds nothing twice. The count is taken just before the services register, which makes it the
  // index of their first entry. The buffer family comes after them so that it cannot land between
  // that index and the 207 names.
  static void SetUpTestSuite() {
    if (s_first < 0) {
      s_first = Code_Function_Count();
      Services_RegisterBuiltins();
      Services_Win8Init();
      testsupport::EnsureFamily("buffer_create", Function_Buffer_Init);
    }
  }
  // The base fixture goes first, then the error dialog is turned off and the services and buttons
  // are reset. Without the resets a pause event or a taken button record from one test would show
  // up in the next.
  void SetUp() override {
    FileAreas::SetUp();
    Code_Error_SetDialogOn(false);
    Services_Reset();
    IO_InitVirtualButtons();
  }
  // Takes a braced argument list only; the tables that hold their arguments in vectors go to
  // CallBuiltin directly.
  static Val Call(const char* name, std::initializer_list<Val> args = {}) { return CallBuiltin(name, args); }
  // Turns a null message into an empty string, so tests can compare or search it without a check
  // of their own.
  static std::string LastError() {
    const char* t = Code_Error_LastShown();
    return t ? t : "";
  }
  // Index of the family's first entry in the function table, or -1 until it is registered. It is
  // static because the table outlives the single tests.
  static int32_t s_first;
};
int32_t ServiceBuiltins::s_first = -1;

// Checks position as well as presence: entry s_first + i must bear the i-th name, so inserting a
// name in the middle shifts all those after it and fails. The size is asserted first, because the
// loop relies on the same 207.
TEST_F(ServiceBuiltins, RegisteredInTheFamilysOrder) {
  std::vector<std::string> expected = Words(kServiceNames);
  ASSERT_EQ(expected.size(), 207u);
  std::vector<std::string> registered;
  for (int32_t i = 0; i < 207; ++i) registered.push_back(Code_Function_Entry(s_first + i)->name);
  EXPECT_EQ(registered, expected);
}

TEST_F(ServiceBuiltins, DigestsAndBase64) {
  struct Case {
    const char* name;
    Val argument;
    const char* expected;
  };
  // The two digests of "abc" differ because the unicode form hashes 16-bit units, the bytes 61 00
  // 62 00 63 00, while the utf8 form hashes 61 62 63. "YQBi" decodes to 61 00 62, of which only
  // the "a" before the zero is returned.
  const Case cases[] = {
      {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"md5_string_utf8", 5.0, ""},  // anything but a string gives the empty string
      {"base64_encode", "abc", "YWJj"},
      {"base64_decode", "YWJj", "abc"},
      {"base64_decode", "YQBi", "a"},  // the decoded bytes end at their first zero
      {"base64_decode", 1.0, ""},
  };
  for (const Case& c : cases) {
    Val r = Call(c.name, {c.argument});
    EXPECT_TRUE(r.isString()) << c.name;
    EXPECT_EQ(r.str(), c.expected) << c.name << "(" << c.argument.str() << ")";
  }
}

// Checks the string builtins against the buffer builtins over the same bytes, so neither side
// needs a digest written out here. The range of 13 is the length of "the quick fox", 3 + 1 + 5 + 1
// + 3, and takes in nothing beyond the text.
TEST_F(ServiceBuiltins, GlueAgreesWithTheBufferDigests) {
  double buffer = CallBuiltin("buffer_create", {64, 1, 1}).real();
  CallBuiltin("buffer_write", {buffer, 11, "the quick fox"});
  EXPECT_EQ(Call("md5_string_utf8", {"the quick fox"}).str(), CallBuiltin("buffer_md5", {buffer, 0, 13}).str());
  EXPECT_EQ(Call("sha1_string_utf8", {"the quick fox"}).str(), CallBuiltin("buffer_sha1", {buffer, 0, 13}).str());
  EXPECT_EQ(Call("base64_encode", {"the quick fox"}).str(),
            CallBuiltin("buffer_base64_encode", {buffer, 0, 13}).str());
  // A character outside ASCII is one 16-bit little-endian unit: "é" digests as E9 00.
  double units = CallBuiltin("buffer_create", {2, 1, 1}).real();
  // Puts the unit down by hand, low byte first, in a buffer of just two bytes. The argument
  // \xC3\xA9 is the same character in UTF-8, so the digests agree only if the builtin converts it
  // before hashing.
  CallBuiltin("buffer_write", {units, 1, 0xE9});
  CallBuiltin("buffer_write", {units, 1, 0});
  EXPECT_EQ(Call("md5_string_unicode", {"\xC3\xA9"}).str(), CallBuiltin("buffer_md5", {units, 0, 2}).str());
  CallBuiltin("buffer_delete", {buffer});
  CallBuiltin("buffer_delete", {units});
}

// The order of the writes matters: the first digest is taken while only the game directory has the
// file. Once the save directory has a file of the same name, its text "abc" is what gets hashed. A
// missing file gives an empty string rather than a digest.
TEST_F(ServiceBuiltins, FileDigestsPreferTheSaveArea) {
  Write(game + "/data.txt", "game");
  EXPECT_EQ(Call("md5_file", {"data.txt"}).str(), Call("md5_string_utf8", {"game"}).str());
  Write(save + "/data.txt", "abc");
  EXPECT_EQ(Call("md5_file", {"data.txt"}).str(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Call("sha1_file", {"data.txt"}).str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Call("md5_file", {"missing.txt"}).str(), "");
}

TEST_F(ServiceBuiltins, FixedAnswers) {
  // os_get_config answers with this header field, so it is set before the table runs.
  g_GameHeader.configName = "Default";
  struct Case {
    const char* name;
    std::vector<Val> args;
    Val expected;
  };
  const Case cases[] = {
      {"url_get_domain", {"http://example.com"}, "localhost"},
      {"code_is_compiled", {}, 1},
      {"facebook_status", {}, "IDLE"},
      {"facebook_user_id", {}, ""},
      {"openfeint_accept_challenge", {}, ""},
      {"analytics_event", {"start"}, ""},
      {"cairnlogLogin", {"a", "b"}, ""},
      {"Nimbo_GetPlatform", {}, 0},
      {"Nimbo_GetDevice", {}, -1},
      {"device_ios_get_image", {}, -1},
      {"window_has_focus", {}, 1},
      {"achievement_available", {}, 0},
      {"device_get_tilt_x", {}, 0},
      {"os_get_config", {}, "Default"},
  };
  for (const Case& c : cases) {
    Val r = CallBuiltin(c.name, c.args);
    // The kind is compared as well as the value, so a builtin that answers with a number where a
    // string is due, or the reverse, is caught.
    EXPECT_EQ(r.isString(), c.expected.isString()) << c.name;
    EXPECT_EQ(r.str(), c.expected.str()) << c.name;
    EXPECT_EQ(r.real(), c.expected.real()) << c.name;
  }
  // Checked once after the loop: none of these calls may have reported an error along the way.
  EXPECT_EQ(LastError(), "");
}

TEST_F(ServiceBuiltins, ArgumentChecksReportAndDoNothing) {
  struct Case {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  // Slot numbers 5 and -1 lie just outside the accepted range, whose upper end, 4, is tried after
  // the loop. Virtual key handles count from 1, so 0 is refused as well as 129. A string is
  // refused where a number is due, even one like "1" that reads as a number.
  const Case cases[] = {
      {"ads_move", {0, 0, 5}, "Illegal advertising slot number"},
      {"ads_move", {0, 0, -1}, "Illegal advertising slot number"},
      {"ads_disable", {7}, "Illegal advertising slot number"},
      {"Nimbo_DisableAds", {}, "Illegal argument count"},
      {"ads_move", {0, "0", 1}, "Illegal argument type"},
      {"virtual_key_delete", {0}, "Illegal virtual key handle"},
      {"virtual_key_delete", {129}, "Illegal virtual key handle"},
      {"virtual_key_show", {"1"}, "Illegal argument"},
      {"virtual_key_add", {0, 0, "1", 1, 32}, "Illegal argument"},
      {"achievement_post", {1, 2}, "Illegal argument type"},
      {"url_open", {}, "Illegal argument count"},
      {"achievement_map_leaderboard", {1}, "Illegal argument count"},
      {"cloud_string_save", {1, 2}, "Illegal argument type"},
      {"os_is_paused", {1}, "Illegal argument count"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's error, so that the message found after the call belongs to this
    // call alone.
    Code_Error_ResetState();
    Code_Error_SetDialogOn(false);
    Val r = CallBuiltin(c.name, c.args);
    // The message ends its line: "Illegal argument" is not "Illegal argument type".
    EXPECT_NE(LastError().find(std::string(c.message) + "\n"), std::string::npos) << c.name << ": " << LastError();
    EXPECT_EQ(r.real(), 0) << c.name;
  }
  Code_Error_ResetState();
  Code_Error_SetDialogOn(false);
  // The accepted side of the checks above: slot 4 is valid, two arguments satisfy
  // achievement_map_leaderboard, and cloud_string_save passes as soon as its second argument is a
  // string. None of them may leave an error.
  Call("ads_move", {0, 0, 4});
  Call("achievement_map_leaderboard", {"a", "b"});
  Call("cloud_string_save", {1, "only the description is a string"});
  EXPECT_EQ(LastError(), "");
}

// Handles are record numbers plus one, which leaves 0 free to mean that no record was available.
// The first add therefore returns 1 and fills record 0.
TEST_F(ServiceBuiltins, VirtualKeysTakeAndFreeRecords) {
  EXPECT_EQ(Call("virtual_key_add", {10.7, 20, 30, 40, 65}).real(), 1);
  // A reference into the button table, not a copy, so the show and hide calls below are seen
  // through it. The stored edges are sums: x is 10.7 cut to 10, right is 10 + 30 = 40 and bottom
  // is 20 + 40 = 60.
  const VirtualButton& first = IO_VirtualButtons()[0];
  EXPECT_EQ(first.x, 10);
  EXPECT_EQ(first.right, 40);
  EXPECT_EQ(first.bottom, 60);
  EXPECT_EQ(first.key, 65);
  EXPECT_EQ(first.flags, kVirtualButtonActive);
  Call("virtual_key_show", {1});
  EXPECT_EQ(first.flags, kVirtualButtonActive | kVirtualButtonVisible);
  Call("virtual_key_hide", {1});
  EXPECT_EQ(first.flags, kVirtualButtonActive);
  // Starts at 1 because the add above already holds one record. After the loop the table is full
  // and the next add returns 0.
  for (int i = 1; i < kVirtualButtonCount; ++i) Call("virtual_key_add", {0, 0, 1, 1, 32});
  EXPECT_EQ(Call("virtual_key_add", {0, 0, 1, 1, 32}).real(), 0);
  Call("virtual_key_delete", {0});  // a bad handle frees nothing
  EXPECT_EQ(Call("virtual_key_add", {0, 0, 1, 1, 32}).real(), 0);
  // Frees one record in the middle of a full table. The next add must find that gap and return the
  // same handle, 5.
  Call("virtual_key_delete", {5});
  EXPECT_EQ(Call("virtual_key_add", {0, 0, 1, 1, 32}).real(), 5);
}

// Sets the output size directly, so no window is needed. Until a GUI size is set the width reads
// 640; a set size replaces it, with 320.9 cut to 320, and -1 for both sides brings back 640 by
// 480.
TEST_F(ServiceBuiltins, GuiSizeFallsBackToTheBackBuffer) {
  g_Display.outputWidth = 640;
  g_Display.outputHeight = 480;
  EXPECT_EQ(Call("display_get_gui_width").real(), 640);
  Call("display_set_gui_size", {320.9, 200});
  EXPECT_EQ(Call("display_get_gui_width").real(), 320);
  EXPECT_EQ(Call("display_get_gui_height").real(), 200);
  Call("display_set_gui_size", {-1, -1});
  EXPECT_EQ(Call("display_get_gui_width").real(), 640);
  EXPECT_EQ(Call("display_get_gui_height").real(), 480);
}

// The event itself does not make os_is_paused true; that waits for the next tick. The first tick
// registers the pause and the second takes it back, so game code sees it for one whole step
// whenever the event arrives.
TEST_F(ServiceBuiltins, PausedInExactlyOneStepAfterDeactivation) {
  WindowHooks hooks;
  hooks.pauseEvent = Services_RaisePauseEvent;
  Window_SetHooks(hooks);
  // Reaches the services only through the hook installed above, so this also covers the path from
  // the window's event handling to the pause flag.
  Window_HandleEvent(WindowEvent{WindowEvent::AppDeactivated});
  EXPECT_EQ(Call("os_is_paused").real(), 0);
  std::vector<double> seen;
  for (int step = 0; step < 3; ++step) {
    Services_Tick();
    seen.push_back(Call("os_is_paused").real());
  }
  // Three ticks give 1, 0, 0. The log has one line for the event and one for each of the first two
  // ticks, so the third tick must print nothing.
  EXPECT_EQ(seen, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(output.text,
            "OS has raised a pause event\nPause event has been registered for this frame\n"
            "Pause event has been unregistered\n");
  // The hooks are shared by the whole process, so they go back to their defaults before other
  // tests send window events.
  Window_SetHooks(WindowHooks{});
}

TEST_F(ServiceBuiltins, PhoneAndWindows8ServicesOnlyLog) {
  Call("winphone_tile_count", {"x"});
  Call("winphone_tile_title", {"title"});
  Call("win8_share_url", {"a", "b", "c"});
  // The whole log is compared, so each call may write just its one line. A wrong argument to
  // winphone_tile_count is only logged and leaves no error, unlike winphone_tile_wide_content
  // below, which reports one.
  EXPECT_EQ(output.text,
            "incorrect arguments to winphone_tile_count( count )\n"
            "Windows Phone functionality not supported on this platform\n"
            "Windows8 functionality not supported\n");
  EXPECT_EQ(LastError(), "");
  Call("winphone_tile_wide_content", {1, "x"});
  EXPECT_NE(LastError().find("Illegal argument type"), std::string::npos);
  Code_Error_ResetState();
  Code_Error_SetDialogOn(false);
  // After the event name the arguments are read in pairs of string and number. "score" with 3 is a
  // good pair, but 4 with 5 starts with a number and brings the error.
  Call("analytics_event_ext", {"level", "score", 3, 4, 5});
  EXPECT_NE(LastError().find("malformed analytics parameter must be string, number pair"), std::string::npos);
}

TEST(ServiceLanguage, LocaleLanguagesMapToTheTablesCodes) {
  // Most codes pass through unchanged, but some languages share or rename one: nb becomes no, km
  // becomes kh, hsb becomes dsb and sr becomes hr. A language without an entry, such as fa or xx,
  // gives "--".
  const std::pair<const char*, const char*> cases[] = {
      {"en", "en"}, {"de", "de"}, {"ja", "ja"}, {"fil", "fil"}, {"nb", "no"}, {"km", "kh"},
      {"hsb", "dsb"}, {"sr", "hr"}, {"fa", "--"}, {"xx", "--"}, {"", "--"}};
  for (const auto& [iso, code] : cases) EXPECT_EQ(Services_LanguageCode(iso), code) << iso;
}

TEST(ServiceLanguage, TheMessageLocaleDecides) {
  std::string saved[3];
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Copies the values, since a later setenv may invalidate what getenv returned. The text "\x01"
  // marks a variable that was not set at all, which must be told apart from one that was set to
  // nothing.
  for (int i = 0; i < 3; ++i) saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "\x01";
  // LC_ALL has to go first because it outranks the others: with it unset LANG's fr_FR.UTF-8 gives
  // fr, and setting it to C turns the answer into "--" although LANG has not changed.
  unsetenv("LC_ALL");
  setenv("LC_MESSAGES", "", 1);
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(Services_UserLanguageCode(), "fr");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Services_UserLanguageCode(), "--");
  // Puts the environment back for the tests that follow. The checks above are EXPECTs, which do
  // not leave the function when they fail, so this loop still runs.
  for (int i = 0; i < 3; ++i) {
    if (saved[i] == "\x01") unsetenv(names[i]);
    else setenv(names[i], saved[i].c_str(), 1);
  }
}

TEST(ServiceConstants, SixtySixPlatformConstants) {
  // Measures the growth of the table rather than its size, so constants registered earlier by
  // other code do not matter.
  int before = Code_Constant_Count();
  Services_RegisterConstants();
  EXPECT_EQ(Code_Constant_Count() - before, 66);
  const std::pair<const char*, double> cases[] = {
      {"os_linux", 6}, {"os_windows", 0}, {"os_llvm_winphone", 65543}, {"device_tablet", 2},
      {"browser_windows_store", 8}, {"achievement_challenge_launched", 1011}, {"asset_timeline", 8}};
  for (const auto& [name, value] : cases) {
    ScriptValue v{};
    // Asserted rather than expected, because the value is only worth comparing once the name has
    // resolved.
    ASSERT_TRUE(Code_Constant_Resolve(name, &v)) << name;
    EXPECT_EQ(v.real, value) << name;
  }
}

// Only a lower bound, 2 * 65536 = 131072, can be checked, since the exact value depends on the
// machine that runs the test.
TEST(ServiceQueries, OsVersionComesFromTheKernel) { EXPECT_GE(Services_OsVersion(), 2 * 65536); }

}  // namespace
