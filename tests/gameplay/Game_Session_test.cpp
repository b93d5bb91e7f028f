// One whole session of the game in this process: the real start-up, built-ins, device and audio,
// driven frame by frame through a playback file that holds W from the first frame. The screen is
// read back after frames; screenshots of the menu and rooms 1, 4 and 8 go to the save area, are
// compared with the committed pictures in game_screenshots/ and copied to game_screenshots/ in the
// working folder for people to look at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/Audio_Main.h"
#include "core/code/Code_Compiled.h"
#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "game/Game_Runtime.h"
#include "game/Game_Tables.h"
#include "game_content/Content_Font.h"
#include "game_content/Content_Game.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/builtins/Function_Draw.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "platform/dialog/Dialog_Service.h"
#include "platform/dialog/scripted/Dialog_Scripted.h"
#include "input/IO_Input.h"
#include "input/IO_Record.h"
#include "settings/Settings_CommandLine.h"
#include "program/Program_Main.h"
#include "settings/Settings_Paths.h"
#include "world/gamedata/Game_Load.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "support/Picture_Compare.h"

namespace {

namespace fs = std::filesystem;

enum Key : int { kW = 87, kInsert = 45, kP = 80, kL = 76, kM = 77, kK = 75 };
enum Object : int32_t { kSpawn = 0, kExit = 3, kCoin = 4, kPlayer = 28, kGlobalObject = 29 };
constexpr int kFirstEffectVoice = 200001;
constexpr uint32_t kRed = 0x0000FF, kWhite = 0xFFFFFF;  // engine colours, 0xBBGGRR

// Voices of a sound that are playing.
int Playing(int32_t sound) {
  int n = 0;
  for (CAudioVoice* v : Audio_Voices()) n += v && v->active && v->soundIndex == sound && Audio_IsVoicePlaying(v);
  return n;
}

// Voices made for a sound, whether or not the mixer has played them to the end: the mixer runs in
// real time, so on a slow machine a short sound can be over before the frame that started it ends.
int Started(int32_t sound) {
  int n = 0;
  for (CAudioVoice* v : Audio_Voices()) n += v && v->active && v->soundIndex == sound;
  return n;
}

// The time text as the game builds it from the play time.
std::string TimeText(double time) {
  int h = static_cast<int>(std::floor(std::fmod(time, 1.0) * 100));
  return std::to_string(static_cast<int>(std::floor(time))) + (h <= 9 ? ":0" : ":") + std::to_string(h);
}

struct Rgb {
  int r, g, b;
};
bool IsRed(Rgb c) { return c.r >= 100 && c.g < 60 && c.b < 60; }
bool IsBright(Rgb c) { return c.r >= 150 && c.g >= 150 && c.b >= 150; }
bool IsYellow(Rgb c) { return c.r >= 150 && c.g >= 150 && c.b < 100; }
bool IsLit(Rgb c) { return c.r + c.g + c.b >= 96; }

// The drawn screen, read back from the screen texture.
class Screen {
 public:
  Screen() {
    m_width = g_WindowSettings.surfaceWidth;
    m_height = g_WindowSettings.surfaceHeight;
    uint8_t* p = Graphics_ReadScreenRect(m_width, m_height, 0, 0, m_width, m_height);
    if (!p) return;
    m_pixels.assign(p, p + static_cast<size_t>(m_width) * m_height * 4);
    MemoryManager::Free(p);
  }
  bool Valid() const { return !m_pixels.empty(); }
  Rgb At(int x, int y) const {
    const uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    return Rgb{p[2], p[1], p[0]};
  }
  // Whether a pixel within `radius` of (x, y) passes the test.
  bool Near(int x, int y, int radius, const std::function<bool(Rgb)>& test) const {
    for (int v = y - radius; v <= y + radius; ++v)
      for (int u = x - radius; u <= x + radius; ++u)
        if (u >= 0 && v >= 0 && u < m_width && v < m_height && test(At(u, v))) return true;
    return false;
  }
  // Which pixels of a rectangle are lit clearly, row by row: the shape of what was drawn there,
  // apart from its colour and from faint glows under it.
  std::vector<bool> Shape(int x, int y, int w, int h) const {
    std::vector<bool> out;
    for (int v = y; v < y + h; ++v)
      for (int u = x; u < x + w; ++u) out.push_back(IsLit(At(u, v)));
    return out;
  }

