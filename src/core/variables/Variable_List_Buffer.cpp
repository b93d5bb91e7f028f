// The buffer form of variable lists (saved games): variables by name, so a save stays readable
// when a later build numbers them differently.
#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_List_Buffer.h"
#include "core/variables/Variable_Names.h"
#include "library/Buffer_Interface.h"

namespace {

// A saved variable takes at least a one-byte name and a real (kind word, number, empty text).
constexpr int64_t kMinEntryBytes = 1 + 4 + 8 + 1;

}  // namespace

int64_t VariableBuffer_BytesLeft(const IBuffer* buffer) {
  const int64_t mask = buffer->GetAlignment() - 1;
  const int64_t wrap = buffer->GetWrapOffset();
  int64_t position = ((buffer->GetPosition() + wrap + mask) & ~mask) - wrap;
  if (buffer->IsWrap() && buffer->GetSize() > 0) position %= buffer->GetSize();
  return buffer->GetSize() - position;
}

bool VariableBuffer_ReadInt(IBuffer* buffer, int32_t* out) {
  if (VariableBuffer_BytesLeft(buffer) < 4) return false;
  ScriptValue value{};
  buffer->Read(BUFFER_S32, value);
  *out = Convert::TruncToInt32(value.real);
  return true;
}

void VariableBuffer_WriteInt(IBuffer* buffer, int32_t value) { buffer->Write(BUFFER_S32, ScriptValue_Real(value)); }

bool CVariableList::SaveToBuffer(IBuffer* buffer) const {
  VariableBuffer_WriteInt(buffer, m_count);
  bool saved = true;
  ForEachInBucketOrder([buffer, &saved](const VariableNode& node) {
    if (!saved) return;
    buffer->WriteString(Code_Variable_NameOf(node.id));
    saved = ScriptValue_SaveToBuffer(&node.value, buffer);
  });
  return saved;
}

bool CVariableList::LoadFromBuffer(IBuffer* buffer) {
  Clear();
  int32_t count;
  if (!VariableBuffer_ReadInt(buffer, &count)) return false;
  if (count < 0 || count * kMinEntryBytes > VariableBuffer_BytesLeft(buffer)) return false;
  for (int32_t i = 0; i < count; ++i) {
    // The name must end inside the buffer, else the save was cut short.
    int64_t left = VariableBuffer_BytesLeft(buffer);
    if (left < 1) return false;
    const uint8_t* start = buffer->GetData() + (buffer->GetSize() - left);
    if (!std::memchr(start, 0, static_cast<size_t>(left))) return false;
    char* name = buffer->ReadString();
    int32_t id = name ? Code_Variable_IndexOf(name) : -1;
    ScriptValue value{};
    bool read = ScriptValue_LoadFromBuffer(&value, buffer);
    if (id < 0) {
      // Read and dropped, so the rest of the stream stays in step.
      g_pConsoleOutput->Log("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
      ScriptValue_Free(&value);
    } else if (read) {
      VariableNode* node = FindOrAdd(id);
      ScriptValue_Free(&node->value);
      node->value = value;
    }
    MemoryManager::Free(name);
    if (!read) return false;
  }
  return true;
}
