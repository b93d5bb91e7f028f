// 3D primitives: how long primitives are cut and continued, vertex colours and texture mapping,
// and the shapes' vertex counts and frames.
#include "D3D_Fixture.h"

namespace {

class PrimitiveTest : public D3DNullTest {
 protected:
  // Each draw's vertices, after a flush.
  std::vector<std::vector<Vertex3D>> DrawnVertices() {
    Graphics_FlushBatch();
    std::vector<std::vector<Vertex3D>> out;
    for (const GpuNullCall* draw : Draws()) out.push_back(VerticesOf<Vertex3D>(draw));
    return out;
  }
};

std::vector<float> Xs(const std::vector<Vertex3D>& v) {
  std::vector<float> out;
  for (const Vertex3D& p : v) out.push_back(p.x);
  return out;
}

}  // namespace

TEST_F(PrimitiveTest, LongPrimitivesAreCutAndContinued) {
  struct Case {
    int type, count;
    std::vector<size_t> sizes;
    std::vector<float> secondStarts;  // x of the first vertices of the second piece
  };
  for (const Case& c : {Case{3, 1500, {1000, 501}, {999, 1000}},
                        Case{5, 1001, {1000, 3}, {998, 999, 1000}}, Case{5, 1003, {1000, 5}, {998, 999, 1000}},
                        Case{6, 1001, {1000, 3}, {0, 999, 1000}}}) {
    device->ClearLog();
    Prim3D_Begin(c.type, -1);
    for (int i = 0; i < c.count; ++i) Prim3D_Vertex(float(i), 0, 0);
    Prim3D_End();
    auto draws = DrawnVertices();
    ASSERT_EQ(draws.size(), c.sizes.size()) << c.type;
    for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].size(), c.sizes[i]) << c.type;
    auto xs = Xs(draws[1]);
    xs.resize(c.secondStarts.size());
    EXPECT_EQ(xs, c.secondStarts) << c.type;
  }
  // A list is cut after 999 vertices (whole triangles) and its pieces join one batch again.
  device->ClearLog();
  Prim3D_Begin(4, -1);
  for (int i = 0; i < 1500; ++i) Prim3D_Vertex(float(i), 0, 0);
  EXPECT_EQ(Prim3D_Count(), 501);
  Prim3D_End();
  auto list = DrawnVertices();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Xs(list[0])[999], 999.0f);
  EXPECT_EQ(list[0].size(), 1500u);
}

TEST_F(PrimitiveTest, AnOddStripKeepsItsWindingAcrossTheCut) {
  // A strip cut after an odd count starts again with vertex n-2 twice.
  Prim3D_Begin(5, -1);
  for (int i = 0; i < 999; ++i) Prim3D_Vertex(float(i), 0, 0);
  device->ClearLog();
  Prim3D_FlushContinue();
  Prim3D_Vertex(999, 0, 0);
  Prim3D_End();
  auto draws = DrawnVertices();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(Xs(draws[1]), (std::vector<float>{997, 997, 998, 999}));
}

TEST_F(PrimitiveTest, EndTwiceDrawsTwiceAndTypesOutsideTheTableNever) {
  Prim3D_Begin(4, -1);
  for (int i = 0; i < 3; ++i) Prim3D_Vertex(float(i), 0, 0);
  Prim3D_End();
  Prim3D_End();
  EXPECT_EQ(DrawnVertices().size(), 1u);  // two lists with one texture share a draw
  EXPECT_EQ(Draws()[0]->b, 2u);

  device->ClearLog();
  Prim3D_Begin(9, -1);
  for (int i = 0; i < 2500; ++i) Prim3D_Vertex(float(i), 0, 0);
  Prim3D_End();
  EXPECT_LE(Prim3D_Count(), kPrim3DCapacity);
  EXPECT_EQ(DrawnVertices().size(), 0u);
}

TEST_F(PrimitiveTest, OwnColoursAndTheDrawingColourAreMarkedApart) {
  Draw_SetColour(0x0000FF);  // red
  Prim3D_Begin(1, -1);
  Prim3D_Vertex(0, 0, 0);
  Prim3D_VertexColour(0, 0, 0, 0x00FF00, 0.5);
  Prim3D_VertexNormalTextureColour(0, 0, 0, 0, 0, 1, 0, 0, 0xFF0000, 2.0);
  const Vertex3D* v = Prim3D_Vertices();
  EXPECT_EQ(v[0].colour, 0xFFFF0000u);
  EXPECT_EQ(v[1].colour, 0x7F01FF00u);  // the lowest bit of red set
  EXPECT_EQ(v[2].colour, 0xFF0100FFu);
}

