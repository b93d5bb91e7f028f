/*
 * Keeps keyboard, mouse and typed text in two copies: a window copy updated as messages arrive,
 * and a game copy that game code reads. IO_StartStep brings the first into the second, so that
 * input holds steady during a step and press and release edges last for one step. During playback
 * a recorded frame takes the place of live input. Setters that must outlast the next latch write
 * both copies, since the latch overwrites much of the game copy. Optional hooks supply the cursor
 * position, gamepads and virtual buttons.
 */
#include "input/IO_Input.h"

#include <algorithm>
#include <cstring>

#include "core/text/String_UTF16.h"
#include "core/text/String_UTF8.h"
#include "input/IO_Record.h"
#include "settings/Settings_CommandLine.h"

namespace {

constexpr int kTypedTextRestartAt = 1023;
constexpr int kTypedTextMax = kTypedTextCapacity - 1;

struct WindowInputState {
  uint8_t held[kKeyCount] = {};
  uint8_t pressed[kKeyCount] = {};
  uint8_t released[kKeyCount] = {};
  int32_t lastKey = 0;
  int32_t currentKey = 0;
  uint8_t lastChar = 0;
  char16_t typedText[kTypedTextCapacity] = {};
  MouseDeviceState mouse;
};

GameInputState g_game;
WindowInputState g_window;
int g_typedLength = 0;  // units in the window-side buffer, where typing appends
int32_t g_keyMap[kKeyCount];
InputHooks g_hooks;
// Room for three UTF-8 bytes per unit, the most a 16-bit unit takes, plus the terminator.
char g_keyboardStringUtf8[kTypedTextMax * 3 + 1];

bool ValidKey(int k) { return k >= 0 && k < kKeyCount; }
bool ValidButton(int b) { return b >= 1 && b <= kMouseButtons; }
bool ValidDevice(int d) { return d >= 0 && d < kMouseDevices; }

// Leaves x and y as they are, so clearing the buttons does not move the pointer.
void ClearMouse(MouseDeviceState& m) {
  m.lastButton = m.currentButton = 0;
  m.wheelUp = m.wheelDown = 0;
  std::memset(m.held, 0, sizeof m.held);
  std::memset(m.pressed, 0, sizeof m.pressed);
  std::memset(m.released, 0, sizeof m.released);
}

void ClearStepEdges() {
  std::memset(g_game.pressed, 0, sizeof g_game.pressed);
  std::memset(g_game.released, 0, sizeof g_game.released);
  for (MouseDeviceState& m : g_game.mouse) {
    std::memset(m.pressed, 0, sizeof m.pressed);
    std::memset(m.released, 0, sizeof m.released);
    m.wheelUp = m.wheelDown = 0;
  }
}

}  // namespace

// A hook may be left null; the calls below test for it first.
void IO_SetHooks(const InputHooks& hooks) { g_hooks = hooks; }
const InputHooks& IO_Hooks() { return g_hooks; }
GameInputState& IO_GameState() { return g_game; }

int32_t IO_MapKey(int key) { return ValidKey(key) ? g_keyMap[key] : key; }
// The value is not range checked here. The key handlers test the code after mapping, so a key
// mapped outside the valid range is ignored.
void IO_SetKeyMap(int key, int32_t value) {
  if (ValidKey(key)) g_keyMap[key] = value;
}
void IO_ResetKeyMap() {
  for (int k = 0; k < kKeyCount; ++k) g_keyMap[k] = k;
}

void IO_WindowKeyDown(int vk, int, int repeat) {
  int32_t k = IO_MapKey(vk);
  if (!ValidKey(k)) return;
  g_window.lastKey = k;
  g_window.currentKey = k;
  // Both tests matter: held filters out repeated messages, and a nonzero repeat keeps a key that
  // IO_ClearKeys wiped while it was still down from counting as a new press.
  if (!g_window.held[k] && repeat == 0) g_window.pressed[k] = 1;
  g_window.held[k] = 1;
}

void IO_WindowKeyUp(int vk, int) {
  int32_t k = IO_MapKey(vk);
  if (!ValidKey(k)) return;
  // With one key down and then a second, releasing the first leaves the second current.
  if (g_window.currentKey == k) g_window.currentKey = 0;
  // The press edge stays: a key tapped between two steps is seen pressed and released in one step.
  g_window.held[k] = 0;
  g_window.released[k] = 1;
}

