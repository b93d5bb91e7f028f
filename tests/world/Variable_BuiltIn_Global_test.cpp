// The built-in global variables over a small running game.
#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "Variable_BuiltIn_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "graphics/device/Graphics_Display.h"
#include "input/IO_Input.h"
#include "world/gamedata/Game_Header.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/rooms/Transition_Registry.h"

namespace {

// Counted once per instance that receives the event, so one crossing adds 2 in this room. The
// counters outlive a test, which is why SetUp zeroes them.
int g_noMoreLives = 0;
int g_noMoreHealth = 0;

void OnNoMoreLives(CRunInstance*, CRunInstance*) { ++g_noMoreLives; }
void OnNoMoreHealth(CRunInstance*, CRunInstance*) { ++g_noMoreHealth; }

const CompiledScriptEntry kEntries[] = {{"no_more_lives", OnNoMoreLives, nullptr},
                                        {"no_more_health", OnNoMoreHealth, nullptr}};
// The 2 is the length of kEntries and has to change with it.
const CompiledScriptTable kTable{kEntries, 2};
const uint8_t kEmbedded[1] = {0};
const CompiledGameInfo kInfo{0, 0, 1, kEmbedded};

// Two rooms; the first, where the game starts, holds two instances of an object that counts its no-more-lives and
// no-more-health events.
class GlobalVariableTest : public BuiltinVariableTest {
 protected:
  void SetUp() override {
    BuiltinVariableTest::SetUp();
    // Installed before Load and the prepare calls below, so the compiled functions are in place by
    // the time the game's code and events are set up.
    Code_Compiled_Install(&kInfo, &kTable);
    Run_InitGlobals();
    g_noMoreLives = g_noMoreHealth = 0;

    gamedata::Writer writer = NewGame(13, {0, 1});
    gamedata::CodeBuilder exit;
    exit.Exit();
    // Adds the code entries in the order of kEntries, giving no_more_lives index 0 and
    // no_more_health index 1. Their bodies just exit; the counting is done by the compiled
    // functions of the same names.
    for (const CompiledScriptEntry& e : kEntries) writer.AddCode(e.name, exit);
    gamedata::ObjectRecord counter;
    counter.name = "counter";
    // The third value is the code index, so it depends on the order in which the code entries were
    // added above.
    counter.events = {{ev_other, ev_no_more_lives, 0, ""}, {ev_other, ev_no_more_health, 1, ""}};
    gamedata::AddObject(writer, counter);
    gamedata::RoomRecord first;
    first.name = "rm_first";
    first.instances = {{0, 0, 0, 100001}, {5, 5, 0, 100002}};
    gamedata::AddRoom(writer, first);
    gamedata::RoomRecord second;
    second.name = "rm_second";
    gamedata::AddRoom(writer, second);
    Load(writer);
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
    StartGame();
    ASSERT_NE(Room_Current(), nullptr);
    // Cleared after the start, so a test sees just the errors it raises itself. With the dialog
    // off, a message can still be read through Code_Error_LastShown.
    Code_Error_ResetState();
    Code_Error_SetDialogOn(false);
  }
  void TearDown() override {
    // The game stops while the compiled table is still installed and the world still exists; both
    // go away further down.
    Run_StopGame();
    Code_Compiled_Install(nullptr, nullptr);
    Code_Error_ResetState();
    // Script arguments are global, so values written by a test, including an array, are released
    // here.
    Code_FreeScriptArguments();
    BuiltinVariableTest::TearDown();
  }
  // These four helpers hide those of the base class and pass a null instance, since the globals
  // tested here need none. A variable that belongs to an instance has to go through the qualified
  // base version.
  double Real(const char* name, int index = -1) { return BuiltinVariableTest::Real(nullptr, name, index); }
  std::string Text(const char* name, int index = -1) { return BuiltinVariableTest::Text(nullptr, name, index); }
  static bool Write(const char* name, double value, int index = -1) {
    return BuiltinVariableTest::Write(nullptr, name, value, index);
  }
  static bool WriteText(const char* name, const char* text, int index = -1) {
    return BuiltinVariableTest::WriteText(nullptr, name, text, index);
  }
};

TEST_F(GlobalVariableTest, ReadOnlyVariablesReadTheirSource) {
  // Values that differ from one another, so a variable reading the wrong source shows up as a
  // mismatch.
  g_Run.fps = 58;
  g_Run.viewCurrent = 3;
  g_Run.deltaTime = 16667;
  g_GameHeader.gameId = 4242;
  g_CurrentEvent.eventType = ev_other;
  g_CurrentEvent.eventNumber = 12;
  g_CurrentEvent.objectIndex = 5;
  g_ArgumentCount = 3;
  g_Display.outputWidth = 800;
  g_Display.outputHeight = 600;
  struct Case {
    const char* name;
    double value;
  };
  // Each name is read first and then written, and the write has to be refused. fps_real stays 0
  // although fps is 58, so the two do not share a source.
  for (Case c : {Case{"argument_relative", 0}, Case{"argument_count", 3}, Case{"room_first", 0},
                 Case{"room_last", 1}, Case{"game_id", 4242}, Case{"instance_count", 2}, Case{"room_width", 640},
                 Case{"room_height", 480}, Case{"view_current", 3}, Case{"fps", 58}, Case{"fps_real", 0},
                 Case{"event_type", ev_other}, Case{"event_number", 12}, Case{"event_object", 5},
                 Case{"event_action", 0}, Case{"secure_mode", 0}, Case{"os_type", 0}, Case{"os_device", -1},
                 Case{"os_version", -1}, Case{"os_browser", -1}, Case{"browser_width", 800},
                 Case{"browser_height", 600}}) {
    EXPECT_EQ(Real(c.name), c.value) << c.name;
    EXPECT_FALSE(Write(c.name, 1)) << c.name << " can be set";
  }
  EXPECT_EQ(BuiltinVariableTest::Real(g_InstanceHash.Find(100001), "delta_time"), 16667);  // an instance's
  EXPECT_EQ(Text("game_guid"), "");
  // These are process-wide and this fixture's TearDown does not reset them itself, so the test
  // puts them back.
  g_GameHeader.gameId = 0;
  g_CurrentEvent = CurrentEventContext{};
  g_ArgumentCount = 0;
}

TEST_F(GlobalVariableTest, RoomWritesRequestARoomChange) {
  // 1.4 is rounded to room 1. The write just records the request in roomChangeCode, which is why
  // room still reads 0 on the next line but one.
  ASSERT_TRUE(Write("room", 1.4));
  EXPECT_EQ(g_Run.roomChangeCode, 1);
  EXPECT_EQ(Real("room"), 0);  // carried out by the frame tick
}

TEST_F(GlobalVariableTest, ArgumentsByIndexAndByName) {
  // The indexed and the numbered names share storage: argument[2] is argument2.
  ASSERT_TRUE(Write("argument", 7, 2));
  EXPECT_EQ(Real("argument2"), 7);
  ASSERT_TRUE(WriteText("argument0", "first"));
  EXPECT_EQ(Text("argument", 20), "first");  // outside 0-15: argument 0
  EXPECT_EQ(Text("argument", -1), "first");
  // Index 16 also falls back to argument 0, on writing as on reading, so 9 replaces "first".
  ASSERT_TRUE(Write("argument", 9, 16));
  EXPECT_EQ(Real("argument0"), 9);

  // argumentN with an index reads and writes one element.
  ASSERT_TRUE(Write("argument15", 4, 3));
  // Writing element 3 turned the argument into an array. The element 0 that was not written reads
  // 0, while index 9 makes the read fail, which Real reports as NaN.
  ASSERT_TRUE(Code_ScriptArgument(15)->IsArray());
  EXPECT_EQ(Real("argument15", 3), 4);
  EXPECT_EQ(Real("argument15", 0), 0);
  EXPECT_TRUE(std::isnan(Real("argument15", 9)));  // past the end
}

TEST_F(GlobalVariableTest, LivesAndHealthSendTheirEventsOnlyWhenCrossingZero) {
  struct Step {
    const char* name;
    double value;
    int lives, health;  // events counted so far (two instances)
  };
  // Starts above zero, so the first step is a crossing.
  Write("lives", 3);
  // The event goes out when the old value is above zero and the new one is not. Lives go 3 to 0 (2
  // events), then -1 and 1 (none), then 0.4, stored as 0 (4 in all). Health is compared unrounded:
  // 10 to 0.5 sends nothing, 0.5 to 0 sends 2, and 0 to -3 sends nothing more.
  for (Step s : {Step{"lives", 0, 2, 0}, Step{"lives", -1, 2, 0}, Step{"lives", 1, 2, 0}, Step{"lives", 0.4, 4, 0},
                 Step{"health", 10, 4, 0}, Step{"health", 0.5, 4, 0}, Step{"health", 0, 4, 2},
                 Step{"health", -3, 4, 2}}) {
    ASSERT_TRUE(Write(s.name, s.value));
    EXPECT_EQ(g_noMoreLives, s.lives) << s.name << " = " << s.value;
    EXPECT_EQ(g_noMoreHealth, s.health) << s.name << " = " << s.value;
  }
  EXPECT_EQ(Real("lives"), 0);  // 0.4 rounds to 0
  EXPECT_EQ(Real("health"), -3);
  ASSERT_TRUE(Write("health", 0.25));
  EXPECT_EQ(Real("health"), 0.25);  // kept as a real
}

TEST_F(GlobalVariableTest, RoomSpeedBelowOneIsRefused) {
  // 59.5 is rounded to 60 before it is stored.
  ASSERT_TRUE(Write("room_speed", 59.5));
  EXPECT_EQ(Real("room_speed"), 60);
  // The write still reports success when the speed is refused: the old 60 stays and the refusal is
  // seen in the error message alone.
  ASSERT_TRUE(Write("room_speed", 0));
  EXPECT_EQ(Real("room_speed"), 60);
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("Trying to set the room speed to a value <= 0."),
            std::string::npos);
}

