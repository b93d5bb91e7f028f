// A small stand-in for the game world's instances, for variable access tests.
#pragma once
#include <deque>
#include <vector>

#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"

struct FakeInstance {
  int32_t id = 0;
  int32_t object = 0;
  bool marked = false;
  bool deactivated = false;
  // When false, VariableList answers null, as for an instance that has no variable list.
  bool hasList = true;
  double x = 0;  // built-in variable "fake_x" of the tests
  CVariableList variables;
  // Raw values that the vector does not release, hence the loop in the destructor.
  std::vector<ScriptValue> slots;

  ~FakeInstance() {
    for (ScriptValue& slot : slots) ScriptValue_Free(&slot);
  }
  // The pointer is only a disguise: it must go back through FakeWorld::Of and must not be
  // dereferenced as a CRunInstance.
  CRunInstance* Handle() { return reinterpret_cast<CRunInstance*>(this); }
};

// Installs itself as the process-wide instance directory for its lifetime. Worlds must not
// overlap, because the destructor of one sets the directory to null for the other as well.
class FakeWorld : public IInstanceDirectory {
 public:
  // A deque, because appending leaves references to existing elements valid, and the lists below
  // and the tests keep such pointers.
  std::deque<FakeInstance> instances;
  // Add fills active alone; tests assign the pending lists themselves.
  std::vector<FakeInstance*> active, pendingChange, pendingActivation;
  int visits = 0;

  FakeWorld() { Variable_SetInstanceDirectory(this); }
  ~FakeWorld() override { Variable_SetInstanceDirectory(nullptr); }

  // Adds an instance to the room's active list (in order) and returns it.
  FakeInstance& Add(int32_t id, int32_t object, int slotCount = 0) {
    FakeInstance& i = instances.emplace_back();
    i.id = id;
    i.object = object;
    i.slots.assign(static_cast<size_t>(slotCount), ScriptValue{});
    active.push_back(&i);
    return i;
  }

  static FakeInstance* Of(CRunInstance* instance) { return reinterpret_cast<FakeInstance*>(instance); }

  CVariableList* VariableList(CRunInstance* instance) override {
    return Of(instance)->hasList ? &Of(instance)->variables : nullptr;
  }
  ScriptValue* VariableSlots(CRunInstance* instance) override {
    // An empty vector's data() may be non-null, so the case without slots is answered explicitly.
    return Of(instance)->slots.empty() ? nullptr : Of(instance)->slots.data();
  }
  bool IsMarked(CRunInstance* instance) override { return Of(instance)->marked; }
  bool IsDeactivated(CRunInstance* instance) override { return Of(instance)->deactivated; }
  int32_t ObjectIndex(CRunInstance* instance) override { return Of(instance)->object; }
  // Searches the instances of all lists, so one that was taken out of active is still found by id.
  CRunInstance* FindInstance(int32_t id) override {
    for (FakeInstance& i : instances)
      if (i.id == id) return i.Handle();
    return nullptr;
  }
  CObjectDef* FindObject(int32_t) override { return nullptr; }
  // Marked and deactivated instances are handed out too, and the pending walks ignore objectIndex,
  // so filtering is left to the caller.
  void Walk(InstanceWalk walk, int32_t objectIndex, Visitor visit, void* context) override {
    // Walking a copy keeps the loop valid if the visitor changes one of the lists.
    std::vector<FakeInstance*> list;
    switch (walk) {
      case InstanceWalk::ActiveRoom:
        list = active;
        break;
      case InstanceWalk::ObjectInstances:
        for (FakeInstance* i : active)
          if (i->object == objectIndex) list.push_back(i);
        break;
      case InstanceWalk::PendingObjectChange:
        list = pendingChange;
        break;
      case InstanceWalk::PendingActivation:
        list = pendingActivation;
        break;
    }
    for (FakeInstance* i : list) {
      ++visits;
      // A visitor ends the walk by returning false; that last visit has already been counted.
      if (!visit(i->Handle(), context)) return;
    }
  }
};

// Registers the built-in variables of the tests once per process: "fake_x" (read and write) and
// "fake_fps" (read-only, always 30). Returns the id of "fake_x".
inline int32_t FakeBuiltins_Register() {
  static int32_t xId = -1;
  if (xId >= 0) return xId;
  Variable_RegisterBuiltIn(
      "fake_x",
      [](CRunInstance* self, int, ScriptValue* out) {
        // Releases a string or array left in out before it is overwritten.
        ScriptValue_Free(out);
        *out = ScriptValue_Real(FakeWorld::Of(self)->x);
        return true;
      },
      [](CRunInstance* self, int, const ScriptValue* value) {
        FakeWorld::Of(self)->x = value->real;
        return true;
      });
  Variable_RegisterBuiltIn(
      "fake_fps",
      [](CRunInstance*, int, ScriptValue* out) {
        ScriptValue_Free(out);
        *out = ScriptValue_Real(30);
        return true;
      },
      nullptr);
  xId = Variable_BuiltInIndex("fake_x");
  return xId;
}
