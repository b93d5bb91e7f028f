// Colour conversions, the draw state and the vertices primitives put in the batch.
#include "Graphics_Fixture.h"

namespace {

// Reinterprets the raw bytes of a recorded draw as vertices. V must be the vertex type the draw
// was made with, since nothing checks it; a wrong type gives a wrong count and scrambled fields.
template <class V>
std::vector<V> VerticesOf(const GpuNullCall* draw) {
  std::vector<V> out(draw->vertices.size() / sizeof(V));
  std::memcpy(out.data(), draw->vertices.data(), out.size() * sizeof(V));
  return out;
}

}  // namespace

TEST(Colour, Conversions) {
  // Red sits in the low byte of a colour and in bits 16-23 of the result, so 0x33 and 0x11 change
  // places.
  EXPECT_EQ(Colour_ToARGB(0x112233, 0x80), 0x80332211u);
  // Components are cut to a byte, not clamped: 0x1FF becomes 0xFF.
  EXPECT_EQ(Colour_MakeRGB(0x1FF, 2, 3), 0x0302FFu);
  // Alpha is clamped to 0..1 first and then truncated, so 0.5 gives 127, where Colour_Merge below
  // rounds the same 127.5 to 128.
  EXPECT_EQ(Colour_AlphaToByte(1.5), 255u);
  EXPECT_EQ(Colour_AlphaToByte(-0.1), 0u);
  EXPECT_EQ(Colour_AlphaToByte(0.5), 127u);
  EXPECT_EQ(Colour_ToARGBWithAlpha(0, 1.0000001), 0xFF000000u);
  // 127.5 rounds to the even 128.
  EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5), 0x808080u);
  // A t outside 0..1 wraps instead of saturating.
  EXPECT_EQ(Colour_Merge(0, 0xFF, 2.0), 0xFEu);
}

TEST(Colour, HsvRoundTrips) {
  EXPECT_EQ(Colour_FromHSV(0, 255, 255), 0x0000FFu);
  // Hue 44 (300 cut to a byte) is about 62 degrees: full green, red nearly full.
  EXPECT_EQ(Colour_FromHSV(44, 255, 255), 0x00FFF6u);
  int h, s, v;
  Colour_ToHSV(0xFF0000, &h, &s, &v);
  // Hue is scaled to a byte: blue lies at 240 degrees, and 240 * 255 / 360 = 170.
  EXPECT_EQ(h, 170);
  EXPECT_EQ(s, 255);
  EXPECT_EQ(v, 255);
  Colour_ToHSV(0, &h, &s, &v);
  EXPECT_EQ(h + s + v, 0);
}

TEST(Colour, DrawStateKeepsAlphaInTheTopByte) {
  // The draw state is global, so the test starts from a fresh one.
  g_DrawState = DrawState();
  Draw_SetAlpha(0.5f);
  EXPECT_EQ(g_DrawState.alpha, 127u);
  Draw_SetAlpha(1.0f / 3.0f);
  EXPECT_EQ(g_DrawState.alpha, 85u);
  Draw_SetColour(0x123456);
  // The alpha of 85 (0x55) set earlier stays in the top byte while the colour below it is
  // replaced, with red and blue swapped. Draw_GetColour swaps them back and leaves the alpha out.
  EXPECT_EQ(g_DrawState.colour, 0x55563412u);
  EXPECT_EQ(Draw_GetColour(), 0x123456u);
  // Setting alpha also updates the stored colour's top byte, here clamped to 255.
  Draw_SetAlpha(7.0f);
  EXPECT_EQ(g_DrawState.colour >> 24, 255u);
}

TEST(Colour, CirclePrecisionIsAMultipleOfFourFrom4To64) {
  // Values are rounded down to a multiple of four, 30 to 28, then held within 4 and 64.
  struct Case {
    int asked, kept;
  } cases[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}, {-5, 4}};
  for (const Case& c : cases) {
    Draw_SetCirclePrecision(c.asked);
    EXPECT_EQ(g_DrawState.circlePrecision, c.kept) << c.asked;
  }
  // The precision is global; without this reset the last case's 4 would stay in force.
  Draw_Init();
}