TEST_F(GlobalVariableTest, TransitionKindStaysZero) {
  // Emptied first because the whole console text is compared below.
  console.text.clear();
  // The write succeeds, but whatever was asked for, here 5, ends as 0 with a console message.
  ASSERT_TRUE(Write("transition_kind", 5));
  EXPECT_EQ(Real("transition_kind"), 0);
  EXPECT_EQ(console.text,
            "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
            "SV_TransitionKind() .\n");
}

TEST_F(GlobalVariableTest, TransitionStepsNeverBelowOne) {
  // Halves round to the even neighbour, so 2.5 gives 2 and not 3. A result below 1 is raised, so 0
  // gives 1.
  ASSERT_TRUE(Write("transition_steps", 2.5));
  EXPECT_EQ(Real("transition_steps"), 2);
  ASSERT_TRUE(Write("transition_steps", 0));
  EXPECT_EQ(Real("transition_steps"), 1);
  // Leaves the step count at 80 instead of the 1 written above.
  SV_TransitionSteps(80);
}

TEST_F(GlobalVariableTest, BackgroundSlotsAndViews) {
  struct Case {
    const char* name;
    int index;
    double written, read;
  };
  // Here flags turn on above one half: 0.5 and -1 read 0, 0.9 and 1.5 read 1. Whole numbers round
  // halves to even: 4.5 to 4, 10.5 to 10, -3.5 to -4. Positions, angles and alpha are kept as
  // float, so 0.1 reads back as 0.1f widened to double. The last colour, 4278190080, is above the
  // int32 maximum of 2147483647 and reads back as 2147483648.
  for (Case c : {Case{"background_visible", 1, 0.5, 0}, Case{"background_visible", 1, 1.5, 1},
                 Case{"background_foreground", 7, -1, 0}, Case{"background_htiled", 2, 0, 0},
                 Case{"background_index", 3, 4.5, 4}, Case{"background_x", 3, 0.1, static_cast<double>(0.1f)},
                 Case{"background_alpha", 0, 0.3, static_cast<double>(0.3f)}, Case{"background_blend", 4, 255, 255},
                 Case{"view_visible", 2, 1, 1}, Case{"view_xview", 9, 10.5, 10}, Case{"view_hport", 7, -3.5, -4},
                 Case{"view_object", 1, 100001, 100001}, Case{"view_surface_id", 1, 2, 2},
                 Case{"view_angle", 5, 0.1, static_cast<double>(0.1f)}, Case{"view_enabled", -1, 1, 1},
                 Case{"room_persistent", -1, 0.9, 1}, Case{"background_showcolor", -1, 0.4, 0},
                 Case{"background_color", -1, 4278190080.0, 2147483648.0}}) {
    SCOPED_TRACE(testing::Message() << c.name << "[" << c.index << "] = " << c.written);
    ASSERT_TRUE(Write(c.name, c.written, c.index));
    EXPECT_EQ(Real(c.name, c.index), c.read);
  }
  CRunRoom* room = Room_Current();
  EXPECT_EQ(room->m_views[0].viewX, 10);  // index 9 addresses view 0
  // Index -1 addresses view 0 as well, so a read without an index gets the first view.
  EXPECT_EQ(Real("view_xview", -1), 10);
  EXPECT_EQ(room->m_backgrounds[1].visible, 1);
  EXPECT_EQ(room->m_backgrounds[3].index, 4);
  EXPECT_EQ(room->m_views[7].portHeight, -4);
}

