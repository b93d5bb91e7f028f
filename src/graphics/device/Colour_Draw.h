// The colour model (engine colours 0xBBGGRR, device colours 0xAARRGGBB), the draw colour and
// alpha, the untextured primitives, clears and the user-built primitives.
#pragma once
#include <cstdint>

// Red and blue trade places between the two layouts: engine red 0x0000FF with an alpha byte of 255
// is device colour 0xFFFF0000. Alpha is a byte here, while the next function takes it as a double.
uint32_t Colour_ToARGB(uint32_t colour, uint32_t alphaByte);
uint32_t Colour_ToARGBWithAlpha(uint32_t colour, double alpha);
// Device ARGB back to an engine colour (alpha dropped).
uint32_t Colour_FromARGB(uint32_t argb);
// Works on a device colour, where alpha is the top byte. An engine colour has no alpha field to
// replace, so it has to be converted first.
uint32_t Colour_SetAlpha(uint32_t argb, uint32_t alphaByte);
uint32_t Colour_AlphaToByte(double alpha);
uint32_t Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue);
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, double t);
void Colour_ToHSV(uint32_t colour, int* hue, int* saturation, int* value);
uint32_t Colour_FromHSV(int hue, int saturation, int value);

// Drawing state shared through the single g_DrawState. The initial colour is in the device layout,
// 0xFF000000 being opaque black, and its top byte agrees with the separate alpha of 255.
struct DrawState {
  uint32_t colour = 0xFF000000u;
  uint32_t alpha = 255;
  int circlePrecision = 0;
  // Neither table has an initialiser and circlePrecision starts at 0, so they hold no usable
  // cosines or sines until they are filled. Valid indices run from 0 to 65, which bounds how many
  // points a caller may read.
  float cosTable[66];
  float sinTable[66];
};
extern DrawState g_DrawState;

void Draw_Init();
void Draw_SetColour(uint32_t colour);
uint32_t Draw_GetColour();
void Draw_SetAlpha(float alpha);
double Draw_GetAlpha();
void Draw_SetCirclePrecision(int n);
// Direct entries of the compiled game.
void Draw_SetColourDirect(uint32_t colour);
void Draw_SetAlphaDirect(float alpha);

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t c);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float w);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColours(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void Draw_RoundRectColours(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                           bool outline);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColours(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline);
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColours(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColours(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder);
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(uint32_t colour, double alpha);

// Vertex calls belong between this and Draw_PrimitiveEnd. The texture is a 64-bit value, so it
// must not be narrowed to an int on the way here.
void Draw_PrimitiveBegin(int kind, int64_t texture);
void Draw_Vertex(float x, float y);
// Colour and alpha travel separately: the colour is an engine one without alpha, and the alpha is
// a double, not a byte.
void Draw_VertexColour(float x, float y, uint32_t colour, double alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha);
void Draw_PrimitiveEnd();
