/*
 * Stores variables in nodes that sit on two chains at once: a hash bucket for lookup by id, and a
 * list of all the owner's nodes for clearing. Nodes come from a pool shared by all lists and
 * return to it in Clear, so a node pointer must not be used once its list has been cleared. Lists
 * and single values can also be printed to a console.
 */
#include "core/variables/Variable_List.h"

#include <cmath>

#include "core/Console_Log.h"
#include "core/values/Number_Convert.h"
#include "core/values/Value_Walk.h"
#include "core/variables/Variable_Names.h"

namespace {

bool g_unsetIsError = false;

// Shared by every list; nodes are reused before new ones are allocated and never given back.
VariableNode* g_freeNodes = nullptr;

VariableNode* TakeNode() {
  VariableNode* node = g_freeNodes;
  if (node) {
    // The link must be taken before the reset below, which wipes it.
    g_freeNodes = node->listNext;
  } else {
    node = new VariableNode;
  }
  *node = VariableNode{};
  return node;
}

constexpr int kDumpLimit = 30;

}  // namespace

void Variable_SetUnsetIsError(bool on) { g_unsetIsError = on; }
bool Variable_UnsetIsError() { return g_unsetIsError; }

CVariableList::CVariableList() : m_buckets{}, m_all(nullptr), m_count(0) {}

CVariableList::~CVariableList() { Clear(); }

// Puts the node at the head of its bucket's chain, so a second node for the same id would hide the
// first; callers go through FindOrAdd to rule that out. Id 100000 lands in bucket 32 and shares it
// with 100064.
VariableNode* CVariableList::Add(int32_t id) {
  VariableNode* node = TakeNode();
  node->id = id;
  int b = BucketOf(id);
  node->chainNext = m_buckets[b];
  m_buckets[b] = node;
  node->listNext = m_all;
  m_all = node;
  ++m_count;
  return node;
}

bool CVariableList::GetValue(int32_t id, int32_t arrayIndex, ScriptValue* out) const {
  // Reset first, so that a failure left by an earlier access is not taken for one of this read.
  ArrayIndexError.failed = 0;
  ScriptValue_Free(out);
  *out = ScriptValue{};
  if (const VariableNode* node = Find(id)) return ScriptValue_ReadElement(out, &node->value, arrayIndex);
  if (g_unsetIsError) {
    *out = ScriptValue_Real(kUnsetVariableValue);
    return false;
  }
  *out = ScriptValue_Real(0);
  return true;
}

void CVariableList::SetValue(int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  ArrayIndexError.failed = 0;
  VariableNode* node = FindOrAdd(id);
  ScriptValue_WriteElement(&node->value, value, arrayIndex);
}

void CVariableList::Clear() {
  VariableNode* n = m_all;
  while (n) {
    // Saved now, because listNext is about to point into the free list.
    VariableNode* next = n->listNext;
    ScriptValue_Free(&n->value);
    n->value = ScriptValue{};
    n->chainNext = nullptr;
    n->listNext = g_freeNodes;
    g_freeNodes = n;
    n = next;
  }
  for (VariableNode*& head : m_buckets) head = nullptr;
  m_all = nullptr;
  m_count = 0;
}

void CVariableList::CopyFrom(const CVariableList& other) {
  // Without this test, copying a list onto itself would clear the source before it is read.
  if (&other == this) return;
  Clear();
  other.ForEachInBucketOrder([this](const VariableNode& source) {
    // New nodes go to the head of their chain, so each bucket of the copy ends up in the reverse
    // order of the source.
    VariableNode* node = FindOrAdd(source.id);
    ScriptValue_Copy(&node->value, &source.value);
  });
}

void CVariableList::DumpToConsole(tagIConsole* console) const {
  ForEachInBucketOrder([console](const VariableNode& node) {
    console->Log("%s(%d) = ", Code_Variable_NameOf(node.id), node.id);
    Variable_DumpValue(console, &node.value);
    console->Log("\n");
  });
}

namespace {

// The debug print of a value: arrays as "{ ", each of the first rows as "{ ", its first items
// separated by " ,", " ... " when it has more, "},  "; " ... " when there are more rows; " }".
struct DumpOfValue {
  tagIConsole* console;
  void Leaf(const ScriptValue* value) {
    switch (value->Kind()) {
      case VALUE_REAL: {
        double r = value->real;
        // A real that survives the trip through a 32-bit integer prints without decimals: 3.0
        // gives 3, while 2.5 gives 2.500000.
        int32_t whole = Convert::RoundToInt32(r);
        if (static_cast<double>(whole) == r) {
          console->Log("%d", whole);
        } else {
          console->Log("%f", r);
        }
        return;
      }
      case VALUE_STRING:
        console->Log("\"%s\"", value->text ? value->text : "");
        return;
      default:
        return;
    }
  }
  void Open(const ValueArray*) { console->Log("{ "); }
  bool Row(const ValueArray*, int32_t r) {
    // Rows 0 to 29 are printed; Close adds the dots when rowCount is above 30.
    if (r >= kDumpLimit) return false;
    console->Log("{ ");
    return true;
  }
  bool Item(const ValueArrayRow&, int32_t c) {
    if (c >= kDumpLimit) return false;
    if (c > 0) console->Log(" ,");
    return true;
  }
  void RowEnd(const ValueArrayRow& row) {
    if (row.length > kDumpLimit) console->Log(" ... ");
    console->Log("},  ");
  }
  void Close(const ValueArray* array) {
    if (array && array->rowCount > kDumpLimit) console->Log(" ... ");
    console->Log(" }");
  }
};

}  // namespace

void Variable_DumpValue(tagIConsole* console, const ScriptValue* value) {
  DumpOfValue dump{console};
  ScriptValue_Walk(value, dump);
}