TEST_F(GlobalVariableTest, BackgroundSizeOfTheSlotsResource) {
  // Starts from a copy of the current hooks, so just the background size is replaced and the
  // others keep working.
  InstanceSpriteHooks hooks = Instance_SpriteHooks();
  hooks.backgroundSize = [](int32_t background, int32_t* width, int32_t* height) {
    if (background != 2) return false;
    *width = 64;
    *height = 32;
    return true;
  };
  Instance_SetSpriteHooks(hooks);
  // Slot 1 now shows background 2, the one background the hook knows, so its size reads 64 by 32.
  ASSERT_TRUE(Write("background_index", 2, 1));
  EXPECT_EQ(Real("background_width", 1), 64);
  EXPECT_EQ(Real("background_height", 1), 32);
  EXPECT_EQ(Real("background_width", 0), 0);  // slot 0 has no background
  // The size comes from the resource, so writing it is refused.
  EXPECT_FALSE(Write("background_width", 5, 1));
}

TEST_F(GlobalVariableTest, InstanceIdWalksTheActiveList) {
  ASSERT_EQ(Real("instance_count"), 2);
  // Positions in the list count from 0; with two instances, both 2 and -1 lie outside and give
  // kTargetNoone instead of a failed read.
  EXPECT_EQ(Real("instance_id", 0), 100001);
  EXPECT_EQ(Real("instance_id", 1), 100002);
  EXPECT_EQ(Real("instance_id", 2), kTargetNoone);
  EXPECT_EQ(Real("instance_id", -1), kTargetNoone);
}

