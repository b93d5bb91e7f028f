// The run state of the game (room-change code, score, lives and the other values the game and the
// frame tick share) and the command layer that built-ins call to create, destroy and change
// instances, move them and change rooms.
#pragma once
#include <cstdint>
#include <string>

class CRunInstance;

// Room-change codes; 0 or more goes to that room.
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeFatal = -400;

// The main loop runs while this is 1; the message pump clears it when the window closes.
extern int g_Running;

struct RunState {
  int paused = 0;
  int32_t roomChangeCode = kRoomChangeNone;
  int32_t currentRoomIndex = -1;
  int32_t transitionKind = 0;
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100;
  bool showScore = true;
  bool showScoreSetByGame = false;
  bool showLives = false;
  bool showHealth = false;
  std::string scoreCaption;  // empty: none
  std::string livesCaption;
  std::string healthCaption = "Health: ";
  int32_t viewCurrent = 0;
  int32_t stepCounter = 0;
  int32_t cursorSprite = -1;
  bool drawEventFlag = true;
  bool deviceResetRequested = false;
  int64_t deltaTime = 0;  // microseconds between the last two steps
  int32_t fps = 0;
};
extern RunState g_Run;

void Run_InitGlobals();
bool Run_RoomChangePending();

CRunInstance* Run_InstanceCreate(int32_t object, float x, float y);
void Run_InstanceDestroy(CRunInstance* instance);
void Run_InstanceChange(CRunInstance* instance, int32_t object, bool performEvents);
void Run_InstanceSetSprite(CRunInstance* instance, int32_t sprite);
void Run_MoveSnap(CRunInstance* instance, float hsnap, float vsnap);
void Run_MoveWrap(CRunInstance* instance, bool horizontal, bool vertical);
void Run_MoveTowardsPoint(CRunInstance* instance, float x, float y, float speed);
void Run_RoomGoto(int32_t room);
void Run_RoomGotoPrevious();
void Run_RoomGotoNext();
void Run_RoomRestart();
void Run_GameEnd();
void Run_GameRestart();
void Run_ScreenSave(const char* fileName);
