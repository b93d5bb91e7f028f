// A small bitmap face: 5 columns by 8 rows per character (row 7 holds descenders).
#pragma once
#include <cstdint>

namespace game_content {

constexpr int kFontRows = 8;
// The rows of a character from 32 to 127, top first; bit 4 is the leftmost column. Other codes
// give the rows of 127.
const uint8_t* FontGlyphRows(int code);

}  // namespace game_content
