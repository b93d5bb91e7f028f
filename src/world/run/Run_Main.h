// The game's clock and room sequencing: the frame tick, game start and stop, entering and leaving
// rooms (persistent rooms and instances included), the pending lists and the timer.
#pragma once
#include <cstdint>

class CRunRoom;

void Timer_Init();
int64_t Timer_GetTime();  // microseconds since Timer_Init
// Microseconds on the timer's clock from a fixed point that Timer_Init does not move: spans that
// may lie across a restart of the game are measured on it.
int64_t Timer_GetClockTime();
// Waits that long, handling window events throughout (the message pump runs at least every few
// milliseconds, and at once when the window's wait sees an event).
void Timer_Sleep(int64_t microseconds);
// A clock in place of the system's, so that frame pacing can be tested without waiting: `now`
// answers monotonic microseconds and `sleep` passes at most that much time (it stands for the
// window's wait, so it may return early). Null members restore the system clock.
struct TimerClock {
  int64_t (*now)() = nullptr;
  void (*sleep)(int64_t microseconds) = nullptr;
};
void Timer_SetClock(const TimerClock& clock);
// The text helpers' wait, forwarded to the timer.
void Base_WaitMicroseconds(int64_t microseconds);

void Run_Start();
void Run_EnterMainLoop();
int32_t Run_Frame();
void StartGame();
void Run_StopGame();
void Run_EnterRoom(int32_t room, bool first);
void Run_LeaveRoom(bool ending);
void Run_ApplyPending();
void Run_ClearPending();

void Run_Pause();
void Run_StepIfPaused();
void Run_SingleStep();
void Run_Stop(bool debugMode);

// Lets saved games reach the running rooms.
void Run_InstallRoomSlots();
void Run_FreeCarriedInstances();
void Instance_FreeAll();

int64_t Run_LastStepTime();
void Run_SetLastStepTime(int64_t time);
