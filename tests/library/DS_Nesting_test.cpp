// Maps and lists nested a hundred thousand levels deep (30,000 in the sanitizer build), made with
// built-ins alone, through every built-in that follows a nested structure: destroying, clearing
// and copying over the structures that own them, and json_encode. Each must end normally whatever
// the depth, on the main thread's stack and on a 2 MB one; each runs in a child process, so that
// one that runs out of stack fails alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "support/DS_Chains.h"
#include "support/Thread_Stack.h"

namespace dsnesting {

using testsupport::DSChain;
using testsupport::DSChainCall;
using testsupport::DSChainId;
using testsupport::kDeepChain;

bool Live(char kind, int32_t id) { return kind == 'm' ? g_DSMaps.Get(id) != nullptr : g_DSLists.Get(id) != nullptr; }

// In the child: a failed check says what failed and ends it with 1.
void Require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Every level from `first` down is gone.
void RequireFreedFrom(const DSChain& chain, size_t first) {
  size_t live = 0;
  for (size_t i = first; i < chain.levels.size(); ++i) live += Live(chain.levels[i].first, chain.levels[i].second);
  Require(live == 0, std::to_string(live) + " nested structures left");
}

struct Operation {
  const char* name;
  void (*run)(const DSChain&);
};

const Operation kOperations[] = {
    {"ds_map_destroy of the root",
     [](const DSChain& chain) {
       DSChainId("ds_map_destroy", {ScriptValue_Real(chain.root)});
       RequireFreedFrom(chain, 0);
     }},
    {"ds_map_clear of the root",
     [](const DSChain& chain) {
       DSChainId("ds_map_clear", {ScriptValue_Real(chain.root)});
       Require(g_DSMaps.Get(chain.root) && g_DSMaps.Get(chain.root)->Size() == 0, "the root is kept, empty");
       RequireFreedFrom(chain, 1);
     }},
    {"ds_list_destroy of the first list",
     [](const DSChain& chain) {
       DSChainId("ds_list_destroy", {ScriptValue_Real(chain.firstList)});
       Require(g_DSMaps.Get(chain.root) != nullptr, "the root is kept");
       RequireFreedFrom(chain, 1);
     }},
    {"ds_list_clear of the first list",
     [](const DSChain& chain) {
       DSChainId("ds_list_clear", {ScriptValue_Real(chain.firstList)});
       Require(g_DSLists.Get(chain.firstList) && g_DSLists.Get(chain.firstList)->Size() == 0, "the list is kept");
       RequireFreedFrom(chain, 2);
     }},
    {"ds_list_copy over the first list",
     [](const DSChain& chain) {
       int32_t empty = DSChainId("ds_list_create", {});
       DSChainId("ds_list_copy", {ScriptValue_Real(chain.firstList), ScriptValue_Real(empty)});
       RequireFreedFrom(chain, 2);
     }},
    {"json_encode of the root",
     [](const DSChain& chain) {
       ScriptValue text = DSChainCall("json_encode", {ScriptValue_Real(chain.root)});
       std::string kinds;
       for (const auto& level : chain.levels) kinds += level.first;
       Require(kinds == testsupport::DSChainKinds(kDeepChain), "the chain's shape");
       Require(text.IsString() && text.text && text.text == testsupport::DSChainJson(kinds), "the whole text");
       ScriptValue_Free(&text);
     }},
};

// Builds a chain and runs the operation on it, on the main thread or on a thread of 2 MB.
void BuildAndRun(const Operation& operation, bool smallStack) {
  auto work = [&] {
    DSChain chain = testsupport::DSChainBuild(kDeepChain);
    Require(chain.root >= 0, "every piece hangs under the chain");
    Require(static_cast<int>(chain.levels.size()) >= kDeepChain, "the chain is as deep as asked");
    operation.run(chain);
  };
  if (smallStack)
    testsupport::OnThreadWithStack(work);
  else
    work();
  std::_Exit(0);
}

TEST(DSNesting, ChainsAHundredThousandLevelsDeepAreFreedAndWrittenWhole) {
  for (const Operation& operation : kOperations)
    EXPECT_EXIT(BuildAndRun(operation, false), testing::ExitedWithCode(0), "") << operation.name;
}

TEST(DSNesting, ChainsAHundredThousandLevelsDeepAreFreedAndWrittenWholeOnA2MBStack) {
  for (const Operation& operation : kOperations)
    EXPECT_EXIT(BuildAndRun(operation, true), testing::ExitedWithCode(0), "") << operation.name;
}

}  // namespace dsnesting
