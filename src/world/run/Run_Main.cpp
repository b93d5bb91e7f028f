/*
 * Paces the frames and drives the game through start, room entry, steps, room exit, restart and
 * stop. Each unpaused frame waits for its time slot, runs one step between the begin and end
 * hooks, and then acts on g_Run.roomChangeCode. Leaving a room copies its persistent instances
 * into g_carried; entering the next places them before its creation events run. g_runningRooms
 * owns the live rooms, and a persistent room stays there after it is left, its remaining instances
 * taken out of the hash and object lists. Times are microseconds from an origin that Timer_Init
 * moves.
 */
#include "world/run/Run_Main.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "world/gamedata/Game_Options.h"
#include "world/saves/Game_Save.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Lists.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Step.h"

namespace {

constexpr int64_t kMicroseconds = 1000000;
// The longest one call of Timer_Sleep may last: 3 seconds.
constexpr int64_t kMaxSleep = 3000000;
// A wait handles window events at least this often...
constexpr int64_t kEventSlice = 2000;
// ...and spends its last stretch pumping, so that it ends on time.
constexpr int64_t kPumpedTail = 1000;
constexpr int32_t kDefaultSpeed = 60;

int64_t SystemMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
TimerClock g_clock;
int64_t ClockNow() { return g_clock.now != nullptr ? g_clock.now() : SystemMicroseconds(); }
// Must stay below g_clock, which ClockNow reads while this value is being set.
int64_t g_timerOrigin = ClockNow();
int64_t g_lastStepTime = 0;
// The time slot given to the latest frame; the wait for the next one is measured from it.
int64_t g_nextFrameTime = 0;
int64_t g_fpsMark = 0;
int32_t g_framesThisSecond = 0;

// Indexed by room number, with null where no running room exists. The rooms are owned here.
std::vector<CRunRoom*> g_runningRooms;
// Owned copies that belong to no room, held between leaving one room and entering the next.
std::vector<CRunInstance*> g_carried;
RunHooks g_hooks;

void RunCode(CCode* code, CRunInstance* self) {
  ScriptValue result{};
  Code_Exec_RunReport(self, self, code, &result);
  ScriptValue_Free(&result);
}

void PumpMessages() {
  if (g_hooks.pumpMessages) g_hooks.pumpMessages();
}

CRunRoom* RunningRoom(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_runningRooms.size()) ? g_runningRooms[index] : nullptr;
}

int32_t RoomSpeed() {
  CRunRoom* room = Room_Current();
  if (!room) return kDefaultSpeed;
  // The correction is written back to the room. Run_Frame divides by this value, so it must not be
  // 0.
  if (room->m_speed <= 0) room->m_speed = 1;
  return room->m_speed;
}

void FreeRunningRooms() {
  for (CRunRoom*& room : g_runningRooms) {
    // The current room is cleared before its memory goes, so Room_Current does not keep pointing
    // at a deleted room.
    if (room == Room_Current()) Run_SetCurrentRoom(nullptr);
    delete room;
    room = nullptr;
  }
  g_runningRooms.clear();
}

// Instances whose state is carried into the next room take the place of a same-id instance there,
// or join the room as a new instance with the carried id.
void PlaceCarriedInstances(CRunRoom* room) {
  for (CRunInstance* carried : g_carried) {
    CRunInstance* existing = g_InstanceHash.Find(carried->id);
    if (existing && existing->linked == CRunInstance::Linked::Active) {
      existing->CopyFrom(*carried, true);
      existing->MoveToRoom(room);
      existing->carried = 1;
    } else {
      CRunInstance* added = room->AddInstance(carried->x, carried->y, carried->object_index);
      // The new instance is registered under the id it was created with. That entry must go before
      // CopyFrom replaces the id, and the instance is entered again under the carried one.
      g_InstanceHash.RemoveValue(added->id, added);
      added->CopyFrom(*carried, true);
      added->MoveToRoom(room);
      g_InstanceHash.Insert(added->id, added);
      // Tells RunCreationEvents to skip this instance, which was already created in an earlier
      // room.
      added->carried = 1;
      Instance_QueuePending(PendingList::DepthChange, added);
    }
    carried->Destroy();
    delete carried;
  }
  g_carried.clear();
}

