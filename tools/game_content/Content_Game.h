// The game's content as one chunk file: header, objects, sprites on one texture page, the font,
// the sounds and the nine rooms. The chunks of code are left empty: the program carries the
// event routines itself and binds them by code index.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace game_content {

std::vector<uint8_t> BuildGameFile();
// Writes the game file; false with a message in *error.
bool WriteGameFile(const std::string& path, std::string* error);

}  // namespace game_content
