// The room table: rooms by index with their names, the room order, the current room, and the
// instance-id and tile-id counters.
#pragma once
#include <cstdint>
#include <vector>

#include "world/gamedata/Chunk_Readers.h"

class CRunRoom;

void Room_Reset();
bool Room_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
void Room_SetOrder(const std::vector<int32_t>& order);
const std::vector<int32_t>& Room_Order();
void Room_SetNextInstanceId(uint32_t value);
void Room_SetNextTileId(uint32_t value);
// The counters' current values (the last id given out).
int32_t Room_InstanceIdCounter();
int32_t Room_TileIdCounter();
bool Room_Prepare();

int32_t Room_Count();
CRunRoom* Room_Get(int32_t index);
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t target, int32_t source);
void Room_FreeAll();

// The running room the game is in (owned by the run loop), or null.
CRunRoom* Room_Current();
void Run_SetCurrentRoom(CRunRoom* room);
