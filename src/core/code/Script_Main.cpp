/*
 * Keeps the table of scripts: loading fills it from a block of game data, preparing makes the
 * entries runnable, and calls reach them by index. Loading records only a text or a code index, so
 * Script_Prepare has to follow; a call to a script with neither m_code nor a compiled routine runs
 * nothing and still reports success. g_Scripts and s_names are sized and emptied together, so one
 * index serves both. A call swaps in its own argument block and count and restores the caller's
 * afterwards, which lets scripts call scripts.
 */
#include "core/code/Script_Main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "library/Stream_Byte.h"

std::vector<CScript*> g_Scripts;

namespace {

// Owned copies of the names, in step with g_Scripts; null where no script is defined.
std::vector<char*> s_names;

// Seed of the descrambling applied to a script held in a stream.
constexpr uint32_t kScriptStreamSeed = 0;

uint32_t ReadU32(const uint8_t* p) {
  // Copied bytewise because offsets in the data need not be aligned for a 32-bit read.
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// A zero-terminated text at offset inside the block, or null when it runs outside.
const char* TextAt(const uint8_t* base, size_t length, uint32_t offset) {
  // Tested first, so that length - offset cannot wrap. With length 10 and offset 8, only bytes 8
  // and 9 are searched for the terminator.
  if (offset >= length) return nullptr;
  const void* end = memchr(base + offset, 0, length - offset);
  return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

}  // namespace

// m_name and m_compiled are not freed here: the name is borrowed and the entry is only pointed to.
CScript::~CScript() {
  delete m_code;
  if (m_stream != nullptr) CByteStream::Delete(m_stream);
  MemoryManager::Free(m_text);
}

void CScript::LoadFromChunk(const char* name, const char* source, int32_t codeIndex) {
  m_name = name;
  if (m_stream != nullptr) CByteStream::Delete(m_stream);
  m_stream = nullptr;
  delete m_code;
  m_code = nullptr;
  MemoryManager::Free(m_text);
  m_text = source != nullptr ? MemoryManager_StrDup(source) : nullptr;
  // The loader passes the record's second word here in both modes. With a source text that word is
  // a text offset, so -1 keeps Prepare and GetSource from using it as a code index.
  m_codeIndex = source != nullptr ? -1 : codeIndex;
}

// The result belongs to the script and lasts until the next load or its destruction. A script with
// a code index has no text and gives "".
const char* CScript::GetSource() const {
  if (m_codeIndex >= 0) return "";
  if (m_text != nullptr) return m_text;
  if (m_stream != nullptr) {
    // Descrambling happens in a copy, so m_stream keeps its scrambled bytes. The text read is kept
    // in m_text, and later calls return it without repeating the work.
    CByteStream copy;
    copy.CopyFrom(m_stream, m_stream->GetSize(), false);
    copy.Unscramble(kScriptStreamSeed, 0, 0);
    copy.SetPosition(0);
    char* text = copy.ReadString();
    const_cast<CScript*>(this)->m_text = text;
    if (text != nullptr) return text;
  }
  return "";
}

// Tries compiled code first, then a code index, then source text. Only compiling source text can
// give false.
bool CScript::Prepare() {
  delete m_code;
  m_code = nullptr;
  if (Code_Compiled_IsNative()) {
    m_compiled = Code_Compiled_Entry(m_codeIndex);
    return true;
  }
  if (m_codeIndex >= 0) {
    m_code = new CCode(m_codeIndex, false);
    return true;
  }
  // With nothing to compile, m_code stays null, and that counts as success.
  if (m_text == nullptr && m_stream == nullptr) return true;
  m_code = new CCode(GetSource(), false);
  std::string name = std::string("Script.") + (m_name != nullptr ? m_name : "");
  if (name.size() > 255) name.resize(255);
  return m_code->Compile(name.c_str());
}

// Clearing both vectors makes a second call harmless, which matters because it also runs at
// process exit.
void Script_FreeAll() {
  for (CScript* script : g_Scripts) delete script;
  for (char* name : s_names) MemoryManager::Free(name);
  g_Scripts.clear();
  s_names.clear();
}

void Script_Reset() { Script_FreeAll(); }
void Script_Shutdown() { Script_FreeAll(); }

bool Script_LoadChunk(const uint8_t* payload, uint32_t payloadLength, const uint8_t* base, size_t baseLength,
                      bool codeIndexMode) {
  // A fatal error ends the process through exit(), past the shutdown steps: the scripts are freed
  // then too (no-op after the shutdown's own free).
  static const bool freedAtExit = std::atexit(Script_FreeAll) == 0;
  (void)freedAtExit;
  Script_FreeAll();
  // An empty payload means a game without scripts and succeeds; 1 to 3 bytes cannot hold the count
  // and fail.
  if (payload == nullptr || payloadLength < 4) return payloadLength == 0;
  uint32_t count = ReadU32(payload);
  // Dividing avoids the overflow that count * 4 could have. A 12-byte payload has room for at most
  // 2 offsets.
  if (count > (payloadLength - 4) / 4) return false;
  g_Scripts.assign(count, nullptr);
  s_names.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = ReadU32(payload + 4 + 4 * i);
    // Offset 0 marks an unused index. The slot stays null so that later scripts keep their
    // numbers.
    if (offset == 0) continue;
    // A record is two 32-bit words. In a block of 100 bytes, offset 92 is the last one accepted.
    if (offset > baseLength || baseLength - offset < 8) return false;
    const char* name = TextAt(base, baseLength, ReadU32(base + offset));
    uint32_t second = ReadU32(base + offset + 4);
    const char* source = nullptr;
    if (!codeIndexMode) {
      // A zero here means an empty script, not a text at the start of the block.
      source = second == 0 ? "" : TextAt(base, baseLength, second);
      if (source == nullptr) return false;
    }
    if (name == nullptr) return false;
    auto* script = new CScript();
    // The script keeps pointing at the name inside base, so that block must outlive it; s_names
    // gets its own copy.
    script->LoadFromChunk(name, source, static_cast<int32_t>(second));
    g_Scripts[i] = script;
    s_names[i] = MemoryManager_StrDup(name);
  }
  return true;
}

bool Script_Prepare() {
  for (size_t i = 0; i < g_Scripts.size(); ++i) {
    CScript* script = g_Scripts[i];
    if (script == nullptr || script->Prepare()) continue;
    const char* error = Code_Error_LastText();
    std::string message = std::string("COMPILATION ERROR in Script: ") + (script->m_name != nullptr ? script->m_name : "") +
                          "\n" + (error != nullptr ? error : "");
    Code_Error_Show(message.c_str(), true);
    return false;
  }
  return true;
}

// An unknown index fails without touching the last error text, while too many arguments replace
// it. Neither case changes the argument globals.
bool Script_Call(int32_t index, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* result,
                 const ScriptValue* args) {
  CScript* script = Script_At(index);
  if (script == nullptr) return false;
  if (argc > kScriptArgumentCount) {
    // The argument slots hold 16 values: more is refused rather than written past them.
    std::string message = std::string("In script ") + Script_NameOf(index) +
                          ":\nWrong number of arguments to function or script.";
    Code_Error_SetLastText(message.c_str());
    return false;
  }
  if (argc < 0) argc = 0;
  // The script's arguments are a block of its own, put in place of the caller's for the call.
  ScriptValue values[kScriptArgumentCount];
  for (int i = 0; i < argc; ++i) {
    values[i] = ScriptValue_Real(0);
    ScriptValue_Copy(&values[i], &args[i]);
  }
  // From here to the restore there must be no early return: the global block points at values,
  // which lives in this stack frame.
  const ScriptArgumentBlock saved = g_ScriptArguments;
  g_ScriptArguments = ScriptArgumentBlock{values, argc, kScriptArgumentCount, nullptr};
  int32_t savedCount = g_ArgumentCount;
  g_ArgumentCount = argc;
  bool ok = true;
  if (script->m_code != nullptr) {
    ok = Code_Exec_RunOrError(self, other, script->m_code, result);
    if (!ok) {
      const char* previous = Code_Error_LastText();
      // Puts the script's name in front of the recorded error. The cut to 1023 characters
      // therefore drops the end of the older text, not the name.
      std::string message = std::string("In script ") + Script_NameOf(index) + ":\n" + (previous != nullptr ? previous : "");
      if (message.size() > 1023) message.resize(1023);
      Code_Error_SetLastText(message.c_str());
    }
  } else if (script->m_compiled != nullptr && script->m_compiled->scriptRoutine != nullptr) {
    ScriptValue* pointers[kScriptArgumentCount];
    // Compiled code writes the slots directly: all of them hold values.
    for (int i = 0; i < kScriptArgumentCount; ++i) pointers[i] = Code_ScriptArgumentToWrite(i);
    script->m_compiled->scriptRoutine(self, other, result, argc, pointers);
  }
  g_ArgumentCount = savedCount;
  // Released while the global still holds this call's block; after the restore it would release
  // the caller's arguments.
  Code_ReleaseScriptArguments(&g_ScriptArguments);
  g_ScriptArguments = saved;
  return ok;
}

bool Script_IsDefined(int32_t index) { return Script_At(index) != nullptr; }

const char* Script_NameOf(int32_t index) {
  // The defined check also bounds the index for s_names, as both vectors have the same size.
  if (!Script_IsDefined(index) || s_names[index] == nullptr) return "<undefined>";
  return s_names[index];
}

// Linear, case-sensitive search; with duplicate names the lowest index wins.
int Script_IndexOf(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < s_names.size(); ++i)
    if (g_Scripts[i] != nullptr && s_names[i] != nullptr && strcmp(s_names[i], name) == 0) return static_cast<int>(i);
  return -1;
}

int32_t Script_Count() { return static_cast<int32_t>(g_Scripts.size()); }