TEST_F(NullDeviceTest, CirclesAreTrianglesOrAStripAtThePrecision) {
  Draw_Circle(50, 50, 10, false);
  Draw_Circle(50, 50, 10, true);
  // Sends what is still waiting in the batch, so that the device log holds the draws before they
  // are read.
  Graphics_FlushBatch();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->a, GpuPrim::TriangleList);
  EXPECT_EQ(draws[0]->b, 24u);
  EXPECT_EQ(draws[1]->a, GpuPrim::LineStrip);
  // 24 segments need 25 points in a strip, since the last has to return to the first.
  EXPECT_EQ(draws[1]->vertices.size(), 25u * sizeof(Vertex24));
}

TEST_F(NullDeviceTest, RectangleVerticesCarryTheOffsetsThePixelRulesNeed) {
  // The corners are given in reverse, and the vertices still start at the top left.
  Draw_Rectangle(20, 20, 10, 10, false);
  Draw_RectangleColours(1, 2, 3, 4, 0, 0, 0, 0, false);
  Graphics_FlushBatch();
  auto filled = VerticesOf<Vertex24>(Draws().at(0));
  ASSERT_EQ(filled.size(), 6u);
  // Only the right and bottom edges move by the offset.
  EXPECT_EQ(filled[0].x, 10.0f);
  EXPECT_EQ(filled[0].y, 10.0f);
  EXPECT_EQ(filled[2].x, 21.0f);
  EXPECT_EQ(filled[2].y, 21.0f);
  auto coloured = VerticesOf<Vertex24>(Draws().at(1));
  // Here the left edge moves by 1 as well, from 1 to 2, and the far edges by 1.01: 3 to 4.01 and 4
  // to 5.01.
  EXPECT_EQ(coloured[0].x, 2.0f);
  EXPECT_FLOAT_EQ(coloured[2].x, 4.01f);
  EXPECT_FLOAT_EQ(coloured[2].y, 5.01f);
}

TEST_F(NullDeviceTest, WideLinesShareOneDrawAsTheQuadsTwoTriangles) {
  Draw_LineWidthColour(0, 10, 20, 10, 4, 0x0000FF, 0xFF0000);
  Draw_LineWidth(5, 0, 5, 8, 2);
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->a, GpuPrim::TriangleList);
  // Two triangles for each of the two lines. The coloured and the plain line use the same vertex
  // type and can share the draw.
  EXPECT_EQ(Draws()[0]->b, 4u);
  auto v = VerticesOf<Vertex16>(Draws()[0]);
  ASSERT_EQ(v.size(), 12u);
  // The horizontal line's quad: corners 0 1 2 and 0 2 3, half the width either side.
  const float corners[4][2] = {{0, 12}, {20, 12}, {20, 8}, {0, 8}};
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, corners[order[i]][0] + g_PrimitiveOffsetX) << i;
    EXPECT_FLOAT_EQ(v[i].y, corners[order[i]][1] + g_PrimitiveOffsetY) << i;
  }
  // Vertices 1 and 2 are the two corners at the line's far end and vertex 0 is at its start, so
  // the colour changes along the line and not across it.
  EXPECT_EQ(v[1].colour, v[2].colour);
  EXPECT_NE(v[0].colour, v[1].colour);
}

TEST_F(NullDeviceTest, UserFansShareOneDrawAsTheirTrianglesInOrder) {
  for (int fan = 0; fan < 2; ++fan) {
    Draw_PrimitiveBegin(GpuPrim::TriangleFan, -1);
    for (int i = 0; i < 5; ++i) Draw_VertexColour(float(10 * fan + i), float(i * i), 0x000010 * i, 1.0);
    Draw_PrimitiveEnd();
  }
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->a, GpuPrim::TriangleList);
  // A fan of 5 points makes 5 - 2 = 3 triangles. As lists the two fans can be joined, which fans
  // with separate hubs could not be.
  EXPECT_EQ(Draws()[0]->b, 6u);
  auto v = VerticesOf<Vertex24>(Draws()[0]);
  ASSERT_EQ(v.size(), 18u);
  const int order[9] = {1, 2, 0, 2, 3, 0, 3, 4, 0};  // each pair of rim points, then the hub
  for (int fan = 0; fan < 2; ++fan) {
    for (int i = 0; i < 9; ++i) {
      const Vertex24& at = v[static_cast<size_t>(9 * fan + i)];
      EXPECT_FLOAT_EQ(at.x, float(10 * fan + order[i])) << fan << " " << i;
      EXPECT_FLOAT_EQ(at.y, float(order[i] * order[i])) << fan << " " << i;
      EXPECT_EQ(at.colour, Colour_ToARGB(0x000010 * order[i], 255)) << fan << " " << i;
    }
  }
}

