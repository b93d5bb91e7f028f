// Drawing one line of text with a font: texture fonts as one batch of glyph quads, sprite fonts
// frame by frame, and the colour-blended forms glyph by glyph.
#include <cmath>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/text/Font_Class.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "platform/gpu/Gpu_Device.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Keeps the vertex count 6 * n within a signed int: 357913941 * 6 = 2147483646.
constexpr int kMaxLineCharacters = 0x7FFFFFFF / 6;

int LineLength(const char16_t* line) {
  int n = 0;
  while (line && line[n] && n < kMaxLineCharacters) ++n;
  return n;
}

// Where the glyphs of a texture font are cut from: the texture and the factors that turn image
// pixels into texture coordinates.
struct GlyphSource {
  DeviceTexture* texture = nullptr;
  float inverseWidth = 0, inverseHeight = 0;
  bool hasEntry = false;
  TexturePageEntry entry{};
};

// Uses the page named by the entry when there is one, otherwise the font's own texture. False
// means the slot or its texture is missing, and callers then draw nothing.
bool FindSource(const CFontQV& font, GlyphSource& out) {
  out.hasEntry = font.GetDrawSource(out.entry);
  TextureSlot* slot = Texture_GetSlot(out.hasEntry ? out.entry.texturePage : font.GetTexture());
  if (!slot || !slot->texture) return false;
  out.texture = slot->texture;
  out.inverseWidth = slot->inverseWidth;
  out.inverseHeight = slot->inverseHeight;
  return true;
}

struct Quad {
  float x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

void WriteQuad(Vertex24* v, const Quad& q, const GlyphSource& source, const FontGlyph& g, uint32_t colour) {
  float u0, u1, v0, v1;
  if (source.hasEntry) {
    // Page glyphs are sampled half a pixel beyond each edge, matching the quads, which
    // DrawTransformed widens by the same half pixel. With sourceX 100, x 10 and width 8, u runs
    // from 109.5 to 118.5 pixels.
    u0 = (static_cast<float>(source.entry.sourceX + g.x) - 0.5f) * source.inverseWidth;
    u1 = (static_cast<float>(source.entry.sourceX + g.x + g.width) + 0.5f) * source.inverseWidth;
    v0 = (static_cast<float>(source.entry.sourceY + g.y) - 0.5f) * source.inverseHeight;
    v1 = (static_cast<float>(source.entry.sourceY + g.y + g.height) + 0.5f) * source.inverseHeight;
  } else {
    u0 = static_cast<float>(g.x) * source.inverseWidth;
    u1 = static_cast<float>(g.x + g.width) * source.inverseWidth;
    v0 = static_cast<float>(g.y) * source.inverseHeight;
    v1 = static_cast<float>(g.y + g.height) * source.inverseHeight;
  }
  uint32_t colours[4] = {colour, colour, colour, colour};
  if (g_TextureCornerIds) {
    static const uint32_t kMarks[4] = {0x000000, 0x000001, 0x010000, 0x010001};
    // Replaces bit 0 and bit 16 of the colour with the corner's number, in the order of Quad. For
    // 0xFFFFFFFF the top-left becomes 0xFFFEFFFE and the top-right 0xFFFEFFFF.
    for (int i = 0; i < 4; ++i) colours[i] = (colour & ~0x010001u) | kMarks[i];
  }
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  // Splits the quad into two triangles: top-left, top-right, bottom-right, then bottom-right,
  // bottom-left, top-left.
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    int k = kOrder[i];
    v[i] = Vertex24{q.x[k], q.y[k], g_GraphicsDepth, colours[k], us[k], vs[k]};
  }
}

// Interpolation position of a glyph along the line; a line of width 0 stays at its first colour.
double Along(int u, int width) { return width != 0 ? static_cast<double>(u) / width : 0.0; }

}  // namespace

