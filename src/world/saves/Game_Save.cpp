#include "world/saves/Game_Save.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List_Buffer.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"
#include "library/File_System.h"
#include "library/LoadSave_Files.h"
#include "library/LoadSave_Paths.h"
#include "input/Virtual_Buttons.h"
#include "world/gamedata/Game_Header.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/objects/Object_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/saves/Save_Buffer.h"

namespace {

constexpr int32_t kSaveBufferSize = 131072;

GameSaveRoomSlots g_slots;

// The queued load: a buffer of the game's (by index, looked up when applied, so a buffer the game
// deletes meanwhile is never touched) or one the load machinery owns.
struct QueuedLoad {
  bool waiting = false;
  int32_t gameBuffer = -1;
  std::unique_ptr<IBuffer> owned;
};
QueuedLoad g_queued;

using BufferPtr = std::unique_ptr<IBuffer>;

BufferPtr NewGrowBuffer(int32_t size) { return BufferPtr(Buffer_New(size, BUFFER_GROW, 1)); }

void WriteS32(IBuffer* b, int32_t v) { b->Write(BUFFER_S32, ScriptValue_Real(v)); }
void WriteF64(IBuffer* b, double v) { b->Write(BUFFER_F64, ScriptValue_Real(v)); }
// Our captions keep "none" as the empty text.
void WriteCaption(IBuffer* b, const std::string& text) { b->WriteString(text.empty() ? nullptr : text.c_str()); }

struct SavedGlobals {
  int32_t gameId = 0, room = -1, roomChange = kRoomChangeNone, transitionKind = 0, score = 0;
  bool showScore = false, showScoreSet = false;
  std::string scoreCaption;
  int32_t lives = 0;
  bool showLives = false;
  std::string livesCaption;
  double health = 0;
  bool showHealth = false;
  std::string healthCaption;
  int32_t cursorSprite = -1, stepCounter = 0;
  bool drawEvents = true;
};

bool ReadGlobals(IBuffer* buffer, SavedGlobals* g) {
  SaveReader r(buffer);
  if (r.S32() != kGameSaveVersion || !r.Ok()) return false;
  g->gameId = r.S32();
  g->room = r.S32();
  g->roomChange = r.S32();
  g->transitionKind = r.S32();
  g->score = r.S32();
  g->showScore = r.Flag();
  g->showScoreSet = r.Flag();
  g->scoreCaption = r.Caption();
  g->lives = r.S32();
  g->showLives = r.Flag();
  g->livesCaption = r.Caption();
  g->health = r.F64();
  g->showHealth = r.Flag();
  g->healthCaption = r.Caption();
  g->cursorSprite = r.S32();
  g->stepCounter = r.S32();
  g->drawEvents = r.Flag();
  return r.Ok();
}

void ApplyGlobals(const SavedGlobals& g) {
  g_GameHeader.gameId = g.gameId;
  g_Run.currentRoomIndex = g.room;
  g_Run.roomChangeCode = g.roomChange;
  g_Run.transitionKind = g.transitionKind;
  g_Run.score = g.score;
  g_Run.showScore = g.showScore;
  g_Run.showScoreSetByGame = g.showScoreSet;
  g_Run.scoreCaption = g.scoreCaption;
  g_Run.lives = g.lives;
  g_Run.showLives = g.showLives;
  g_Run.livesCaption = g.livesCaption;
  g_Run.health = g.health;
  g_Run.showHealth = g.showHealth;
  g_Run.healthCaption = g.healthCaption;
  g_Run.cursorSprite = g.cursorSprite;
  g_Run.stepCounter = g.stepCounter;
  g_Run.drawEventFlag = g.drawEvents;
}

// ---- running rooms ----

CRunRoom* SlotRoom(int32_t index) {
  if (g_slots.get) return g_slots.get(index);
  return index == g_Run.currentRoomIndex ? Room_Current() : nullptr;
}

int32_t SlotCount() {
  int32_t count = std::max(Room_Count(), 0);
  if (g_slots.count) count = std::max(count, g_slots.count());
  return std::max(count, g_Run.currentRoomIndex + 1);
}

// Rooms read from a save, not yet part of the world. Whatever is left here is freed.
struct StagedRooms {
  StagedRooms() = default;
  StagedRooms(const StagedRooms&) = delete;
  StagedRooms& operator=(const StagedRooms&) = delete;
  ~StagedRooms() {
    for (CRunRoom* room : rooms) delete room;
  }
  int32_t nextInstanceId = 0, nextTileId = 0;
  std::vector<CRunRoom*> rooms;
};

bool ReadRooms(IBuffer* buffer, StagedRooms* staged) {
  SaveReader r(buffer);
  int32_t count = r.Count(4);
  staged->nextInstanceId = r.S32();
  staged->nextTileId = r.S32();
  if (!r.Ok()) return false;
  staged->rooms.assign(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    bool present = r.Flag();
    if (!r.Ok()) return false;
    if (!present) continue;
    auto* room = new CRunRoom();
    staged->rooms[static_cast<size_t>(i)] = room;
    if (!room->Deserialise(buffer)) return false;
    // What the save does not carry comes from the room's definition.
    if (CRunRoom* definition = Room_Get(i)) {
      room->m_definition = definition->m_definition;
      room->m_creationCode = definition->m_creationCode;
    }
    room->m_tilesInDefinition = false;
  }
  return true;
}

// Moves the saved contents of `from` into the running room `to`; `from` keeps the old contents.
void Transplant(CRunRoom* to, CRunRoom* from) {
  std::swap(to->m_caption, from->m_caption);
  std::swap(to->m_width, from->m_width);
  std::swap(to->m_height, from->m_height);
  std::swap(to->m_speed, from->m_speed);
  std::swap(to->m_persistent, from->m_persistent);
  std::swap(to->m_colour, from->m_colour);
  std::swap(to->m_showColour, from->m_showColour);
  std::swap(to->m_creationCodeText, from->m_creationCodeText);
  std::swap(to->m_backgrounds, from->m_backgrounds);
  std::swap(to->m_viewsEnabled, from->m_viewsEnabled);
  std::swap(to->m_views, from->m_views);
  std::swap(to->m_tiles, from->m_tiles);
  std::swap(to->m_tilesInDefinition, from->m_tilesInDefinition);
  std::swap(to->m_lastFoundTile, from->m_lastFoundTile);
  std::swap(to->m_active, from->m_active);
  std::swap(to->m_deactivated, from->m_deactivated);
  to->m_creationIds.clear();
}

// The active instances of rooms other than the current one stay out of the id table and the
// object lists until their room is entered again. Deactivated ones keep their id-table entry (and
// are in no object list), as leaving a kept room leaves them: entering the room again does not
// enter them anew.
void SetAside(CRunRoom* room) {
  for (CRunInstance* i = room->m_active.first; i; i = i->next) {
    g_InstanceHash.RemoveValue(i->id, i);
    if (i->object) i->object->RemoveInstance(i);
  }
}

bool StagedRoomAt(const StagedRooms& staged, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(staged.rooms.size()) && staged.rooms[static_cast<size_t>(index)];
}

// The frame tick can carry out no change, the end, a restart, the stop after a fatal error and a
// move to a room the game has; any other code would leave the game without a room, or stop every
// step at its first stage for good.
bool CanMakeRoomChange(const StagedRooms& staged, int32_t code) {
  if (code == kRoomChangeNone || code == kRoomChangeEndGame || code == kRoomChangeRestart || code == kRoomChangeFatal)
    return true;
  return Room_Exists(code) || StagedRoomAt(staged, code);
}

bool CanCommit(const StagedRooms& staged, const SavedGlobals& globals) {
  int32_t savedRoom = globals.room;
  if (!StagedRoomAt(staged, savedRoom)) return false;
  if (!CanMakeRoomChange(staged, globals.roomChange)) {
    g_pConsoleOutput->Log("WARNING: game_load cannot make the room change %d of this save\n", globals.roomChange);
    return false;
  }
  if (g_slots.get && g_slots.set) return true;
  // Without the run loop's slots only the current room can be replaced.
  if (savedRoom == g_Run.currentRoomIndex && Room_Current()) return true;
  g_pConsoleOutput->Log("WARNING: game_load cannot change the room here\n");
  return false;
}

void CommitRooms(StagedRooms* staged, int32_t savedRoom) {
  int32_t staging = static_cast<int32_t>(staged->rooms.size());
  for (int32_t i = 0; i < staging; ++i)
    if (i != savedRoom && staged->rooms[i]) SetAside(staged->rooms[i]);

  bool withSlots = g_slots.get && g_slots.set;
  CRunRoom* oldCurrent = Room_Current();
  int32_t slots = std::max(SlotCount(), staging);
  std::vector<CRunRoom*> retired;
  for (int32_t i = 0; i < slots; ++i) {
    CRunRoom* existing = SlotRoom(i);
    CRunRoom* fresh = nullptr;
    if (i < staging) std::swap(fresh, staged->rooms[static_cast<size_t>(i)]);
    if (fresh && existing) {
      Transplant(existing, fresh);
      retired.push_back(fresh);
    } else if (fresh && withSlots) {
      g_slots.set(i, fresh);
    } else if (fresh) {
      retired.push_back(fresh);  // no slot to keep it in
    } else if (existing && withSlots) {
      g_slots.set(i, nullptr);
      retired.push_back(existing);
    }
  }
  Run_SetCurrentRoom(withSlots ? g_slots.get(savedRoom) : oldCurrent);
  // The instances of the current room entered the id table once each as they were read; a
  // second entry would outlive an instance that the end of the step removes.
  for (CRunRoom* room : retired) delete room;
}

// Saves what a failed load must put back: the global variables, which are read in place.
struct GlobalsSnapshot {
  BufferPtr globals = NewGrowBuffer(1024);
  GlobalsSnapshot() {
    Variable_SaveGlobals(globals.get());
    globals->Seek(0, 0);
  }
  void Restore() { Variable_LoadGlobals(globals.get()); }
};

// Blocks 1 to 3 are taken whole or not at all: a room read halfway cannot be run. The virtual
// buttons come last and only after them: when their block cannot be read (another version, or
// cut short) the load stops there, the buttons stay as they were and the blocks before it stay
// applied.
bool ApplyLoad(IBuffer* buffer) {
  SavedGlobals globals;
  if (!ReadGlobals(buffer, &globals)) return false;
  GlobalsSnapshot snapshot;
  StagedRooms staged;
  if (!Variable_LoadGlobals(buffer) || !ReadRooms(buffer, &staged) || !CanCommit(staged, globals)) {
    snapshot.Restore();
    return false;
  }
  CommitRooms(&staged, globals.room);
  ApplyGlobals(globals);
  Room_SetNextInstanceId(static_cast<uint32_t>(staged.nextInstanceId));
  Room_SetNextTileId(static_cast<uint32_t>(staged.nextTileId));
  if (Run_Hooks().setupWindowForViews) Run_Hooks().setupWindowForViews();
  return IO_LoadVirtualButtons(buffer);
}

void Queue(int32_t gameBuffer, std::unique_ptr<IBuffer> owned) {
  g_queued.waiting = true;
  g_queued.gameBuffer = gameBuffer;
  g_queued.owned = std::move(owned);
}

}  // namespace