TEST_F(GlobalVariableTest, CaptionsScoreAndDisplayFlags) {
  EXPECT_EQ(Text("caption_score"), "");
  ASSERT_TRUE(WriteText("caption_score", "Points: "));
  EXPECT_EQ(Text("caption_score"), "Points: ");
  // A number is accepted without an error, so the write returns true even though no caption
  // results.
  ASSERT_TRUE(Write("caption_lives", 3));  // not a string: no caption
  EXPECT_EQ(Text("caption_lives"), "");
  ASSERT_TRUE(WriteText("room_caption", "Level 1"));
  EXPECT_EQ(Text("room_caption"), "Level 1");

  ASSERT_TRUE(Write("score", 10.5));
  EXPECT_EQ(Real("score"), 10);
  // Cleared first, so that the check below proves the write set it. It is set even though 0.5
  // rounds to 0 and the score stays hidden.
  g_Run.showScoreSetByGame = false;
  ASSERT_TRUE(Write("show_score", 0.5));
  EXPECT_EQ(Real("show_score"), 0);
  EXPECT_TRUE(g_Run.showScoreSetByGame);
  ASSERT_TRUE(Write("show_health", 1));
  EXPECT_EQ(Real("show_health"), 1);
  // The other side of rounding to even: 1.5 goes up to 2, where 10.5 above went down to 10.
  ASSERT_TRUE(Write("cursor_sprite", 1.5));
  EXPECT_EQ(Real("cursor_sprite"), 2);
}

