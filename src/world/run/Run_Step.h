// One game step: its stages in their fixed order, and event dispatch through the parent chain.
#pragma once
#include <cstdint>

class CEvent;
class CRunInstance;

struct EventHandler {
  CEvent* event = nullptr;
  int32_t objectIndex = -1;
};
EventHandler FindEventHandler(int32_t objectIndex, int32_t type, int32_t number);

void PerformEvent(CRunInstance* self, CRunInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void PerformInstanceEvent(CRunInstance* instance, CRunInstance* other, int32_t type, int32_t number);
void PerformEventAll(int32_t type, int32_t number);
void PerformTimelineMoment(CRunInstance* self, CRunInstance* other, int32_t timeline, int32_t moment);

void Run_Step();

// Stages, each walking the per-event object lists.
void Event_DoStep(int32_t number);
void Event_DoAlarms();
void Event_DoTimelines();
void Event_DoKeys();
void Event_DoJoysticks();
void Event_DoMouse();
bool Run_UpdateMotion(bool instancesOnPaths);
void Event_DoBoundaries();
void Event_ProcessAsync();
void Event_DoAsync(int32_t number);
void Event_DoCollisions();
