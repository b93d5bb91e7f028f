// Key numbers after the keyboard layout. Letters give the letter the layout puts on their key; the
// other character keys get numbers from the whole layout at once, so that no two keys of one
// layout share a number. The keypad gives digits or its navigation keys as NumLock says.
#pragma once
#include <cstdint>
#include <span>

// A character key of the main block: its number on a US keyboard (a letter, or one of the OEM
// codes 186-192, 219-223, 226; 0 for a key this keyboard lacks) and the character the active
// layout puts on it without Shift (0 when none, as on a dead key).
struct LayoutKey {
  int positional;
  uint32_t character;
};

// The number of each key of one layout (numbers[i] for keys[i]), every one different from the
// others, by these rules in turn:
// 1. a key that carries a Latin letter gives that letter's capital (65-90);
// 2. a key where a US keyboard has a letter that no key of this layout carries keeps that letter
//    (the Cyrillic or Greek letters);
// 3. a key that carries one of the characters the OEM codes stand for gives that code ("," 188,
//    "-" 189, "." 190, "+" and "=" 187, ";" 186, "/" 191, "`" 192, "[" 219, "\" 220, "]" 221,
//    "'" 222);
// 4. any other key keeps its position's code;
// 5. a key whose number another key took by rules 1-4 takes the position's code of the key that
//    took it (the two swap), following such keys on while that code is taken too; else the first
//    OEM code no key has.
// Where two keys could take one number by the same rule, the earlier in `keys` takes it. A key
// the keyboard lacks gets 0.
void WindowKeys_LayoutNumbers(std::span<const LayoutKey> keys, std::span<int> numbers);

// The number of a keypad key given its digit number (96-105, or 110 for the decimal key): itself
// when the keypad gives digits, else the navigation key the keypad key stands for (8 Up 38, 1 End
// 35, 0 Insert 45, the decimal key Delete 46, 5 Clear 12, ...). Other numbers stay as they are.
int WindowKeys_KeypadKey(int digitKey, bool digits);