void GameSave_SetRoomSlots(const GameSaveRoomSlots& slots) { g_slots = slots; }
const GameSaveRoomSlots& GameSave_RoomSlots() { return g_slots; }

void GameSave_WriteGlobals(IBuffer* b) {
  WriteS32(b, kGameSaveVersion);
  WriteS32(b, g_GameHeader.gameId);
  WriteS32(b, g_Run.currentRoomIndex);
  WriteS32(b, g_Run.roomChangeCode);
  WriteS32(b, g_Run.transitionKind);
  WriteS32(b, g_Run.score);
  WriteS32(b, g_Run.showScore ? 1 : 0);
  WriteS32(b, g_Run.showScoreSetByGame ? 1 : 0);
  WriteCaption(b, g_Run.scoreCaption);
  WriteS32(b, g_Run.lives);
  WriteS32(b, g_Run.showLives ? 1 : 0);
  WriteCaption(b, g_Run.livesCaption);
  WriteF64(b, g_Run.health);
  WriteS32(b, g_Run.showHealth ? 1 : 0);
  WriteCaption(b, g_Run.healthCaption);
  WriteS32(b, g_Run.cursorSprite);
  WriteS32(b, g_Run.stepCounter);
  WriteS32(b, g_Run.drawEventFlag ? 1 : 0);
}

