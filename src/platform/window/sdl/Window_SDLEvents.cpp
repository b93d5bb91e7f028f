// Window events, key codes and cursors over SDL2.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/window/Window_Events.h"
#include "platform/window/Window_KeyLayout.h"
#include "platform/window/x11/Window_X11Keyboard.h"
#include "platform/window/sdl/Window_SDLPointer.h"
#include "platform/window/sdl/Window_SDLXEvents.h"

namespace {

constexpr Uint32 kSyntheticKeyEvent = 0x5EED;  // SDL_USEREVENT code of a posted key
constexpr Uint32 kPointerCheckEvent = 0x5EEE;  // SDL_USEREVENT code: the window changed under the pointer

std::array<int, SDL_NUM_SCANCODES> BuildScancodeTable() {
  std::array<int, SDL_NUM_SCANCODES> vk{};
  for (int i = 0; i < 26; ++i) vk[SDL_SCANCODE_A + i] = 'A' + i;
  for (int i = 0; i < 9; ++i) vk[SDL_SCANCODE_1 + i] = '1' + i;
  vk[SDL_SCANCODE_0] = '0';
  for (int i = 0; i < 12; ++i) vk[SDL_SCANCODE_F1 + i] = 112 + i;
  for (int i = 0; i < 12; ++i) vk[SDL_SCANCODE_F13 + i] = 124 + i;
  for (int i = 0; i < 9; ++i) vk[SDL_SCANCODE_KP_1 + i] = 97 + i;
  vk[SDL_SCANCODE_KP_0] = 96;
  const std::pair<SDL_Scancode, int> fixed[] = {
      {SDL_SCANCODE_RETURN, 13},     {SDL_SCANCODE_KP_ENTER, 13},  {SDL_SCANCODE_ESCAPE, 27},
      {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},        {SDL_SCANCODE_SPACE, 32},
      {SDL_SCANCODE_LSHIFT, 16},     {SDL_SCANCODE_RSHIFT, 16},    {SDL_SCANCODE_LCTRL, 17},
      {SDL_SCANCODE_RCTRL, 17},      {SDL_SCANCODE_LALT, 18},      {SDL_SCANCODE_RALT, 18},
      {SDL_SCANCODE_PAUSE, 19},      {SDL_SCANCODE_CAPSLOCK, 20},  {SDL_SCANCODE_PAGEUP, 33},
      {SDL_SCANCODE_PAGEDOWN, 34},   {SDL_SCANCODE_END, 35},       {SDL_SCANCODE_HOME, 36},
      {SDL_SCANCODE_LEFT, 37},       {SDL_SCANCODE_UP, 38},        {SDL_SCANCODE_RIGHT, 39},
      {SDL_SCANCODE_DOWN, 40},       {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_INSERT, 45},
      {SDL_SCANCODE_DELETE, 46},     {SDL_SCANCODE_LGUI, 91},      {SDL_SCANCODE_RGUI, 92},
      {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_MINUS, 109},
      {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_NUMLOCKCLEAR, 144},
      {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187},
      {SDL_SCANCODE_COMMA, 188},     {SDL_SCANCODE_MINUS, 189},    {SDL_SCANCODE_PERIOD, 190},
      {SDL_SCANCODE_SLASH, 191},     {SDL_SCANCODE_GRAVE, 192},    {SDL_SCANCODE_LEFTBRACKET, 219},
      {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
      {SDL_SCANCODE_NONUSBACKSLASH, 226}, {SDL_SCANCODE_APPLICATION, 93},
      // The Japanese keyboard's: Ro, Hiragana/Katakana, Yen, Henkan, Muhenkan.
      {SDL_SCANCODE_INTERNATIONAL1, 226}, {SDL_SCANCODE_INTERNATIONAL2, 242}, {SDL_SCANCODE_INTERNATIONAL3, 220},
      {SDL_SCANCODE_INTERNATIONAL4, 28}, {SDL_SCANCODE_INTERNATIONAL5, 29},
      // The Korean keyboard's Hangul and Hanja.
      {SDL_SCANCODE_LANG1, 21}, {SDL_SCANCODE_LANG2, 25},
      {SDL_SCANCODE_CLEAR, 12}, {SDL_SCANCODE_SELECT, 41}, {SDL_SCANCODE_EXECUTE, 43}, {SDL_SCANCODE_HELP, 47},
      {SDL_SCANCODE_SLEEP, 95},
      // Media and browser keys.
      {SDL_SCANCODE_AC_BACK, 166}, {SDL_SCANCODE_AC_FORWARD, 167}, {SDL_SCANCODE_AC_REFRESH, 168},
      {SDL_SCANCODE_AC_STOP, 169}, {SDL_SCANCODE_AC_SEARCH, 170}, {SDL_SCANCODE_AC_BOOKMARKS, 171},
      {SDL_SCANCODE_AC_HOME, 172}, {SDL_SCANCODE_MUTE, 173}, {SDL_SCANCODE_VOLUMEDOWN, 174},
      {SDL_SCANCODE_VOLUMEUP, 175}, {SDL_SCANCODE_AUDIONEXT, 176}, {SDL_SCANCODE_AUDIOPREV, 177},
      {SDL_SCANCODE_AUDIOSTOP, 178}, {SDL_SCANCODE_AUDIOPLAY, 179}, {SDL_SCANCODE_MAIL, 180},
      {SDL_SCANCODE_MEDIASELECT, 181}, {SDL_SCANCODE_COMPUTER, 182}, {SDL_SCANCODE_CALCULATOR, 183},
  };
  for (auto [code, key] : fixed) vk[code] = key;
  return vk;
}

const std::array<int, SDL_NUM_SCANCODES>& ScancodeTable() {
  static const auto table = BuildScancodeTable();
  return table;
}

// The character keys whose numbers follow the layout, by where they lie: the scancode and the X
// keyboard extension's name of the key. Their order decides between two keys that could take one
// number: the Japanese keyboard's Yen and Ro keys come before the ISO keyboards' 105th key.
struct CharacterKey {
  SDL_Scancode scancode;
  const char* name;
};
constexpr CharacterKey kCharacterKeys[] = {
    {SDL_SCANCODE_A, "AC01"}, {SDL_SCANCODE_B, "AB05"}, {SDL_SCANCODE_C, "AB03"}, {SDL_SCANCODE_D, "AC03"},
    {SDL_SCANCODE_E, "AD03"}, {SDL_SCANCODE_F, "AC04"}, {SDL_SCANCODE_G, "AC05"}, {SDL_SCANCODE_H, "AC06"},
    {SDL_SCANCODE_I, "AD08"}, {SDL_SCANCODE_J, "AC07"}, {SDL_SCANCODE_K, "AC08"}, {SDL_SCANCODE_L, "AC09"},
    {SDL_SCANCODE_M, "AB07"}, {SDL_SCANCODE_N, "AB06"}, {SDL_SCANCODE_O, "AD09"}, {SDL_SCANCODE_P, "AD10"},
    {SDL_SCANCODE_Q, "AD01"}, {SDL_SCANCODE_R, "AD04"}, {SDL_SCANCODE_S, "AC02"}, {SDL_SCANCODE_T, "AD05"},
    {SDL_SCANCODE_U, "AD07"}, {SDL_SCANCODE_V, "AB04"}, {SDL_SCANCODE_W, "AD02"}, {SDL_SCANCODE_X, "AB02"},
    {SDL_SCANCODE_Y, "AD06"}, {SDL_SCANCODE_Z, "AB01"},
    {SDL_SCANCODE_GRAVE, "TLDE"}, {SDL_SCANCODE_MINUS, "AE11"}, {SDL_SCANCODE_EQUALS, "AE12"},
    {SDL_SCANCODE_LEFTBRACKET, "AD11"}, {SDL_SCANCODE_RIGHTBRACKET, "AD12"}, {SDL_SCANCODE_BACKSLASH, "BKSL"},
    {SDL_SCANCODE_SEMICOLON, "AC10"}, {SDL_SCANCODE_APOSTROPHE, "AC11"}, {SDL_SCANCODE_COMMA, "AB08"},
    {SDL_SCANCODE_PERIOD, "AB09"}, {SDL_SCANCODE_SLASH, "AB10"}, {SDL_SCANCODE_INTERNATIONAL3, "AE13"},
    {SDL_SCANCODE_INTERNATIONAL1, "AB11"}, {SDL_SCANCODE_NONUSBACKSLASH, "LSGT"},
};
constexpr size_t kCharacterKeyCount = std::size(kCharacterKeys);

int CharacterKeyIndex(int scancode) {
  for (size_t i = 0; i < kCharacterKeyCount; ++i) {
    if (kCharacterKeys[i].scancode == scancode) return static_cast<int>(i);
  }
  return -1;
}

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

uint32_t CharacterOfKeycode(SDL_Keycode keycode) {
  return (keycode & SDLK_SCANCODE_MASK) == 0 && keycode > 0 ? static_cast<uint32_t>(keycode) : 0;
}

// The character keys as the active layout has them: where each lies, and the character it
// carries without Shift. SDL's own idea of the characters is kept only from the last change of
// keymap, and misses a switch of the X keyboard's group: there the server is asked. Elsewhere
// SDL's keymap, with `keycode` for the key at `index`; a key SDL has no key code for is lacking.
void LayoutCharacters(int index, int keycode, std::array<LayoutKey, kCharacterKeyCount>* keys) {
  static const auto kNames = [] {
    std::array<const char*, kCharacterKeyCount> names{};
    for (size_t i = 0; i < kCharacterKeyCount; ++i) names[i] = kCharacterKeys[i].name;
    return names;
  }();
  std::array<int32_t, kCharacterKeyCount> characters{};
  const bool fromServer = OnX11() && X11Keyboard_KeyCharacters(kNames.data(), kCharacterKeyCount, characters.data());
  for (size_t i = 0; i < kCharacterKeyCount; ++i) {
    SDL_Keycode code = static_cast<int>(i) == index ? keycode : SDL_GetKeyFromScancode(kCharacterKeys[i].scancode);
    bool present = fromServer ? characters[i] >= 0 : code != SDLK_UNKNOWN;
    (*keys)[i].positional = present ? Window_ScancodeToVK(kCharacterKeys[i].scancode) : 0;
    (*keys)[i].character = fromServer ? static_cast<uint32_t>(std::max(characters[i], 0)) : CharacterOfKeycode(code);
  }
}

// The X keyboard extension's names of the keypad keys that give a digit or a navigation key.
const char* KeypadKeyName(int scancode) {
  static const char* const kDigits[10] = {"KP1", "KP2", "KP3", "KP4", "KP5", "KP6", "KP7", "KP8", "KP9", "KP0"};
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) return kDigits[scancode - SDL_SCANCODE_KP_1];
  return scancode == SDL_SCANCODE_KP_PERIOD ? "KPDL" : nullptr;
}

// Whether the keypad gives digits now. On X the server says what the key gives with its locks as
// they are (SDL's NumLock misses a lock another program sets); elsewhere NumLock without Shift.
bool KeypadGivesDigits(const char* name) {
  if (OnX11()) {
    int digit = X11Keyboard_KeypadGivesDigit(name);
    if (digit >= 0) return digit == 1;
  }
  const SDL_Keymod mods = SDL_GetModState();
  return (mods & KMOD_NUM) != 0 && (mods & KMOD_SHIFT) == 0;
}

// The key number each key went down with, so that it comes up with the same one although the
// layout changed in between.
std::array<int, SDL_NUM_SCANCODES> g_downKeys{};

int KeyOfEvent(const SDL_KeyboardEvent& key) {
  const auto code = static_cast<size_t>(key.keysym.scancode);
  if (code >= g_downKeys.size()) return 0;
  if (key.type == SDL_KEYDOWN) {
    if (!key.repeat || g_downKeys[code] == 0) g_downKeys[code] = Window_KeyToVK(key.keysym.scancode, key.keysym.sym);
    return g_downKeys[code];
  }
  int vk = g_downKeys[code] != 0 ? g_downKeys[code] : Window_KeyToVK(key.keysym.scancode, key.keysym.sym);
  g_downKeys[code] = 0;
  return vk;
}

bool IsRightHand(SDL_Scancode code) {
  return code == SDL_SCANCODE_RCTRL || code == SDL_SCANCODE_RALT || code == SDL_SCANCODE_RSHIFT;
}

// Text input arrives as UTF-8: one character event per code point.
void DeliverText(const char* text, WindowEventSink sink, void* context) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t cp = *p;
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    cp &= extra == 0 ? 0x7F : (0x3F >> extra);
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) cp = (cp << 6) | (*p++ & 0x3F);
    WindowEvent e{WindowEvent::Char};
    e.character = cp;
    sink(e, context);
  }
}

