// Saved games: the whole running state (game globals, global variables, the running rooms with
// their instances, the virtual buttons) written to a buffer or a file of the save area, and
// loads that are queued and applied at the start of the next step.
#pragma once
#include <cstdint>

class CRunRoom;
class IBuffer;

constexpr int32_t kGameSaveVersion = 851;

void GameSave_WriteGlobals(IBuffer* buffer);
// False, with nothing changed, when the version is not 851 or the block is cut short.
bool GameSave_ReadGlobals(IBuffer* buffer);
// False (after the room's fatal report) when a room cannot be saved.
bool GameSave_WriteRooms(IBuffer* buffer);
// Blocks 1 to 4 at the buffer's position; false when a room cannot be saved.
bool GameSave_Write(IBuffer* buffer);

// Writes blocks 1 to 4 into the buffer of the buffer table; false when there is none.
bool GameSave_SaveBuffer(int32_t bufferIndex);
// Writes a saved game into the save area (through a replacement put in place whole).
bool GameSave_Save(const char* fileName);
// Queues the file (from the save area, else the game's files) for the next step.
bool GameSave_Load(const char* fileName);
// Queues the buffer for the next step; the buffer stays the game's.
bool GameSave_QueueLoad(int32_t bufferIndex);
// The first stage of each step: applies a queued load. The game globals, global variables and
// rooms are read into a staging copy first, so a damaged or foreign file leaves the world as it
// was; a virtual-button block that cannot be read stops the load after them. False unless every
// block was applied.
bool GameSave_ApplyPending();
// Drops a queued load (a buffer owned by the load machinery is deleted).
void GameSave_ClearQueue();

// The running rooms by room index, which the run loop owns. Without these only the current
// room takes part in saving and loading.
struct GameSaveRoomSlots {
  int32_t (*count)() = nullptr;
  CRunRoom* (*get)(int32_t index) = nullptr;
  // Puts a room (or null) in the slot; the slot's previous room is the caller's to free.
  void (*set)(int32_t index, CRunRoom* room) = nullptr;
};
void GameSave_SetRoomSlots(const GameSaveRoomSlots& slots);
const GameSaveRoomSlots& GameSave_RoomSlots();