bool GameSave_ReadGlobals(IBuffer* buffer) {
  SavedGlobals globals;
  if (!ReadGlobals(buffer, &globals)) return false;
  ApplyGlobals(globals);
  return true;
}

bool GameSave_WriteRooms(IBuffer* b) {
  int32_t count = SlotCount();
  WriteS32(b, count);
  WriteS32(b, Room_InstanceIdCounter());
  WriteS32(b, Room_TileIdCounter());
  for (int32_t i = 0; i < count; ++i) {
    CRunRoom* room = SlotRoom(i);
    WriteS32(b, room ? 1 : 0);
    if (room && !room->Serialise(b)) return false;
  }
  return true;
}

bool GameSave_Write(IBuffer* buffer) {
  GameSave_WriteGlobals(buffer);
  if (!Variable_SaveGlobals(buffer) || !GameSave_WriteRooms(buffer)) return false;
  IO_SaveVirtualButtons(buffer);
  return true;
}

bool GameSave_SaveBuffer(int32_t bufferIndex) {
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!buffer) return false;
  // A save that cannot be made whole leaves the buffer's position where it was.
  int32_t start = buffer->GetPosition();
  if (GameSave_Write(buffer)) return true;
  buffer->Seek(0, start);
  return false;
}

bool GameSave_Save(const char* fileName) {
  if (!fileName) return false;
  BufferPtr buffer = NewGrowBuffer(kSaveBufferSize);
  // A room that cannot be saved has been reported; no half-written save is left behind.
  if (!GameSave_Write(buffer.get())) return false;
  // Through _WriteFile, which tells on standard error why a save could not be written.
  std::string path = LoadSave_WritePath(fileName);
  if (path.empty()) {
    std::fprintf(stderr, "_WriteFile: %s\n", LoadSave_WhyNoPath(fileName, true).c_str());
    return false;
  }
  File_CreateParentFolders(path.c_str());
  return _WriteFile(path.c_str(), buffer->GetData(), buffer->GetPosition());
}

