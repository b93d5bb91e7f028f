/*
 * Turns 2D draw calls for points, lines, rectangles, curves, bars and user-built primitives into
 * vertices in the shared batch. Engine colours keep red in the low byte and are converted to ARGB
 * on the way; g_DrawState holds the current colour already converted, with the current alpha in
 * its top byte. Public functions choose the colours and pass on to static helpers, which reserve
 * vertices, draw nothing if they get none, and fill them at once. Draw_Init fills the sine and
 * cosine tables that round shapes read. User primitives gather in s_primitive between begin and
 * end.
 */
#include "graphics/device/Colour_Draw.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/values/Number_Convert.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Texture_Slots.h"

DrawState g_DrawState;

// Exchanges red and blue and replaces the top byte: engine red 0x0000FF with alpha 0x80 becomes
// 0x80FF0000.
uint32_t Colour_ToARGB(uint32_t colour, uint32_t alphaByte) {
  return ((alphaByte & 0xFF) << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

uint32_t Colour_FromARGB(uint32_t argb) {
  return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

uint32_t Colour_SetAlpha(uint32_t argb, uint32_t alphaByte) { return (argb & 0x00FFFFFFu) | ((alphaByte & 0xFF) << 24); }

// Values outside 0 to 1 are settled before the multiplication. The rest is cut, not rounded, so
// 0.5 gives 127.
uint32_t Colour_AlphaToByte(double alpha) {
  if (alpha > 1.0) return 255;
  if (alpha < 0.0) return 0;
  return static_cast<uint32_t>(Convert::TruncToInt32(alpha * 255.0));
}

uint32_t Colour_ToARGBWithAlpha(uint32_t colour, double alpha) {
  int32_t byte = Convert::TruncToInt32(alpha * 255.0);
  if (byte >= 256) byte = 255;
  if (byte < 0) byte = 0;
  return Colour_ToARGB(colour, static_cast<uint32_t>(byte));
}

uint32_t Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue) {
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// Blends the three colour channels and leaves the top byte 0. t is expected within 0 to 1, because
// a channel is masked rather than clamped. With t = 0.25, channels 0 and 200 give 50.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, double t) {
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    double a = static_cast<double>((c1 >> shift) & 0xFF), b = static_cast<double>((c2 >> shift) & 0xFF);
    uint32_t channel = static_cast<uint32_t>(Convert::RoundToInt32(a * (1.0 - t) + b * t)) & 0xFF;
    result |= channel << shift;
  }
  return result;
}

static int ByteOf(double x) {
  int v = Convert::TruncToInt32(x * 255.0 + 0.5);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The three results run from 0 to 255, so the hue is degrees times 255 / 360. Pure green gives 60
// * 0 / 1 + 120 = 120 degrees, a hue of 85. Greys report hue 0, and the test for black avoids a
// division by zero.
void Colour_ToHSV(uint32_t colour, int* hue, int* saturation, int* value) {
  double r = (colour & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0, b = ((colour >> 16) & 0xFF) / 255.0;
  double max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
  double v = max, s = 0.0, h = 0.0;
  if (max != 0.0) {
    double diff = max - min;
    s = diff / max;
    if (s != 0.0) {
      if (r == max)
        h = 60.0 * (g - b) / diff;
      else if (g != max)
        h = 60.0 * (r - g) / diff + 240.0;
      else
        h = 60.0 * (b - r) / diff + 120.0;
      // Only the red case can go negative: magenta gives -60, which becomes 300.
      if (h < 0.0) h += 360.0;
    }
  }
  *value = ByteOf(v);
  *saturation = ByteOf(s);
  int hb = Convert::TruncToInt32(h * 255.0 / 360.0 + 0.5);
  *hue = hb < 0 ? 0 : hb > 255 ? 255 : hb;
}

// Splits the hue circle into six sectors of 60 degrees, with i the sector and f the position
// inside it. Hue 85 is 120 degrees, so i = 2 and f = 0, which at full saturation and value gives
// pure green again.
uint32_t Colour_FromHSV(int hue, int saturation, int value) {
  double s = saturation / 255.0, v = value / 255.0, r, g, b;
  if (s == 0.0) {
    r = g = b = v;
  } else {
    double h = hue * 360.0 / 255.0;
    // Hue 255 is a full turn and means the same as hue 0. Without this it would reach the default
    // case and come out magenta instead of red.
    if (h == 360.0) h = 0.0;
    h /= 60.0;
    int i = Convert::TruncToInt32(h);
    double f = h - i, p = (1.0 - s) * v, q = (1.0 - f * s) * v, t = (1.0 - (1.0 - f) * s) * v;
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  return static_cast<uint32_t>(ByteOf(r)) | (static_cast<uint32_t>(ByteOf(g)) << 8) |
         (static_cast<uint32_t>(ByteOf(b)) << 16);
}

void Draw_SetColour(uint32_t colour) { g_DrawState.colour = Colour_ToARGB(colour, g_DrawState.alpha); }
uint32_t Draw_GetColour() { return Colour_FromARGB(g_DrawState.colour); }

void Draw_SetAlpha(float alpha) {
  float a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
  // The product stays in single precision: an alpha of 1/3 gives 85.
  g_DrawState.alpha = static_cast<uint32_t>(Convert::TruncToInt32(static_cast<double>(a * 255.0f)));
  g_DrawState.colour = Colour_SetAlpha(g_DrawState.colour, g_DrawState.alpha);
}

// Reads back the stored byte, so an alpha set to 0.5 returns 127 / 255, about 0.498.
double Draw_GetAlpha() { return g_DrawState.alpha / 255.0; }
void Draw_SetColourDirect(uint32_t colour) { Draw_SetColour(colour); }
void Draw_SetAlphaDirect(float alpha) { Draw_SetAlpha(alpha); }

// n is held between 4 and 64 and rounded down to a multiple of 4, so 30 becomes 28. RoundRectCore
// depends on this to split the circle into four equal arcs.
void Draw_SetCirclePrecision(int n) {
  if (n < 4) n = 4;
  if (n > 64) n = 64;
  n &= ~3;
  g_DrawState.circlePrecision = n;
  const float pi = 3.1415927f;
  // Runs up to and including n: the last entry is the start angle one full turn later, so shapes
  // can read entry i + 1 and close without wrapping. The tables need room for 65 entries.
  for (int i = 0; i <= n; ++i) {
    float angle = (2.0f * static_cast<float>(i) * pi) / static_cast<float>(n);
    g_DrawState.cosTable[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
    g_DrawState.sinTable[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
}

void Draw_Init() { Draw_SetCirclePrecision(24); }

static uint32_t Argb(uint32_t colour) { return Colour_ToARGB(colour, g_DrawState.alpha); }

// The code passed, 16 here and 24 in Alloc24, is the size of the vertex struct. Callers must test
// for null and finish writing before another request can flush the batch.
static Vertex16* Alloc16(int type, int count) {
  return static_cast<Vertex16*>(Graphics_AllocVerts(type, nullptr, 16, count));
}
static Vertex24* Alloc24(int type, int count) {
  return static_cast<Vertex24*>(Graphics_AllocVerts(type, nullptr, 24, count));
}
static void Put(Vertex16* v, float x, float y, uint32_t c) { *v = Vertex16{x, y, g_GraphicsDepth, c}; }
static void Put(Vertex24* v, float x, float y, uint32_t c) { *v = Vertex24{x, y, g_GraphicsDepth, c, 0.0f, 0.0f}; }

static void PointArgb(float x, float y, uint32_t c) {
  Vertex16* v = Alloc16(GpuPrim::PointList, 1);
  if (v) Put(v, x + g_PrimitiveOffsetX, y + g_PrimitiveOffsetY, c);
}

void Draw_Point(float x, float y) { PointArgb(x, y, g_DrawState.colour); }
void Draw_PointColour(float x, float y, uint32_t c) { PointArgb(x, y, Argb(c)); }

static void LineArgb(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  Vertex16* v = Alloc16(GpuPrim::LineList, 2);
  if (!v) return;
  float ox = g_PrimitiveOffsetX, oy = g_PrimitiveOffsetY;
  Put(v, x1 + ox, y1 + oy, c1);
  Put(v + 1, x2 + ox, y2 + oy, c2);
}

void Draw_Line(float x1, float y1, float x2, float y2) {
  LineArgb(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour);
}
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  LineArgb(x1, y1, x2, y2, Argb(c1), Argb(c2));
}

// a and b make a step of half the width at right angles to the line. From (0, 0) to (10, 0) with w
// = 4, a = 0 and b = 2, so the corners lie at y = 2 and y = -2 before the offset.
static void WideLine(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  float length = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
  // A line without length has no direction and would divide by zero.
  if (length == 0.0f) return;
  float ox = g_PrimitiveOffsetX, oy = g_PrimitiveOffsetY;
  float X1 = x1 + ox, Y1 = y1 + oy, X2 = x2 + ox, Y2 = y2 + oy;
  float a = (Y2 - Y1) * (w / 2.0f) / length, b = (X2 - X1) * (w / 2.0f) / length;
  // The fan's two triangles as a list, so that runs of lines share one draw: a software driver
  // holds memory for every draw until the frame is rasterised.
  Vertex16* v = Alloc16(GpuPrim::TriangleList, 6);
  if (!v) return;
  Put(v, X1 - a, Y1 + b, c1);
  Put(v + 1, X2 - a, Y2 + b, c2);
  Put(v + 2, X2 + a, Y2 - b, c2);
  Put(v + 3, X1 - a, Y1 + b, c1);
  Put(v + 4, X2 + a, Y2 - b, c2);
  Put(v + 5, X1 + a, Y1 - b, c1);
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float w) {
  WideLine(x1, y1, x2, y2, w, g_DrawState.colour, g_DrawState.colour);
}
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  WideLine(x1, y1, x2, y2, w, Argb(c1), Argb(c2));
}

// The offset goes to the right and bottom edges only, so the fill grows by it while the outline in
// Draw_Rectangle moves as a whole. With an offset of 0.5, 10 to 20 is filled from 10 to 20.5 and
// outlined from 10.5 to 20.5.
static void FilledRectArgb(float x1, float y1, float x2, float y2, uint32_t c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  float ox = g_PrimitiveOffsetX, oy = g_PrimitiveOffsetY;
  Vertex24* v = Alloc24(GpuPrim::TriangleList, 6);
  if (!v) return;
  Put(v, x1, y1, c);
  Put(v + 1, x2 + ox, y1, c);
  Put(v + 2, x2 + ox, y2 + oy, c);
  Put(v + 3, x2 + ox, y2 + oy, c);
  Put(v + 4, x1, y2 + oy, c);
  Put(v + 5, x1, y1, c);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  uint32_t c = g_DrawState.colour;
  if (!outline) {
    FilledRectArgb(x1, y1, x2, y2, c);
    return;
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  float ox = g_PrimitiveOffsetX, oy = g_PrimitiveOffsetY;
  float corners[5][2] = {{x1 + ox, y1 + oy}, {x2 + ox, y1 + oy}, {x2 + ox, y2 + oy}, {x1 + ox, y2 + oy}, {x1 + ox, y1 + oy}};
  // The strip has to be filled before the points are requested, because that request flushes the
  // batch and unlocks the strip's memory.
  Vertex24* strip = Alloc24(GpuPrim::LineStrip, 5);
  if (strip)
    for (int i = 0; i < 5; ++i) Put(strip + i, corners[i][0], corners[i][1], c);
  // The strip leaves corner pixels out; the points fill them in.
  Vertex24* points = Alloc24(GpuPrim::PointList, 4);
  if (points)
    for (int i = 0; i < 4; ++i) Put(points + i, corners[i][0], corners[i][1], c);
}

// Moves a whole coordinate slightly up, 20 to 20.01, and leaves 20.5 alone, so a right or bottom
// edge does not fall exactly on a whole number.
static float PastWhole(float v) { return std::floor(v) == v ? v + 0.01f : v; }

// The corners are sorted before colours are assigned, so c1 belongs to the smallest x and y
// however the rectangle was given. The fifth vertex closes the outline; in the fan it adds a
// triangle without area.
static void RectangleColoursArgb(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                                 uint32_t c4, bool outline) {
  float X1 = x1 + g_PrimitiveOffsetX, Y1 = y1 + g_PrimitiveOffsetY;
  float X2 = x2 + g_PrimitiveOffsetX, Y2 = y2 + g_PrimitiveOffsetY;
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  X2 = PastWhole(X2);
  Y2 = PastWhole(Y2);
  Vertex24* v = Alloc24(outline ? GpuPrim::LineStrip : GpuPrim::TriangleFan, 5);
  if (!v) return;
  Put(v, X1, Y1, c1);
  Put(v + 1, X2, Y1, c2);
  Put(v + 2, X2, Y2, c3);
  Put(v + 3, X1, Y2, c4);
  Put(v + 4, X1, Y1, c1);
}

void Draw_RectangleColours(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           bool outline) {
  RectangleColoursArgb(x1, y1, x2, y2, Argb(c1), Argb(c2), Argb(c3), Argb(c4), outline);
}

// rx and ry are the full width and height of the corner ellipses, not radii, and are limited to
// the rectangle's size. For a width of 100 and rx = 20, tx is 50 - 10 = 40 and the arc radius is
// 10, so the arcs just reach the edge.
static void RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                          bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x2 = PastWhole(x2);
  y2 = PastWhole(y2);
  float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  rx = std::fmin(rx, w);
  ry = std::fmin(ry, h);
  float tx = w / 2.0f - rx / 2.0f, ty = h / 2.0f - ry / 2.0f;
  float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  int p = g_DrawState.circlePrecision;
  // One centre, four arcs of p / 4 + 1 points and one closing point: p = 24 gives 1 + 28 + 1 = 30.
  int count = p + 6;
  Vertex24* v = Alloc24(outline ? GpuPrim::LineStrip : GpuPrim::TriangleFan, count);
  if (!v) return;
  Put(v, cx, cy, c1);
  int n = 1;
  const float* cs = g_DrawState.cosTable;
  const float* sn = g_DrawState.sinTable;
  auto arc = [&](int from, int to, float ax, float ay) {
    for (int i = from; i <= to && n < count - 1; ++i, ++n) Put(v + n, cs[i] * rx / 2.0f + ax, sn[i] * ry / 2.0f + ay, c2);
  };
  arc(0, p / 4, cx + tx, cy + ty);
  arc(p / 4, p / 2, cx - tx, cy + ty);
  arc(p / 2, 3 * p / 4, cx - tx, cy - ty);
  arc(3 * p / 4, p, cx + tx, cy - ty);
  v[count - 1] = v[1];
  // Replaces the centre, which would otherwise add a line from the middle to the outline.
  if (outline) v[0] = v[1];
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  RoundRectCore(x1, y1, x2, y2, rx, ry, g_DrawState.colour, g_DrawState.colour, outline);
}
void Draw_RoundRectColours(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                           bool outline) {
  RoundRectCore(x1, y1, x2, y2, rx, ry, Argb(c1), Argb(c2), outline);
}

static void TriangleArgb(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline) {
  Vertex24* v = Alloc24(outline ? GpuPrim::LineStrip : GpuPrim::TriangleList, outline ? 4 : 3);
  if (!v) return;
  Put(v, x1, y1, c1);
  Put(v + 1, x2, y2, c2);
  Put(v + 2, x3, y3, c3);
  if (outline) Put(v + 3, x1, y1, c1);
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  uint32_t c = g_DrawState.colour;
  TriangleArgb(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}
void Draw_TriangleColours(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline) {
  TriangleArgb(x1, y1, x2, y2, x3, y3, Argb(c1), Argb(c2), Argb(c3), outline);
}

// The box corners may come in either order. An outline is one strip of p + 1 points. A filled
// ellipse is p separate triangles, 72 vertices for p = 24; as a list, unlike a fan, they can
// continue a batch.
static void EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
  int p = g_DrawState.circlePrecision;
  const float* cs = g_DrawState.cosTable;
  const float* sn = g_DrawState.sinTable;
  if (outline) {
    Vertex24* v = Alloc24(GpuPrim::LineStrip, p + 1);
    if (!v) return;
    for (int i = 0; i <= p; ++i) Put(v + i, cs[i] * rx + cx, sn[i] * ry + cy, edge);
    return;
  }
  Vertex24* v = Alloc24(GpuPrim::TriangleList, p * 3);
  if (!v) return;
  for (int i = 0; i < p; ++i) {
    Put(v + i * 3, cx, cy, centre);
    Put(v + i * 3 + 1, cs[i] * rx + cx, sn[i] * ry + cy, edge);
    Put(v + i * 3 + 2, cs[i + 1] * rx + cx, sn[i + 1] * ry + cy, edge);
  }
}

void Draw_Circle(float x, float y, float r, bool outline) {
  EllipseCore(x - r, y - r, x + r, y + r, g_DrawState.colour, g_DrawState.colour, outline);
}
// c1 colours the centre and c2 the edge, so an outline shows c2 alone.
void Draw_CircleColours(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline) {
  EllipseCore(x - r, y - r, x + r, y + r, Argb(c1), Argb(c2), outline);
}
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  EllipseCore(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}
void Draw_EllipseColours(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
  EllipseCore(x1, y1, x2, y2, Argb(c1), Argb(c2), outline);
}

// The head is size long and two thirds of size wide, and size is cut to the line's length. From
// (0, 0) to (30, 0) with size 9, dx = 9 and dy = 0, so the head's corners are (21, 3), (30, 0) and
// (21, -3).
void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (length == 0.0f) return;
  if (size > length) size = length;
  uint32_t c = g_DrawState.colour;
  LineArgb(x1, y1, x2, y2, c, c);
  float dx = size * (x2 - x1) / length, dy = size * (y2 - y1) / length;
  Vertex24* v = Alloc24(GpuPrim::TriangleList, 3);
  if (!v) return;
  Put(v, x2 - dx - dy / 3.0f, y2 - dy + dx / 3.0f, c);
  Put(v + 1, x2, y2, c);
  Put(v + 2, x2 - dx + dy / 3.0f, y2 - dy - dx / 3.0f, c);
}

// Two triangles split along the diagonal form the light and dark bevel. The face must come last:
// it covers them except for a rim 2 units wide. Passing false for up exchanges the two shades.
void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  uint32_t light = Argb(0xFFFFFF), dark = Argb(0x808080);
  uint32_t first = up ? light : dark, second = up ? dark : light;
  Vertex24* v = Alloc24(GpuPrim::TriangleList, 3);
  if (v) {
    Put(v, x1, y1, first);
    Put(v + 1, x2, y1, first);
    Put(v + 2, x1, y2, first);
  }
  v = Alloc24(GpuPrim::TriangleList, 3);
  if (v) {
    Put(v, x1, y2, second);
    Put(v + 1, x2, y1, second);
    Put(v + 2, x2, y2, second);
  }
  FilledRectArgb(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, g_DrawState.colour);
}

// amount is a percentage, and direction picks the edge that stays fixed: left by default, right
// for 1, top for 2, bottom for 3. With x from 0 to 200 and an amount of 25, the default fills 0 to
// 50 and direction 1 fills 150 to 200. At 0 nothing but the requested background is drawn.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder) {
  if (showBack) {
    Draw_RectangleColours(x1, y1, x2, y2, backColour, backColour, backColour, backColour, false);
    if (showBorder) Draw_RectangleColours(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  if (amount < 0.0f) amount = 0.0f;
  if (amount > 100.0f) amount = 100.0f;
  if (amount == 0.0f) return;
  float t = amount / 100.0f;
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * t; break;
    case 2: y2 = y1 + (y2 - y1) * t; break;
    case 3: y1 = y2 - (y2 - y1) * t; break;
    default: x2 = x1 + (x2 - x1) * t; break;
  }
  // Two blends meet at midColour: 25 lies halfway between minColour and midColour, 50 is midColour
  // itself, and 75 lies halfway between midColour and maxColour.
  uint32_t colour = amount <= 50.0f ? Colour_Merge(minColour, midColour, amount / 50.0)
                                    : Colour_Merge(midColour, maxColour, (amount - 50.0) / 50.0);
  Draw_RectangleColours(x1, y1, x2, y2, colour, colour, colour, colour, false);
  if (showBorder) Draw_RectangleColours(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void Draw_Clear(uint32_t colour) { Graphics::Clear(colour, 1.0f, 0, 7); }
// Replaces the colour's top byte, which Draw_Clear passes on unchanged as the alpha.
void Draw_ClearAlpha(uint32_t colour, double alpha) {
  Graphics::Clear((colour & 0xFFFFFF) | (Colour_AlphaToByte(alpha) << 24), 1.0f, 0, 7);
}

// User-built primitives.
namespace {
struct UserPrimitive {
  int kind = 0;
  int slot = -1;          // a texture slot, or -1
  bool pageEntry = false;  // u and v are mapped into the entry's area
  TexturePageEntry entry{};
  float pageWidth = 1.0f, pageHeight = 1.0f;
  std::vector<Vertex24> vertices;
};
// There is one shared build, so a new begin discards the vertices of the previous one.
UserPrimitive s_primitive;
}  // namespace

// The number is tried as a texture slot first and as a page-entry reference second. If neither
// resolves, slot stays -1 and the primitive is drawn untextured.
void Draw_PrimitiveBegin(int kind, int64_t texture) {
  s_primitive.vertices.clear();
  s_primitive.kind = kind;
  s_primitive.slot = -1;
  s_primitive.pageEntry = false;
  if (texture == -1) return;
  if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int>(texture))) {
    s_primitive.slot = static_cast<int>(texture);
    return;
  }
  // Anything else is a page-entry reference; one that was never handed out means no texture.
  const TexturePageEntry* entry = TexturePage_FromReference(texture);
  if (!entry || !Texture_Exists(entry->texturePage)) return;
  DeviceTexture* page = Texture_GetDeviceTexture(entry->texturePage);
  if (!page) return;
  s_primitive.slot = entry->texturePage;
  s_primitive.pageEntry = true;
  s_primitive.entry = *entry;
  s_primitive.pageWidth = static_cast<float>(page->Width());
  s_primitive.pageHeight = static_cast<float>(page->Height());
}

static void AddVertex(float x, float y, uint32_t colour, float u, float v, bool mapped) {
  // The test comes before the push, so up to 1001 vertices are kept and later ones are silently
  // dropped.
  if (s_primitive.vertices.size() > 1000) return;
  if (mapped && s_primitive.pageEntry) {
    const TexturePageEntry& e = s_primitive.entry;
    // Scales u across the entry's area and moves it to the entry's place on the page. With
    // targetWidth 64, sourceX 128 and a page 256 wide, u = 0.5 becomes (32 + 128) / 256 = 0.625.
    u = (static_cast<float>(e.targetWidth) * u + static_cast<float>(e.sourceX)) / s_primitive.pageWidth;
    v = (static_cast<float>(e.targetHeight) * v + static_cast<float>(e.sourceY)) / s_primitive.pageHeight;
  }
  s_primitive.vertices.push_back(Vertex24{x, y, g_GraphicsDepth, colour, u, v});
}

void Draw_Vertex(float x, float y) { AddVertex(x, y, g_DrawState.colour, 0.0f, 0.0f, false); }
void Draw_VertexColour(float x, float y, uint32_t colour, double alpha) {
  AddVertex(x, y, Colour_ToARGB(colour, Colour_AlphaToByte(alpha)), 0.0f, 0.0f, false);
}
void Draw_VertexTexture(float x, float y, float u, float v) { AddVertex(x, y, g_DrawState.colour, u, v, true); }
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha) {
  AddVertex(x, y, Colour_ToARGB(colour, Colour_AlphaToByte(alpha)), u, v, true);
}

void Draw_PrimitiveEnd() {
  int kind = s_primitive.kind;
  int count = static_cast<int>(s_primitive.vertices.size());
  if (kind < 1 || kind > 6 || count < 1) return;
  // The slot is checked again here, so a texture that has gone since the begin gives an untextured
  // draw.
  DeviceTexture* texture = Texture_Exists(s_primitive.slot) ? Texture_GetDeviceTexture(s_primitive.slot) : nullptr;
  const std::vector<Vertex24>& from = s_primitive.vertices;
  // A fan of 5 vertices has 3 triangles and becomes 9 list vertices. The loop ends one short of
  // the last vertex because each triangle also takes the one after i.
  if (kind == GpuPrim::TriangleFan && count >= 3) {
    // The fan's own triangles as a list: fans never continue a batch, lists do, and every separate
    // draw costs the rasteriser memory until the frame ends. Each starts at its first rim point,
    // the vertex a fan's triangle takes its flat colour from, and keeps the fan's winding.
    Vertex24* v = static_cast<Vertex24*>(Graphics_AllocVerts(GpuPrim::TriangleList, texture, 24, 3 * (count - 2)));
    if (!v) return;
    for (size_t i = 1; i + 1 < from.size(); ++i) {
      *v++ = from[i];
      *v++ = from[i + 1];
      *v++ = from[0];
    }
    return;
  }
  // Too few vertices for the kind are still accepted here; DrawRange then finds no whole primitive
  // and draws nothing.
  Vertex24* v = static_cast<Vertex24*>(Graphics_AllocVerts(kind, texture, 24, count));
  if (!v) return;
  for (int i = 0; i < count; ++i) v[i] = from[static_cast<size_t>(i)];
}