TEST_F(PrimitiveTest, PageEntryTexturesMapUAndVIntoTheirArea) {
  // An entry at source (64, 0), 32 wide, on a 256 x 128 page.
  int page = Texture_CreateBlank(256, 128, true);
  std::vector<uint8_t> file(64, 0);
  uint32_t count = 1, offset = 16;
  std::memcpy(&file[0], &count, 4);
  std::memcpy(&file[4], &offset, 4);
  int16_t fields[11] = {64, 0, 32, 16, 0, 0, 32, 16, 32, 16, static_cast<int16_t>(page)};
  std::memcpy(&file[16], fields, sizeof(fields));
  ASSERT_TRUE(TexturePage_LoadEntries(file.data(), file.size(), 0, 8));

  Prim3D_Begin(1, TexturePage_Reference(0));
  Prim3D_VertexTexture(0, 0, 0, 1, 1);
  Prim3D_Vertex(0, 0, 0);  // forms without u and v keep 0, 0 unmapped
  EXPECT_FLOAT_EQ(Prim3D_Vertices()[0].u, 0.375f);
  EXPECT_FLOAT_EQ(Prim3D_Vertices()[0].v, 0.125f);
  EXPECT_EQ(Prim3D_Vertices()[1].u, 0.0f);
  device->ClearLog();
  Prim3D_End();
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->texture0, Texture_GetDeviceTexture(page)->texture);

  // A slot handle keeps u and v as given; an unknown handle is no texture.
  Prim3D_Begin(1, page);
  Prim3D_VertexTexture(0, 0, 0, 1, 1);
  EXPECT_EQ(Prim3D_Vertices()[0].u, 1.0f);
  EXPECT_EQ(D3D_ResolveTexture(123456789).slot, -1);
}

TEST_F(PrimitiveTest, CylinderStepsAreLimitedAndEllipsoidsHaveHalfAsManyBands) {
  struct Case {
    int steps;
    size_t sideVertices;
  };
  for (const Case& c : {Case{1, 8}, Case{500, 258}, Case{24, 50}}) {
    device->ClearLog();
    Draw3D_Cylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, c.steps);
    auto draws = DrawnVertices();
    ASSERT_EQ(draws.size(), 3u) << c.steps;  // top fan, side strip, bottom fan
    EXPECT_EQ(draws[1].size(), c.sideVertices) << c.steps;
    EXPECT_EQ(draws[0].size(), c.sideVertices / 2 + 1);
  }
  device->ClearLog();
  Draw3D_Cone(0, 0, 0, 10, 10, 10, -1, 1, 1, false, 24);
  auto cone = DrawnVertices();
  ASSERT_EQ(cone.size(), 1u);
  EXPECT_EQ(cone[0][0].x, 5.0f);  // the apex
  EXPECT_EQ(cone[0][0].z, 10.0f);

  device->ClearLog();
  Draw3D_Ellipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 24);
  auto bands = DrawnVertices();
  ASSERT_EQ(bands.size(), 12u);
  for (const auto& band : bands) EXPECT_EQ(band.size(), 50u);
  EXPECT_FLOAT_EQ(bands[0][0].z, 10.0f);   // the first ring is the top pole
  EXPECT_NEAR(bands[11][1].z, 0.0f, 1e-5);  // the last reaches the bottom
}

TEST_F(PrimitiveTest, BlockFacesAndAZeroLengthWall) {
  device->ClearLog();
  Draw3D_Block(0, 0, 0, 2, 4, 6, -1, 3, 5);
  auto block = DrawnVertices();
  ASSERT_EQ(block.size(), 1u);
  ASSERT_EQ(block[0].size(), 36u);
  EXPECT_EQ(block[0][2].u, 3.0f);
  EXPECT_EQ(block[0][2].v, 5.0f);
  EXPECT_EQ(block[0][0].nz, -1.0f);
  EXPECT_EQ(block[0][35].nx, -1.0f);
  EXPECT_FALSE(RenderState_GetRepeat());  // restored after the shape

  RenderState_SetRepeat(false);
  device->ClearLog();
  Draw3D_Wall(5, 5, 0, 5, 5, 10, -1, 1, 1);
  EXPECT_EQ(DrawnVertices().size(), 0u);
  EXPECT_FALSE(RenderState_GetRepeat());

  Draw3D_Wall(0, 0, 0, 0, 10, 10, -1, 1, 1);
  auto wall = DrawnVertices();
  ASSERT_EQ(wall.size(), 1u);
  EXPECT_EQ(wall[0][0].nx, 1.0f);
  EXPECT_EQ(wall[0][0].ny, 0.0f);
}
