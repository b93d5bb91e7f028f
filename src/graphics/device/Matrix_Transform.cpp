/*
 * Keeps the view, projection and world matrices with their two products, and builds the matrices
 * that go into them. The projection set-ups, the world transforms and the stack restores all end
 * in Graphics_SetMatrix, which flushes the batch, stores the matrix, renews the products and
 * passes the matrix to the device. Points are row vectors, so in a product the left matrix acts
 * first. The projection set-ups also record the near and far planes in g_RenderSettings before
 * they set the projection. Built-in images are read from a table that the caller supplies and
 * keeps.
 */
#include "graphics/device/Matrix_Transform.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Texture_Device.h"

// Slots 0 to 2 are inputs; slots 3 and 4 are products that Graphics_SetMatrix derives from them,
// so a direct write to an input leaves the products and the device stale.
Matrix4 g_Matrices[5] = {Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity(),
                         Matrix4::Identity()};
bool g_Graphics3DMode = false;
float g_GraphicsDepth = 0.0f;
bool g_SpriteViewCulling = true;
float g_PrimitiveOffsetX = 1.0f, g_PrimitiveOffsetY = 1.0f;

static ProjectionReference (*s_referenceSource)() = nullptr;
static void (*s_shaderMatrixHook)(const Matrix4*) = nullptr;
// Holds up to 51 world matrices. s_stackTop is the index of the newest one, not a count, so -1
// means empty.
static Matrix4 s_stack[51];
static int s_stackTop = -1;
static const uint8_t* s_builtinTable = nullptr;
static uint32_t s_builtinTableSize = 0;

static const float kDegToRad = 3.14159265f / 180.0f;

Matrix4 Matrix4::Identity() {
  Matrix4 r;
  std::memset(&r, 0, sizeof(r));
  r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
  return r;
}

void Graphics_SetProjectionReferenceSource(ProjectionReference (*source)()) { s_referenceSource = source; }
void Graphics_SetShaderMatrixHook(void (*hook)(const Matrix4*)) { s_shaderMatrixHook = hook; }
void Lights_OnViewChanged() {}

// The product is built in a local matrix and copied at the end, so out may be the same matrix as a
// or b.
void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  *out = r;
}

// A vector of length zero is left as it is, which avoids a division by zero; callers then get a
// zero vector back, not a unit one.
void Vec3_Normalize(Vec3* v) {
  float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (length > 0.0f) {
    v->x /= length;
    v->y /= length;
    v->z /= length;
  }
}

Vec3 Vec3_Normalized(const Vec3& v) {
  Vec3 r = v;
  Vec3_Normalize(&r);
  return r;
}

static Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Builds an orthonormal frame with z towards the target, and stores the axes as columns because
// points are row vectors. The last row moves the eye to the origin. If up is parallel to the
// viewing direction, or eye equals at, the cross product is zero and so are the x and y axes,
// which leaves a matrix that flattens everything.
void Matrix_LookAt(Matrix4* out, const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z = Vec3_Normalized(Vec3{at.x - eye.x, at.y - eye.y, at.z - eye.z});
  Vec3 x = Vec3_Normalized(Cross(up, z));
  Vec3 y = Vec3_Normalized(Cross(z, x));
  Matrix4& r = *out;
  r.m[0][0] = x.x, r.m[0][1] = y.x, r.m[0][2] = z.x, r.m[0][3] = 0;
  r.m[1][0] = x.y, r.m[1][1] = y.y, r.m[1][2] = z.y, r.m[1][3] = 0;
  r.m[2][0] = x.z, r.m[2][1] = y.z, r.m[2][2] = z.z, r.m[2][3] = 0;
  r.m[3][0] = -Dot(x, eye), r.m[3][1] = -Dot(y, eye), r.m[3][2] = -Dot(z, eye), r.m[3][3] = 1;
}

// The sine signs give the sense of rotation that the three axis functions share: at 90 degrees the
// row vector (0, 1, 0) becomes (0, 0, -1).
void Matrix_RotationX(Matrix4* out, float degrees) {
  float t = degrees * kDegToRad, c = std::cos(t), s = std::sin(t);
  *out = Matrix4::Identity();
  out->m[1][1] = c, out->m[1][2] = -s, out->m[2][1] = s, out->m[2][2] = c;
}

