// A small game for the resource built-ins, written with the chunk-file writer and loaded through
// the real loader onto the recording device: two sprites and a background on one page, a font,
// a sound without a file, two compiled scripts, two paths, a timeline, three objects (a parent and
// its child) and two rooms. Files the built-ins write go to a save area of the test's own.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/Sprite_Fixture.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "core/code/Code_Compiled.h"
#include "core/compiler/Code_Constant.h"
#include "core/vm/Code_VM.h"
#include "core/code/Script_Main.h"
#include "gamedata/Writer_World.h"
#include "graphics/text/Font_Class.h"
#include "graphics/text/Font_Main.h"
#include "library/LoadSave_Paths.h"
#include "builtins/resources/Function_Resource.h"
#include "support/Builtin_Call.h"
#include "world/builtins/Function_Game.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Lists.h"
#include "world/objects/Object_Main.h"
#include "world/motion/Path_Class.h"
#include "world/motion/Path_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/timelines/Timeline_Main.h"
#include "world/run/World_Directory.h"

namespace resource_fixture {

// What the last script call saw.
inline int g_seenArgc = -1;
// Holds g_ArgumentCount as it stood during the call, next to the argc passed in, so a test can
// check that the two agree. Both start at -1, a value no call leaves in argc, and the set-up does
// not reset them.
inline int g_seenArgumentCount = -1;

// scr_sum: the sum of its real arguments.
inline void ScriptSum(CRunInstance*, CRunInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  g_seenArgc = argc;
  g_seenArgumentCount = g_ArgumentCount;
  double sum = 0;
  // Reads the real member without looking at the kind, so callers have to pass numbers. Without
  // arguments the sum stays 0.
  for (int i = 0; i < argc; ++i) sum += args[i]->real;
  ScriptValue_Free(result);
  *result = ScriptValue_Real(sum);
}

// scr_echo: "echo " followed by its first argument's text.
inline void ScriptEcho(CRunInstance*, CRunInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  std::string text = "echo ";
  // With no argument, or a first argument that is no text, the result is just "echo ".
  if (argc > 0 && args[0]->IsString()) text += args[0]->text;
  ScriptValue_Free(result);
  *result = ScriptValue_String(text.c_str());
}

// The order counts: WriteGame adds one code entry for each row in turn, and its AddScript calls
// refer to them as 0 and 1.
inline const CompiledScriptEntry kEntries[] = {
    {"scr_sum", nullptr, ScriptSum},
    {"scr_echo", nullptr, ScriptEcho},
};
// The 2 is the number of rows in kEntries and has to change with it.
inline const CompiledScriptTable kTable{kEntries, 2};
inline const uint8_t kEmbedded[1] = {0};
inline const CompiledGameInfo kInfo{0, 2, 1, kEmbedded};

// Resource indices of the written game.
enum : int32_t { kSprBall = 0, kSprWide = 1 };
// The indices follow the order of the Add calls in WriteGame. Adding a resource there moves the
// next free index too, and tests rely on that: the first background made at run time is 1, the
// first sprite 2 and the first font 1.
enum : int32_t { kBgSky = 0 };
enum : int32_t { kObjParent = 0, kObjChild = 1, kObjLone = 2 };
enum : int32_t { kRoomStart = 0, kRoomOther = 1 };

}  // namespace resource_fixture

