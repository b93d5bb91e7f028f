// Texts handed to the toolkit, which takes only well-formed UTF-8: it shows nothing at all of a
// text holding a broken character.
#pragma once
#include <string>

// The text (null counts as empty) with each broken piece (a character cut short, a stray byte)
// replaced by U+FFFD; every well-formed character is kept as it is.
std::string Dialog_GTKText(const char* text);
