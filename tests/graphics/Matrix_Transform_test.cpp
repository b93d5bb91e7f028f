// Matrices: the half-pixel offset of projections, 3D mode and depth, the world-transform stack.
#include "Graphics_Fixture.h"

namespace {

// Each case fills this in before setting the projection, and Reference hands out a copy of it.
ProjectionReference s_reference;
ProjectionReference Reference() { return s_reference; }

Matrix4 Projection() {
  Matrix4 m;
  Graphics_GetMatrix(MATRIX_PROJECTION, &m);
  return m;
}

}  // namespace

// Half a pixel is 1/width in clip space, which is 2 units wide: 1/640 to the left and 1/480 up.
// Each axis gets it only while port and view have the same size there, so 646.4 over 640 loses it
// in x and keeps it in y.
TEST_F(NullDeviceTest, ProjectionsGetHalfAPixelUntilThePortIsScaled) {
  Graphics_SetProjectionReferenceSource(Reference);
  struct Case {
    float portWidth, viewWidth, dx, dy, offset;
  } cases[] = {
      {640, 640, -1.0f / 640, 1.0f / 480, 1.0f},  // port and view of one size
      {640, 320, 0, 0, 0.0f},                     // the view scaled up twice
      {646.4f, 640, 0, 1.0f / 480, 0.0f},         // stretched by 1 % in x only
  };
  for (const Case& c : cases) {
    s_reference = ProjectionReference{};
    s_reference.hasRoom = true;
    s_reference.roomWidth = 1000;
    s_reference.roomHeight = 1000;
    s_reference.viewsEnabled = s_reference.view0Visible = true;
    s_reference.portWidth = c.portWidth;
    s_reference.viewWidth = c.viewWidth;
    s_reference.portHeight = 480;
    // Halved together with the width, so the second case is scaled by two on both axes.
    s_reference.viewHeight = c.viewWidth == 320 ? 240 : 480;
    Matrix4 identity = Matrix4::Identity();
    // An identity has no translation, so whatever is read back from row 3 is the added offset
    // alone.
    Graphics_SetMatrix(MATRIX_PROJECTION, identity);
    Matrix4 m = Projection();
    EXPECT_NEAR(m.m[3][0], c.dx * (640 / c.portWidth), 1e-6) << c.portWidth;
    EXPECT_NEAR(m.m[3][1], c.dy, 1e-6) << c.portWidth;
    EXPECT_NEAR(g_PrimitiveOffsetX, c.offset, 1e-4) << c.portWidth;
  }
  // Without a room the reference is 640 x 480.
  Graphics_SetProjectionReferenceSource(nullptr);
  // The projection is set again because the offset is added when a matrix is set.
  Graphics_SetMatrix(MATRIX_PROJECTION, Matrix4::Identity());
  EXPECT_FLOAT_EQ(Projection().m[3][0], -1.0f / 640);
  EXPECT_FLOAT_EQ(Projection().m[3][1], 1.0f / 480);
}

TEST_F(NullDeviceTest, DepthIsClampedIn3DModeAndZeroOutsideIt) {
  // Outside 3D mode the value is dropped and the depth stays 0.
  Graphics_SetDepth(500);
  EXPECT_EQ(g_GraphicsDepth, 0.0f);
  Graphics_Set3DMode(true);
  Graphics_SetDepth(20000);
  EXPECT_EQ(g_GraphicsDepth, 16000.0f);
  Graphics_SetDepth(-20000);
  EXPECT_EQ(g_GraphicsDepth, -16000.0f);
  EXPECT_EQ(g_RenderStateBlock.current[1], 1u);  // depth test follows 3D mode
  Graphics_Set3DMode(false);
  EXPECT_EQ(g_RenderStateBlock.current[1], 0u);
}

TEST_F(NullDeviceTest, SettingThe3DModeItHasDoesNotFlush) {
  // Leaves a point batch open; a type of -1 further down means that the batch has been flushed.
  Draw_Point(1, 1);
  Graphics_Set3DMode(false);
  EXPECT_EQ(g_Batch.type, GpuPrim::PointList);
  Graphics_Set3DMode(true);
  EXPECT_EQ(g_Batch.type, -1);
  Graphics_Set3DMode(false);
}

TEST_F(NullDeviceTest, TheTransformStackHolds51Matrices) {
  Graphics_TransformSetTranslation(1, 2, 3);
  for (int i = 0; i < 51; ++i) EXPECT_TRUE(Graphics_TransformStackPush()) << i;
  EXPECT_FALSE(Graphics_TransformStackPush());
  // Changes the current matrix, so the 2 read below can only have come from the stack.
  Graphics_TransformSetIdentity();
  EXPECT_TRUE(Graphics_TransformStackTop());
  EXPECT_EQ(g_Matrices[MATRIX_WORLD].m[3][1], 2.0f);
  // Top removed nothing, so 50 discards and one pop use up exactly the 51 pushed matrices.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(Graphics_TransformStackDiscard());
  EXPECT_TRUE(Graphics_TransformStackPop());
  EXPECT_TRUE(Graphics_TransformStackEmpty());
  EXPECT_FALSE(Graphics_TransformStackPop());
  EXPECT_FALSE(Graphics_TransformStackTop());
  EXPECT_FALSE(Graphics_TransformStackDiscard());
}

// Translation sits in row 3, and the left factor of a product is applied first.
TEST(Matrix, ProductsAndRotationsFollowRowVectors) {
  Matrix4 t = Matrix4::Identity(), r, out;
  t.m[3][0] = 5;
  Matrix_RotationZ(&r, 90);
  // Translate then rotate: (0,0) goes to (5,0) and then to (0,-5) with these rotation signs.
  Matrix_Multiply(&out, t, r);
  EXPECT_NEAR(out.m[3][0], 0.0f, 1e-5);
  EXPECT_NEAR(out.m[3][1], -5.0f, 1e-5);
  Matrix4 axis, z;
  // The axis of length 2 has to act like a unit axis, and 30 degrees about +z equals
  // Matrix_RotationZ with -30, as the two turn in opposite directions.
  Matrix_RotationAxis(&axis, Vec3{0, 0, 2}, 30);
  Matrix_RotationZ(&z, -30);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(axis.m[i][j], z.m[i][j], 1e-6) << i << j;
}
