// The path table: paths by index with their names, and the PATH chunk reader.
#pragma once
#include <cstdint>

#include "world/gamedata/Chunk_Readers.h"

class CMotionPath;

void Path_Init();
void Path_FreeAll();
bool Path_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
bool Path_Exists(int32_t index);
CMotionPath* Path_Get(int32_t index);
const char* Path_GetName(int32_t index);  // "<undefined>" for a bad index
int32_t Path_Find(const char* name);
int32_t Path_Count();
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
