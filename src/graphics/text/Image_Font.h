// Rasteriser entry for fonts made from system fonts.
#pragma once

class CFontQV;

// Called by the system-font constructor once the font's fields are set. There is no system font
// rasteriser here, so such a font keeps no glyphs.
void Font_RasteriseSystemFont(CFontQV* font);