 private:
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_pixels;
};

// The top-left time text.
std::vector<bool> TimeBlock(const Screen& s) { return s.Shape(0, 0, 80, 20); }

// The shape of the time block when `text` is drawn at (4, 4) in the game's font: each glyph's
// inked pixels exactly, the pen moving one column past each glyph.
std::vector<bool> TimeBlockOf(const std::string& text) {
  std::vector<bool> out(80 * 20, false);
  int pen = 4;
  for (char ch : text) {
    const uint8_t* rows = game_content::FontGlyphRows(ch);
    int first = 5, last = -1;
    for (int row = 0; row < game_content::kFontRows; ++row)
      for (int col = 0; col < 5; ++col)
        if (rows[row] & (0x10 >> col)) first = std::min(first, col), last = std::max(last, col);
    for (int row = 0; row < game_content::kFontRows; ++row)
      for (int col = first; col <= last; ++col)
        if (rows[row] & (0x10 >> col)) out[static_cast<size_t>((4 + 2 + row) * 80 + pen + col - first)] = true;
    pen += last - first + 2;
  }
  return out;
}

class GameSession : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/game_sessionXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
    m_recordPath = m_folder + "/input.rec";
    // The records are written one frame ahead of the reads, so the file is never read at its end.
    m_record = std::fopen(m_recordPath.c_str(), "wb");
    ASSERT_NE(m_record, nullptr);
    WriteRecord({kW}, {});

    static const std::vector<uint8_t> bytes = game_content::BuildGameFile();
    static const CompiledGameInfo info = Game_CompiledInfo(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Game_Install(&info);
    Main_ParseCommandLine(("-playback " + m_recordPath).c_str());
    Code_SetVirtualMachineOn(g_CommandLine.runOnVM);
    Code_Error_SetDialogOn(true);
    DebugOverlay_Flags = static_cast<uint32_t>(g_CommandLine.debugOverlayFlags);
    GameData_SetPath(g_GameDataPath);
    GameData_SetProgramPath(Win32_GetProgramPath());
    ASSERT_TRUE(Main_Init());
    ASSERT_TRUE(Main_StartUp());
    m_started = true;
  }
  void TearDown() override {
    if (m_started) {
      Run_StopGame();
      Main_StopInputAndSound();
      Main_Shutdown();
    }
    if (m_record) std::fclose(m_record);
    fs::remove_all(m_folder);
  }

  // Writes one record of input into the playback file at its current position.
  void WriteRecord(const std::vector<int>& held, std::initializer_list<int> pressed) {
    GameInputState& state = IO_GameState();
    GameInputState saved = state;
    state = GameInputState{};
    for (int key : held) state.held[key] = 1;
    for (int key : pressed) state.pressed[key] = 1;
    uint8_t record[kInputRecordSize];
    IO_EncodeFrame(record);
    state = saved;
    std::fwrite(record, 1, sizeof record, m_record);
    std::fflush(m_record);
  }

