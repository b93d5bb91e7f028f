// The object table: object definitions by object index, the OBJT chunk reader and start-up
// compilation of their events.
#pragma once
#include <cstdint>

#include "world/gamedata/Chunk_Readers.h"
#include "world/instances/Instance_Hash.h"

class CObjectDef;

extern CHashTable<CObjectDef> g_ObjectTable;

void Object_Init();
bool Object_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
void Object_LinkParents();
bool Object_Prepare();

bool Object_Exists(int32_t index);
CObjectDef* Object_Get(int32_t index);  // null when absent
const char* Object_GetName(int32_t index);  // "<undefined>" when absent
int32_t Object_Find(const char* name);
// The number of OBJT entries, raised by Object_Add. Also the bound of every walk up a parent
// chain, so a chain that loops (damaged data or object_set_parent) cannot hang.
int32_t Object_Count();
int32_t Object_Add();
bool Object_Delete(int32_t index);
void Object_FreeAll();

// The parent of an object by its parent index (0 to 99999 and present), else null.
CObjectDef* Object_ParentOf(const CObjectDef* object);
