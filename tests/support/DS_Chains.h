// Maps and lists nested in one long chain, made as a game makes them, with built-ins alone:
// json_decode makes marked maps and lists up to 32 levels a text, nested ones first, and a new
// structure takes the lowest free id of its kind; so once the chain's leaf is destroyed, the one
// structure of that kind in the next piece takes the leaf's id and the piece hangs under the chain.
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

// A map holding 31 lists nested under "a", the innermost empty: its one map takes the lowest free
// map id.
inline std::string DSChainListPiece() { return "{\"a\":" + std::string(31, '[') + std::string(31, ']') + "}"; }
// A list (the decoded map's "default") holding 30 maps nested under "a", the innermost empty: its
// one list takes the lowest free list id.
inline std::string DSChainMapPiece() {
  std::string text = "[";
  for (int i = 0; i < 29; ++i) text += "{\"a\":";
  return text + "{}" + std::string(29, '}') + "]";
}

// A chain at least `depth` levels deep. Each leaf took the lowest free id of its kind, so it is
// again the lowest free one once destroyed, whatever ids were free before.
inline DSChain DSChainBuild(int depth) {
  DSChain chain;
  ScriptValue a = ScriptValue_String("a");
  ScriptValue defaultKey = ScriptValue_String("default");
  ScriptValue listPiece = ScriptValue_String(DSChainListPiece().c_str());
  ScriptValue mapPiece = ScriptValue_String(DSChainMapPiece().c_str());
  auto down = [&](char kind, int32_t id) {
    chain.levels.emplace_back(kind, id);
    return kind == 'm' ? DSChainId("ds_map_find_value", {ScriptValue_Real(id), a})
                       : DSChainId("ds_list_find_value", {ScriptValue_Real(id), ScriptValue_Real(0)});
  };
  // The piece of lists hung at `map`: the map, then its 31 lists.
  auto hangLists = [&](int32_t map) {
    int32_t at = down('m', map);
    for (int i = 0; i < 30; ++i) at = down('l', at);
    chain.levels.emplace_back('l', at);
  };
  // The piece of maps hung at `list`: the list, then its 30 maps.
  auto hangMaps = [&](int32_t list) {
    int32_t at = down('l', list);
    for (int i = 0; i < 29; ++i) at = down('m', at);
    chain.levels.emplace_back('m', at);
  };
  chain.root = DSChainId("json_decode", {listPiece});
  hangLists(chain.root);
  chain.firstList = chain.levels[1].second;
  while (static_cast<int>(chain.levels.size()) < depth) {
    auto [kind, leaf] = chain.levels.back();
    chain.levels.pop_back();
    if (kind == 'l') {
      DSChainId("ds_list_destroy", {ScriptValue_Real(leaf)});
      int32_t decoded = DSChainId("json_decode", {mapPiece});
      int32_t list = DSChainId("ds_map_find_value", {ScriptValue_Real(decoded), defaultKey});
      // The decoded map lets go of the list without releasing it, and is destroyed.
      DSChainId("ds_map_delete", {ScriptValue_Real(decoded), defaultKey});
      DSChainId("ds_map_destroy", {ScriptValue_Real(decoded)});
      if (list != leaf) chain.root = -1;
      hangMaps(list);
    } else {
      DSChainId("ds_map_destroy", {ScriptValue_Real(leaf)});
      int32_t map = DSChainId("json_decode", {listPiece});
      if (map != leaf) chain.root = -1;
      hangLists(map);
    }
    if (chain.root < 0) break;
  }
  ScriptValue_Free(&listPiece);
  ScriptValue_Free(&mapPiece);
  ScriptValue_Free(&a);
  ScriptValue_Free(&defaultKey);
  return chain;
}

// The kinds of a chain's levels from the root down ('m' map, 'l' list), as DSChainBuild makes
// them: a map and 31 lists, then runs of 30 maps and of 31 lists.
inline std::string DSChainKinds(int depth) {
  std::string kinds = "m" + std::string(31, 'l');
  while (static_cast<int>(kinds.size()) < depth) {
    char leaf = kinds.back();
    kinds.pop_back();
    kinds += leaf == 'l' ? "l" + std::string(30, 'm') : "m" + std::string(31, 'l');
  }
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
