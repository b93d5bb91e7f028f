// The user variables of one owner (an instance, the globals, or one run's locals) by variable id.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

class IBuffer;
class tagIConsole;

struct VariableNode {
  VariableNode* chainNext;  // next node of the same bucket
  VariableNode* listNext;   // next node of the whole list (next free node while pooled)
  int32_t unused;
  // Just before the value's kind, so that a reader can test the id and the kind in one compare.
  int32_t id;
  ScriptValue value;
};

class CVariableList {
 public:
  static constexpr int kBuckets = 64;

  CVariableList();
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  // The node of id; a missing id gets a new node holding the real 0.
  VariableNode* FindOrAdd(int32_t id) {
    VariableNode* found = Find(id);
    return found ? found : Add(id);
  }
  // Null when the id has no node. Inline: the executors look variables up on every access.
  VariableNode* Find(int32_t id) const {
    for (VariableNode* n = m_buckets[BucketOf(id)]; n; n = n->chainNext)
      if (n->id == id) return n;
    return nullptr;
  }
  // Reads element arrayIndex (-1 for the whole value) into out, which must hold a valid value
  // (a zero-filled one will do); its old contents are released.
  // An unset id answers true with the real 0, or false with 12345678.9 when unset variables are
  // an error (Variable_SetUnsetIsError).
  bool GetValue(int32_t id, int32_t arrayIndex, ScriptValue* out) const;
  void SetValue(int32_t id, int32_t arrayIndex, const ScriptValue* value);
  void Clear();
  void CopyFrom(const CVariableList& other);

  // By variable name, so a save stays readable when ids differ in a later build. False when a
  // value cannot be saved (ScriptValue_SaveToBuffer).
  bool SaveToBuffer(IBuffer* buffer) const;
  // False when the buffer ends early or is malformed; variables read so far are kept.
  bool LoadFromBuffer(IBuffer* buffer);

  void DumpToConsole(tagIConsole* console) const;

  int32_t Count() const { return m_count; }
  // Visits the nodes in bucket order (0 to 63), chain order within a bucket.
  template <typename Visit>
  void ForEachInBucketOrder(Visit visit) const {
    for (VariableNode* head : m_buckets)
      for (VariableNode* n = head; n; n = n->chainNext) visit(*n);
  }

 private:
  static int BucketOf(int32_t id) {
    int b = id % kBuckets;
    return b < 0 ? b + kBuckets : b;
  }
  // A new node for an id that has none.
  VariableNode* Add(int32_t id);

  VariableNode* m_buckets[kBuckets];
  VariableNode* m_all;
  int32_t m_count;
};

// The game option that makes reading a never-set variable an error (OPTN).
void Variable_SetUnsetIsError(bool on);
bool Variable_UnsetIsError();
constexpr double kUnsetVariableValue = 12345678.9;

// Prints one value for the error console's variable dumps.
void Variable_DumpValue(tagIConsole* console, const ScriptValue* value);
