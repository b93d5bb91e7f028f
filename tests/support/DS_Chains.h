// Maps and lists nested in one long chain, made as a game makes them, with built-ins alone:
// json_decode makes marked maps and lists up to 32 levels a text, and a list copy carries the
// marks of its source; so the next piece, decoded as a list holding its top structure, is copied
// into the chain's leaf (an empty list), then deleted from the decoded list without being released:
// the leaf alone owns it and the piece hangs under the chain.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "library/Function_Data_Structures.h"
#include "library/Function_File.h"

namespace testsupport {

// Levels far past any game's, which every walk over nested data structures must take without the
// thread's stack growing with them; a third of that in the slower sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kDeepChain = 30000;
#else
inline constexpr int kDeepChain = 100000;
#endif

// Runs a built-in by name as game code does; the caller frees the result.
inline ScriptValue DSChainCall(const char* name, std::initializer_list<ScriptValue> args) {
  int32_t id = -1;
  if (!Code_Function_Lookup("ds_set_precision", &id)) Function_Data_Structures_Init();
  ScriptValue result = ScriptValue_Real(0);
  std::vector<ScriptValue> given(args);
  if (std::string(name) == "json_decode") {
    json_decode(result, nullptr, nullptr, static_cast<int>(given.size()), given.data());
  } else if (std::string(name) == "json_encode") {
    json_encode(result, nullptr, nullptr, static_cast<int>(given.size()), given.data());
  } else if (Code_Function_Lookup(name, &id)) {
    Code_Function_Entry(id)->routine(result, nullptr, nullptr, static_cast<int>(given.size()), given.data());
  }
  return result;
}

inline int32_t DSChainId(const char* name, std::initializer_list<ScriptValue> args) {
  ScriptValue result = DSChainCall(name, args);
  auto id = static_cast<int32_t>(result.real);
  ScriptValue_Free(&result);
  return id;
}

struct DSChain {
  int32_t root = -1;       // the map on top; -1 when a piece did not hang where it should
  int32_t firstList = -1;  // the list the root holds under "a"
  // From the root down to the leaf: 'm' for a map, 'l' for a list, and its id.
  std::vector<std::pair<char, int32_t>> levels;
};

// A run of 15 maps nested under "a", the last holding 15 lists nested as first items, the
// innermost empty.
inline std::string DSChainRun() {
  std::string text;
  for (int i = 0; i < 15; ++i) text += "{\"a\":";
  return text + std::string(15, '[') + std::string(15, ']') + std::string(15, '}');
}
// The chain's top: a map holding a list under "a" that holds a run.
inline std::string DSChainTop() { return "{\"a\":[" + DSChainRun() + "]}"; }
// The next piece: a list holding a run (decoded as the map's "default").
inline std::string DSChainPiece() { return "[" + DSChainRun() + "]"; }

// A chain at least `depth` levels deep.
inline DSChain DSChainBuild(int depth) {
  DSChain chain;
  ScriptValue a = ScriptValue_String("a");
  ScriptValue defaultKey = ScriptValue_String("default");
  ScriptValue top = ScriptValue_String(DSChainTop().c_str());
  ScriptValue piece = ScriptValue_String(DSChainPiece().c_str());
  auto down = [&](char kind, int32_t id) {
    chain.levels.emplace_back(kind, id);
    return kind == 'm' ? DSChainId("ds_map_find_value", {ScriptValue_Real(id), a})
                       : DSChainId("ds_list_find_value", {ScriptValue_Real(id), ScriptValue_Real(0)});
  };
  // The run the list `holder` holds: its 15 maps, then its 15 lists down to the empty leaf.
  auto walkRun = [&](int32_t holder) {
    int32_t at = down('l', holder);
    for (int i = 0; i < 15; ++i) at = down('m', at);
    for (int i = 0; i < 14; ++i) at = down('l', at);
    return at;
  };
  chain.root = DSChainId("json_decode", {top});
  chain.firstList = down('m', chain.root);
  int32_t leaf = walkRun(chain.firstList);
  while (static_cast<int>(chain.levels.size()) + 1 < depth) {
    int32_t decoded = DSChainId("json_decode", {piece});
    int32_t list = DSChainId("ds_map_find_value", {ScriptValue_Real(decoded), defaultKey});
    int32_t run = DSChainId("ds_list_find_value", {ScriptValue_Real(list), ScriptValue_Real(0)});
    DSChainId("ds_list_copy", {ScriptValue_Real(leaf), ScriptValue_Real(list)});
    // The decoded list lets go of the run without releasing it, and goes with its map.
    DSChainId("ds_list_delete", {ScriptValue_Real(list), ScriptValue_Real(0)});
    DSChainId("ds_map_destroy", {ScriptValue_Real(decoded)});
    if (DSChainId("ds_list_find_value", {ScriptValue_Real(leaf), ScriptValue_Real(0)}) != run) {
      chain.root = -1;
      break;
    }
    leaf = walkRun(leaf);
  }
  chain.levels.emplace_back('l', leaf);
  ScriptValue_Free(&top);
  ScriptValue_Free(&piece);
  ScriptValue_Free(&a);
  ScriptValue_Free(&defaultKey);
  return chain;
}

// The kinds of a chain's levels from the root down ('m' map, 'l' list), as DSChainBuild makes
// them: a map and a list, then runs of 15 maps and 15 lists.
inline std::string DSChainKinds(int depth) {
  const std::string run = std::string(15, 'm') + std::string(15, 'l');
  std::string kinds = "ml" + run;
  while (static_cast<int>(kinds.size()) < depth) kinds += run;
  return kinds;
}

// The json_encode text of a chain of those kinds: "{ \"a\": " for a map and "[ " for a list down
// to the leaf, "{ }" or "[ ]" for the leaf, then " }" and " ]" back up.
inline std::string DSChainJson(const std::string& kinds) {
  std::string text;
  const size_t n = kinds.size();
  text.reserve(n * 9);
  for (size_t i = 0; i + 1 < n; ++i) text += kinds[i] == 'm' ? "{ \"a\": " : "[ ";
  text += kinds[n - 1] == 'm' ? "{ }" : "[ ]";
  for (size_t i = n - 1; i-- > 0;) text += kinds[i] == 'm' ? " }" : " ]";
  return text;
}

}  // namespace testsupport
