// What the frame tick and the step need of graphics, audio, the shell, the debugger, networking,
// particles and physics. Each owner installs its entries at start-up; a missing entry is skipped.
#pragma once
#include <cstdint>

class CRunRoom;

struct RunHooks {
  // Frame.
  void (*soundTick)() = nullptr;
  void (*resetDevice)() = nullptr;
  void (*beginFrame)() = nullptr;
  void (*endFrame)(bool present) = nullptr;
  void (*drawVirtualButtons)() = nullptr;
  void (*debugPoll)() = nullptr;
  void (*pumpMessages)() = nullptr;
  // Waits at most that many microseconds for a window event, returning as soon as one is queued
  // (it stays queued for the pump).
  void (*waitMessages)(int64_t microseconds) = nullptr;
  void (*postQuit)() = nullptr;
  // Rooms.
  void (*roomDraw)() = nullptr;
  void (*setupWindowForViews)() = nullptr;
  void (*clearEffectParticles)() = nullptr;
  void (*updateParticles)() = nullptr;
  void (*clearVirtualButtons)() = nullptr;
  void (*clearInput)() = nullptr;
  // Game start and end.
  void (*libraryRunInitCode)() = nullptr;
  bool (*extensionRunInit)() = nullptr;
  bool (*extensionRunFinal)() = nullptr;
  void (*setCursor)(int constant) = nullptr;
  void (*debugFormCreate)() = nullptr;
  void (*debugFormUpdate)() = nullptr;
  void (*debugFormClose)() = nullptr;
  // Step.
  void (*applyPendingGameLoad)() = nullptr;
  void (*servicesTick)() = nullptr;
  void (*networkingUpdate)() = nullptr;
  void (*steamUpdate)() = nullptr;
  // Runs script callbacks, polls HTTP and walks the finished asynchronous requests, calling
  // performAsync with each event number of 60 or more.
  void (*processAsync)(void (*performAsync)(int32_t number)) = nullptr;
  bool (*windowIsActive)() = nullptr;
  bool (*windowIsVisible)() = nullptr;
  void (*mouseRoomPosition)(int32_t* x, int32_t* y) = nullptr;
  // Steps the room's physics world; false when the room has none.
  bool (*physicsUpdate)(CRunRoom* room, int32_t roomSpeed, bool instancesOnPaths) = nullptr;
  void (*timingBegin)(uint32_t colour, const char* name) = nullptr;
  void (*timingEnd)() = nullptr;
  // Commands.
  void (*spriteSize)(int32_t sprite, int32_t* width, int32_t* height) = nullptr;
  void (*screenSave)(const char* fileName) = nullptr;
};

void Run_SetHooks(const RunHooks& hooks);
const RunHooks& Run_Hooks();
