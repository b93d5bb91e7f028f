// After the real start-up every hook of every hook table is installed, or is listed here as
// empty on purpose with the reason. A table or a field that this list does not name fails, so a
// new hook cannot be left uninstalled unnoticed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "gamedata/Writer_Code.h"
#include "program/Program_Start.h"
#include "support/Source_Path.h"
#include "core/Function_Table.h"
#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "core/vm/Code_VM.h"
#include "input/IO_Input.h"
#include "input/Virtual_Buttons.h"
#include "library/Function_File_Http.h"
#include "net/manager/Networking_Manager.h"
#include "net/socket/Net_Server.h"
#include "net/socket/Net_Socket.h"
#include "shell/HighScore_Table.h"
#include "shell/Window_Main.h"
#include "shell/debugger/Debug_Form.h"
#include "shell/services/Services_Achievements.h"
#include "world/gamedata/Game_Header.h"
#include "world/gamedata/Game_Load.h"
#include "world/gamedata/Game_Options.h"
#include "world/instances/Instance_Hooks.h"
#include "world/motion/Path_Class.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_Hooks.h"
#include "world/saves/Game_Save.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// One row of a table's expected contents. ExpectHooks finds the hook by its byte offset and uses
// the name just for failure messages, so a row works for a hook of whatever signature.
struct HookField {
  const char* name;
  // In bytes from the start of the table, as offsetof gives it. ExpectHooks divides it by the size
  // of a function pointer to get the slot: with 8-byte pointers, offset 16 is slot 2.
  size_t offset;
  const char* emptyBecause;  // null: installed at start-up
};

using HookSlot = void (*)();

// Treats the table as a plain array of function pointers and checks it in two passes. The first
// compares each listed field with null, as its row demands, and marks its slot; the second fails
// for each slot left unmarked. The checks are EXPECTs, so one call reports all the wrong hooks of
// a table rather than stopping at the first.
template <typename Table>
void ExpectHooks(const char* table, const Table& hooks, std::initializer_list<HookField> fields) {
  // The slot arithmetic below needs a table that divides evenly into pointer-sized slots; a struct
  // of another size stops the build here.
  static_assert(sizeof(Table) % sizeof(HookSlot) == 0);
  std::vector<bool> named(sizeof(Table) / sizeof(HookSlot), false);
  for (const HookField& field : fields) {
    // Marked before the value is looked at, so a listed hook with the wrong value gives one
    // failure and is not also reported as missing from the list.
    named[field.offset / sizeof(HookSlot)] = true;
    HookSlot installed;
    // Copying the bytes reads a pointer of whatever signature without naming its type. The copy is
    // compared with null and not called, so the mismatch with HookSlot does not matter.
    std::memcpy(&installed, reinterpret_cast<const char*>(&hooks) + field.offset, sizeof installed);
    // A reason demands a null hook. Once start-up installs a hook that has a reason, this fails,
    // so an outdated reason cannot stay in the list.
    if (field.emptyBecause) {
      EXPECT_EQ(installed, nullptr) << table << "::" << field.name << " is installed now: drop its reason";
    } else {
      EXPECT_NE(installed, nullptr) << table << "::" << field.name << " is installed by nothing";
    }
  }
  // Catches a field added to the struct but not to the list. With 8-byte pointers a table of 24
  // bytes has slots 0 to 2; rows at offsets 0 and 16 leave slot 1 unmarked, and it is reported by
  // number because its name is not known here.
  for (size_t slot = 0; slot < named.size(); ++slot)
    EXPECT_TRUE(named[slot]) << table << ": the hook in slot " << slot << " is not in this list";
}

// T is the alias that TABLE declares inside its lambda, so this and EMPTY compile just where such
// an alias is in scope. A field that is renamed or removed breaks the build instead of being
// skipped.
#define INSTALLED(field) HookField{#field, offsetof(T, field), nullptr}
// The reason must not be null, since a null reason is what marks a hook as installed.
#define EMPTY(field, reason) HookField{#field, offsetof(T, field), reason}
// Builds a TableCheck whose name is the type as spelled here; that spelling is later compared with
// the struct names found in the headers, so it must be the bare name. The hooks expression stands
// in the lambda's body, so the table is fetched when the check runs, not when the list is built.
#define TABLE(Type, hooks, ...)                 \
  TableCheck {                                  \
    #Type, [] {                                 \
      using T = Type;                           \
      ExpectHooks(#Type, hooks, {__VA_ARGS__}); \
    }                                           \
  }