// Uses the scale stored in the font, while DrawTransformed takes the caller's scale in its place.
void CFontQV::Draw(float x, float y, const char16_t* line, uint32_t colour, double alpha) {
  if (m_sprite >= 0) {
    DrawSpriteLine(x, y, line, m_xscale, m_yscale, 0.0f, colour, alpha);
    return;
  }
  DrawTransformed(x, y, line, m_xscale, m_yscale, 0.0f, colour, alpha);
}

void CFontQV::DrawTransformed(float x, float y, const char16_t* line, float xscale, float yscale, float angle,
                              uint32_t colour, double alpha) {
  if (m_sprite >= 0) {
    DrawSpriteLine(x, y, line, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (m_glyphs.empty()) return;
  GlyphSource source;
  if (!FindSource(*this, source)) return;
  int n = LineLength(line);
  if (n == 0) return;
  // Room for every character is reserved in one batch before it is known which of them have
  // glyphs. All early exits come first, so no reserved vertices are left unwritten.
  Vertex24* v = static_cast<Vertex24*>(Graphics_AllocVerts(GpuPrim::TriangleList, source.texture, 24, 6 * n));
  if (!v) return;
  uint32_t argb = Colour_ToARGBWithAlpha(colour, alpha);
  // Angles under a thousandth of a degree take the upright path, which needs no sine or cosine.
  bool rotated = std::fabs(angle) >= 0.001f;
  float c = 1.0f, s = 0.0f;
  if (rotated) {
    c = std::cos(angle * kDegreesToRadians);
    s = std::sin(angle * kDegreesToRadians);
  }
  float penX = x, penY = y;
  int missing = 0;
  for (int i = 0; i < n; ++i) {
    const FontGlyph* g = FindGlyph(line[i]);
    if (!g) {
      if (rotated) {
        // Nothing is written here, so the glyphs that follow close up and the unused room gathers
        // at the end of the batch.
        ++missing;
      } else {
        // The upright path fills the place with six zero vertices, which cover no area, so the
        // batch keeps its full count. The pen does not move.
        for (int k = 0; k < 6; ++k) *v++ = Vertex24{0, 0, 0, 0, 0, 0};
      }
      continue;
    }
    Quad q;
    if (!rotated) {
      // With the pen at 10, offset 1, width 8 and xscale 2, the quad runs from 10 + 2 - 0.5 = 11.5
      // to 12 + 16 + 0.5 = 28.5.
      float left = penX + g->offset * xscale - 0.5f;
      float right = penX + g->offset * xscale + g->width * xscale + 0.5f;
      float top = y - 0.5f, bottom = y + g->height * yscale + 0.5f;
      q = Quad{{left, right, right, left}, {top, top, bottom, bottom}};
      penX += g->shift * xscale;
    } else {
      // Screen y grows downwards, hence the minus before the sine: at 90 degrees the text runs up
      // the screen, and a shift of 8 lowers penY by 8.
      float dx = penX + g->offset * xscale * c, dy = penY - g->offset * xscale * s;
      float w = g->width * xscale, h = g->height * yscale;
      // Width is laid along (c, -s) and height along (s, c). The half-pixel margin is added on the
      // screen axes and is not rotated.
      q = Quad{{dx - 0.5f, dx + w * c - 0.5f, dx + w * c + h * s + 0.5f, dx + h * s + 0.5f},
               {dy - 0.5f, dy - w * s - 0.5f, dy - w * s + h * c + 0.5f, dy + h * c + 0.5f}};
      penX += c * g->shift * xscale;
      penY -= s * g->shift * xscale;
    }
    WriteQuad(v, q, source, *g, argb);
    v += 6;
  }
  // Gives back the tail that missing glyphs left unwritten: three characters with one missing
  // reserve 18 vertices, write 12 and return 6.
  if (missing > 0) Graphics_ReturnVerts(6 * missing);
}

void CFontQV::DrawSpriteLine(float x, float y, const char16_t* line, float xscale, float yscale, float angle,
                             uint32_t colour, double alpha) {
  // The sprite is looked up on each draw because the font holds only its index; once it has been
  // removed, the line draws nothing.
  CSprite* sprite = Sprite_Lookup(m_sprite);
  if (!sprite) return;
  float c = std::cos(angle * kDegreesToRadians), s = std::sin(angle * kDegreesToRadians);
  float penX = x, penY = y;
  for (const char16_t* ch = line; ch && *ch; ++ch) {
    const FontGlyph* g = FindGlyph(*ch);
    if (!g) continue;
    // A space only moves the pen, even if the map assigned a frame to it. In the call below,
    // g->width is the frame number and not a size.
    if (g->code != 32)
      sprite->DrawTransformed(g->width, penX + g->offset * xscale * c, penY - g->offset * xscale * s, xscale, yscale,
                              angle, colour, alpha);
    penX += c * g->shift * xscale;
    penY -= s * g->shift * xscale;
  }
}

void CFontQV::DrawColour(float x, float y, const char16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         double alpha) {
  DrawGlyphParts(x, y, line, m_xscale, m_yscale, 0.0f, c1, c2, c3, c4, alpha);
}

void CFontQV::DrawTransformedColour(float x, float y, const char16_t* line, float xscale, float yscale, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha) {
  DrawGlyphParts(x, y, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

// Colours the line as one rectangle: the top edge blends from c1 to c2 and the bottom edge from c4
// to c3. Each glyph gets the four corner colours for its own stretch of the line and is drawn by a
// separate call.
void CFontQV::DrawGlyphParts(float x, float y, const char16_t* line, float xscale, float yscale, float angle,
                             uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha) {
  if (m_glyphs.empty()) return;
  CSprite* sprite = m_sprite >= 0 ? Sprite_Lookup(m_sprite) : nullptr;
  GlyphSource source;
  // A sprite font whose sprite is gone stops here and never looks for a texture; other fonts need
  // a source that FindSource can resolve.
  if (!sprite && (m_sprite >= 0 || !FindSource(*this, source))) return;
  int width = TextWidth(line);
  float c = std::cos(angle * kDegreesToRadians), s = std::sin(angle * kDegreesToRadians);
  // The page and texture routines below are given radians, while the sprite's DrawGeneral is given
  // the angle as it came in.
  float radians = angle * kDegreesToRadians;
  float penX = x, penY = y;
  int u = 0;
  for (const char16_t* ch = line; ch && *ch; ++ch) {
    const FontGlyph* g = FindGlyph(*ch);
    if (!g) continue;
    float px = penX + g->offset * xscale * c, py = penY - g->offset * xscale * s;
    // Positions are unscaled, like `width`, so the blend does not depend on xscale. Two glyphs of
    // shift 10 give width 20: the first spans 0 to 0.5 and the second 0.5 to 1, so their shared
    // edge has equal colours.
    uint32_t tl = Colour_Merge(c1, c2, Along(u, width)), tr = Colour_Merge(c1, c2, Along(u + g->shift, width));
    uint32_t br = Colour_Merge(c4, c3, Along(u + g->shift, width)), bl = Colour_Merge(c4, c3, Along(u, width));
    if (sprite) {
      if (g->code != 32)
        sprite->DrawGeneral(g->width, 0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height), px,
                            py, xscale, yscale, angle, tl, tr, br, bl, alpha);
    } else if (source.hasEntry) {
      TexturePageEntry_DrawGeneral(&source.entry, g->x, g->y, g->width, g->height, px, py, xscale, yscale, radians,
                                   tl, tr, br, bl, alpha);
    } else {
      Texture_DrawGeneral(GetTexture(), g->x, g->y, g->width, g->height, px, py, xscale, yscale, radians, tl, tr, br,
                          bl, alpha);
    }
    // Advances by the unscaled shift, whereas the pen below moves by the scaled and rotated one.
    u += g->shift;
    penX += c * g->shift * xscale;
    penY -= s * g->shift * xscale;
  }
}
