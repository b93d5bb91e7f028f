// Variables by id on one instance, on the globals, and on a target (instance selector): the
// built-in variable table, the global variables with their declared flags, and the read and write
// operations that the virtual machine, the code-tree interpreter and compiled code share.
#pragma once
#include <cstdint>
#include <vector>

#include "core/values/Value_Script.h"

class CRunInstance;
class CObjectDef;
class CVariableList;
class IBuffer;

// Variable ids: built-ins below 10000 (table index), user variables from 100000.
constexpr int32_t kVariableBuiltinLimit = 10000;
constexpr int32_t kVariableUserBase = 100000;
constexpr int kVariableBuiltinCapacity = 500;

// Instance selectors.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetImplicit = -6;  // declared global, else self
constexpr int32_t kTargetLocal = -7;
constexpr int32_t kTargetInstanceBase = 100000;  // instance ids from here; 0-99999 are objects

using BuiltinVariableGet = bool (*)(CRunInstance* self, int arrayIndex, ScriptValue* out);
using BuiltinVariableSet = bool (*)(CRunInstance* self, int arrayIndex, const ScriptValue* value);

struct BuiltinVariableEntry {
  char* name;
  BuiltinVariableGet getter;
  BuiltinVariableSet setter;  // null: read-only
  uint8_t canSet;
};

// What variable access needs of the game world's instances. The world registers one at start-up;
// without one no instance or object is found.
enum class InstanceWalk {
  ActiveRoom,           // the room's active instance list
  ObjectInstances,      // the object's own instance list
  PendingObjectChange,  // queued object changes (every instance in it; callers filter by object)
  PendingActivation,    // queued activations (likewise)
};

class IInstanceDirectory {
 public:
  // Return false to stop a walk.
  using Visitor = bool (*)(CRunInstance* instance, void* context);

  virtual ~IInstanceDirectory() = default;
  virtual CVariableList* VariableList(CRunInstance* instance) = 0;  // null when it has none
  virtual ScriptValue* VariableSlots(CRunInstance* instance) = 0;   // null when it has none
  virtual bool IsMarked(CRunInstance* instance) = 0;                // marked for deletion
  virtual bool IsDeactivated(CRunInstance* instance) = 0;
  // Neither marked nor deactivated: one call where walks ask for both.
  virtual bool IsLive(CRunInstance* instance) { return !IsMarked(instance) && !IsDeactivated(instance); }
  virtual int32_t ObjectIndex(CRunInstance* instance) = 0;
  virtual CRunInstance* FindInstance(int32_t id) = 0;
  virtual CObjectDef* FindObject(int32_t objectIndex) = 0;
  // objectIndex is used by ObjectInstances only.
  virtual void Walk(InstanceWalk walk, int32_t objectIndex, Visitor visit, void* context) = 0;
  // Appends to out the live instances a walk visits, in its order; with ofObject, only those of
  // object objectIndex (the pending lists hold every object's). What a with statement runs over,
  // taken without a call per instance; this default walks and asks.
  virtual void CollectLive(InstanceWalk walk, int32_t objectIndex, bool ofObject, std::vector<CRunInstance*>* out);
};
void Variable_SetInstanceDirectory(IInstanceDirectory* directory);
// Inline, as the executors ask for the directory and for liveness on every instance access.
extern IInstanceDirectory* g_InstanceDirectory;
inline IInstanceDirectory* Variable_InstanceDirectory() { return g_InstanceDirectory; }
// Neither marked for deletion nor deactivated.
inline bool Variable_IsLive(CRunInstance* instance) {
  return instance && g_InstanceDirectory && g_InstanceDirectory->IsLive(instance);
}

// Built-in table.
void Variable_RegisterBuiltIn(const char* name, BuiltinVariableGet getter, BuiltinVariableSet setter);
int32_t Variable_BuiltInIndex(const char* name);
const char* Variable_BuiltInName(int32_t index);
int32_t Variable_BuiltInCount();
// Inline: the executors look an entry up on every built-in variable access.
extern BuiltinVariableEntry g_BuiltInEntries[];
extern int32_t g_BuiltInCount;
inline const BuiltinVariableEntry* Variable_BuiltInEntry(int32_t index) {  // null when out of range
  return index >= 0 && index < g_BuiltInCount ? &g_BuiltInEntries[index] : nullptr;
}
// Frees the names at shutdown (part of Variable_FreeAll); the entries stay counted.
void Variable_FreeBuiltInNames();

// One instance.
bool Variable_ReadInstance(CRunInstance* instance, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_WriteInstance(CRunInstance* instance, int32_t id, int32_t arrayIndex, const ScriptValue* value);

// Globals.
bool Variable_ReadGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_WriteGlobal(int32_t id, int32_t arrayIndex, const ScriptValue* value);
// Declared flags by id - kVariableUserBase; inline, since the executors ask on every implicit
// variable access.
extern std::vector<uint8_t> g_GlobalDeclared;
inline bool Variable_IsGlobalDefined(int32_t id) {
  int64_t position = static_cast<int64_t>(id) - kVariableUserBase;
  return position >= 0 && position < static_cast<int64_t>(g_GlobalDeclared.size()) && g_GlobalDeclared[position] != 0;
}
struct VariableNode;
VariableNode* Variable_DefineGlobal(int32_t id);
void Variable_CreateGlobals();
CVariableList* Variable_GlobalList();
int32_t Variable_GlobalFlagCount();
void Variable_FreeAll();
// False when a value cannot be saved (ScriptValue_SaveToBuffer).
bool Variable_SaveGlobals(IBuffer* buffer);
// False when the buffer is malformed.
bool Variable_LoadGlobals(IBuffer* buffer);

// Targets. The executors resolve self, other, noone, global, implicit and local themselves.
CObjectDef* Variable_LookupObject(int32_t objectIndex);
CRunInstance* Variable_LookupInstance(int32_t instanceId);
bool Variable_ReadTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_ReadObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_ReadInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_WriteTarget(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value);
// Compiled code's form: stores into slot `slot` of each target instance's variable slots.
bool Variable_WriteTargetSlot(int32_t target, int32_t slot, int32_t arrayIndex, const ScriptValue* value);

// Every selector, as the executors resolve them: self, other, noone (reads the real 0, writes
// nothing), global, implicit (the declared global, else self's variable), local (the running
// code's list) and the targets above.
struct VariableScope {
  CRunInstance* self;
  CRunInstance* other;
  CVariableList* locals;
};
bool Variable_ReadSelector(const VariableScope& scope, int32_t target, int32_t id, int32_t arrayIndex,
                           ScriptValue* out);
bool Variable_WriteSelector(const VariableScope& scope, int32_t target, int32_t id, int32_t arrayIndex,
                            const ScriptValue* value);

float Math_FloorFloat(float x);
