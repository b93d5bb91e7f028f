/*
 * Serialises the loaded game into one reply buffer for a debugger client, as little more than
 * tags, counts, numbers and length-prefixed texts. DebugGameData_Send rewinds the buffer,
 * DebugGameData_Write lays down a header and the tagged sections in a fixed order, and
 * DebugNet_SendReply sends everything up to the final position. No section carries its byte
 * length, so a reader has to parse each one completely to find the next, and any change of layout
 * must be matched on the client. Events and scripts refer to code both by its index and by a code
 * location, which ties them to the code section.
 */
#include "shell/debugger/Debug_GameData.h"

#include "core/Function_Table.h"
#include "core/code/Code_Object.h"
#include "core/code/Script_Main.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_Names.h"
#include "core/vm/Code_Bytecode.h"
#include "core/vm/Code_Debug.h"
#include "library/Buffer_Interface.h"
#include "net/socket/Net_Socket.h"
#include "net/socket/Net_Wire.h"
#include "shell/debugger/Debug_Net.h"
#include "world/gamedata/Game_Load.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"

namespace {

// Event types 0 to 10 are sent; the twelfth list is not.
constexpr int kSentEventTypes = 11;
// The string-constant table's location: any number that stays the same for the connection.
constexpr uint32_t kStringTableLocation = 0;
// Names are numbered upward from here: the name at position 3 is sent with id 100003.
constexpr uint32_t kFirstUserVariableId = 100000;

void U32(IBuffer* buffer, uint32_t value) { IBuffer_WriteU32(buffer, value); }

void Byte(IBuffer* buffer, uint8_t value) { buffer->Write(BUFFER_U8, ScriptValue_Real(value)); }

// Prefers the entry name to the compile name and gives an empty text when neither is set, so
// callers never pass null on.
const char* CodeName(const CCode* code) {
  if (!code) return "";
  if (code->m_entryName) return code->m_entryName;
  return code->m_compileName ? code->m_compileName : "";
}

// Writes a count placeholder; FinishCount goes back and writes the count.
int32_t BeginCount(IBuffer* buffer) {
  int32_t at = buffer->GetPosition();
  U32(buffer, 0);
  return at;
}

// Written in place: seeking back to the end would stop one byte short when the buffer is full.
void FinishCount(IBuffer* buffer, int32_t at, uint32_t count) {
  buffer->Poke(at, BUFFER_U32, ScriptValue_Real(count));
}

// The count is written before the list is walked, so Code_IndexedCount must equal the number of
// linked entries or the reader loses its place.
void WriteCodeSection(IBuffer* buffer) {
  U32(buffer, static_cast<uint32_t>(Code_IndexedCount()));
  for (CCode* code = Code_IndexedList(); code; code = code->m_next) {
    U32(buffer, static_cast<uint32_t>(code->m_codeIndex));
    DebugGameData_WriteString(buffer, CodeName(code));
    const VMBuffer* bytes = code->m_bytecode;
    // Missing bytecode or a size of zero or less gives length 0: the record stays, with no bytes
    // after it.
    uint32_t length = bytes && bytes->m_data && bytes->m_size > 0 ? static_cast<uint32_t>(bytes->m_size) : 0;
    U32(buffer, length);
    for (uint32_t i = 0; i < length; ++i) Byte(buffer, bytes->m_data[i]);
    // Zeros fill the bytecode up to a multiple of four, but the length sent excludes them: 5 bytes
    // are followed by 3 zeros, 8 by none.
    for (uint32_t i = length; i % 4 != 0; ++i) Byte(buffer, 0);
  }
}

void WriteObject(IBuffer* buffer, const CObjectDef* object) {
  U32(buffer, static_cast<uint32_t>(object->m_index));
  // Solid is bit 0, visible bit 1 and persistent bit 2, so a solid, persistent, invisible object
  // sends 5.
  uint32_t flags = (object->IsSolid() ? 1u : 0u) | (object->IsVisible() ? 2u : 0u) | (object->IsPersistent() ? 4u : 0u);
  U32(buffer, flags);
  U32(buffer, static_cast<uint32_t>(object->m_spriteIndex));
  U32(buffer, static_cast<uint32_t>(object->m_maskIndex));
  U32(buffer, static_cast<uint32_t>(object->m_depth));
  U32(buffer, static_cast<uint32_t>(object->m_parentIndex));
  DebugGameData_WriteString(buffer, object->GetName() ? object->GetName() : "");
  // A type without events still writes its count of 0, because the reader knows the type only by
  // its position.
  for (int type = 0; type < kSentEventTypes; ++type) {
    const std::vector<CEvent*>& events = object->m_events[type];
    int32_t countAt = BeginCount(buffer);
    uint32_t count = 0;
    for (size_t number = 0; number < events.size(); ++number) {
      const CEvent* event = events[number];
      // Empty slots are skipped, so the slot number travels with each event and the count is known
      // only after the loop.
      if (!event) continue;
      U32(buffer, static_cast<uint32_t>(number));
      // An event without code sends index -1 (0xFFFFFFFF as unsigned), location 0 and an empty
      // name.
      U32(buffer, static_cast<uint32_t>(event->m_code ? event->m_code->m_codeIndex : -1));
      U32(buffer, DebugGameData_CodeLocation(event->m_code));
      DebugGameData_WriteString(buffer, CodeName(event->m_code));
      ++count;
    }
    FinishCount(buffer, countAt, count);
  }
}

void WriteObjectSection(IBuffer* buffer) {
  int32_t countAt = BeginCount(buffer);
  uint32_t count = 0;
  for (int32_t i = 0; i < Object_Count(); ++i) {
    if (const CObjectDef* object = Object_Get(i)) {
      WriteObject(buffer, object);
      ++count;
    }
  }
  FinishCount(buffer, countAt, count);
}

void WriteScriptSection(IBuffer* buffer) {
  int32_t countAt = BeginCount(buffer);
  uint32_t count = 0;
  for (int32_t i = 0; i < Script_Count(); ++i) {
    const CScript* script = Script_At(i);
    // Scripts without a code index are left out and not counted.
    if (!script || script->m_codeIndex < 0) continue;
    U32(buffer, static_cast<uint32_t>(script->m_codeIndex));
    U32(buffer, DebugGameData_CodeLocation(script->m_code));
    DebugGameData_WriteString(buffer, script->m_name ? script->m_name : "");
    ++count;
  }
  FinishCount(buffer, countAt, count);
}

void WriteFunctionSection(IBuffer* buffer) {
  int32_t functions = Code_Function_Count();
  U32(buffer, static_cast<uint32_t>(functions));
  for (int32_t i = 0; i < functions; ++i) {
    const BuiltinFunctionEntry* entry = Code_Function_Entry(i);
    // A missing entry is sent as an empty name rather than skipped, since a function's number is
    // its position in this list.
    DebugGameData_WriteString(buffer, entry ? entry->name : "");
  }
  int32_t variables = Variable_BuiltInCount();
  U32(buffer, static_cast<uint32_t>(variables));
  for (int32_t i = 0; i < variables; ++i) DebugGameData_WriteString(buffer, Variable_BuiltInName(i));
  int32_t names = Code_Variable_Count();
  U32(buffer, static_cast<uint32_t>(names));
  for (int32_t i = 0; i < names; ++i) {
    int32_t id = static_cast<int32_t>(kFirstUserVariableId) + i;
    U32(buffer, static_cast<uint32_t>(id));
    DebugGameData_WriteString(buffer, Code_Variable_NameOf(id));
  }
  // A string operand of the bytecode holds the text's index, which is also its location here.
  U32(buffer, kStringTableLocation);
  uint32_t strings = GameData_StringCount();
  U32(buffer, strings);
  for (uint32_t i = 0; i < strings; ++i) {
    U32(buffer, i);
    DebugGameData_WriteString(buffer, GameData_String(i));
  }
}

}  // namespace