  // One frame with W held and `pressed` pressed in it. The frame's record replaces the plain one
  // queued at the end of the file, and a plain one is queued for the next frame.
  void Frame(std::initializer_list<int> pressed = {}, std::initializer_list<int> alsoHeld = {}) {
    std::vector<int> held{kW};
    held.insert(held.end(), alsoHeld.begin(), alsoHeld.end());
    held.insert(held.end(), pressed.begin(), pressed.end());
    std::fseek(m_record, -static_cast<long>(kInputRecordSize), SEEK_END);
    WriteRecord(held, pressed);
    WriteRecord({kW}, {});
    Run_Frame();
  }
  // Frames until the test passes (true) or `limit` frames ran; *frames counts them.
  bool FramesUntil(const std::function<bool()>& test, int limit, int* frames = nullptr) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (test()) {
        if (frames) *frames = n;
        return true;
      }
    }
    return false;
  }

  static int32_t Room() { return g_Run.currentRoomIndex; }
  static std::vector<CRunInstance*> All(int32_t object) {
    std::vector<CRunInstance*> found;
    for (int32_t id = 100000; id <= Room_InstanceIdCounter(); ++id) {
      CRunInstance* i = g_InstanceHash.Find(id);
      if (i && i->object_index == object && !i->marked) found.push_back(i);
    }
    return found;
  }
  static CRunInstance* First(int32_t object) {
    std::vector<CRunInstance*> all = All(object);
    return all.empty() ? nullptr : all.front();
  }
  static double Global(GameGlobalSlot slot) { return g_GlobalSlots[slot].real; }

  // Saves the screen into the save area, keeps a copy under the working folder and compares it
  // with the committed picture, pixel for pixel. Only the frame rate's digits in the top-right
  // corner may differ: they count the frames of the last second of real time.
  void Shot(const std::string& name) {
    std::string path = std::string(Win32_GetSaveDirectory()) + name + ".png";
    Graphics_ScreenSave(path.c_str());
    ASSERT_TRUE(fs::exists(path)) << path;
    testsupport::PictureTolerance tolerance;
    tolerance.channel = 0;
    tolerance.strayPixels = 0;
    tolerance.ignored = {{612, 0, 28, 20}};
    EXPECT_EQ(testsupport::CompareWithCommitted(path, "game_screenshots/" + name + ".png", "game_screenshots", tolerance), "");
  }

  // Runs a level from its entry to the Player's arrival; the step it arrived in, 0 when it did not.
  int StepsToArrival() {
    int steps = 0;
    return FramesUntil([] { return First(kPlayer) != nullptr; }, 100, &steps) ? steps : 0;
  }
  // From a level with a Player: suicide, then skip to the next level while the spawn exists.
  void RestartAndSkip() {
    int32_t room = Room();
    Frame({}, {kK});
    ASSERT_TRUE(FramesUntil([] { return First(kSpawn) != nullptr; }, 5));
    ASSERT_EQ(Room(), room);
    Frame({kInsert});
    Frame();
    ASSERT_EQ(Room(), room + 1);
  }

  std::string m_folder, m_recordPath;
  FILE* m_record = nullptr;
  bool m_started = false;
};