void Matrix_RotationY(Matrix4* out, float degrees) {
  float t = degrees * kDegToRad, c = std::cos(t), s = std::sin(t);
  *out = Matrix4::Identity();
  out->m[0][0] = c, out->m[0][2] = s, out->m[2][0] = -s, out->m[2][2] = c;
}

// At 90 degrees the point (1, 0, 0) becomes (0, -1, 0), which is counter-clockwise on a screen
// whose y grows downwards.
void Matrix_RotationZ(Matrix4* out, float degrees) {
  float t = degrees * kDegToRad, c = std::cos(t), s = std::sin(t);
  *out = Matrix4::Identity();
  out->m[0][0] = c, out->m[0][1] = -s, out->m[1][0] = s, out->m[1][1] = c;
}

// Turns in the opposite sense to the single-axis functions for the same angle: about (0, 0, 1) the
// element m[0][1] is +sin here and -sin in Matrix_RotationZ. The axis need not have unit length,
// but a zero axis leaves a plain scaling by the cosine.
void Matrix_RotationAxis(Matrix4* out, const Vec3& axis, float degrees) {
  Vec3 a = Vec3_Normalized(axis);
  float t = degrees * kDegToRad, c = std::cos(t), s = std::sin(t), k = 1.0f - c;
  std::memset(out, 0, sizeof(*out));
  Matrix4& r = *out;
  r.m[0][0] = c + k * a.x * a.x, r.m[0][1] = k * a.x * a.y + s * a.z, r.m[0][2] = k * a.x * a.z - s * a.y;
  r.m[1][0] = k * a.x * a.y - s * a.z, r.m[1][1] = c + k * a.y * a.y, r.m[1][2] = k * a.y * a.z + s * a.x;
  r.m[2][0] = k * a.x * a.z + s * a.y, r.m[2][1] = k * a.y * a.z - s * a.x, r.m[2][2] = c + k * a.z * a.z;
  r.m[3][3] = 1.0f;
}

// Takes the full vertical angle in radians, unlike the rotations, which take degrees. The 1 in
// m[2][3] copies the view depth into w, so after the division a depth of zn gives 0 and zf gives
// 1. The two planes must differ, or the division by zf - zn fails.
void Matrix_PerspectiveFov(Matrix4* out, float fov, float aspect, float zn, float zf) {
  std::memset(out, 0, sizeof(*out));
  float ys = 1.0f / std::tan(fov / 2.0f), xs = ys / aspect;
  out->m[0][0] = xs, out->m[1][1] = ys, out->m[2][2] = zf / (zf - zn), out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
}

// Here w and h are the size of the visible area at the near plane, not an angle and an aspect.
void Matrix_Perspective(Matrix4* out, float w, float h, float zn, float zf) {
  std::memset(out, 0, sizeof(*out));
  out->m[0][0] = 2.0f * zn / w, out->m[1][1] = 2.0f * zn / h, out->m[2][2] = zf / (zf - zn), out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
}

// Depth stays linear because w remains 1: zn maps to 0 and zf to 1. A negative h is allowed and
// flips the picture vertically.
void Graphics_MatrixOrtho(Matrix4* out, float w, float h, float zn, float zf) {
  std::memset(out, 0, sizeof(*out));
  out->m[0][0] = 2.0f / w, out->m[1][1] = 2.0f / h, out->m[2][2] = 1.0f / (zf - zn);
  out->m[3][2] = zn / (zn - zf), out->m[3][3] = 1.0f;
}

// For a slot out of range the output is left untouched, so the caller must have initialised it.
void Graphics_GetMatrix(int slot, Matrix4* out) {
  if (slot >= 0 && slot < 5 && out) *out = g_Matrices[slot];
}