struct TableCheck {
  const char* name;
  // Reads the live table at the time of the call, so it has to run after start-up.
  std::function<void()> check;
};

constexpr const char* kNoAchievementService =
    "this platform has no achievement service: the cache never logs in, so nothing is sent";

// Built on the first call and shared by both tests. Building it runs no check, which lets the
// second test use the names without starting a game.
const std::vector<TableCheck>& HookTables() {
  static const std::vector<TableCheck> tables = {
      TABLE(AchievementSendHooks, AchievementCache_SendHooks(),
            EMPTY(send, kNoAchievementService), EMPTY(progress, kNoAchievementService)),
      TABLE(BuiltinVariableHooks, Variable_BuiltInHooks(),
            INSTALLED(frameRate), INSTALLED(osVersion)),
      TABLE(CodeEngineHooks, Code_EngineHooks(),
            INSTALLED(parse), INSTALLED(generate), INSTALLED(vmRun), INSTALLED(treeRun), INSTALLED(freeBuffer),
            INSTALLED(codeEntry)),
      TABLE(DebugFormSources, DebugForm_Sources(),
            INSTALLED(textureSwaps), INSTALLED(vertexBatches), INSTALLED(mouseRoomPosition), INSTALLED(ctrlDown),
            INSTALLED(askText), INSTALLED(copyText), INSTALLED(restart)),
      TABLE(DisplayHooks, GameLoad_DisplayHooks(),
            INSTALLED(colourDepth), INSTALLED(changeMode), INSTALLED(askYesNo), INSTALLED(initDevice),
            INSTALLED(initBackgroundTextures), INSTALLED(initSpriteTextures), INSTALLED(initFontTextures)),
      TABLE(ErrorReportHooks, Code_Error_Hooks(),
            INSTALLED(eventLongName), INSTALLED(objectName), INSTALLED(timelineName), INSTALLED(showDialog),
            INSTALLED(leaveFullscreen), INSTALLED(debugFormUpdate), INSTALLED(clearInput), INSTALLED(setRoomChange),
            INSTALLED(postQuit)),
      TABLE(FunctionLookupHooks, Code_Function_LookupHooks(),
            INSTALLED(scriptIndexOf), INSTALLED(extensionFindFunction), INSTALLED(extensionArgCount)),
      TABLE(GameLoadHooks, GameLoad_Hooks(),
            INSTALLED(initFunctions),
            EMPTY(resolveVariable, "the loader resolves names through the variable registry itself; only tests "
                                   "put another resolver here"),
            INSTALLED(loadTexturePage), INSTALLED(loadPageEntries), INSTALLED(showFatalError),
            EMPTY(mapReadPath, "the game data path comes from the command line or lies beside the program, not "
                               "from game code, so the sandbox of the game's file names does not map it"),
            INSTALLED(chooseGameFile), INSTALLED(readVirtualButtons)),
      TABLE(GameSaveRoomSlots, GameSave_RoomSlots(),
            INSTALLED(count), INSTALLED(get), INSTALLED(set)),
      TABLE(HeaderRoomHooks, Header_RoomHooks(),
            INSTALLED(setNextInstanceId), INSTALLED(setNextTileId), INSTALLED(setOrder)),
      TABLE(HighScoreHooks, Score_Hooks(),
            INSTALLED(drawText), INSTALLED(textWidth), INSTALLED(currentScore)),
      TABLE(HttpStartHooks, Function_File_HttpHooks(),
            INSTALLED(get), INSTALLED(post)),
      TABLE(InputHooks, IO_Hooks(),
            INSTALLED(getCursorPos), INSTALLED(pollGamepads), INSTALLED(updateVirtualButtons),
            INSTALLED(initVirtualButtons),
            EMPTY(freeVirtualButtons, "the virtual-button table is static storage: there is nothing to free"),
            INSTALLED(freeGamepads)),
      TABLE(InstanceSpriteHooks, Instance_SpriteHooks(),
            INSTALLED(lookup), INSTALLED(hitsPoint), INSTALLED(hitsRectangle), INSTALLED(hitsEllipse),
            INSTALLED(hitsLine), INSTALLED(overlapsSprite), INSTALLED(backgroundSize)),
      TABLE(NetDebugHandler, NetServer_DebugHandler(),
            INSTALLED(command), INSTALLED(clientGone)),
      TABLE(NetSocketHooks, NetSocket_Hooks(),
            INSTALLED(message), INSTALLED(serviceServers)),
      TABLE(NetworkingHooks, Networking_Hooks(),
            INSTALLED(setAsyncLoad), INSTALLED(performEvent)),
      TABLE(OptionHooks, Option_Hooks(),
            INSTALLED(setWindowColour)),
      TABLE(OptionsIniHooks, Option_IniHooks(),
            INSTALLED(setDebugMode), INSTALLED(setTraceMode),
            EMPTY(setOrientations, "screen orientations mean nothing to a desktop window")),
      TABLE(PathDrawHooks, Path_DrawHooks(),
            INSTALLED(begin), INSTALLED(vertex), INSTALLED(end)),
      TABLE(PhysicsVariableHooks, Variable_PhysicsHooks(),
            INSTALLED(readBody), INSTALLED(worldScale), INSTALLED(setPosition), INSTALLED(setRotation),
            INSTALLED(setLinearVelocity), INSTALLED(setAngularVelocity), INSTALLED(setBullet),
            INSTALLED(setFixedRotation), INSTALLED(setActive), INSTALLED(collisionPointCount),
            INSTALLED(collisionPoint), INSTALLED(collisionNormal)),
      TABLE(RoomDrawHooks, Room_DrawHooks(),
            INSTALLED(spriteExists), INSTALLED(spriteDrawPlain), INSTALLED(spriteDrawTransformed),
            INSTALLED(backgroundExists), INSTALLED(backgroundDrawTiled), INSTALLED(backgroundDrawPart),
            INSTALLED(particleTopDepth), INSTALLED(particleNextDepth), INSTALLED(particleDrawAtDepth),
            INSTALLED(guiSize), INSTALLED(is3DMode)),
      TABLE(RunHooks, Run_Hooks(),
            INSTALLED(soundTick), INSTALLED(resetDevice), INSTALLED(beginFrame), INSTALLED(endFrame),
            INSTALLED(drawVirtualButtons), INSTALLED(debugPoll), INSTALLED(pumpMessages), INSTALLED(waitMessages),
            INSTALLED(postQuit), INSTALLED(roomDraw), INSTALLED(setupWindowForViews), INSTALLED(clearEffectParticles),
            INSTALLED(updateParticles), INSTALLED(clearVirtualButtons), INSTALLED(clearInput),
            EMPTY(libraryRunInitCode, "no chunk carries library initialisation code, so there is none to run"),
            INSTALLED(extensionRunInit), INSTALLED(extensionRunFinal), INSTALLED(setCursor), INSTALLED(debugFormCreate),
            INSTALLED(debugFormUpdate), INSTALLED(debugFormClose), INSTALLED(applyPendingGameLoad),
            INSTALLED(servicesTick), INSTALLED(networkingUpdate), INSTALLED(steamUpdate), INSTALLED(processAsync),
            INSTALLED(windowIsActive), INSTALLED(windowIsVisible), INSTALLED(mouseRoomPosition),
            INSTALLED(physicsUpdate), INSTALLED(timingBegin), INSTALLED(timingEnd), INSTALLED(spriteSize),
            INSTALLED(screenSave)),
      TABLE(VMExtensionHooks, VM_ExtensionHooks(),
            INSTALLED(callDLL), INSTALLED(callFunction)),
      TABLE(VMReportHooks, Code_Error_VMHooks(),
            INSTALLED(activeRun), INSTALLED(writeCallStack), INSTALLED(activeLocals), INSTALLED(activeSelf),
            INSTALLED(stopRun)),
      TABLE(VirtualButtonHooks, IO_VirtualButtonHooks(),
            INSTALLED(backBufferSize), INSTALLED(guiSize), INSTALLED(beginOverlay), INSTALLED(allocTriangles),
            INSTALLED(endOverlay)),
      TABLE(WindowHooks, Window_Hooks(),
            INSTALLED(letterboxOffset), INSTALLED(pauseEvent),
            EMPTY(debugFormPreTranslate, "the debug form is a window of the dialog service and takes its own "
                                         "events in its own pump, not those of the game's window"),
            INSTALLED(dialogPump)),
      TABLE(WorldPhysicsHooks, World_PhysicsHooks(),
            INSTALLED(bindFixture), INSTALLED(destroyBody), INSTALLED(setBodyActive), INSTALLED(createScene),
            INSTALLED(sceneScale), INSTALLED(copyScene), INSTALLED(freeScene)),
  };
  return tables;
}

