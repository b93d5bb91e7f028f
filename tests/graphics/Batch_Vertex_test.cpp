// The batch: which requests share a draw call, how buffers are sized and recycled, and what a
// flush draws.
#include "Graphics_Fixture.h"

namespace {

DeviceTexture* MakeTexture() { return DeviceTexture_Create(64, 64, 1, 0, 6); }

// Writes six vertices straight into the memory that the batch hands out. All six lie on y = 0, so
// the triangles have no area: the tests that use this look at counts and textures, not at the
// shape. The assertion returns from this helper only, so the calling test would run on after a
// failure.
void Quad(DeviceTexture* texture) {
  Vertex24* v = static_cast<Vertex24*>(Graphics_AllocVerts(GpuPrim::TriangleList, texture, 24, 6));
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 6; ++i) v[i] = Vertex24{float(i), 0, 0, 0xFFFFFFFF, 0, 0};
}

}  // namespace

TEST_F(NullDeviceTest, ListsWithTheSameTextureShareOneDrawCall) {
  DeviceTexture* texture = MakeTexture();
  Quad(texture);
  Quad(texture);
  Graphics_FlushBatch();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  // In a logged draw, a holds the primitive kind and b the number of primitives, not of vertices.
  EXPECT_EQ(draws[0]->a, GpuPrim::TriangleList);
  EXPECT_EQ(draws[0]->b, 4u);  // 12 vertices
  EXPECT_EQ(draws[0]->texture0, texture->texture);
}

// Five requests give four draws: the quads differ in texture, the two points join, and the line is
// of another kind than the points before it.
TEST_F(NullDeviceTest, EachTextureAndPrimitiveKindGetsItsOwnBatch) {
  DeviceTexture* first = MakeTexture();
  DeviceTexture* second = MakeTexture();
  Quad(first);
  Quad(second);
  Draw_Point(1, 1);
  Draw_Point(2, 2);
  Draw_Line(0, 0, 5, 5);
  Graphics_FlushBatch();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0]->texture0, first->texture);
  EXPECT_EQ(draws[1]->texture0, second->texture);
  EXPECT_EQ(draws[2]->a, GpuPrim::PointList);
  EXPECT_EQ(draws[2]->b, 2u);
  EXPECT_EQ(draws[3]->a, GpuPrim::LineList);
}

// Joining two strips or fans would add primitives between the last vertices of one and the first
// of the next, so two equal requests in a row must still give two draws.
TEST_F(NullDeviceTest, StripsAndFansNeverContinueABatch) {
  for (int type : {GpuPrim::LineStrip, GpuPrim::TriangleStrip, GpuPrim::TriangleFan}) {
    device->ClearLog();
    for (int i = 0; i < 2; ++i) {
      Vertex16* v = static_cast<Vertex16*>(Graphics_AllocVerts(type, nullptr, 16, 4));
      ASSERT_NE(v, nullptr);
      for (int k = 0; k < 4; ++k) v[k] = Vertex16{float(k), float(k % 2), 0, 0xFF000000u};
    }
    Graphics_FlushBatch();
    EXPECT_EQ(Draws().size(), 2u) << "type " << type;
  }
}

// The two points would share a draw if the blend mode did not change between them. The first has
// to reach the device before the new state does, or it would be drawn with the wrong blend.
TEST_F(NullDeviceTest, ADirtyStateClosesTheBatchAndIsSentBetweenDraws) {
  Draw_Point(1, 1);
  RenderState_SetBlendMode(1);
  Draw_Point(2, 2);
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 2u);
  // Draw, then the changed destination blend, then the second draw.
  std::vector<GpuNullCall::Kind> order;
  for (const GpuNullCall& call : device->calls)
    if (call.kind == GpuNullCall::Draw || call.kind == GpuNullCall::RenderState) order.push_back(call.kind);
  EXPECT_EQ(order, (std::vector<GpuNullCall::Kind>{GpuNullCall::Draw, GpuNullCall::RenderState, GpuNullCall::Draw}));
}

// What counts is the value when the next vertices are requested, not that a setter ran: with mode
// 0 back in force the points join and the device sees no state call.
TEST_F(NullDeviceTest, ASettingChangedAndRestoredBeforeTheFlushSendsNothing) {
  Draw_Point(1, 1);
  RenderState_SetBlendMode(1);
  RenderState_SetBlendMode(0);
  Draw_Point(2, 2);
  Graphics_FlushBatch();
  EXPECT_EQ(Draws().size(), 1u);
  EXPECT_EQ(device->Count(GpuNullCall::RenderState), 0u);
}

