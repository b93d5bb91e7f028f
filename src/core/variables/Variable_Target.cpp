/*
 * Routes reads and writes of a variable to the instances, globals or locals that a target number
 * names. The selector functions settle the special targets and pass the rest to the target
 * functions, which tell apart all instances, an instance id and an object index. Instances are
 * reached through g_InstanceDirectory. An id below kVariableBuiltinLimit calls a registered
 * accessor, and other ids use the instance's variable list. Reading from an object or from all
 * takes the first live instance, whereas writing reaches each live one.
 */
#include <cmath>
#include <type_traits>

#include "core/code/Code_Compiled.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"

// Null until Variable_SetInstanceDirectory is called; until then walks visit nothing and lookups
// return null. Nothing here deletes it.
IInstanceDirectory* g_InstanceDirectory = nullptr;

namespace {

// Walks one list of the directory with a lambda; the lambda returns false to stop.
template <typename Visit>
void Walk(InstanceWalk walk, int32_t objectIndex, Visit&& visit) {
  if (!g_InstanceDirectory) return;
  using Callable = std::remove_reference_t<Visit>;
  // The directory takes a plain function and a context pointer, so the lambda itself travels by
  // address as the context. That address is good only until this call returns, so the directory
  // must not keep it.
  g_InstanceDirectory->Walk(
      walk, objectIndex,
      [](CRunInstance* instance, void* context) { return (*static_cast<Callable*>(context))(instance); },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

// The first live instance of the walk (of objectIndex when filter is set), or null.
CRunInstance* FirstLive(InstanceWalk walk, int32_t objectIndex, bool filter) {
  CRunInstance* found = nullptr;
  Walk(walk, objectIndex, [&](CRunInstance* instance) {
    // True means go on, so instances of other objects and those that are not live are passed over;
    // only a match ends the walk.
    if (filter && g_InstanceDirectory->ObjectIndex(instance) != objectIndex) return true;
    if (!Variable_IsLive(instance)) return true;
    found = instance;
    return false;
  });
  return found;
}

// Calls write on every live instance of the object's list, then of the pending object changes
// that belong to it; the pending activations are not visited on write.
template <typename Write>
void ForEachObjectInstance(int32_t objectIndex, Write&& write) {
  // The answer is true for skipped instances too, so one that is not live does not cut the walk
  // short.
  auto visit = [&](CRunInstance* instance) {
    if (Variable_IsLive(instance)) write(instance);
    return true;
  };
  Walk(InstanceWalk::ObjectInstances, objectIndex, visit);
  Walk(InstanceWalk::PendingObjectChange, objectIndex, [&](CRunInstance* instance) {
    return g_InstanceDirectory->ObjectIndex(instance) == objectIndex ? visit(instance) : true;
  });
}

// The instances a write on target reaches, each given to write; false for a target that names
// none of the kinds handled here.
template <typename Write>
bool ForEachWriteTarget(int32_t target, Write&& write) {
  if (target == kTargetAll) {
    Walk(InstanceWalk::ActiveRoom, 0, [&](CRunInstance* instance) {
      if (Variable_IsLive(instance)) write(instance);
      return true;
    });
    return true;
  }
  // Object indexes lie below kTargetInstanceBase, so this larger range must be tested first;
  // otherwise an instance id would be taken for an object index by the test below.
  if (target >= kTargetInstanceBase) {
    CRunInstance* instance = Variable_LookupInstance(target);
    // A found instance implies that the directory is set. A missing or marked instance is skipped,
    // yet the target still counts as handled and the result is true.
    if (instance && !g_InstanceDirectory->IsMarked(instance)) write(instance);
    return true;
  }
  if (target >= 0) {
    ForEachObjectInstance(target, write);
    return true;
  }
  return false;
}

}  // namespace

void Variable_SetInstanceDirectory(IInstanceDirectory* directory) { g_InstanceDirectory = directory; }

// Appends to out without clearing it, so the results of several walks can be gathered in one
// vector.
void IInstanceDirectory::CollectLive(InstanceWalk walk, int32_t objectIndex, bool ofObject,
                                     std::vector<CRunInstance*>* out) {
  // Carries the arguments to the lambda below, which can capture nothing because it has to convert
  // to a plain function pointer.
  struct Collector {
    IInstanceDirectory* directory;
    int32_t objectIndex;
    bool ofObject;
    std::vector<CRunInstance*>* out;
  } collector{this, objectIndex, ofObject, out};
  auto visit = [](CRunInstance* instance, void* context) {
    auto* c = static_cast<Collector*>(context);
    if (instance != nullptr && c->directory->IsLive(instance) &&
        (!c->ofObject || c->directory->ObjectIndex(instance) == c->objectIndex))
      c->out->push_back(instance);
    return true;
  };
  Walk(walk, objectIndex, visit, &collector);
}

bool Variable_ReadInstance(CRunInstance* instance, int32_t id, int32_t arrayIndex, ScriptValue* out) {
  // Built-ins come before the null test, so a getter can be called with a null instance, for
  // example when scope.self is null.
  if (id < kVariableBuiltinLimit) {
    const BuiltinVariableEntry* entry = Variable_BuiltInEntry(id);
    if (!entry || !entry->getter) return false;
    return entry->getter(instance, arrayIndex, out);
  }
  if (!instance) return false;
  CVariableList* list = g_InstanceDirectory ? g_InstanceDirectory->VariableList(instance) : nullptr;
  if (list) return list->GetValue(id, arrayIndex, out);
  // An instance without a list (its variables live in slots) has none of these set.
  ScriptValue_Free(out);
  // Gives the same value and result as CVariableList::GetValue does for an unset id, so callers
  // need not know whether the instance has a list.
  if (Variable_UnsetIsError()) {
    *out = ScriptValue_Real(kUnsetVariableValue);
    return false;
  }
  *out = ScriptValue_Real(0);
  return true;
}

bool Variable_WriteInstance(CRunInstance* instance, int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  if (id < kVariableBuiltinLimit) {
    const BuiltinVariableEntry* entry = Variable_BuiltInEntry(id);
    // Registration sets canSet only when there is a setter, so the call below needs no null test.
    if (!entry || !entry->canSet) return false;
    return entry->setter(instance, arrayIndex, value);
  }
  if (!instance) return false;
  CVariableList* list = g_InstanceDirectory ? g_InstanceDirectory->VariableList(instance) : nullptr;
  if (list) list->SetValue(id, arrayIndex, value);
  return true;
}

CObjectDef* Variable_LookupObject(int32_t objectIndex) {
  return g_InstanceDirectory ? g_InstanceDirectory->FindObject(objectIndex) : nullptr;
}

CRunInstance* Variable_LookupInstance(int32_t instanceId) {
  return g_InstanceDirectory ? g_InstanceDirectory->FindInstance(instanceId) : nullptr;
}

bool Variable_ReadInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, ScriptValue* out) {
  CRunInstance* instance = Variable_LookupInstance(instanceId);
  // A deactivated instance is still read by its id.
  if (!instance || g_InstanceDirectory->IsMarked(instance)) return false;
  return Variable_ReadInstance(instance, id, arrayIndex, out);
}

bool Variable_ReadObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, ScriptValue* out) {
  // The order sets the priority: a pending instance is read only when the object's own list has no
  // live one, and a pending activation only when no pending change matches. The two pending walks
  // also compare the object index.
  CRunInstance* instance = FirstLive(InstanceWalk::ObjectInstances, objectIndex, false);
  if (!instance) instance = FirstLive(InstanceWalk::PendingObjectChange, objectIndex, true);
  if (!instance) instance = FirstLive(InstanceWalk::PendingActivation, objectIndex, true);
  if (!instance) return false;
  return Variable_ReadInstance(instance, id, arrayIndex, out);
}

