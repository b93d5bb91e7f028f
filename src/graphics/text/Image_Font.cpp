/*
 * Accepts calls to rasterise a system font and leaves the font untouched.
 */
#include "graphics/text/Image_Font.h"

void Font_RasteriseSystemFont(CFontQV*) {}