void DeliverKey(const SDL_KeyboardEvent& key, WindowEventSink sink, void* context) {
  WindowEvent e{key.type == SDL_KEYDOWN ? WindowEvent::KeyDown : WindowEvent::KeyUp};
  e.vk = KeyOfEvent(key);
  e.repeat = key.repeat != 0;
  e.extended = IsRightHand(key.keysym.scancode);
  e.alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (e.vk != 0) sink(e, context);
  // Controls that produce no text event still type a character in the engine.
  if (key.type == SDL_KEYDOWN && (e.vk == 8 || e.vk == 13 || e.vk == 27 || e.vk == 9)) {
    WindowEvent c{WindowEvent::Char};
    c.character = static_cast<uint32_t>(e.vk);
    sink(c, context);
  }
}

// A posted key arrives as the system's own would: the left- and right-hand Shift, Control and Alt
// as the generic key from that hand, and with the Alt that is down as it arrives.
void SetPostedKey(int vk, WindowEvent* e) {
  if (vk >= 160 && vk <= 165) {
    e->extended = (vk & 1) != 0;
    vk = 16 + (vk - 160) / 2;
  }
  e->vk = vk;
  e->alt = (SDL_GetModState() & KMOD_ALT) != 0;
}

// The key numbers a key held down now answers to: its own, and for Shift, Control and Alt also
// the one of its hand.
bool KeyAnswers(int scancode, int vk) {
  const auto code = static_cast<size_t>(scancode);
  const auto sdlCode = static_cast<SDL_Scancode>(scancode);
  int own = g_downKeys[code] != 0 ? g_downKeys[code] : Window_KeyToVK(scancode, SDL_GetKeyFromScancode(sdlCode));
  if (own == vk) return true;
  if (own < 16 || own > 18) return false;
  return vk == 160 + (own - 16) * 2 + (IsRightHand(sdlCode) ? 1 : 0);
}