// Direct3D-style pixel centres: a projection is moved by half a pixel while the port is not
// scaled; the offset fades out once the port is stretched by 1 % or more. The reference is the
// room's whatever the target: drawing into a surface moves by that fraction of its own pixels.
static void ApplyHalfPixel(Matrix4* projection) {
  // Clip space is 2 wide, so one pixel of a 640 wide reference is 2/640 and half a pixel is 1/640,
  // the amount subtracted from x. The y shift is added because clip y points upwards.
  float referenceWidth = 640.0f, referenceHeight = 480.0f, fx = 1.0f, fy = 1.0f;
  ProjectionReference ref = s_referenceSource ? s_referenceSource() : ProjectionReference{};
  if (ref.hasRoom) {
    referenceWidth = static_cast<float>(ref.roomWidth);
    referenceHeight = static_cast<float>(ref.roomHeight);
    if (ref.viewsEnabled && ref.view0Visible) {
      referenceWidth = ref.portWidth;
      referenceHeight = ref.portHeight;
      // Gives the larger value over the smaller, so stretching and shrinking count alike and the
      // result is never below 1. A smaller value of zero or less counts as unscaled.
      auto ratio = [](float a, float b) {
        float big = a > b ? a : b, small = a > b ? b : a;
        return small > 0.0f ? big / small : 1.0f;
      };
      float rx = ratio(ref.portWidth, ref.viewWidth), ry = ratio(ref.portHeight, ref.viewHeight);
      // Falls linearly from 1 at equal sizes to 0 at a ratio of 1.01. A port of 1005 on a view of
      // 1000 has ratio 1.005 and gives about 0.5; larger ratios go negative and are clamped to 0.
      fx = (0.01f - (rx - 1.0f)) / 0.01f;
      fy = (0.01f - (ry - 1.0f)) / 0.01f;
      if (fx < 0.0f) fx = 0.0f;
      if (fy < 0.0f) fy = 0.0f;
    }
  }
  if (referenceWidth > 0.0f) projection->m[3][0] -= fx / referenceWidth;
  if (referenceHeight > 0.0f) projection->m[3][1] += fy / referenceHeight;
  // Points, lines and rectangles use the same fractions, so they must be renewed with each
  // projection.
  g_PrimitiveOffsetX = fx;
  g_PrimitiveOffsetY = fy;
}

// Accepts only the three input slots and does nothing without a device, so a matrix set before the
// device exists is not remembered.
void Graphics_SetMatrix(int slot, const Matrix4& matrix) {
  if (!g_pGpuDevice || slot < 0 || slot > 2) return;
  // Vertices already batched belong to the old matrices and have to be drawn before these change.
  Graphics_FlushBatch();
  g_Matrices[slot] = matrix;
  // Only the stored copy is shifted, so Graphics_GetMatrix returns a projection that already
  // contains the offset.
  if (slot == MATRIX_PROJECTION) ApplyHalfPixel(&g_Matrices[slot]);
  // World times view must come first, since the second product is built from it.
  Matrix_Multiply(&g_Matrices[MATRIX_WORLD_VIEW], g_Matrices[MATRIX_WORLD], g_Matrices[MATRIX_VIEW]);
  Matrix_Multiply(&g_Matrices[MATRIX_WVP], g_Matrices[MATRIX_WORLD_VIEW], g_Matrices[MATRIX_PROJECTION]);
  // The order follows the slot numbers: view 0, projection 1, world 2.
  static const uint32_t kTransforms[3] = {GpuTransform::View, GpuTransform::Projection, GpuTransform::World};
  g_pGpuDevice->SetTransform(kTransforms[slot], &g_Matrices[slot].m[0][0]);
  if (slot == MATRIX_PROJECTION)
    RenderState_UpdateFogRange();
  else if (slot == MATRIX_VIEW)
    Lights_OnViewChanged();
  if (s_shaderMatrixHook) s_shaderMatrixHook(g_Matrices);
}

// An unchanged flag costs no flush. The current drawing depth is not touched here;
// Graphics_SetDepth decides it on its next call.
bool Graphics_Set3DMode(bool flag) {
  if (flag != g_Graphics3DMode) {
    Graphics_FlushBatch();
    g_Graphics3DMode = flag;
    RenderState_SetPerspective(flag);
    RenderState_SetHidden(flag);
  }
  return true;
}