namespace {

// The typed text starts again from its last character, whole.
void RestartTypedText() {
  char16_t* text = g_window.typedText;
  const int kept = UTF16_LastCharUnits(text, g_typedLength);
  for (int i = 0; i < kept; ++i) text[i] = text[g_typedLength - kept + i];
  text[kept] = 0;
  g_typedLength = kept;
}

// One unit as one character message brings it. A pair's two halves come as two messages, the
// second of which may restart the text: the first half then stays with it, as the last character.
void TypeUnit(char16_t unit) {
  g_window.lastChar = static_cast<uint8_t>(unit & 0xFF);
  // Checked before the unit is stored. A high half written at index 1022 makes the length 1023, so
  // its low half restarts the text, finds the high half moved to index 0 and lands at index 1.
  if (g_typedLength >= kTypedTextRestartAt) RestartTypedText();
  if (unit == 8) {
    g_typedLength -= UTF16_LastCharUnits(g_window.typedText, g_typedLength);
    g_window.typedText[g_typedLength] = 0;
    return;
  }
  // Other control characters reach lastChar but not the text.
  if (unit < 32) return;
  g_window.typedText[g_typedLength++] = unit;
  g_window.typedText[g_typedLength] = 0;
}

}  // namespace

// A character beyond U+FFFF comes as the two unit messages of its pair. Its last character is
// then the low byte of the second unit, which is the code's own low byte.
void IO_WindowChar(uint32_t character) {
  if (character > 0x10FFFF) return;  // not a character
  char16_t units[2];
  const int count = UTF16_Encode(character, units);
  for (int i = 0; i < count; ++i) TypeUnit(units[i]);
}

void IO_WindowWheelUp() { g_window.mouse.wheelUp = 1; }
void IO_WindowWheelDown() { g_window.mouse.wheelDown = 1; }

void IO_WindowMouseMove(int32_t x, int32_t y) {
  g_window.mouse.x = x;
  g_window.mouse.y = y;
}

void IO_WindowMouseButtonDown(int button) {
  if (!ValidButton(button)) return;
  MouseDeviceState& m = g_window.mouse;
  m.lastButton = m.currentButton = button;
  if (!m.held[button - 1]) m.pressed[button - 1] = 1;
  m.held[button - 1] = 1;
}

void IO_WindowMouseButtonUp(int button) {
  if (!ValidButton(button)) return;
  MouseDeviceState& m = g_window.mouse;
  if (m.currentButton == button) m.currentButton = 0;
  m.held[button - 1] = 0;
  m.released[button - 1] = 1;
}

// Held state, last and current values and typed text are copied and stay in the window copy. Edges
// and wheel flags are moved: once taken they are erased from the window copy, or the same press
// would show up again in every later step.
void IO_LatchWindowInput() {
  if (g_hooks.getCursorPos) g_hooks.getCursorPos(&g_game.cursorScreenX, &g_game.cursorScreenY);
  g_game.lastChar = g_window.lastChar;
  std::memcpy(g_game.typedText, g_window.typedText, sizeof g_game.typedText);
  MouseDeviceState& m = g_game.mouse[0];
  const MouseDeviceState& w = g_window.mouse;
  m.x = g_game.windowMouseX = w.x;
  m.y = g_game.windowMouseY = w.y;
  std::memcpy(g_game.held, g_window.held, sizeof g_game.held);
  g_game.currentKey = g_window.currentKey;
  g_game.lastKey = g_window.lastKey;
  for (int k = 0; k < kKeyCount; ++k) {
    // Adding with OR keeps edges already set in the game copy, as when a latch runs twice in one
    // step.
    g_game.pressed[k] |= g_window.pressed[k];
    g_game.released[k] |= g_window.released[k];
  }
  m.currentButton = w.currentButton;
  m.lastButton = w.lastButton;
  std::memcpy(m.held, w.held, sizeof m.held);
  m.wheelDown = w.wheelDown;
  m.wheelUp = w.wheelUp;
  for (int b = 0; b < kMouseButtons; ++b) {
    m.pressed[b] |= w.pressed[b];
    m.released[b] |= w.released[b];
  }
  std::memset(g_window.pressed, 0, sizeof g_window.pressed);
  std::memset(g_window.released, 0, sizeof g_window.released);
  std::memset(g_window.mouse.pressed, 0, sizeof g_window.mouse.pressed);
  std::memset(g_window.mouse.released, 0, sizeof g_window.mouse.released);
  g_window.mouse.wheelUp = g_window.mouse.wheelDown = 0;
}