// Structures of function pointers that are not hook tables installed at start-up.
const std::pair<const char*, const char*> kNotStartUpTables[] = {
    {"Callbacks", "the Ogg decoder's byte source, given with each stream"},
    {"DebugOverlayInput", "every member falls back to the overlay's own reading; tests replace them"},
    {"HttpCollectHooks", "given with each collection of finished requests"},
    {"TimerClock", "a clock for tests; empty members mean the system clock"},
    {"VertexFormatResolver", "given by the vertex-format module when it makes its first format; before that no "
                             "custom format id exists"},
};

// Does the start-up in SetUp, so that the hooks are in place before the test body reads them.
class ProgramHooks : public ProgramStartTest {
 protected:
  void SetUp() override {
    ProgramStartTest::SetUp();
    // A game that carries code, as the loader installs the code lookup only for such games.
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, 0, ""}});
    // The code does nothing but exit: it has to be present in the game data, not to have an
    // effect.
    gamedata::CodeBuilder exit;
    exit.Exit();
    writer.AddCode("gml_Object_obj_only_Create_0", exit);
    // Comes last because the writer must already hold the code entry when the game is started from
    // it.
    Start(writer);
  }
};

TEST_F(ProgramHooks, EveryHookIsInstalledOrEmptyForAReason) {
  for (const TableCheck& table : HookTables()) table.check();
}