// Outside 3D mode the depth asked for is dropped and 0 is used. The upper limit fits the
// orthographic set-up: with the eye at z -16000, a depth of 16000 lies at distance 32000, exactly
// on the far plane.
void Graphics_SetDepth(float depth) {
  if (!g_Graphics3DMode) {
    g_GraphicsDepth = 0.0f;
    return;
  }
  g_GraphicsDepth = depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

void Graphics_ClearDepth() { Graphics::Clear(0, 1.0f, 0, 6); }

static Vec3 V(float x, float y, float z) { return Vec3{x, y, z}; }

void Graphics_SetLookAt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                        float zup) {
  Matrix4 view;
  Matrix_LookAt(&view, V(xfrom, yfrom, zfrom), V(xto, yto, zto), V(xup, yup, zup));
  Graphics_SetMatrix(MATRIX_VIEW, view);
}

void Graphics_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                               float yup, float zup, float angle, float aspect, float znear, float zfar) {
  Graphics_SetLookAt(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
  // The planes are stored before the projection is set, because Graphics_SetMatrix calls
  // RenderState_UpdateFogRange at once and they must be current by then.
  g_RenderSettings.nearPlane = znear;
  g_RenderSettings.farPlane = zfar;
  g_RenderSettings.orthographic = false;
  Matrix4 projection;
  Matrix_PerspectiveFov(&projection, angle * kDegToRad, aspect, znear, zfar);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  g_SpriteViewCulling = true;
}

// Shows the rectangle x, y, w, h turned by angle about its centre. The camera looks along +z, and
// the negative height passed below puts small y at the top: for a 480 high area at y 0, the top
// edge lies at -240 from the centre and maps to -240 * 2 / -480 = 1.
void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  float a = -angle * kDegToRad;
  float cx = x + w / 2.0f, cy = y + h / 2.0f;
  Graphics_SetLookAt(cx, cy, -16000.0f, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
  g_RenderSettings.nearPlane = 1.0f;
  g_RenderSettings.farPlane = 32000.0f;
  g_RenderSettings.orthographic = true;
  Matrix4 projection;
  Graphics_MatrixOrtho(&projection, w, -h, 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  g_SpriteViewCulling = false;
}

// The eye stands w in front of the z = 0 plane, and the visible width is 1 at distance 1, hence w
// at distance w. The plane z = 0 therefore spans exactly w by h: with w 640, an x of 320 from the
// centre gives 320 * 2 / 640 = 1, the edge.
void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  float a = -angle * kDegToRad;
  float cx = x + w / 2.0f, cy = y + h / 2.0f;
  Graphics_SetLookAt(cx, cy, -w, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
  g_RenderSettings.nearPlane = 1.0f;
  g_RenderSettings.farPlane = 32000.0f;
  g_RenderSettings.orthographic = false;
  Matrix4 projection;
  Matrix_Perspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  g_SpriteViewCulling = true;
}

static void SetWorld(const Matrix4& m) { Graphics_SetMatrix(MATRIX_WORLD, m); }
// Multiplies on the right, so the new step acts after those already accumulated. Adding a scaling
// of 2 to a translation by 10 takes x = 1 to 11 and then to 22.
static void AddWorld(const Matrix4& m) {
  Matrix4 r;
  Matrix_Multiply(&r, g_Matrices[MATRIX_WORLD], m);
  Graphics_SetMatrix(MATRIX_WORLD, r);
}
// The offsets go in the last row, where a row vector with w = 1 picks them up.
static Matrix4 Translation(float x, float y, float z) {
  Matrix4 m = Matrix4::Identity();
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}
static Matrix4 Scaling(float x, float y, float z) {
  Matrix4 m = Matrix4::Identity();
  m.m[0][0] = x, m.m[1][1] = y, m.m[2][2] = z;
  return m;
}
static Matrix4 RotX(float a) {
  Matrix4 m;
  Matrix_RotationX(&m, a);
  return m;
}
static Matrix4 RotY(float a) {
  Matrix4 m;
  Matrix_RotationY(&m, a);
  return m;
}
static Matrix4 RotZ(float a) {
  Matrix4 m;
  Matrix_RotationZ(&m, a);
  return m;
}
// The angle is negated because Matrix_RotationAxis turns the other way; with that, a rotation
// about (0, 0, 1) equals RotZ of the same angle.
static Matrix4 RotAxis(float x, float y, float z, float a) {
  Matrix4 m;
  Matrix_RotationAxis(&m, V(x, y, z), -a);
  return m;
}

void Graphics_TransformSetIdentity() { SetWorld(Matrix4::Identity()); }
void Graphics_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void Graphics_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void Graphics_TransformSetRotationX(float angle) { SetWorld(RotX(angle)); }
void Graphics_TransformSetRotationY(float angle) { SetWorld(RotY(angle)); }
void Graphics_TransformSetRotationZ(float angle) { SetWorld(RotZ(angle)); }
void Graphics_TransformSetRotationAxis(float x, float y, float z, float angle) { SetWorld(RotAxis(x, y, z, angle)); }
void Graphics_TransformAddTranslation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void Graphics_TransformAddScaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void Graphics_TransformAddRotationX(float angle) { AddWorld(RotX(angle)); }
void Graphics_TransformAddRotationY(float angle) { AddWorld(RotY(angle)); }
void Graphics_TransformAddRotationZ(float angle) { AddWorld(RotZ(angle)); }
void Graphics_TransformAddRotationAxis(float x, float y, float z, float angle) { AddWorld(RotAxis(x, y, z, angle)); }

void Graphics_TransformStackClear() { s_stackTop = -1; }
bool Graphics_TransformStackEmpty() { return s_stackTop < 0; }

// Saves the current world matrix without changing it. With all 51 entries in use it returns false
// and stores nothing.
bool Graphics_TransformStackPush() {
  if (s_stackTop >= 50) return false;
  s_stack[++s_stackTop] = g_Matrices[MATRIX_WORLD];
  return true;
}

// Restores the newest saved matrix and removes it. Graphics_TransformStackTop restores without
// removing, and Graphics_TransformStackDiscard removes without restoring.
bool Graphics_TransformStackPop() {
  if (s_stackTop < 0) return false;
  Graphics_SetMatrix(MATRIX_WORLD, s_stack[s_stackTop]);
  --s_stackTop;
  return true;
}

bool Graphics_TransformStackTop() {
  if (s_stackTop < 0) return false;
  Graphics_SetMatrix(MATRIX_WORLD, s_stack[s_stackTop]);
  return true;
}

bool Graphics_TransformStackDiscard() {
  if (s_stackTop < 0) return false;
  --s_stackTop;
  return true;
}

// Only the pointer is kept, so the table must stay in memory as long as images may be loaded from
// it.
void Graphics_SetBuiltinImages(const uint8_t* table, uint32_t tableSize) {
  s_builtinTable = table;
  s_builtinTableSize = tableSize;
}

// Copies the bytes because the address may not be aligned for a 32-bit read.
static uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

DeviceTexture* Graphics_LoadBuiltinImage(int index) {
  if (!s_builtinTable || s_builtinTableSize < 4 || index < 0) return nullptr;
  uint32_t count = ReadU32(s_builtinTable);
  // The whole index pair must lie inside the table: index 0 needs 4 + 8 = 12 bytes. The sum is
  // done in 64 bits so that a large index cannot wrap round.
  if (static_cast<uint32_t>(index) >= count || 4 + (static_cast<uint64_t>(index) + 1) * 8 > s_builtinTableSize)
    return nullptr;
  uint32_t size = ReadU32(s_builtinTable + 4 + index * 8);
  uint32_t offset = ReadU32(s_builtinTable + 8 + index * 8);
  // Comparing size with the room left after offset avoids adding the two, which could overflow 32
  // bits.
  if (offset > s_builtinTableSize || size > s_builtinTableSize - offset) return nullptr;
  // The decoder may convert in place, so it works on a copy.
  std::vector<uint8_t> copy(s_builtinTable + offset, s_builtinTable + offset + size);
  DeviceTextureInfo info;
  return DeviceTexture_CreateFromImage(copy.data(), copy.size(), &info, 0);
}