// Edges are cleared first because the latch only adds to them. Recording comes last, after the
// gamepads and virtual buttons have been updated. Playback skips the latch and both of those
// hooks.
void IO_StartStep() {
  ClearStepEdges();
  if (IO_IsPlayingBack()) {
    IO_PlaybackFrame();
  } else {
    IO_LatchWindowInput();
    if (g_hooks.pollGamepads) g_hooks.pollGamepads();
    if (g_hooks.updateVirtualButtons) g_hooks.updateVirtualButtons();
  }
  if (IO_IsRecording()) IO_RecordFrame();
}

uint8_t IO_KeyDown(int key) { return ValidKey(key) ? g_game.held[key] : 0; }
uint8_t IO_KeyPressed(int key) { return ValidKey(key) ? g_game.pressed[key] : 0; }
uint8_t IO_KeyReleased(int key) { return ValidKey(key) ? g_game.released[key] : 0; }
int32_t IO_GetLastKey() { return g_game.lastKey; }
int32_t IO_GetCurrentKey() { return g_game.currentKey; }

// Both copies are written because the next latch would otherwise bring the old key back. The
// window's current key becomes 0, which the game copy picks up at that latch.
void IO_SetLastKey(int key) {
  if (!ValidKey(key)) return;
  g_game.lastKey = g_window.lastKey = key;
  g_window.currentKey = 0;
}

void IO_SetCurrentKey(int key) {
  // Only the game copy changes, so the next latch replaces the value.
  if (ValidKey(key)) g_game.currentKey = key;
}

uint16_t IO_GetLastChar() { return g_game.lastChar; }
void IO_SetLastChar(uint8_t c) { g_game.lastChar = g_window.lastChar = c; }

// Each unit as a character of its own, a pair's halves too: the string built-ins read characters of
// up to three bytes, and would take a four-byte character's last byte for the lead of the next.
const char* IO_GetKeyboardString() {
  // The returned text sits in one shared buffer that the next call overwrites.
  char* w = g_keyboardStringUtf8;
  for (const char16_t* r = g_game.typedText; r < g_game.typedText + kTypedTextMax && *r; ++r) UTF8_EncodeChar(&w, *r);
  *w = '\0';
  return g_keyboardStringUtf8;
}

namespace {

// The units of the assigned character at *text, advancing past it: a pair comes as its two units,
// as keyboard_string reads it, or as one four-byte character from outside. Returns 1 or 2.
int NextAssignedUnits(const char** text, char16_t* units) {
  const int count = UTF16_Encode(UTF8_DecodeWideChar(text), units);
  if (count == 2 || !utf16::IsHighHalf(units[0])) return count;
  // Looks ahead on a copy of the pointer, so a high half with no low half after it returns 1 and
  // leaves the next character unread. D83D followed by DE00 returns 2 and moves past both.
  const char* next = *text;
  const uint32_t low = UTF8_DecodeWideChar(&next);  // 0 at the end of the text
  if (!utf16::IsLowHalf(low)) return 1;
  units[1] = static_cast<char16_t>(low);
  *text = next;
  return 2;
}

}  // namespace

// As many whole characters as the text's units hold, a pair in either form whole.
void IO_SetKeyboardString(const char* text) {
  // Null or empty text leaves the length at 0 and so clears the typed text.
  int length = 0;
  while (text && *text) {
    char16_t units[2];
    const int count = NextAssignedUnits(&text, units);
    // Tested for the whole character, so a pair with room for only one half is left out and the
    // text ends before it.
    if (length + count > kTypedTextMax) break;
    for (int i = 0; i < count; ++i) g_game.typedText[length++] = units[i];
  }
  g_game.typedText[length] = 0;
  // Typing goes on from the end of the assigned text. The window copy must match too, or the next
  // latch would restore the old text.
  g_typedLength = length;
  std::memcpy(g_window.typedText, g_game.typedText, sizeof g_window.typedText);
}

// Clearing the window copy as well stops the next latch from bringing the key back. A key still
// down becomes held again if another key-down message arrives.
void IO_ClearKey(int key) {
  if (!ValidKey(key)) return;
  g_game.held[key] = g_game.pressed[key] = g_game.released[key] = 0;
  g_window.held[key] = g_window.pressed[key] = g_window.released[key] = 0;
}

// Typed text and mouse state are left alone; IO_Clear covers those as well.
void IO_ClearKeys() {
  g_game.lastKey = g_game.currentKey = 0;
  g_game.lastChar = 0;
  g_window.lastKey = g_window.currentKey = 0;
  g_window.lastChar = 0;
  std::memset(g_game.held, 0, sizeof g_game.held);
  std::memset(g_game.pressed, 0, sizeof g_game.pressed);
  std::memset(g_game.released, 0, sizeof g_game.released);
  std::memset(g_window.held, 0, sizeof g_window.held);
  std::memset(g_window.pressed, 0, sizeof g_window.pressed);
  std::memset(g_window.released, 0, sizeof g_window.released);
}

