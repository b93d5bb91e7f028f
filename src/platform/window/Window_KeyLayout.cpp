#include "platform/window/Window_KeyLayout.h"

namespace {

// The letter and punctuation keys of a US keyboard, the 105th key of the ISO keyboards included.
bool IsCharacterKey(int key) {
  return (key >= 'A' && key <= 'Z') || (key >= 186 && key <= 192) || (key >= 219 && key <= 222) || key == 226;
}

int OemKey(uint32_t character) {
  switch (character) {
    case ';': return 186;
    case '=': case '+': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
  }
}

}  // namespace

int WindowKeys_LayoutKey(int positionalKey, uint32_t character) {
  if (!IsCharacterKey(positionalKey)) return positionalKey;
  if (character >= 'a' && character <= 'z') return static_cast<int>(character - 'a' + 'A');
  if (character >= 'A' && character <= 'Z') return static_cast<int>(character);
  int oem = OemKey(character);
  return oem != 0 ? oem : positionalKey;
}
