/*
 * Provides a system-font rasterising call that leaves the font unchanged.
 */
#include "graphics/Image_Font.h"

void Font_RasteriseSystemFont(CFontQV*) {}