// Gives each test a freshly written, loaded and started game. SetUp connects the chunk readers and
// name finders, writes the game, loads it, prepares scripts, objects and rooms, and starts it;
// tests then go through Call, Real or Text and look at the reports or at output. TearDown undoes
// the process-wide settings, so a reader or finder added in one needs thought in the other.
class ResourceTest : public SpriteGameTest {
 protected:
  void SetUp() override {
    using namespace resource_fixture;
    SpriteGameTest::SetUp();
    testsupport::EnsureFamily("sprite_exists", Function_Resource_Init);
    testsupport::EnsureFamily("room_goto", Function_Game_Init);
    World_Init();
    // The readers have to be in place before Load, which hands each chunk to the reader set for
    // its name.
    Chunk_SetReader("FONT", Font_LoadChunk);
    Chunk_SetAudioReaders("SOND", Audio_Load, Sound_Init);
    // Script loading needs the payload and also the whole block from offset 0, so the reader
    // passes both. A payload that cannot be had gives false instead of calling the loader.
    Chunk_SetReader("SCPT", [](ChunkBlock& block, const ChunkPayload& chunk) {
      const uint8_t* payload = block.Bytes(chunk.span.offset, chunk.span.length);
      return payload && Script_LoadChunk(payload, chunk.span.length, block.Bytes(0, block.Size()), block.Size(), true);
    });
    Code_Constant_SetResourceFinder(ConstantResource::Object, Object_Find);
    Code_Constant_SetResourceFinder(ConstantResource::Sound, Sound_Find);
    Code_Constant_SetResourceFinder(ConstantResource::Font, Font_FindByName);
    Code_Constant_SetResourceFinder(ConstantResource::Path, Path_Find);
    Code_Constant_SetResourceFinder(ConstantResource::TimeLine, TimeLine_Find);
    Code_Constant_SetResourceFinder(ConstantResource::Script, Script_IndexOf);
    Code_Constant_SetResourceFinder(ConstantResource::Room, Room_Find);
    Code_Compiled_Install(&kInfo, &kTable);
    Run_InitGlobals();
    Font_ResetTable();

    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    folder = std::filesystem::temp_directory_path() / ("resource_test_" + std::to_string(::getpid()));
    // Creates the game folder and the save folder inside it in one call.
    std::filesystem::create_directories(folder / "save");
    LoadSave_SetGameDirectory(folder.string().c_str());
    LoadSave_SetSaveDirectory((folder / "save").string().c_str());

    WriteGame();
    // A failed assertion here skips the rest of the set-up and the test body, but GoogleTest still
    // runs TearDown, which therefore has to cope with a game that was only partly loaded.
    ASSERT_TRUE(Load()) << GameData_LastError();
    ASSERT_TRUE(Script_Prepare());
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
    Room_SetOrder({kRoomStart, kRoomOther});
    StartGame();
    // Drops what loading and starting may have reported or printed, so that a test sees only its
    // own messages.
    Code_Error_ResetState();
    output.text.clear();
  }

  // The game is stopped and its instances released before the rooms and objects they belong to are
  // freed. The base class comes last, as its set-up came first.
  void TearDown() override {
    Run_StopGame();
    Run_FreeCarriedInstances();  // obj_lone is persistent
    Run_SetCurrentRoom(nullptr);
    Room_FreeAll();
    Instance_HashDeleteAll(HashFreeMode::DropNode);
    Object_FreeEventLists();
    Object_FreeAll();
    Path_FreeAll();
    TimeLine_Reset();
    Script_FreeAll();
    Sound_Free();
    Font_ResetTable();
    Code_Compiled_Install(nullptr, nullptr);
    // Walks the whole enumeration up to Count rather than the kinds set above, so a finder added
    // to SetUp later is cleared too.
    for (int kind = 0; kind < static_cast<int>(ConstantResource::Count); ++kind)
      Code_Constant_SetResourceFinder(static_cast<ConstantResource>(kind), nullptr);
    Variable_SetInstanceDirectory(nullptr);
    LoadSave_SetGameDirectory("");
    LoadSave_SetSaveDirectory("");
    std::filesystem::remove_all(folder);
    SpriteGameTest::TearDown();
  }

