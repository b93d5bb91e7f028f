// Keyboard and mouse state in two copies: the window side, written as messages arrive, and the game
// side, latched once per step so that a whole step sees one consistent state.
#pragma once
#include <cstdint>
#include <string>

constexpr int kKeyCount = 256;
constexpr int kMouseDevices = 5;
constexpr int kMouseButtons = 3;
constexpr int kTypedTextCapacity = 1025;  // UTF-16 units, zero-terminated: 1024 of them

struct MouseDeviceState {
  int32_t lastButton = 0;
  int32_t currentButton = 0;
  uint8_t held[kMouseButtons] = {};
  uint8_t pressed[kMouseButtons] = {};
  uint8_t released[kMouseButtons] = {};
  uint8_t wheelUp = 0;
  uint8_t wheelDown = 0;
  int32_t x = 0;
  int32_t y = 0;
};

struct GameInputState {
  uint8_t held[kKeyCount] = {};
  uint8_t pressed[kKeyCount] = {};
  uint8_t released[kKeyCount] = {};
  int32_t lastKey = 0;
  int32_t currentKey = 0;
  uint16_t lastChar = 0;
  char16_t typedText[kTypedTextCapacity] = {};
  MouseDeviceState mouse[kMouseDevices];
  int32_t windowMouseX = 0;
  int32_t windowMouseY = 0;
  int32_t cursorScreenX = 0;
  int32_t cursorScreenY = 0;
};

// What the step latch needs of the platform and of the other input devices.
struct InputHooks {
  void (*getCursorPos)(int32_t* x, int32_t* y) = nullptr;
  void (*pollGamepads)() = nullptr;
  void (*updateVirtualButtons)() = nullptr;
  void (*initVirtualButtons)() = nullptr;
  void (*freeVirtualButtons)() = nullptr;
  void (*freeGamepads)() = nullptr;
};
void IO_SetHooks(const InputHooks& hooks);
const InputHooks& IO_Hooks();

// Window side.
void IO_WindowKeyDown(int vk, int modifiers, int repeat);
void IO_WindowKeyUp(int vk, int modifiers);
void IO_WindowChar(uint32_t character);  // a code point, or one unit of a pair
void IO_WindowWheelUp();
void IO_WindowWheelDown();
void IO_WindowMouseMove(int32_t x, int32_t y);
void IO_WindowMouseButtonDown(int button);
void IO_WindowMouseButtonUp(int button);

// Game side.
void IO_StartStep();
void IO_LatchWindowInput();
uint8_t IO_KeyDown(int key);
uint8_t IO_KeyPressed(int key);
uint8_t IO_KeyReleased(int key);
int32_t IO_GetLastKey();
int32_t IO_GetCurrentKey();
void IO_SetLastKey(int key);
void IO_SetCurrentKey(int key);
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint8_t c);
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
void IO_ClearKey(int key);
void IO_ClearKeys();
void IO_Clear();
int32_t IO_GetMouseLastButton(int device);
int32_t IO_GetMouseButton(int device);
void IO_SetMouseLastButton(int button, int device);
void IO_SetMouseButton(int button, int device);
uint8_t IO_MouseButtonDown(int button, int device);
uint8_t IO_MouseButtonPressed(int button, int device);
uint8_t IO_MouseButtonReleased(int button, int device);
uint8_t IO_WheelUp(int device);
uint8_t IO_WheelDown(int device);
void IO_ClearMouseButton(int button, int device);
int32_t IO_GetMouseX(int device);
int32_t IO_GetMouseY(int device);
// The window mouse position: device 0's when latched, the record's own fields in playback.
int32_t IO_GetWindowMouseX();
int32_t IO_GetWindowMouseY();
int32_t IO_MapKey(int key);
void IO_SetKeyMap(int key, int32_t value);
void IO_ResetKeyMap();

void IO_Init();
void IO_Shutdown();

// The window side's last key and last mouse button of device 0, which the waits watch.
int32_t IO_WindowLastKey();
int32_t IO_WindowMouseLastButton();
void IO_SetWindowMouseLastButton(int32_t button);

// The game side, for the recorder and for tests.
GameInputState& IO_GameState();