void RunCreationEvents(CRunRoom* room) {
  // The list is moved out first, so events that add to it do not disturb the loop. Ids are looked
  // up one by one because an earlier event may have removed a later instance.
  std::vector<int32_t> ids = std::move(room->m_creationIds);
  room->m_creationIds.clear();
  for (int32_t id : ids) {
    CRunInstance* instance = g_InstanceHash.Find(id);
    if (!instance) continue;
    if (instance->carried) {
      instance->carried = 0;
      continue;
    }
    if (instance->marked || instance->deactivated) continue;
    PerformInstanceEvent(instance, instance, ev_create, 0);
    // The instance's own creation code runs after its object's create event and can therefore
    // override what that event set.
    if (instance->creation_code) RunCode(instance->creation_code, instance);
    instance->created = 1;
  }
}

void RunRoomCreationCode(CRunRoom* room) {
  if (!room->m_creationCode) return;
  CRunInstance blank(0, 0, 0, 0, false);  // in no list: the code's self and other
  RunCode(room->m_creationCode.get(), &blank);
  blank.Destroy();
}

void CarryPersistentInstances(CRunRoom* room) {
  for (CRunInstance* i = room->m_active.first; i;) {
    // Read before the body, which may delete the instance.
    CRunInstance* next = i->next;
    if (i->persistent && !i->marked && !i->deactivated) {
      auto* copy = new CRunInstance(i->x, i->y, i->id, i->object_index, false);
      copy->CopyFrom(*i, false);
      g_carried.push_back(copy);
      // The original must be out of the room, the hash and the pending lists before it is deleted,
      // or they would be left with a dangling pointer. Its copy in g_carried keeps the id.
      room->UnlinkInstance(i);
      i->marked = 1;
      g_InstanceHash.RemoveValue(i->id, i);
      Instance_ForgetPending(i);
      i->Destroy();
      delete i;
    }
    i = next;
  }
}

// The room is drawn once on entry, after the frame that changed rooms has ended: in a frame of its
// own, so that its drawing lands in the screen and pixels read back there are its own. The frame of
// a change of room is not presented.
void DrawEnteredRoom() {
  if (!g_hooks.roomDraw) return;
  if (g_hooks.beginFrame) g_hooks.beginFrame();
  g_hooks.roomDraw();
  if (g_hooks.endFrame) g_hooks.endFrame(false);
}

}  // namespace

// Replaces the whole table, so an owner that adds its entries must start from a copy of
// Run_Hooks() or it drops those of the others.
void Run_SetHooks(const RunHooks& hooks) { g_hooks = hooks; }
const RunHooks& Run_Hooks() { return g_hooks; }

void Run_InstallRoomSlots() {
  GameSaveRoomSlots slots;
  slots.count = [] { return static_cast<int32_t>(g_runningRooms.size()); };
  slots.get = RunningRoom;
  // Grows the table to fit the index. A room stored here is owned by the table from then on, since
  // FreeRunningRooms deletes it.
  slots.set = [](int32_t index, CRunRoom* room) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= g_runningRooms.size()) g_runningRooms.resize(static_cast<size_t>(index) + 1);
    g_runningRooms[static_cast<size_t>(index)] = room;
  };
  GameSave_SetRoomSlots(slots);
}

void Timer_SetClock(const TimerClock& clock) {
  // A clock counts only if it has both functions; otherwise the system clock is used. The origin
  // is taken again because readings of two clocks cannot be compared.
  g_clock = clock.now != nullptr && clock.sleep != nullptr ? clock : TimerClock{};
  g_timerOrigin = ClockNow();
}

void Timer_Init() {
  // The last step and the next frame move with the origin, so that starting the timer again (a
  // restart) changes neither the next step's delta nor the frame pace. `fps` counts the timer's
  // whole seconds, which start again with it.
  const int64_t origin = ClockNow();
  // If the origin moves on by 5000000, a last step at 4990000 becomes -10000, still 10000 before
  // the new zero.
  const int64_t moved = origin - g_timerOrigin;
  g_lastStepTime -= moved;
  g_nextFrameTime -= moved;
  g_fpsMark = 0;
  g_framesThisSecond = 0;
  g_timerOrigin = origin;
}

int64_t Timer_GetTime() { return ClockNow() - g_timerOrigin; }

// The raw reading, which goes on unchanged when Timer_Init moves the origin.
int64_t Timer_GetClockTime() { return ClockNow(); }