// Every structure of the sources whose members are all function pointers is a table above or is
// named, with its reason, as no start-up hook table.
TEST(ProgramHookTables, EveryTableOfHooksInTheSourcesIsListed) {
  // Needs no fixture: it compares names with the text of the headers and does not look at a hook's
  // value.
  std::set<std::string> listed;
  for (const TableCheck& table : HookTables()) listed.insert(table.name);
  for (const auto& [name, reason] : kNotStartUpTables) listed.insert(name);
  // Sees a struct that starts at the left margin, has no base class, and closes with its brace at
  // the start of a line. The body may hold no closing brace before that, so a member with a braced
  // initialiser or a nested struct keeps the whole struct from matching. A new hook table must be
  // written in this shape to be found.
  const std::regex structure(R"(\nstruct (\w+) \{([^}]*)\n\};)");
  // Stops before the line break, so the line structure that the other pattern relies on survives.
  // Without this step a semicolon or brace in a comment would split a member or end the body
  // early.
  const std::regex comment(R"(//[^\n]*)");
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::SourcePath("src"))) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    std::string source = std::regex_replace(text.str(), comment, "");
    // The iterator refers to the searched string instead of copying it, so source has to be a
    // named variable that outlives the loop.
    for (std::sregex_iterator m(source.begin(), source.end(), structure), end; m != end; ++m) {
      std::stringstream members((*m)[2].str());
      std::string member;
      // Starts as false so that a struct without members does not count as a table of hooks.
      bool allHooks = false;
      while (std::getline(members, member, ';')) {
        // Skips the blank rest after a last semicolon, such as the spaces left where a trailing
        // comment was removed. Taken as a member, it would disqualify a real table.
        if (member.find_first_not_of(" \t\n") == std::string::npos) continue;
        // A member counts as a function pointer when it contains an opening bracket followed by a
        // star: "void (*begin)()" does, "int count" does not.
        allHooks = member.find("(*") != std::string::npos;
        // Leaving at the first other member keeps the flag false; a function pointer further down
        // would otherwise set it to true again.
        if (!allHooks) break;
      }
      if (allHooks) found.insert((*m)[1].str());
    }
  }
  // The two loops compare both ways: this one catches a new table in the headers that nobody
  // listed, the next one an entry whose struct was renamed, removed or given a member that is not
  // a function pointer. Structs are matched by name alone, so two of the same name count as one.
  for (const std::string& name : found)
    EXPECT_TRUE(listed.count(name)) << name << " is a table of hooks this test does not list";
  for (const std::string& name : listed)
    EXPECT_TRUE(found.count(name)) << name << " is listed but no longer in the sources";
}

}  // namespace