bool Variable_ReadTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out) {
  if (target == kTargetAll) {
    CRunInstance* instance = FirstLive(InstanceWalk::ActiveRoom, 0, false);
    return instance ? Variable_ReadInstance(instance, id, arrayIndex, out) : false;
  }
  if (target >= kTargetInstanceBase) return Variable_ReadInstanceId(target, id, arrayIndex, out);
  if (target >= 0) return Variable_ReadObject(target, id, arrayIndex, out);
  return false;
}

bool Variable_WriteTarget(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  // With several instances the result of the last write is kept. With none it stays true, so
  // writing to an object that has no live instance is not a failure.
  bool answer = true;
  if (!ForEachWriteTarget(target, [&](CRunInstance* instance) {
        answer = Variable_WriteInstance(instance, id, arrayIndex, value);
      }))
    return false;
  return answer;
}

bool Variable_WriteTargetSlot(int32_t target, int32_t slot, int32_t arrayIndex, const ScriptValue* value) {
  int32_t slotCount = Code_Compiled_InstanceSlotCount();
  // The callback runs only for instances that came out of the directory, so the directory is set
  // whenever it is used inside.
  return ForEachWriteTarget(target, [&](CRunInstance* instance) {
    ScriptValue* slots = g_InstanceDirectory->VariableSlots(instance);
    // A slot number outside the game's slots names nothing to store into.
    if (slots && slot >= 0 && slot < slotCount) ScriptValue_WriteElement(&slots[slot], value, arrayIndex);
  });
}