// The event queue, ready for a pass of the pump. The pads' backends update SDL's joysticks
// themselves before they read them; left to SDL, every pass would update them as well, polling the
// device monitor with two system calls, and a script's long loop pumps every 4096 branches.
void EnsureEvents() {
  static const bool kHinted = SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  (void)kHinted;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) SDL_InitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace

int Window_ScancodeToVK(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return ScancodeTable()[static_cast<size_t>(scancode)];
}

int Window_KeyToVK(int scancode, int keycode) {
  if (int index = CharacterKeyIndex(scancode); index >= 0) {
    std::array<LayoutKey, kCharacterKeyCount> keys{};
    LayoutCharacters(index, keycode, &keys);
    std::array<int, kCharacterKeyCount> numbers{};
    WindowKeys_LayoutNumbers(keys, numbers);
    return numbers[static_cast<size_t>(index)];
  }
  if (const char* name = KeypadKeyName(scancode))
    return WindowKeys_KeypadKey(Window_ScancodeToVK(scancode), KeypadGivesDigits(name));
  return Window_ScancodeToVK(scancode);
}

// A window moved or resized under a pointer that stays still (full screen switched, a change of
// size, the manager placing it) gets no motion from the server, and the position it last had
// would be read in the window's new rectangle: where the pointer now lies in it is delivered as
// a move.
static void DeliverPointerAfterChange(Uint32 windowId, WindowEventSink sink, void* context) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  WindowEvent e{WindowEvent::MouseMove};
  if (window && WindowSDL_PointerInClient(window, &e.x, &e.y)) sink(e, context);
}

