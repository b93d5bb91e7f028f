/*
 * Keeps a table from transition kind numbers to a function id and an owned copy of a name, plus
 * one step count. Two vectors indexed by kind grow together as kinds are defined, and lookups
 * beyond them give -1 or null. Freeing releases the names, empties both vectors and puts the step
 * count back to its start value.
 */
#include "world/rooms/Transition_Registry.h"

#include <vector>

#include "core/Console_Log.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"

namespace {

constexpr int32_t kFirstKind = 1;
constexpr int32_t kLastKind = 999999;
constexpr int32_t kLastBuiltinKind = 21;
constexpr int32_t kGrowth = 1000;
constexpr int32_t kStartSteps = 80;

int32_t g_steps = kStartSteps;
std::vector<int32_t> g_functions;
std::vector<char*> g_names;  // owned copies

bool Stored(int32_t kind) { return kind >= 0 && kind < static_cast<int32_t>(g_functions.size()); }

}  // namespace

void Transition_Define(int32_t kind, const char* name, int32_t functionId) {
  if (kind < kFirstKind || kind > kLastKind) return;
  if (kind >= static_cast<int32_t>(g_functions.size())) {
    // Both vectors must get the same size, because Stored checks g_functions alone before either
    // is read. Defining kind 50 on empty tables makes 1050 slots, the unused ones holding -1 and
    // null.
    g_functions.resize(static_cast<size_t>(kind) + kGrowth, -1);
    g_names.resize(static_cast<size_t>(kind) + kGrowth, nullptr);
  }
  g_functions[static_cast<size_t>(kind)] = functionId;
  char*& stored = g_names[static_cast<size_t>(kind)];
  MemoryManager::Free(stored);
  stored = name ? MemoryManager_StrDup(name) : nullptr;
}

bool Transition_DefineByName(int32_t kind, const char* name) {
  int32_t id = -1;
  // The lookup comes first, so an unknown name leaves an earlier binding of the kind as it was.
  if (!name || !Code_Function_Lookup(name, &id)) return false;
  Transition_Define(kind, name, id);
  return true;
}

bool TransFunctionExists(int32_t kind) {
  if (kind >= kFirstKind && kind <= kLastBuiltinKind) return true;
  g_pConsoleOutput->Log("TransFunctionExists()\n");
  return false;
}

int32_t Transition_FunctionOf(int32_t kind) { return Stored(kind) ? g_functions[static_cast<size_t>(kind)] : -1; }
const char* Transition_NameOf(int32_t kind) { return Stored(kind) ? g_names[static_cast<size_t>(kind)] : nullptr; }

void Transition_FreeAll() {
  for (char* name : g_names) MemoryManager::Free(name);
  g_names.clear();
  g_functions.clear();
  g_steps = kStartSteps;
}

// Values below 1 are raised: 0 and -5 both store 1.
void SV_TransitionSteps(int32_t steps) { g_steps = steps >= 1 ? steps : 1; }
int32_t GV_TransitionSteps() { return g_steps; }
