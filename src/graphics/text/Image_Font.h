// Rasteriser entry for fonts made from system fonts.
#pragma once

class CFontQV;

// Called by the system-font constructor once the font's fields are set: renders the face through
// the platform's font service into the font's coverage image and glyph records. A face that cannot
// be rendered leaves the font without glyphs (it then draws nothing and measures 0).
void Font_RasteriseSystemFont(CFontQV* font);