void Window_PollEvents(WindowEventSink sink, void* context) {
  EnsureEvents();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    WindowEvent e{WindowEvent::Close};
    switch (ev.type) {
      case SDL_QUIT:
        sink(e, context);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        DeliverKey(ev.key, sink, context);
        break;
      case SDL_TEXTINPUT:
        DeliverText(ev.text.text, sink, context);
        break;
      case SDL_MOUSEMOTION:
        e.kind = WindowEvent::MouseMove;
        e.x = ev.motion.x;
        e.y = ev.motion.y;
        sink(e, context);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = ev.button.button == SDL_BUTTON_LEFT ? 1 : ev.button.button == SDL_BUTTON_RIGHT ? 2
                     : ev.button.button == SDL_BUTTON_MIDDLE ? 3 : 0;
        if (button == 0) break;
        e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::MouseDown : WindowEvent::MouseUp;
        e.button = button;
        sink(e, context);
        break;
      }
      case SDL_MOUSEWHEEL:
        e.kind = WindowEvent::Wheel;
        e.delta = ev.wheel.y;
        sink(e, context);
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_MOVED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          DeliverPointerAfterChange(ev.window.windowID, sink, context);
          break;
        }
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) e.kind = WindowEvent::FocusGained;
        else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) e.kind = WindowEvent::FocusLost;
        else if (ev.window.event == SDL_WINDOWEVENT_CLOSE) e.kind = WindowEvent::Close;
        else break;
        sink(e, context);
        if (e.kind == WindowEvent::FocusLost) {
          WindowEvent d{WindowEvent::AppDeactivated};
          sink(d, context);
        }
        break;
      case SDL_USEREVENT:
        if (WindowSDL_ServerPointer(ev, &e.x, &e.y)) {
          e.kind = WindowEvent::MouseMove;
          sink(e, context);
        }
        if (ev.user.code == static_cast<Sint32>(kPointerCheckEvent)) DeliverPointerAfterChange(ev.user.windowID, sink, context);
        if (ev.user.code == static_cast<Sint32>(kSyntheticKeyEvent)) {
          e.kind = ev.user.data2 ? WindowEvent::KeyDown : WindowEvent::KeyUp;
          SetPostedKey(static_cast<int>(reinterpret_cast<intptr_t>(ev.user.data1)), &e);
          sink(e, context);
        }
        break;
      default:
        break;
    }
  }
  WindowSDL_SettleXMoves();
}