// Not a pure lookup: it registers the bytecode with the VM. The number fills the high bits, and
// the low bits stay zero for the first instruction.
uint32_t DebugGameData_CodeLocation(const CCode* code) {
  if (!code || !code->m_bytecode || !code->m_bytecode->m_data) return 0;
  // Code from the game data is numbered when a debugger first sees it; compiled text already is.
  uint32_t number = VM_RegisterCode(code->m_bytecode);
  return number << kCodeLocationShift;
}

void DebugGameData_WriteString(IBuffer* buffer, const char* text) { IBuffer_WriteText(buffer, text); }

void DebugGameData_Write(IBuffer* buffer) {
  U32(buffer, NetWire::kDebugMagic);
  U32(buffer, NetWire::kDebugCommandSize);
  // The word before this is the fixed command size, not the length of this block.
  U32(buffer, kDebugGameData);
  U32(buffer, kDebugTagVersion);
  U32(buffer, kDebugGameDataVersion);
  U32(buffer, kDebugTagCode);
  WriteCodeSection(buffer);
  U32(buffer, kDebugTagObjects);
  WriteObjectSection(buffer);
  U32(buffer, kDebugTagScripts);
  WriteScriptSection(buffer);
  U32(buffer, kDebugTagFunctions);
  WriteFunctionSection(buffer);
}

void DebugGameData_Send(nbSocket* client, IBuffer* reply) {
  // The reply is sent from the buffer's start to its position, so without the rewind bytes of an
  // earlier reply would precede the block.
  reply->Seek(0, 0);
  DebugGameData_Write(reply);
  DebugNet_SendReply(client, reply);
}