TEST_F(GlobalVariableTest, KeyboardAndMouseGoThroughTheInputState) {
  // The character code 0xE9 comes out as UTF-8, which takes two bytes, C3 A9.
  IO_GameState().lastChar = 0xE9;
  EXPECT_EQ(Text("keyboard_lastchar"), "\xC3\xA9");
  // Just the first character of the text is taken.
  ASSERT_TRUE(WriteText("keyboard_lastchar", "Ab"));
  EXPECT_EQ(IO_GetLastChar(), 'A');
  ASSERT_TRUE(WriteText("keyboard_lastchar", ""));  // empty: unchanged
  EXPECT_EQ(IO_GetLastChar(), 'A');

  // Text beyond ASCII has to survive the trip into the input state and back unchanged.
  ASSERT_TRUE(WriteText("keyboard_string", "h\xC3\xA9llo"));
  EXPECT_EQ(Text("keyboard_string"), "h\xC3\xA9llo");
  ASSERT_TRUE(Write("keyboard_lastkey", 65.4));
  EXPECT_EQ(Real("keyboard_lastkey"), 65);
  ASSERT_TRUE(Write("keyboard_key", 66));
  EXPECT_EQ(Real("keyboard_key"), 66);
  ASSERT_TRUE(Write("mouse_button", 2));
  EXPECT_EQ(Real("mouse_button"), 2);
  ASSERT_TRUE(Write("mouse_lastbutton", 1));
  EXPECT_EQ(Real("mouse_lastbutton"), 1);
  // The input state is global, so the keys and buttons set here are cleared for the next test.
  IO_Clear();
}

TEST_F(GlobalVariableTest, ErrorState) {
  EXPECT_EQ(Real("error_occurred"), 0);
  // One half counts as true here and 0.49 as false, unlike background_visible, where 0.5 reads as
  // 0.
  ASSERT_TRUE(Write("error_occurred", 0.5));
  EXPECT_EQ(Real("error_occurred"), 1);
  ASSERT_TRUE(Write("error_occurred", 0.49));
  EXPECT_EQ(Real("error_occurred"), 0);

  ASSERT_TRUE(WriteText("error_last", "oops"));
  EXPECT_EQ(Text("error_last"), "oops");
  ASSERT_TRUE(Write("error_last", 1));  // no string: cleared
  // The stored text is null after clearing, yet the variable reads as an empty string.
  EXPECT_EQ(Code_Error_LastText(), nullptr);
  EXPECT_EQ(Text("error_last"), "");
}

TEST_F(GlobalVariableTest, WorkingDirectoryFromTheGameDataPath) {
  struct Case {
    const char* path;
    const char* folder;
  };
  // The folder is what stands before the file name, without its separator, which may be a slash or
  // a backslash. For "a\b/data.win" that leaves "a\b"; a bare file name leaves nothing.
  for (Case c : {Case{"/games/one/data.win", "/games/one"}, Case{"C:\\games\\data.win", "C:\\games"},
                 Case{"a\\b/data.win", "a\\b"}, Case{"data.win", ""}}) {
    // Emptied on each pass, since the comparison below covers the whole console output of one
    // call.
    console.text.clear();
    Variable_TakeWorkingDirectory(c.path);
    EXPECT_EQ(Text("working_directory"), c.folder) << c.path;
    std::string rule(73, '#');
    EXPECT_EQ(console.text, rule + "\n####!!!!$$$$$$ pwd - " + c.folder + "\n" + rule + "\n");
  }
  Variable_TakeWorkingDirectory("");
  std::string program = Text("program_directory");
  EXPECT_FALSE(program.empty());
  // Like working_directory, the folder comes without a slash at its end.
  EXPECT_NE(program.back(), '/');
}

TEST_F(GlobalVariableTest, DateAndTimeAreLocal) {
  // The year read lies between two readings of the clock, should a new year begin between them.
  auto year = [] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, while current_year is the full year.
    return local.tm_year + 1900;
  };
  int before = year();
  double read = Real("current_year");
  int after = year();
  EXPECT_TRUE(read == before || read == after) << read << " between " << before << " and " << after;
  // Months run from 1 to 12, not from 0 as in tm_mon; the weekday goes no higher than 6, like
  // tm_wday.
  double month = Real("current_month");
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(Real("current_day"), 1);
  EXPECT_LE(Real("current_weekday"), 6);
  EXPECT_GE(Real("current_time"), 0);
}

}  // namespace