TEST_F(GameSession, PlaysFromTheMenuThroughTheLevelsToTheLastExit) {
  // The menu: walls, pads with their glow, the Player and the time text.
  Frame({kW});
  ASSERT_EQ(Room(), 0);
  Screen menu;
  ASSERT_TRUE(menu.Valid());
  Shot("menu");
  EXPECT_TRUE(menu.Near(320, 256, 2, IsRed)) << "upper wall";
  EXPECT_TRUE(menu.Near(192, 320, 2, IsRed)) << "left wall";
  for (int x : {224, 320, 416}) EXPECT_TRUE(menu.Near(x, 288, 1, IsBright)) << "pad at " << x;
  EXPECT_TRUE(menu.Near(320, 350, 2, IsRed)) << "player";
  EXPECT_TRUE(menu.Near(20, 10, 10, IsLit)) << "time text";
  const std::vector<bool> zeroTime = TimeBlock(menu);
  // Every glyph as drawn in the font, with no column doubled at an edge of its image.
  EXPECT_EQ(zeroTime, TimeBlockOf("0:00"));

  // W walks the Player up onto the Normal pad: difficulty the square root of 2, the leaving
  // effect is the first voice after the music, and room1 follows within 40 frames.
  int toTouch = 0;
  ASSERT_TRUE(FramesUntil([] { return Global(kGlobal_difficulty) != 0; }, 120, &toTouch));
  EXPECT_EQ(Global(kGlobal_difficulty), std::sqrt(2.0));
  CAudioVoice* leaving = Audio_FindVoice(kFirstEffectVoice);
  ASSERT_NE(leaving, nullptr);
  EXPECT_EQ(leaving->soundIndex, kSnd_Leave);
  EXPECT_FALSE(Audio_Exists(kFirstEffectVoice + 1));
  if (Room() != 1) {
    ASSERT_TRUE(FramesUntil([] { return Room() == 1; }, 40));
  }
  EXPECT_LE(toTouch + 1, 40) << "frames from the start to room1";

  // Room1: the Player appears in the 91st step at the spawn, and the time reads 0:00 until then.
  int step = 0;
  for (step = 1; step <= 100 && !First(kPlayer); ++step) {
    Frame();
    Screen s;
    EXPECT_EQ(TimeBlock(s), zeroTime) << "step " << step;
  }
  --step;
  EXPECT_EQ(step, 91);
  CRunInstance* player = First(kPlayer);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->x, 64.0f);
  EXPECT_EQ(player->y, 320.0f);
  EXPECT_EQ(TimeText(Global(kGlobal_time)), "0:00");

  // Time runs with the Player's steps: 1:00 after 60, 1:99 after 120 (sixtieths do not add up).
  for (int n = 0; n < 60; ++n) Frame();
  EXPECT_EQ(TimeText(Global(kGlobal_time)), "1:00");
  Screen oneSecond;
  EXPECT_NE(TimeBlock(oneSecond), zeroTime);
  for (int n = 0; n < 60; ++n) Frame();
  EXPECT_EQ(TimeText(Global(kGlobal_time)), "1:99");
  Screen room1;
  Shot("room1");
  EXPECT_TRUE(room1.Near(300, 256, 2, IsRed)) << "upper wall";
  EXPECT_TRUE(room1.Near(576, 320, 1, IsBright)) << "exit";
  EXPECT_TRUE(room1.Near(320, 224, 3, IsRed)) << "light of the upper emitter";
  ASSERT_EQ(First(kPlayer), player) << "the Player died in room1";

  // P pauses: the help text at (64, 64), time and the Player stop; P again runs on.
  Frame({kP});
  double time = Global(kGlobal_time);
  CRunInstance* global = First(kGlobalObject);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->m_slots[kSlot_paused].real, 1.0);
  for (int n = 0; n < 10; ++n) Frame();
  EXPECT_EQ(Global(kGlobal_time), time);
  Screen paused;
  EXPECT_TRUE(paused.Near(66, 70, 4, IsLit)) << "help text";
  EXPECT_FALSE(paused.Near(576, 320, 3, IsLit)) << "the exit is not drawn while paused";
  Frame({kP});
  Frame();
  EXPECT_EQ(global->m_slots[kSlot_paused].real, 0.0);
  EXPECT_GT(Global(kGlobal_time), time);

  // L twelve times turns the light white, the thirteenth red again.
  for (int n = 0; n < 12; ++n) Frame({kL});
  EXPECT_EQ(static_cast<uint32_t>(Global(kGlobal_lightcol)), kWhite);
  Frame({kL});
  EXPECT_EQ(static_cast<uint32_t>(Global(kGlobal_lightcol)), kRed);

  // M pauses the music and with it every effect: the death that K causes makes no sound.
  Frame({kM});
  EXPECT_FALSE(Audio_IsMusicPlaying());
  ASSERT_NO_FATAL_FAILURE(RestartAndSkip());
  EXPECT_FALSE(Audio_Exists(kFirstEffectVoice + 1));
  EXPECT_EQ(Playing(kSnd_Death), 0);
  Frame({kM});
  EXPECT_TRUE(Audio_IsMusicPlaying());

  // Insert during the spawn moved on to room2 and set the time to 9001:00.
  EXPECT_EQ(TimeText(Global(kGlobal_time)), "9001:00");

  // Rooms 2 to 8: the Player spawns on the Exit of rooms 2, 3, 5 and 8 and stays while coins remain.
  for (int32_t room = 2; room <= 8; ++room) {
    ASSERT_EQ(Room(), room);
    bool onExit = room == 2 || room == 3 || room == 5 || room == 8;
    if (room == 8) {
      Frame({kInsert});  // never past the last room
      EXPECT_EQ(Room(), 8);
    }
    if (!onExit && room != 4) {
      Frame({kInsert});
      Frame();
      continue;
    }
    ASSERT_GT(StepsToArrival(), 0) << "room " << room;
    CRunInstance* arrived = First(kPlayer);
    CRunInstance* exit = First(kExit);
    ASSERT_NE(exit, nullptr);
    if (onExit) {
      EXPECT_EQ(arrived->x, exit->x) << "room " << room;
      EXPECT_EQ(arrived->y, exit->y) << "room " << room;
    }
    for (int n = 0; n < 8; ++n) Frame();
    EXPECT_EQ(Room(), room);
    if (room == 4 || room == 8) {
      Screen s;
      Shot("room" + std::to_string(room));
      EXPECT_TRUE(s.Near(static_cast<int>(exit->x), static_cast<int>(exit->y), 1, IsBright)) << "exit, room " << room;
      for (CRunInstance* coin : All(kCoin))
        EXPECT_TRUE(s.Near(static_cast<int>(coin->x), static_cast<int>(coin->y), 1, IsYellow)) << "coin, room " << room;
      EXPECT_TRUE(s.Near(20, 10, 10, IsRed)) << "time text, room " << room;
    }
    if (room < 8) {
      ASSERT_NO_FATAL_FAILURE(RestartAndSkip());
    }
  }

  // Where layers of light overlap (at the emitters in the middle of room8) the Player dies in that
  // frame, with the death sound now that the music plays, and the room starts again.
  CRunInstance* doomed = First(kPlayer);
  ASSERT_NE(doomed, nullptr);
  doomed->SetPosition(320, 322);
  Frame();
  EXPECT_EQ(First(kPlayer), nullptr);
  EXPECT_NE(First(kSpawn), nullptr);
  EXPECT_EQ(Room(), 8);
  EXPECT_GE(Started(kSnd_Death), 1);
  ASSERT_EQ(StepsToArrival(), 91);

  // Room8: the Player goes back onto the Exit and collects the coins; after the last one the exit
  // asks for the room after the last, which is fatal, and the headless error dialog answers.
  CRunInstance* last = First(kPlayer);
  CRunInstance* exit = First(kExit);
  ASSERT_NE(last, nullptr);
  last->SetPosition(exit->x, exit->y);
  std::vector<CRunInstance*> coins = All(kCoin);
  ASSERT_EQ(coins.size(), 3u);
  for (size_t n = 0; n < coins.size() && g_Running == 1; ++n) {
    last->SetPosition(exit->x, exit->y);
    coins[n]->SetPosition(last->x, last->y);
    Frame();
    if (n + 1 < coins.size()) {
      EXPECT_EQ(Room(), 8) << "coin " << n;
    }
    last = First(kPlayer);
    ASSERT_NE(last, nullptr);
  }
  // The exit fires in the step after the last coin went, or in the same one.
  if (g_Running == 1) {
    last->SetPosition(exit->x, exit->y);
    Frame();
  }
  EXPECT_EQ(g_Running, 0);
  EXPECT_GE(Started(kSnd_Coin), 1);
  auto* dialogs = dynamic_cast<ScriptedDialogService*>(DialogService_Get());
  ASSERT_NE(dialogs, nullptr);
  bool reported = false;
  for (const ShownDialog& shown : dialogs->Shown())
    reported |= shown.text.find("Moving to next room after the last room.") != std::string::npos;
  EXPECT_TRUE(reported);
}

// K in the menu before the Player has moved restarts the menu with a new Player, whose light test
// in the draw of the room's entry reads the new room, not the old Player's dot: it lives, and W
// moves it. The persistent objects come along.
TEST_F(GameSession, KInTheMenuRestartsItWithAPlayerThatMoves) {
  Frame({}, {kK});
  ASSERT_EQ(Room(), 0);
  CRunInstance* fresh = First(kPlayer);
  ASSERT_NE(fresh, nullptr) << "the menu starts again on every frame";
  // Where the menu places it: the old Player died to K before W could move it.
  EXPECT_EQ(fresh->y, 352.0f);
  for (int n = 0; n < 3; ++n) Frame();
  std::vector<CRunInstance*> players = All(kPlayer);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_LT(players[0]->y, 352.0f) << "W moves it up";
  EXPECT_EQ(All(kGlobalObject).size(), 1u);
}

}  // namespace