namespace {
// Blocks for at most that long; the window's wait returns early when an event arrives.
void WaitAtMost(int64_t microseconds) {
  // A test clock comes first, then the window's wait, and a plain thread sleep if neither is
  // there.
  if (g_clock.sleep != nullptr)
    g_clock.sleep(microseconds);
  else if (g_hooks.waitMessages != nullptr)
    g_hooks.waitMessages(microseconds);
  else
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
}  // namespace

void Timer_Sleep(int64_t microseconds) {
  if (microseconds <= 0) return;
  if (microseconds > kMaxSleep) microseconds = kMaxSleep;
  const int64_t start = Timer_GetTime();
  const int64_t until = start + microseconds;
  // A test clock moves only while slept on, so it has no pumped tail.
  const int64_t tail = g_clock.sleep != nullptr ? 0 : kPumpedTail;
  // Sleeps in slices of at most 2000 and pumps messages after each. With 2666 left it waits 1666,
  // then pumps through the last 1000. The test against start ends the wait if the time falls back,
  // as it does when the timer is started again.
  for (int64_t now = start; now < until && now >= start; now = Timer_GetTime()) {
    const int64_t left = until - now;
    if (left > tail) WaitAtMost(std::min(left - tail, kEventSlice));
    PumpMessages();
  }
}

void Base_WaitMicroseconds(int64_t microseconds) { Timer_Sleep(microseconds); }

int64_t Run_LastStepTime() { return g_lastStepTime; }
void Run_SetLastStepTime(int64_t time) { g_lastStepTime = time; }

// For a game that is already running this just lifts the pause and resets the loop's timing; the
// rooms stay as they are.
void Run_Start() {
  if (g_Running == 0) {
    g_Running = 1;
    StartGame();
  }
  g_Running = 1;
  g_Run.paused = 0;
  Run_EnterMainLoop();
}

void Run_EnterMainLoop() {
  Timer_Init();
  // The first frame is paced from now, so time spent loading is not taken for a late frame.
  g_nextFrameTime = g_fpsMark = Timer_GetTime();
  g_Run.fps = 0;
  g_framesThisSecond = 0;
  PumpMessages();
  g_pConsoleOutput->Log("**********************************.\n");
  g_pConsoleOutput->Log("Entering main loop.\n");
  g_pConsoleOutput->Log("**********************************.\n");
  // Read last, so that the first step's delta leaves out the pumping and logging above.
  g_lastStepTime = Timer_GetTime();
}

// Returns the speed to run at next: that of the current room, or the default when the game has
// just ended.
int32_t Run_Frame() {
  MemoryManager::NextFrame();
  int64_t now = Timer_GetTime();
  // A slot that lies ahead of the clock would make the wait too long, so it is pulled back to now.
  if (g_nextFrameTime > now) g_nextFrameTime = now;
  int32_t speed = RoomSpeed();
  // At speed 30 a frame lasts 33333; if 10000 have passed since the last slot, the wait is 23333.
  // A late frame waits 0 and its slot becomes now, so lost time is not made up by faster frames.
  int64_t wait = kMicroseconds / speed - (now - g_nextFrameTime);
  if (wait < 0) wait = 0;
  if (static_cast<float>(wait) > static_cast<float>(kMicroseconds)) wait = kMicroseconds;
  Timer_Sleep(wait);
  g_nextFrameTime = now + wait;

  if (g_fpsMark > g_nextFrameTime) g_fpsMark = g_nextFrameTime;
  // Compares whole seconds: going from 1990000 to 2010000 passes from 1 to 2, which publishes the
  // frame count and starts a new one.
  if (g_nextFrameTime / kMicroseconds > g_fpsMark / kMicroseconds) {
    g_Run.fps = g_framesThisSecond;
    g_framesThisSecond = 0;
    g_fpsMark = g_nextFrameTime;
  }
  ++g_framesThisSecond;

  if (g_hooks.soundTick) g_hooks.soundTick();
  if (!g_Run.paused) {
    if (g_Run.deviceResetRequested) {
      if (g_hooks.resetDevice) g_hooks.resetDevice();
      g_Run.deviceResetRequested = false;
    }
    if (g_hooks.beginFrame) g_hooks.beginFrame();
    Run_Step();
    if (g_hooks.drawVirtualButtons) g_hooks.drawVirtualButtons();
    // A pending change to a room (0 or more) keeps the frame from being presented; the negative
    // codes do not.
    if (g_hooks.endFrame) g_hooks.endFrame(g_Run.roomChangeCode < 0 && g_Run.drawEventFlag);
    int32_t code = g_Run.roomChangeCode;
    if (code == kRoomChangeEndGame || code == kRoomChangeFatal) {
      g_Running = 0;
      return kDefaultSpeed;
    }
    if (code == kRoomChangeRestart) {
      // The old rooms must be gone before StartGame builds the table anew. Entering the first room
      // then clears the restart code.
      Run_StopGame();
      StartGame();
    } else if (code >= 0) {
      Run_LeaveRoom(false);
      Run_EnterRoom(code, false);
    }
  }
  if (g_hooks.debugPoll) g_hooks.debugPoll();
  return RoomSpeed();
}

void StartGame() {
  g_pConsoleOutput->Log("StartGame()\n");
  Timer_Init();
  Object_BuildEventLists();
  g_Run.score = 0;
  g_Run.lives = -1;
  g_Run.cursorSprite = -1;
  g_Run.stepCounter = 0;
  g_Run.transitionKind = 0;
  if (g_hooks.debugFormCreate) g_hooks.debugFormCreate();
  if (g_hooks.libraryRunInitCode) g_hooks.libraryRunInitCode();
  // When the extensions fail to start, no room is entered and the running rooms are left
  // untouched.
  if (g_hooks.extensionRunInit && !g_hooks.extensionRunInit()) return;
  if (g_hooks.setCursor) g_hooks.setCursor(g_GameOptions.showCursor ? 0 : -1);
  FreeRunningRooms();
  g_runningRooms.assign(static_cast<size_t>(std::max(Room_Count(), 0)), nullptr);
  // On a restart, leaving the last room has put its persistent instances into g_carried; without
  // this they would turn up in the first room.
  Run_FreeCarriedInstances();
  Run_EnterRoom(Room_First(), true);
  g_pConsoleOutput->Log("StartGame() - DONE\n");
  MemoryManager::ReportUsage();
}

void Run_StopGame() {
  if (g_hooks.debugFormClose) g_hooks.debugFormClose();
  // The end events need a live room, so it is left before the running rooms are freed. That second
  // call also deletes persistent rooms that were kept.
  Run_LeaveRoom(true);
  FreeRunningRooms();
  if (g_hooks.extensionRunFinal && g_hooks.extensionRunFinal() && g_hooks.setCursor) g_hooks.setCursor(0);
}

void Run_EnterRoom(int32_t index, bool first) {
  // Cleared before any event runs, so a room change asked for during entry survives and is handled
  // after a later step.
  g_Run.roomChangeCode = kRoomChangeNone;
  if (g_hooks.clearInput) g_hooks.clearInput();
  if (g_hooks.clearEffectParticles) g_hooks.clearEffectParticles();
  // A kept room or a defined one: any other number (a damaged room order) must not size the
  // running-room table.
  CRunRoom* room = RunningRoom(index);
  CRunRoom* definition = room ? nullptr : Room_Get(index);
  if (!room && !definition) return;
  if (static_cast<int32_t>(g_runningRooms.size()) <= index) g_runningRooms.resize(static_cast<size_t>(index) + 1);
  g_Run.currentRoomIndex = index;

  bool built = room == nullptr;
  if (room) {
    Run_SetCurrentRoom(room);
    // The instances rejoin as they were left: their own depth, visibility and the rest stay.
    for (CRunInstance* i = room->m_active.first; i; i = i->next) {
      if (i->object) {
        // Taking the instance off first keeps one that is still listed from being listed twice.
        i->object->RemoveInstance(i);
        i->object->AddInstance(i);
      }
      g_InstanceHash.Insert(i->id, i);
    }
  } else {
    room = new CRunRoom();
    room->CloneFrom(definition, true);
    // The room is stored and made current before any event runs, because commands given in events
    // act on the current room.
    g_runningRooms[static_cast<size_t>(index)] = room;
    Run_SetCurrentRoom(room);
  }
  if (g_hooks.setupWindowForViews) g_hooks.setupWindowForViews();
  // Must come before the creation events: it flags the carried instances, including those that
  // replaced one of the same id, so their create event is not run again.
  PlaceCarriedInstances(room);
  if (built) RunCreationEvents(room);
  room->RemoveMarked();
  if (first) {
    PerformEventAll(ev_other, ev_game_start);
    room->RemoveMarked();
  }
  // A kept room skips its creation events and creation code, but the room start event below runs
  // on each entry.
  if (built) RunRoomCreationCode(room);
  PerformEventAll(ev_other, ev_room_start);
  room->RemoveMarked();
  // Not drawn if the events above have already asked for another room or a game end.
  if (g_Run.roomChangeCode == kRoomChangeNone && g_Run.drawEventFlag) DrawEnteredRoom();
}

void Run_LeaveRoom(bool ending) {
  CRunRoom* room = Room_Current();
  if (!room) return;
  room->RemoveMarked();
  // The code is set aside while the end events run and put back afterwards, so a room change asked
  // for in those events is dropped.
  int32_t code = g_Run.roomChangeCode;
  g_Run.roomChangeCode = kRoomChangeNone;
  PerformEventAll(ev_other, ev_room_end);
  room->RemoveMarked();
  if (ending) {
    PerformEventAll(ev_other, ev_game_end);
    room->RemoveMarked();
  }
  g_Run.roomChangeCode = code;
  if (g_hooks.clearVirtualButtons) g_hooks.clearVirtualButtons();
  // Done after the end events, so an instance they make persistent still comes along.
  CarryPersistentInstances(room);

  int32_t index = g_Run.currentRoomIndex;
  if (room->m_persistent) {
    // A kept room's instances leave the hash and the object lists, so lookups and events in the
    // next room do not reach them. The room stays current until the next one is entered.
    for (CRunInstance* i = room->m_active.first; i; i = i->next) {
      if (i->marked || i->deactivated || i->persistent) continue;
      if (i->object) i->object->RemoveInstance(i);
      g_InstanceHash.RemoveValue(i->id, i);
    }
    return;
  }
  // The slot is cleared only if it holds this very room, so another room stored there is not lost.
  if (RunningRoom(index) == room) g_runningRooms[static_cast<size_t>(index)] = nullptr;
  Run_SetCurrentRoom(nullptr);
  delete room;
}

void Run_ApplyPending() {
  CRunRoom* room = Room_Current();
  if (!room) return;
  // Each list is tested when its turn comes, so depth changes or activations queued by an earlier
  // stage are applied in the same call.
  if (!Instance_Pending(PendingList::ObjectChange).empty()) Run_ApplyObjectChanges(room);
  if (!Instance_Pending(PendingList::DepthChange).empty()) Run_ApplyDepthChanges(room);
  if (!Instance_Pending(PendingList::Activation).empty()) {
    room->ApplyActivation();
    Instance_ClearPending(PendingList::Activation);
  }
}

// The activation list is left alone.
void Run_ClearPending() {
  Instance_ClearPending(PendingList::ObjectChange);
  Instance_ClearPending(PendingList::DepthChange);
}

void Run_Pause() { g_Run.paused = 1; }

void Run_StepIfPaused() {
  if (g_Running && g_Run.paused) Run_SingleStep();
}

// Runs one step outside the paced loop, with no wait and no frame count, then handles the
// room-change code as Run_Frame does.
void Run_SingleStep() {
  PumpMessages();
  // A paused loop ends no frame: the first step after the pause opens the one it draws in.
  if (g_hooks.beginFrame) g_hooks.beginFrame();
  Run_Step();
  if (g_Run.roomChangeCode == kRoomChangeNone && g_Run.drawEventFlag) {
    if (g_hooks.endFrame) g_hooks.endFrame(true);
    if (g_hooks.beginFrame) g_hooks.beginFrame();
  }
  int32_t code = g_Run.roomChangeCode;
  if (code == kRoomChangeEndGame || code == kRoomChangeFatal) {
    g_Running = 0;
  } else if (code == kRoomChangeRestart) {
    Run_StopGame();
    StartGame();
  } else if (code >= 0) {
    Run_LeaveRoom(false);
    Run_EnterRoom(code, false);
  }
  PumpMessages();
}

void Run_Stop(bool debugMode) {
  g_Running = 0;
  g_Run.paused = 0;
  // In debug mode only the flags change: the rooms stay alive and no end events run.
  if (debugMode) return;
  Run_StopGame();
  if (g_hooks.debugFormClose) g_hooks.debugFormClose();
  if (g_hooks.postQuit) g_hooks.postQuit();
}

// The copies belong to no room, so freeing the rooms does not reach them.
void Run_FreeCarriedInstances() {
  for (CRunInstance* i : g_carried) {
    i->Destroy();
    delete i;
  }
  g_carried.clear();
}

void Instance_FreeAll() { Instance_HashDeleteAll(HashFreeMode::DestroyAndFree); }
