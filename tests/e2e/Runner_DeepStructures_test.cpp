// Maps and lists chained a hundred thousand levels deep (30,000 in the sanitizer build) through the
// real runner, made as a game makes them with built-ins alone: json_decode gives up to 32 levels a
// text, and each next piece is copied into the chain's leaf, a list, which then alone owns it.
// Writing the chain as JSON, destroying it from its first list, clearing it, destroying it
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
  // From a run's first map down to its leaf: 15 maps under "a", then 15 lists as first items.
  const std::string toLeaf = "for (i = 0; i < 15; i += 1) leaf = ds_map_find_value(leaf, \"a\");"
                             "for (i = 0; i < 14; i += 1) leaf = ds_list_find_value(leaf, 0);";
  return "top = '" + testsupport::DSChainTop() + "'; piece = '" + testsupport::DSChainPiece() +
         "';"
         "root = json_decode(top); first = ds_map_find_value(root, \"a\");"
         "leaf = ds_list_find_value(first, 0);" +
         toLeaf +
         "levels = 32; hung = 1;"
         "while (levels < " +
         std::to_string(kDeepChain) +
         ") {"
         "  w = json_decode(piece); l = ds_map_find_value(w, \"default\"); run = ds_list_find_value(l, 0);"
         "  ds_list_copy(leaf, l); ds_list_delete(l, 0); ds_map_destroy(w);"
         "  if (ds_list_find_value(leaf, 0) != run) hung = 0;"
         "  leaf = run;" +
         toLeaf +
         "  levels += 30;"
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
