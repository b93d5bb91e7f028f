#include "world/instances/Instance_Hash.h"

#include "world/instances/Instance_Class.h"

CHashTable<CRunInstance> g_InstanceHash;

void Instance_HashDelete(int32_t id, HashFreeMode mode) {
  CRunInstance* instance = g_InstanceHash.Remove(id);
  // Releasing twice is harmless, so both freeing modes end the same way here.
  if (instance && mode != HashFreeMode::DropNode) delete instance;
}

void Instance_HashDeleteAll(HashFreeMode mode) {
  std::vector<CRunInstance*> all = g_InstanceHash.Values();
  g_InstanceHash.Clear();
  if (mode == HashFreeMode::DropNode) return;
  for (CRunInstance* instance : all) delete instance;
}
