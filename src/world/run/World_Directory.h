// The game world's side of variable access, and the world's start-up registration: its chunk
// readers, module resets, prepare steps and the names error reports show.
#pragma once
#include "core/variables/Variable_Access.h"

class WorldDirectory : public IInstanceDirectory {
 public:
  CVariableList* VariableList(CRunInstance* instance) override;
  ScriptValue* VariableSlots(CRunInstance* instance) override;
  bool IsMarked(CRunInstance* instance) override;
  bool IsDeactivated(CRunInstance* instance) override;
  bool IsLive(CRunInstance* instance) override;
  int32_t ObjectIndex(CRunInstance* instance) override;
  CRunInstance* FindInstance(int32_t id) override;
  CObjectDef* FindObject(int32_t objectIndex) override;
  void Walk(InstanceWalk walk, int32_t objectIndex, Visitor visit, void* context) override;
  void CollectLive(InstanceWalk walk, int32_t objectIndex, bool ofObject, std::vector<CRunInstance*>* out) override;
};

// Installs the directory and registers the OBJT, ROOM, PATH and TMLN readers, the module resets,
// the timeline, object and room prepare steps, the header's room hooks and the error-report names.
void World_Init();