  void WriteGame() {
    using namespace resource_fixture;
    gamedata::Header header;
    header.version = 13;
    header.roomOrder = {kRoomStart, kRoomOther};
    writer.SetHeader(header);
    // One body that only exits is stored for both scripts; the work is done by ScriptSum and
    // ScriptEcho, which the installed table ties to the same names.
    gamedata::CodeBuilder exit;
    exit.Exit();
    for (const CompiledScriptEntry& e : kEntries) writer.AddCode(e.name, exit);

    // The 32 x 16 page is shared out without gaps: the two ball frames at x 0 and 8, the wide
    // sprite at x 16, and the background across the lower half from y 8.
    writer.AddTexturePage(SpriteRawPage(32, 16, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
    gamedata::Sprite ball;
    ball.name = "spr_ball";
    ball.width = ball.height = 8;
    // The box edges are inclusive, so a sprite 8 pixels wide ends at 7.
    ball.right = ball.bottom = 7;
    ball.xorigin = 4;
    ball.yorigin = 3;
    ball.frames = {&Entry(0, 0, 0, 8, 8), &Entry(0, 8, 0, 8, 8)};
    gamedata::AddSprite(writer, ball);
    gamedata::Sprite wide;
    wide.name = "spr_wide";
    wide.width = 16;
    wide.height = 8;
    wide.frames = {&Entry(0, 16, 0, 16, 8)};
    gamedata::AddSprite(writer, wide);
    gamedata::Background sky;
    sky.name = "bg_sky";
    sky.entry = &Entry(0, 0, 8, 32, 8);
    gamedata::AddBackground(writer, sky);
    gamedata::Font font;
    font.name = "fnt_main";
    font.face = "Gulim";
    font.size = 12;
    // The font uses the same page area as the first ball frame, and its only glyph is the space
    // (32).
    font.entry = &Entry(0, 0, 0, 8, 8);
    font.glyphs = {{32, 0, 0, 4, 8, 4, 0}};
    gamedata::AddFont(writer, font);
    gamedata::Sound sound;
    sound.name = "snd_beep";
    sound.kind = 0;
    sound.fileName = "beep.wav";
    gamedata::AddSound(writer, sound);
    gamedata::AddScript(writer, "scr_sum", 0);
    gamedata::AddScript(writer, "scr_echo", 1);

    gamedata::PathRecord line;
    line.name = "pth_line";
    // The points lie 50 apart, since 30 and 40 are the sides of a 3-4-5 triangle, which gives
    // lengths without rounding.
    line.points = {{0, 0, 100}, {30, 40, 100}};
    gamedata::AddPath(writer, line);
    gamedata::TimelineRecord timeline;
    timeline.name = "tl_main";
    gamedata::AddTimeline(writer, timeline);

    gamedata::ObjectRecord parent;
    parent.name = "obj_parent";
    parent.sprite = kSprBall;
    parent.solid = true;
    parent.depth = 5;
    gamedata::AddObject(writer, parent);
    gamedata::ObjectRecord child;
    child.name = "obj_child";
    child.parent = kObjParent;
    child.sprite = kSprWide;
    gamedata::AddObject(writer, child);
    gamedata::ObjectRecord lone;
    lone.name = "obj_lone";
    // This object has no sprite, so tests can place instances of it and give them a sprite or mask
    // of their own.
    lone.persistent = true;
    gamedata::AddObject(writer, lone);
    gamedata::RoomRecord start;
    start.name = "rm_start";
    gamedata::AddRoom(writer, start);
    gamedata::RoomRecord other;
    other.name = "rm_other";
    gamedata::AddRoom(writer, other);
  }

  // Calls a resource built-in by name as game code would.
  static testsupport::Val Call(const char* name, std::initializer_list<testsupport::Val> args) {
    return testsupport::CallBuiltin(name, args);
  }
  static double Real(const char* name, std::initializer_list<testsupport::Val> args) {
    return testsupport::CallBuiltin(name, args).real();
  }
  static std::string Text(const char* name, std::initializer_list<testsupport::Val> args) {
    return testsupport::CallBuiltin(name, args).str();
  }

  // The last error report shown, or "".
  static std::string LastReport() {
    const char* text = Code_Error_LastShown();
    return text ? text : "";
  }
  // True when the last report holds the message; the report state is cleared for the next check.
  static bool Reported(const std::string& message) {
    // The search has to come before the reset, which is why its outcome is kept in a variable. A
    // second call for the same report finds it already cleared.
    bool found = LastReport().find(message) != std::string::npos;
    Code_Error_ResetState();
    return found;
  }

  std::filesystem::path folder;
};
