// Key numbers after the keyboard layout: a letter key gives the letter the layout puts on it and
// a punctuation key the code of its punctuation character, wherever the key lies.
#pragma once
#include <cstdint>

// The key number of a key that gives positionalKey on a US keyboard, when the active layout puts
// that character on it without Shift (0 when none). Letters give their capital's code (65-90);
// the characters the OEM key codes stand for give those (",", 188; "-", 189; ...); anything else,
// and every key that is not a letter or punctuation key on a US keyboard (the digit row
// included), keeps positionalKey.
int WindowKeys_LayoutKey(int positionalKey, uint32_t character);