bool Window_WaitEvent(int64_t microseconds) {
  EnsureEvents();
  int milliseconds = static_cast<int>(std::clamp<int64_t>(microseconds / 1000, 0, INT32_MAX));
  if (milliseconds == 0) return SDL_PollEvent(nullptr) != 0;
  return SDL_WaitEventTimeout(nullptr, milliseconds) != 0;
}

bool Window_QuitPending() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

// The video layer reports no move of the window that it made itself: the window's own changes are
// followed by this event, read by the pump.
void WindowSDL_PostPointerCheck(SDL_Window* window) {
  SDL_Event ev{};
  ev.type = SDL_USEREVENT;
  ev.user.code = static_cast<Sint32>(kPointerCheckEvent);
  ev.user.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&ev);
}

void Window_PostKey(int vk, bool down) {
  EnsureEvents();
  SDL_Event ev{};
  ev.type = SDL_USEREVENT;
  ev.user.code = static_cast<Sint32>(kSyntheticKeyEvent);
  ev.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(vk));
  ev.user.data2 = down ? reinterpret_cast<void*>(1) : nullptr;
  SDL_PushEvent(&ev);
}

bool Window_IsKeyDownNow(int vk) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  if (!state) return false;
  for (int code = 0; code < count && code < SDL_NUM_SCANCODES; ++code) {
    if (state[code] && KeyAnswers(code, vk)) return true;
  }
  return false;
}

bool Window_GetNumLock() {
  // SDL reads the server's lock only as the window gains the focus: one another program set
  // meanwhile is asked of the server.
  bool locked = false;
  if (OnX11() && X11Keyboard_ReadNumLock(&locked)) return locked;
  return (SDL_GetModState() & KMOD_NUM) != 0;
}

void Window_SetNumLock(bool on) {
  if (OnX11()) X11Keyboard_LockNumLock(on);
  // SDL reads the lock state from the server only when the window gains the focus.
  SDL_Keymod mods = SDL_GetModState();
  SDL_SetModState(static_cast<SDL_Keymod>(on ? mods | KMOD_NUM : mods & ~KMOD_NUM));
}

void Window_SetSystemCursor(SystemCursor cursor) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (cursor == SystemCursor::None) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  static SDL_Cursor* cache[15] = {};
  static const SDL_SystemCursor kinds[15] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_SIZEALL};
  auto index = static_cast<size_t>(cursor);
  if (!cache[index]) cache[index] = SDL_CreateSystemCursor(kinds[index]);
  if (cache[index]) SDL_SetCursor(cache[index]);
  SDL_ShowCursor(SDL_ENABLE);
}
