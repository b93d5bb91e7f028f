#include "game_content/Content_Font.h"

#include "graphics/debug/Debug_Overlay.h"

namespace game_content {

// The game's face is the engine's built-in 5 x 8 face.
const uint8_t* FontGlyphRows(int code) { return DebugFont_PatternRows(code); }

}  // namespace game_content
