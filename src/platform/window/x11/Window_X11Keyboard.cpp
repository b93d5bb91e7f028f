#include "platform/window/x11/Window_X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>

#include "platform/window/x11/Window_X11Connection.h"

namespace {

unsigned int NumLockMask(Display* display) { return display ? XkbKeysymToModifiers(display, XK_Num_Lock) : 0; }

// The server's keymap with its key names, fetched again once the server says it changed.
class Keymap {
 public:
  // The keymap as it stands now; null when the server cannot give it.
  XkbDescPtr Current(Display* display) {
    if (!m_watching) {
      XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                      XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
      m_watching = true;
    }
    // The connection reads nothing else: every queued event is a change of the keymap.
    bool changed = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      changed = true;
    }
    if (changed || !m_desc) Fetch(display);
    return m_desc;
  }

 private:
  void Fetch(Display* display) {
    if (m_desc) XkbFreeKeyboard(m_desc, 0, True);
    m_desc = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (m_desc && XkbGetNames(display, XkbKeyNamesMask, m_desc) != Success) {
      XkbFreeKeyboard(m_desc, 0, True);
      m_desc = nullptr;
    }
  }

  XkbDescPtr m_desc = nullptr;
  bool m_watching = false;
};

// One for the process: each reads the change notices off the shared connection.
Keymap& TheKeymap() {
  static Keymap keymap;
  return keymap;
}

KeyCode KeyOfName(XkbDescPtr desc, const char* name) {
  if (!desc->names || !desc->names->keys) return 0;
  for (int key = desc->min_key_code; key <= desc->max_key_code; ++key) {
    if (std::strncmp(desc->names->keys[key].name, name, XkbKeyNameLength) == 0) return static_cast<KeyCode>(key);
  }
  return 0;
}

// The group a key shows in the effective group, folded into the groups it has as the key asks.
int KeyGroup(XkbDescPtr desc, KeyCode key, int group) {
  int groups = XkbKeyNumGroups(desc, key);
  if (group < groups) return group;
  unsigned char info = XkbKeyGroupInfo(desc, key);
  switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange:
      return groups - 1;
    case XkbRedirectIntoRange:
      group = XkbOutOfRangeGroupNumber(info);
      return group < groups ? group : 0;
    default:
      return group % groups;
  }
}

// Latin-1 keysyms are their character; Unicode keysyms carry it in their low bits.
int32_t CharacterOfKeysym(KeySym sym) {
  if (sym >= 0x20 && sym <= 0xFF) return static_cast<int32_t>(sym);
  if ((sym & 0xFF000000) == 0x01000000) return static_cast<int32_t>(sym & 0x00FFFFFF);
  return 0;
}

}  // namespace

bool X11Keyboard_LockNumLock(bool on) {
  Display* display = X11_Connection();
  unsigned int mask = NumLockMask(display);
  if (mask == 0 || !XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0)) return false;
  XSync(display, False);
  return true;
}

bool X11Keyboard_ReadNumLock(bool* locked) {
  Display* display = X11_Connection();
  unsigned int mask = NumLockMask(display);
  XkbStateRec state{};
  if (mask == 0 || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
  *locked = (state.locked_mods & mask) != 0;
  return true;
}

bool X11Keyboard_IsNumLockLocked() {
  bool locked = false;
  return X11Keyboard_ReadNumLock(&locked) && locked;
}

bool X11Keyboard_KeyCharacters(const char* const* names, size_t count, int32_t* characters) {
  Display* display = X11_Connection();
  if (!display) return false;
  // Asked first: its reply comes after every notice of a keymap change made before it.
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
  XkbDescPtr desc = TheKeymap().Current(display);
  if (!desc) return false;
  for (size_t i = 0; i < count; ++i) {
    KeyCode key = KeyOfName(desc, names[i]);
    bool carries = key != 0 && XkbKeyNumGroups(desc, key) > 0;
    characters[i] = carries ? CharacterOfKeysym(XkbKeySymEntry(desc, key, 0, KeyGroup(desc, key, state.group))) : -1;
  }
  return true;
}

int X11Keyboard_KeypadGivesDigit(const char* keyName) {
  Display* display = X11_Connection();
  if (!display) return -1;
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return -1;
  XkbDescPtr desc = TheKeymap().Current(display);
  if (!desc) return -1;
  KeyCode key = KeyOfName(desc, keyName);
  unsigned int unused = 0;
  KeySym sym = NoSymbol;
  if (key == 0 || !XkbTranslateKeyCode(desc, key, XkbBuildCoreState(state.mods, state.group), &unused, &sym)) return -1;
  return (sym >= XK_KP_0 && sym <= XK_KP_9) || sym == XK_KP_Decimal || sym == XK_KP_Separator ? 1 : 0;
}
