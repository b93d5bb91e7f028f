#include "graphics/text/Image_Font.h"

#include "graphics/text/Font_Class.h"
#include "platform/font/Font_Service.h"

void Font_RasteriseSystemFont(CFontQV* font) {
  // A font without a face name never gets a texture, so it keeps no glyphs either.
  if (!font || !*font->GetFontName()) return;
  PlatformFont::Request request;
  request.face = font->GetFontName();
  request.size = font->GetSize();
  request.bold = font->GetBold();
  request.italic = font->GetItalic();
  request.first = font->GetFirst();
  request.last = font->GetLast();
  PlatformFont::Raster raster;
  if (!PlatformFont::Rasterise(request, &raster)) return;
  font->m_coverageWidth = raster.width;
  font->m_coverageHeight = raster.height;
  font->m_coverage = std::move(raster.coverage);
  font->m_glyphs.clear();
  font->m_glyphs.reserve(raster.glyphs.size());
  for (const PlatformFont::Glyph& g : raster.glyphs) {
    FontGlyph glyph;
    glyph.code = static_cast<uint16_t>(g.code);
    glyph.x = static_cast<int16_t>(g.x);
    glyph.y = static_cast<int16_t>(g.y);
    glyph.width = static_cast<int16_t>(g.width);
    glyph.height = static_cast<int16_t>(g.height);
    glyph.shift = static_cast<int16_t>(g.advance);
    glyph.offset = static_cast<int16_t>(g.bearing);
    font->m_glyphs.push_back(glyph);
  }
  font->m_maxHeight = raster.lineHeight;
}