TEST_F(NullDeviceTest, TheDeviceCodeItselfNeverContinuesABatch) {
  // The third argument is a vertex format code here, where the other tests pass a vertex size of
  // 16 or 24. Point requests made by size would join.
  for (int i = 0; i < 2; ++i) Graphics_AllocVerts(GpuPrim::PointList, nullptr, GpuFVF::PosColour, 1);
  Graphics_FlushBatch();
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(NullDeviceTest, PrimitiveCountsFollowTheVertexCount) {
  // Lists divide and drop the remainder: 7 vertices give 2 triangles, 5 give 2 lines. Strips and
  // fans lose their first vertices: 5 - 2 = 3 triangles, 1 - 1 = 0 lines. A count of 0 must
  // produce no draw call at all.
  struct Case {
    int type, vertices, primitives;
  } cases[] = {{GpuPrim::TriangleList, 7, 2}, {GpuPrim::TriangleFan, 2, 0}, {GpuPrim::LineList, 5, 2},
               {GpuPrim::LineStrip, 1, 0},    {GpuPrim::TriangleStrip, 5, 3}, {GpuPrim::PointList, 3, 3}};
  for (const Case& c : cases) {
    device->ClearLog();
    Vertex16* v = static_cast<Vertex16*>(Graphics_AllocVerts(c.type, nullptr, 16, c.vertices));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < c.vertices; ++i) v[i] = Vertex16{float(i), 0, 0, 0xFF000000u};
    Graphics_FlushBatch();
    auto draws = Draws();
    if (c.primitives == 0) {
      EXPECT_TRUE(draws.empty()) << "type " << c.type;
    } else {
      ASSERT_EQ(draws.size(), 1u) << "type " << c.type;
      EXPECT_EQ(draws[0]->b, static_cast<uint32_t>(c.primitives)) << "type " << c.type;
    }
  }
}

TEST_F(NullDeviceTest, VerticesThatDrewNothingStayOutOfTheNextBatch) {
  // Two vertices make no triangle in a fan. The value 99 marks them, so they would show up in the
  // list's data if the next batch began too early in the buffer.
  Vertex16* fan = static_cast<Vertex16*>(Graphics_AllocVerts(GpuPrim::TriangleFan, nullptr, 16, 2));
  fan[0] = fan[1] = Vertex16{99, 99, 0, 0xFF000000u};
  Vertex16* list = static_cast<Vertex16*>(Graphics_AllocVerts(GpuPrim::TriangleList, nullptr, 16, 3));
  for (int i = 0; i < 3; ++i) list[i] = Vertex16{float(i), 1, 0, 0xFF000000u};
  Graphics_FlushBatch();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  Vertex16 drawn[3];
  // Exactly three vertices of 16 bytes; this also keeps the copy below within the logged data.
  ASSERT_EQ(draws[0]->vertices.size(), sizeof(drawn));
  std::memcpy(drawn, draws[0]->vertices.data(), sizeof(drawn));
  EXPECT_EQ(drawn[0].x, 0.0f);
  EXPECT_EQ(drawn[2].x, 2.0f);
}

TEST_F(NullDeviceTest, ReturnedVerticesAreNotDrawn) {
  Graphics_AllocVerts(GpuPrim::TriangleList, nullptr, 24, 12);
  // Gives back the last 6 of the 12 reserved vertices, which leaves 6 / 3 = 2 triangles.
  Graphics_ReturnVerts(6);
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->b, 2u);
}

TEST_F(NullDeviceTest, BuffersHoldAtLeast16384VerticesOrTheRequest) {
  device->bufferSizes.clear();
  Graphics_AllocVerts(GpuPrim::PointList, nullptr, 16, 20000);
  // The first buffer is exactly full after 20000 vertices, so this request needs a new one, and
  // its 10 vertices are raised to the minimum of 16384.
  Graphics_AllocVerts(GpuPrim::PointList, nullptr, 24, 10);
  ASSERT_EQ(device->bufferSizes.size(), 2u);
  EXPECT_EQ(device->bufferSizes[0], 20000u * 16);
  EXPECT_EQ(device->bufferSizes[1], 16384u * 24);
}

TEST_F(NullDeviceTest, ABufferWrittenInAFrameRestsForThreeFrames) {
  Graphics_AllocVerts(GpuPrim::PointList, nullptr, 16, 1);
  BatchVertexBuffer* used = g_Batch.buffer;
  // Ends frame N, in which the buffer was written. The test relies on a frame being open when it
  // starts.
  Graphics_EndFrame(false);
  for (int frame = 1; frame <= 4; ++frame) {
    Graphics_BeginFrame();
    // A request in each frame forces the batch to pick a buffer: another one in N+1 to N+3, the
    // first one again in N+4.
    Graphics_AllocVerts(GpuPrim::PointList, nullptr, 16, 1);
    if (frame < 4)
      EXPECT_NE(g_Batch.buffer, used) << "frame N+" << frame;
    else
      EXPECT_EQ(g_Batch.buffer, used) << "frame N+4";
    Graphics_EndFrame(false);
  }
  // Leaves a frame open, as it was at the start of the test.
  Graphics_BeginFrame();
}

TEST_F(NullDeviceTest, FreeingTheBatchTextureDrawsThePendingVerticesUntextured) {
  DeviceTexture* texture = MakeTexture();
  Quad(texture);
  // The quad is still pending here. Its vertices must survive the free, but the draw may no longer
  // name the freed texture, so it goes out with texture 0.
  DeviceTexture_Free(texture);
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->texture0, 0u);
}

TEST_F(NullDeviceTest, ClearSwapsRedAndBlueAndKeepsTheAlpha) {
  Graphics::Clear(0x80112233u, 0.5f, 9, 7);
  auto clears = device->Of(GpuNullCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0]->a, 7u);
  // 0x11 and 0x33 change places, while the alpha 0x80 and the green 0x22 stay.
  EXPECT_EQ(clears[0]->b, 0x80332211u);
  Graphics::Clear(0, 1.0f, 0, 0);
  // With flags of 0 there is nothing to clear, so the count stays at the one call from before.
  EXPECT_EQ(device->Count(GpuNullCall::Clear), 1u);
}
