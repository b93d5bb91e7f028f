// Script argument variables as the game registers them, and source-text scripts loaded as a
// chunk, for the tests and fuzz targets that run scripts.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/code/Script_Main.h"
#include "core/variables/Variable_Access.h"
#include "core/vm/Code_VM.h"

// An argument index outside the slots means slot 0, as in the game.
inline int CodeTest_ArgumentSlot(int index) { return index >= 0 && index < kScriptArgumentCount ? index : 0; }

inline void CodeTest_WriteArgument(int slot, const ScriptValue* value) {
  if (Code_ScriptArgument(slot) == value) return;
  ScriptValue* argument = Code_ScriptArgumentToWrite(slot);
  ScriptValue_Free(argument);
  ScriptValue_Copy(argument, value);
}

template <int... N>
void CodeTest_RegisterArguments(std::integer_sequence<int, N...>) {
  static const std::string names[] = {("argument" + std::to_string(N))...};
  static BuiltinVariableGet const getters[] = {[](CRunInstance*, int, ScriptValue* out) {
    ScriptValue_Free(out);
    ScriptValue_Copy(out, Code_ScriptArgument(N));
    return true;
  }...};
  static BuiltinVariableSet const setters[] = {[](CRunInstance*, int, const ScriptValue* value) {
    CodeTest_WriteArgument(N, value);
    return true;
  }...};
  for (size_t i = 0; i < sizeof...(N); ++i)
    if (Variable_BuiltInIndex(names[i].c_str()) < 0) Variable_RegisterBuiltIn(names[i].c_str(), getters[i], setters[i]);
}

// argument0 to argument15, argument[k] and argument_count, once per process.
inline void CodeTest_RegisterArgumentVariables() {
  // argument0 to argument15 and argument[k] as the game registers them: they read and write the
  // argument slots, and a write marks the slots up to it as in use.
  CodeTest_RegisterArguments(std::make_integer_sequence<int, kScriptArgumentCount>());
  if (Variable_BuiltInIndex("argument") < 0)
    Variable_RegisterBuiltIn(
        "argument",
        [](CRunInstance*, int index, ScriptValue* out) {
          ScriptValue_Free(out);
          ScriptValue_Copy(out, Code_ScriptArgument(CodeTest_ArgumentSlot(index)));
          return true;
        },
        [](CRunInstance*, int index, const ScriptValue* value) {
          CodeTest_WriteArgument(CodeTest_ArgumentSlot(index), value);
          return true;
        });
  if (Variable_BuiltInIndex("argument_count") < 0)
    Variable_RegisterBuiltIn(
        "argument_count",
        [](CRunInstance*, int, ScriptValue* out) {
          ScriptValue_Free(out);
          *out = ScriptValue_Real(g_ArgumentCount);
          return true;
        },
        nullptr);
}

// A SCPT chunk of source-text scripts, laid out in one block.
class ScriptChunk {
 public:
  void Add(const char* name, const char* source) { m_scripts.emplace_back(name, source); }
  bool Load() {
    // block: [payload: count, offsets][records][texts]
    size_t count = m_scripts.size();
    m_block.assign(4 + 4 * count + 8 * count, 0);
    auto put = [this](size_t at, uint32_t v) { memcpy(&m_block[at], &v, 4); };
    put(0, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      size_t record = 4 + 4 * count + 8 * i;
      put(4 + 4 * i, static_cast<uint32_t>(record));
      uint32_t nameAt = static_cast<uint32_t>(m_block.size());
      m_block.insert(m_block.end(), m_scripts[i].first.begin(), m_scripts[i].first.end());
      m_block.push_back(0);
      uint32_t textAt = static_cast<uint32_t>(m_block.size());
      m_block.insert(m_block.end(), m_scripts[i].second.begin(), m_scripts[i].second.end());
      m_block.push_back(0);
      put(record, nameAt);
      put(record + 4, textAt);
    }
    return Script_LoadChunk(m_block.data(), static_cast<uint32_t>(4 + 4 * count), m_block.data(), m_block.size(),
                            false);
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_scripts;
  std::vector<uint8_t> m_block;
};
