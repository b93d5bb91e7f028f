// Maps and lists chained a hundred thousand levels deep (30,000 in the sanitizer build) through the
// real runner, made as a game makes them with built-ins alone: json_decode gives up to 32 levels a
// text, and once the chain's leaf is destroyed the next piece takes its id and hangs under the
// chain. Writing the chain as JSON, destroying it from its first list, clearing it, destroying it
// from its root, destroying it in the Game End event and keeping it past the game's end must each
// end normally.
#include <gtest/gtest.h>

#include <string>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/DS_Chains.h"

namespace {

using namespace std::chrono_literals;
using testsupport::kDeepChain;

enum : int32_t { kEventOther = 7, kOtherGameEnd = 3 };

// Script that leaves in `root` the map on top of a chain at least kDeepChain levels deep, and in
// `first` the list it holds; the console then says how deep it is and 1 when every piece hung
// where it should.
std::string BuildChain() {
  return "lp = '" + testsupport::DSChainListPiece() + "'; mp = '" + testsupport::DSChainMapPiece() +
         "';"
         "root = json_decode(lp); first = ds_map_find_value(root, \"a\");"
         "leaf = first; for (i = 0; i < 30; i += 1) leaf = ds_list_find_value(leaf, 0);"
         "levels = 32; leafmap = 0; hung = 1;"
         "while (levels < " +
         std::to_string(kDeepChain) +
         ") {"
         "  if (leafmap == 0) {"
         "    ds_list_destroy(leaf);"
         "    w = json_decode(mp); l = ds_map_find_value(w, \"default\");"
         "    ds_map_delete(w, \"default\"); ds_map_destroy(w);"
         "    if (l != leaf) hung = 0;"
         "    leaf = ds_list_find_value(l, 0);"
         "    for (i = 0; i < 29; i += 1) leaf = ds_map_find_value(leaf, \"a\");"
         "    levels += 30; leafmap = 1;"
         "  } else {"
         "    ds_map_destroy(leaf);"
         "    m = json_decode(lp);"
         "    if (m != leaf) hung = 0;"
         "    leaf = ds_map_find_value(m, \"a\");"
         "    for (i = 0; i < 30; i += 1) leaf = ds_list_find_value(leaf, 0);"
         "    levels += 31; leafmap = 0;"
         "  }"
         "}"
         "show_debug_message(\"chain \" + string(levels) + \" \" + string(hung));";
}

// One chain a step: its JSON text, then its first list destroyed; cleared; destroyed from its
// root; then two, one kept past the game's end and one destroyed by the Game End event.
gamedata::Writer DeepStructuresGame() {
  const std::string step = "n += 1;"
                           "if (n == 1) {" +
                           BuildChain() +
                           "  show_debug_message(\"json \" + json_encode(root));"
                           "  ds_list_destroy(first); ds_map_destroy(root);"
                           "  show_debug_message(\"first list destroyed\");"
                           "}"
                           "if (n == 2) {" +
                           BuildChain() +
                           "  ds_map_clear(root); ds_map_destroy(root);"
                           "  show_debug_message(\"cleared\");"
                           "}"
                           "if (n == 3) {" +
                           BuildChain() +
                           "  ds_map_destroy(root);"
                           "  show_debug_message(\"destroyed\");"
                           "}"
                           "if (n == 4) {" +
                           BuildChain() + "  kept = root;" + BuildChain() +
                           "  show_debug_message(\"kept to the end\");"
                           "  game_end();"
                           "}";
  // The Game End event lets go of the last chain while the game ends; the one before stays.
  const std::string gameEnd = "ds_map_destroy(root); show_debug_message(\"destroyed at the game's end\");";
  return E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "n = 0;"},
                          {gamedata::kEventStep, 0, -1, step},
                          {kEventOther, kOtherGameEnd, -1, gameEnd}});
}

class RunnerDeepStructures : public E2EFolderTest {};

TEST_F(RunnerDeepStructures, ChainsAHundredThousandLevelsDeepAreWrittenFreedAndKeptWithoutEndingTheRunner) {
  gamedata::Writer writer = DeepStructuresGame();
  RunnerProcess runner(m_folder, {"-game", WriteGame(writer)});
  RunResult result = runner.Wait(120s);
  // The JSON line is megabytes long: the checks say what is missing, not the whole log.
  const std::string& log = result.output;
  EXPECT_FALSE(result.signalled) << "signal " << result.signal;
  EXPECT_EQ(result.exitCode, 0);
  const std::string kinds = testsupport::DSChainKinds(kDeepChain);
  const std::string chain = "chain " + std::to_string(kinds.size()) + " 1\n";
  size_t chains = 0;
  for (size_t at = log.find(chain); at != std::string::npos; at = log.find(chain, at + 1)) ++chains;
  EXPECT_EQ(chains, 5u) << log.substr(0, 2000);
  for (const char* line : {"first list destroyed", "cleared", "destroyed", "kept to the end", "destroyed at the game's end"})
    EXPECT_NE(log.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << log.substr(0, 2000);
  EXPECT_NE(log.find("\njson " + testsupport::DSChainJson(kinds) + "\n"), std::string::npos) << "the chain's whole text";
}

}  // namespace
