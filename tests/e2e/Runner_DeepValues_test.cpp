// Arrays nested a million levels deep (a tenth of that in the sanitizer build) through the real
// runner, as a game makes them: every way a game turns such a value into text, stores it, or lets
// it go must end normally, with the main thread's stack at its default and cut to 2 MB.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Nested_Arrays.h"
#include "support/Thread_Stack.h"

namespace {

using namespace std::chrono_literals;
using testsupport::kDeepNesting;

// Script that leaves in `into` an array nested that many levels around the real 1.
std::string Build(const std::string& into) {
  return "d = 1; for (i = 0; i < " + std::to_string(kDeepNesting) + "; i += 1) { e = 0; e[0] = d; d = e; } e = 0; " +
         (into == "d" ? std::string() : into + " = d; d = 0; ");
}

// One operation a step, each saying it is done: the text of the value, the console message,
// the save and the list's text that refuse it, the JSON of a map holding it, the global it was
// given replaced (its last holder), a copy made on write released, an instance holding it
// destroyed, and a global holding it kept to the game's end.
gamedata::Writer DeepValuesGame() {
  const std::string step =
      "n += 1;"
      "if (n == 1) {" +
      Build("d") +
      "  s = string(d);"
      "  show_debug_message(\"string \" + string(string_length(s)) + \" \" + string_copy(s, 1, 4) + \"|\""
      "                     + string_copy(s, string_length(s) - 3, 4));"
      "  s = 0;"
      "  show_debug_message(d);"
      "  game_save(\"deep.sav\");"
      "  list = ds_list_create(); ds_list_add(list, d);"
      "  show_debug_message(\"list text [\" + ds_list_write(list) + \"]\");"
      "  map = ds_map_create(); ds_map_add(map, \"a\", d);"
      "  show_debug_message(\"json \" + json_encode(map));"
      "  variable_global_set(\"deep\", d);"
      "  d = 0; ds_list_destroy(list); ds_map_destroy(map);"
      "  variable_global_set(\"deep\", 0);"
      "  show_debug_message(\"global replaced\");"
      "}"
      "if (n == 2) {" +
      Build("d") +
      "  c = d; c[1] = 2; d = 0; c = 0;"
      "  show_debug_message(\"copy released\");"
      "}"
      "if (n == 3) instance_create(0, 0, obj_holder);"
      "if (n == 4) { with (obj_holder) instance_destroy(); show_debug_message(\"holder destroyed\"); }"
      "if (n == 6) {" +
      Build("global.kept") +
      "  show_debug_message(\"kept to the end\");"
      "  game_end();"
      "}";
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "n = 0;"},
                                             {gamedata::kEventStep, 0, -1, step}});
  gamedata::ObjectRecord holder;
  holder.name = "obj_holder";
  holder.events = {{gamedata::kEventCreate, 0, -1, Build("deep")}};
  gamedata::AddObject(writer, holder);
  return writer;
}

class RunnerDeepValues : public E2EFolderTest {
 protected:
  // Runs the game with the main thread's stack limited to `stackBytes` (0: as it is).
  void RunAndCheck(size_t stackBytes) {
    gamedata::Writer writer = DeepValuesGame();
    std::string game = WriteGame(writer);
    rlimit saved{};
    getrlimit(RLIMIT_STACK, &saved);
    if (stackBytes) {
      rlimit lowered = saved;
      lowered.rlim_cur = stackBytes;  // the runner's stack is limited, not this process's
      ASSERT_EQ(setrlimit(RLIMIT_STACK, &lowered), 0);
    }
    RunnerProcess runner(m_folder, {"-game", game});
    setrlimit(RLIMIT_STACK, &saved);
    RunResult result = runner.Wait(120s);
    // The value's own line is megabytes long: the checks say what is missing, not the whole log.
    const std::string& log = result.output;
    EXPECT_FALSE(result.signalled) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, 0);
    const std::string levels = std::to_string(kDeepNesting);
    for (const std::string& line :
         {"string " + std::to_string(4 * static_cast<int64_t>(kDeepNesting) + 1) + " { { | } }",
          std::string("A value whose arrays nest more than 10000 levels deep cannot be saved"),
          std::string("ds_list_write: a value whose arrays nest more than 10000 levels deep cannot be written"),
          std::string("list text []"), std::string("json { \"a\": null }"), std::string("global replaced"),
          std::string("copy released"), std::string("holder destroyed"), std::string("kept to the end")})
      EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log.substr(0, 2000);
    EXPECT_NE(log.find("\n" + testsupport::NestedArrayText(kDeepNesting) + "\n"), std::string::npos)
        << "the value's whole text as a console message";
  }
};

TEST_F(RunnerDeepValues, ArraysNestedAMillionLevelsAreShownStoredAndFreedWithoutEndingTheRunner) {
  RunAndCheck(0);
}

TEST_F(RunnerDeepValues, ArraysNestedAMillionLevelsAreShownStoredAndFreedOnA2MBStack) {
  RunAndCheck(testsupport::kSmallStackBytes);
}

}  // namespace
