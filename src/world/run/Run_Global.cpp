/*
 * Holds the shared run state and carries out the commands on instances and rooms. Commands on
 * instances act at once and run the create and destroy events that belong to them, though
 * destroying just marks the instance for a later sweep. Commands that change the room or end the
 * game write a code to g_Run.roomChangeCode, which the frame loop acts on after the step, so the
 * last one given in a step wins.
 */
#include "world/run/Run_Global.h"

#include <cmath>
#include <string>

#include "core/code/Error_Report.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hooks.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Step.h"

int g_Running = 0;
RunState g_Run;

namespace {

void ReportWithNumber(const char* message, int32_t n, bool fatal) {
  Code_Error_Report((std::string(message) + std::to_string(n)).c_str(), fatal);
}

// The code is set after the report, so it replaces whatever room change was pending. The frame
// loop then clears g_Running.
void FatalRoomError(const char* message) {
  Code_Error_Report(message, true);
  g_Run.roomChangeCode = kRoomChangeFatal;
}

int32_t CurrentRoomIndex() { return g_Run.currentRoomIndex; }

}  // namespace

void Run_InitGlobals() {
  g_Running = 0;
  g_Run = RunState{};
}

// True for a game end or restart as well as for a change of room.
bool Run_RoomChangePending() { return g_Run.roomChangeCode != kRoomChangeNone; }

CRunInstance* Run_InstanceCreate(int32_t object, float x, float y) {
  CRunRoom* room = Room_Current();
  if (!Object_Exists(object) || !room) {
    ReportWithNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  CRunInstance* instance = room->AddInstance(x, y, object);
  // The create event runs before the caller gets the pointer, so values the caller sets afterwards
  // override those the event set.
  PerformInstanceEvent(instance, instance, ev_create, 0);
  instance->created = 1;
  return instance;
}

void Run_InstanceDestroy(CRunInstance* instance) {
  if (!instance) return;
  // The flag is set before the event, so a destroy command given inside the destroy event does not
  // run it again. The instance stays in its room, marked, until marked instances are removed.
  if (!instance->destroying) {
    instance->destroying = 1;
    PerformInstanceEvent(instance, instance, ev_destroy, 0);
  }
  instance->marked = 1;
}

void Run_InstanceChange(CRunInstance* instance, int32_t object, bool performEvents) {
  if (!instance || object == instance->object_index) return;
  if (!Object_Exists(object)) {
    ReportWithNumber("Asking to change into non-existing object: ", object, false);
    return;
  }
  // The destroy event runs as the old object and the create event below as the new one. An
  // instance already being destroyed has had its destroy event and skips it here.
  if (performEvents && !instance->destroying) PerformInstanceEvent(instance, instance, ev_destroy, 0);
  instance->ChangeObject(object);
  if (performEvents) PerformInstanceEvent(instance, instance, ev_create, 0);
}

void Run_InstanceSetSprite(CRunInstance* instance, int32_t sprite) {
  SpriteMaskInfo info;
  // The lookup serves as an existence test; info is not used further.
  if (!Sprite_Lookup(sprite, &info)) {
    ReportWithNumber("Setting instance to non-existing sprite: ", sprite, false);
    return;
  }
  instance->SetSprite(sprite);
}

// Moves to the nearest multiple, with halves going to the even one in the default rounding mode:
// with a snap of 16, x 24 becomes 32 and x 8 becomes 0. A snap of 0 or less leaves that axis
// alone.
void Run_MoveSnap(CRunInstance* instance, float hsnap, float vsnap) {
  float x = instance->x, y = instance->y;
  if (hsnap > 0) x = static_cast<float>(std::nearbyint(x / hsnap) * hsnap);
  if (vsnap > 0) y = static_cast<float>(std::nearbyint(y / vsnap) * vsnap);
  instance->SetPosition(x, y);
}

void Run_MoveWrap(CRunInstance* instance, bool horizontal, bool vertical) {
  CRunRoom* room = Room_Current();
  if (!room) return;
  int32_t width = 0, height = 0;
  if (Run_Hooks().spriteSize) Run_Hooks().spriteSize(instance->sprite_index, &width, &height);
  float w = static_cast<float>(width) * instance->image_xscale;
  float h = static_cast<float>(height) * instance->image_yscale;
  float x = instance->x, y = instance->y;
  float roomWidth = static_cast<float>(room->m_width), roomHeight = static_cast<float>(room->m_height);
  if (horizontal) {
    // Wraps only when moving outwards. In a room 640 wide with a sprite 32 wide, x -5 moving left
    // becomes 667, and x 645 moving right becomes -27, so the instance re-enters from just outside
    // the opposite edge.
    if (instance->hspeed < 0 && x < 0) x = roomWidth + x + w;
    else if (instance->hspeed > 0 && x >= roomWidth) x = x - roomWidth - w;
  }
  if (vertical) {
    if (instance->vspeed < 0 && y < 0) y = roomHeight + y + h;
    else if (instance->vspeed > 0 && y >= roomHeight) y = y - roomHeight - h;
  }
  instance->SetPosition(x, y);
}

void Run_MoveTowardsPoint(CRunInstance* instance, float x, float y, float speed) {
  // The offset to the point goes in as the two speed components to give the direction; the wanted
  // speed must be applied last.
  instance->SetHSpeed(x - instance->x);
  instance->SetVSpeed(y - instance->y);
  instance->SetSpeed(speed);
}

void Run_RoomGoto(int32_t room) {
  if (!Room_Exists(room)) {
    ReportWithNumber("Unexisting room number: ", room, true);
    g_Run.roomChangeCode = kRoomChangeFatal;
    return;
  }
  g_Run.roomChangeCode = room;
  g_Run.transitionKind = 0;
}

void Run_RoomGotoPrevious() {
  // The edge is tested before asking for a neighbour, and going past it is fatal: it ends the game
  // instead of staying in the room.
  if (CurrentRoomIndex() == Room_First()) return FatalRoomError("Moving to previous room before the first room.");
  Run_RoomGoto(Room_Previous(CurrentRoomIndex()));
}

void Run_RoomGotoNext() {
  if (CurrentRoomIndex() == Room_Last()) return FatalRoomError("Moving to next room after the last room.");
  Run_RoomGoto(Room_Next(CurrentRoomIndex()));
}

// A restart uses the same leave and enter path as a change to any other room.
void Run_RoomRestart() { Run_RoomGoto(CurrentRoomIndex()); }
void Run_GameEnd() { g_Run.roomChangeCode = kRoomChangeEndGame; }
void Run_GameRestart() { g_Run.roomChangeCode = kRoomChangeRestart; }

void Run_ScreenSave(const char* fileName) {
  if (!fileName || !*fileName) {
    Code_Error_Report("Trying to save screen to empty image file name.", false);
    return;
  }
  if (Run_Hooks().screenSave) Run_Hooks().screenSave(fileName);
}
