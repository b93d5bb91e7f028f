// Helpers the sprite and background blocks share: PNG saves of bitmaps, the frame strip, and the
// stubs both blocks register.
#pragma once
#include <vector>

#include "builtins/resources/Resource_Args.h"

class CBitmap32;
class TBitmap;

// Writes a 32-bit bitmap (bytes red, green, blue, alpha) as a PNG under the save area; the name
// is sandboxed and the file replaced whole. False when nothing was written.
bool Resource_WriteBitmap(const char* name, const TBitmap& bitmap);
// The frames side by side on opaque black, each at x = frame index x width, clipped to its cell;
// null when the strip would be too large.
CBitmap32* Resource_JoinFrames(const std::vector<const CBitmap32*>& frames, int width, int height);

// Does nothing; the result stays 0.
RESOURCE_BUILTIN(F_ResourceNothing);
// Result -1 with the log line "unsupported function".
RESOURCE_BUILTIN(F_ResourceUnsupported);