void IO_Clear() {
  g_typedLength = 0;
  std::memset(g_game.typedText, 0, sizeof g_game.typedText);
  std::memset(g_window.typedText, 0, sizeof g_window.typedText);
  IO_ClearKeys();
  int32_t gx = g_game.mouse[0].x, gy = g_game.mouse[0].y;
  int32_t wx = g_window.mouse.x, wy = g_window.mouse.y;
  ClearMouse(g_game.mouse[0]);
  ClearMouse(g_window.mouse);
  g_game.mouse[0].x = gx;
  g_game.mouse[0].y = gy;
  g_window.mouse.x = wx;
  g_window.mouse.y = wy;
}

int32_t IO_GetMouseLastButton(int device) { return ValidDevice(device) ? g_game.mouse[device].lastButton : 0; }
int32_t IO_GetMouseButton(int device) { return ValidDevice(device) ? g_game.mouse[device].currentButton : 0; }
void IO_SetMouseLastButton(int button, int device) {
  if (ValidButton(button) && ValidDevice(device)) g_game.mouse[device].lastButton = button;
}
void IO_SetMouseButton(int button, int device) {
  if (ValidButton(button) && ValidDevice(device)) g_game.mouse[device].currentButton = button;
}
// Buttons count from 1 and the arrays from 0, so button 1 is at index 0. An invalid button or
// device reads as 0.
uint8_t IO_MouseButtonDown(int button, int device) {
  return (ValidButton(button) && ValidDevice(device)) ? g_game.mouse[device].held[button - 1] : 0;
}
uint8_t IO_MouseButtonPressed(int button, int device) {
  return (ValidButton(button) && ValidDevice(device)) ? g_game.mouse[device].pressed[button - 1] : 0;
}
uint8_t IO_MouseButtonReleased(int button, int device) {
  return (ValidButton(button) && ValidDevice(device)) ? g_game.mouse[device].released[button - 1] : 0;
}
uint8_t IO_WheelUp(int device) { return ValidDevice(device) ? g_game.mouse[device].wheelUp : 0; }
uint8_t IO_WheelDown(int device) { return ValidDevice(device) ? g_game.mouse[device].wheelDown : 0; }
int32_t IO_GetMouseX(int device) { return ValidDevice(device) ? g_game.mouse[device].x : 0; }
int32_t IO_GetMouseY(int device) { return ValidDevice(device) ? g_game.mouse[device].y : 0; }
int32_t IO_GetWindowMouseX() { return g_game.windowMouseX; }
int32_t IO_GetWindowMouseY() { return g_game.windowMouseY; }

void IO_ClearMouseButton(int button, int device) {
  if (!ValidButton(button) || !ValidDevice(device)) return;
  MouseDeviceState& m = g_game.mouse[device];
  m.held[button - 1] = m.pressed[button - 1] = m.released[button - 1] = 0;
  // The latch fills device 0 from the window copy, so that copy is cleared too; otherwise a held
  // button would return at the next step.
  if (device == 0) {
    MouseDeviceState& w = g_window.mouse;
    w.held[button - 1] = w.pressed[button - 1] = w.released[button - 1] = 0;
  }
}

int32_t IO_WindowLastKey() { return g_window.lastKey; }
int32_t IO_WindowMouseLastButton() { return g_window.mouse.lastButton; }
void IO_SetWindowMouseLastButton(int32_t button) { g_window.mouse.lastButton = button; }

// Hooks must be set before this call for the virtual buttons to be initialised here. The key map
// goes back to identity, so earlier remaps are lost.
void IO_Init() {
  IO_Clear();
  IO_ResetKeyMap();
  IO_OpenRecordFile(g_CommandLine.record, g_CommandLine.playback, g_CommandLine.recordFile);
  if (g_hooks.initVirtualButtons) g_hooks.initVirtualButtons();
}

void IO_Shutdown() {
  if (g_hooks.freeGamepads) g_hooks.freeGamepads();
  IO_CloseRecordFile();
  if (g_hooks.freeVirtualButtons) g_hooks.freeVirtualButtons();
}

namespace {
// Fills the map during static initialisation, so keys map to themselves even before IO_Init; a
// zero-filled map would turn every valid key into 0.
struct KeyMapInit {
  KeyMapInit() { IO_ResetKeyMap(); }
} g_keyMapInit;
}  // namespace
