// The timeline table: timelines by index with their names, and the TMLN chunk reader.
#pragma once
#include <cstdint>

#include "world/gamedata/Chunk_Readers.h"

class CTimeLine;

void TimeLine_Reset();
bool TimeLine_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
bool TimeLine_Prepare();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
const char* TimeLine_GetName(int32_t index);  // "<undefined>" for a bad or empty index
int32_t TimeLine_Find(const char* name);
int32_t TimeLine_Count();
int32_t TimeLine_Add();  // timelines are not made at run time: always -1
bool TimeLine_Delete(int32_t index);