bool GameSave_Load(const char* fileName) {
  if (!fileName) return false;
  int32_t size = 0;
  uint8_t* data = nullptr;
  if (LoadSave_ExistsInSaveArea(fileName)) data = LoadSave_ReadFromSaveArea(fileName, &size);
  else if (LoadSave_ExistsInBundle(fileName)) data = LoadSave_ReadFromBundle(fileName, &size);
  if (!data) return false;
  BufferPtr buffer = NewGrowBuffer(size);
  if (size > 0) std::memcpy(buffer->GetData(), data, static_cast<size_t>(size));
  MemoryManager::Free(data);
  if (g_queued.waiting && g_queued.owned) {
    g_pConsoleOutput->Log("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  Queue(-1, std::move(buffer));
  return true;
}

bool GameSave_QueueLoad(int32_t bufferIndex) {
  if (g_queued.waiting && g_queued.owned) {
    g_pConsoleOutput->Log("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!Buffer_Get(bufferIndex)) {
    g_pConsoleOutput->Log("WARNING: No buffer available for %d\n", bufferIndex);
    return false;
  }
  Queue(bufferIndex, nullptr);
  return true;
}

bool GameSave_ApplyPending() {
  if (!g_queued.waiting) return false;
  QueuedLoad load = std::move(g_queued);
  g_queued = QueuedLoad{};
  IBuffer* buffer = load.owned ? load.owned.get() : Buffer_Get(load.gameBuffer);
  return buffer && ApplyLoad(buffer);
}

void GameSave_ClearQueue() { g_queued = QueuedLoad{}; }