bool Variable_ReadSelector(const VariableScope& scope, int32_t target, int32_t id, int32_t arrayIndex,
                           ScriptValue* out) {
  switch (target) {
    case kTargetSelf:
      return Variable_ReadInstance(scope.self, id, arrayIndex, out);
    case kTargetOther:
      return Variable_ReadInstance(scope.other, id, arrayIndex, out);
    // Reading from noone succeeds with the real 0, even when unset variables count as errors.
    case kTargetNoone:
      ScriptValue_Free(out);
      *out = ScriptValue_Real(0);
      return true;
    case kTargetGlobal:
      return Variable_ReadGlobal(id, arrayIndex, out);
    // A defined global takes precedence over self. Variable_WriteSelector makes the same choice,
    // and the two must agree or a value would be read from a place other than where it was
    // written.
    case kTargetImplicit:
      if (Variable_IsGlobalDefined(id)) return Variable_ReadGlobal(id, arrayIndex, out);
      return Variable_ReadInstance(scope.self, id, arrayIndex, out);
    case kTargetLocal:
      // Without locals the read fails and out is left untouched.
      return scope.locals && scope.locals->GetValue(id, arrayIndex, out);
    default:
      return Variable_ReadTarget(target, id, arrayIndex, out);
  }
}

bool Variable_WriteSelector(const VariableScope& scope, int32_t target, int32_t id, int32_t arrayIndex,
                            const ScriptValue* value) {
  switch (target) {
    case kTargetSelf:
      return Variable_WriteInstance(scope.self, id, arrayIndex, value);
    case kTargetOther:
      return Variable_WriteInstance(scope.other, id, arrayIndex, value);
    case kTargetNoone:
      // The value is dropped and the write counts as done.
      return true;
    case kTargetGlobal:
      return Variable_WriteGlobal(id, arrayIndex, value);
    case kTargetImplicit:
      if (Variable_IsGlobalDefined(id)) return Variable_WriteGlobal(id, arrayIndex, value);
      return Variable_WriteInstance(scope.self, id, arrayIndex, value);
    case kTargetLocal:
      if (!scope.locals) return false;
      scope.locals->SetValue(id, arrayIndex, value);
      return true;
    default:
      return Variable_WriteTarget(target, id, arrayIndex, value);
  }
}

// Rounds toward negative infinity: -0.5 gives -1, where a cast to int would give 0.
float Math_FloorFloat(float x) { return std::floor(x); }