TEST_F(NullDeviceTest, DegeneratePrimitivesDrawNothing) {
  // Both ends coincide, so there is no direction in which to lay out the width.
  Draw_LineWidthColour(5, 5, 5, 5, 3, 0, 0);
  Draw_Arrow(1, 1, 1, 1, 4);
  // Kinds 0 and 7 are refused: the vertex calls are harmless and the end draws nothing.
  Draw_PrimitiveBegin(0, -1);
  Draw_Vertex(1, 1);
  Draw_PrimitiveEnd();
  Draw_PrimitiveBegin(7, -1);
  Draw_Vertex(1, 1);
  Draw_PrimitiveEnd();
  Graphics_FlushBatch();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(NullDeviceTest, UserPrimitivesHoldAtMost1001Vertices) {
  Draw_PrimitiveBegin(GpuPrim::PointList, -1);
  for (int i = 0; i < 1100; ++i) Draw_Vertex(float(i), 0);
  Draw_PrimitiveEnd();
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  // The 99 vertices past the limit are dropped, not moved into a second draw.
  EXPECT_EQ(Draws()[0]->b, 1001u);
}

TEST_F(NullDeviceTest, UserPrimitivesMapPageEntryCoordinates) {
  int page = Texture_CreateBlank(64, 64, true);
  // A minimal entry file: the count at 0, the entry's offset at 4 and its record of eleven 16-bit
  // fields at 16.
  std::vector<uint8_t> file(64, 0);
  uint32_t count = 1, offset = 16;
  std::memcpy(&file[0], &count, 4);
  std::memcpy(&file[4], &offset, 4);
  // The entry starts at (16, 32) on the page and is 8 x 8; the last field names the page.
  int16_t fields[11] = {16, 32, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)};
  std::memcpy(&file[16], fields, sizeof(fields));
  ASSERT_TRUE(TexturePage_LoadEntries(file.data(), file.size(), 0, 8));
  Draw_PrimitiveBegin(GpuPrim::TriangleList, TexturePage_Reference(0));
  Draw_VertexTexture(0, 0, 0, 0);
  Draw_VertexTexture(1, 0, 1, 0);
  Draw_VertexTexture(1, 1, 1, 1);
  Draw_PrimitiveEnd();
  // A reference nobody handed out means no texture.
  Draw_PrimitiveBegin(GpuPrim::TriangleList, 123456);
  Draw_VertexTexture(0, 0, 0.5f, 0.5f);
  Draw_VertexTexture(1, 0, 1, 0);
  Draw_VertexTexture(1, 1, 1, 1);
  Draw_PrimitiveEnd();
  Graphics_FlushBatch();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->texture0, Texture_GetDeviceTexture(page)->texture);
  auto v = VerticesOf<Vertex24>(draws[0]);
  // Coordinates run from 0 to 1 across the entry, not the page: u 0 maps to 16 / 64 = 0.25 and u 1
  // to (16 + 8) / 64 = 0.375.
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f);
  EXPECT_FLOAT_EQ(v[2].u, 0.375f);
  EXPECT_EQ(draws[1]->texture0, 0u);
  // Without an entry the coordinates pass through as given.
  EXPECT_FLOAT_EQ(VerticesOf<Vertex24>(draws[1])[0].u, 0.5f);
}

TEST_F(NullDeviceTest, AHealthbarOfZeroDrawsOnlyItsBackground) {
  Draw_Healthbar(0, 0, 100, 10, 0, 0x333333, 0x0000FF, 0x00FFFF, 0x00FF00, 0, true, false);
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(VerticesOf<Vertex24>(Draws()[0])[0].colour, 0xFF333333u);
}

TEST_F(NullDeviceTest, ClearsAreOpaqueOrCarryTheirAlpha) {
  Draw_Clear(0xFF0000FFu);
  Draw_ClearAlpha(0x0000FF, 0.5);
  auto clears = device->Of(GpuNullCall::Clear);
  ASSERT_EQ(clears.size(), 2u);
  // Red moves from the low byte to bits 16-23, and an alpha of 0.5 truncates to 127, or 0x7F.
  EXPECT_EQ(clears[0]->b, 0xFFFF0000u);
  EXPECT_EQ(clears[1]->b, 0x7FFF0000u);
}
