// The view, projection and world matrices with their two products, the matrix arithmetic, the
// projection set-ups, the world transform and its stack, 3D mode with the drawing depth, and the
// table of built-in images.
#pragma once
#include <cstdint>

struct DeviceTexture;

// 4 x 4 single precision, row by row, used with row vectors (p x world x view x projection).
struct Matrix4 {
  float m[4][4];
  static Matrix4 Identity();
};

struct Vec3 {
  float x, y, z;
};

enum { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3, MATRIX_WVP = 4 };

extern Matrix4 g_Matrices[5];
extern bool g_Graphics3DMode;
extern float g_GraphicsDepth;
// Sprites are culled against the view only while this is set: an orthographic projection
// suspends culling, the perspective projections resume it.
extern bool g_SpriteViewCulling;
// Added to the coordinates of points, lines and rectangles: 1 each without view scaling.
extern float g_PrimitiveOffsetX, g_PrimitiveOffsetY;

// What the half-pixel offset of a projection depends on: the current room's size and view 0.
struct ProjectionReference {
  bool hasRoom = false;
  int roomWidth = 0, roomHeight = 0;
  bool viewsEnabled = false;
  bool view0Visible = false;
  float portWidth = 0, portHeight = 0, viewWidth = 0, viewHeight = 0;
};
// Installed by the room code; without it the reference is 640 x 480 without views.
void Graphics_SetProjectionReferenceSource(ProjectionReference (*source)());

void Graphics_GetMatrix(int slot, Matrix4* out);
void Graphics_SetMatrix(int slot, const Matrix4& matrix);
bool Graphics_Set3DMode(bool flag);
void Graphics_SetDepth(float depth);
void Graphics_ClearDepth();

void Graphics_SetLookAt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                        float zup);
void Graphics_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                               float yup, float zup, float angle, float aspect, float znear, float zfar);
void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void Graphics_TransformSetIdentity();
void Graphics_TransformSetTranslation(float x, float y, float z);
void Graphics_TransformSetScaling(float x, float y, float z);
void Graphics_TransformSetRotationX(float angle);
void Graphics_TransformSetRotationY(float angle);
void Graphics_TransformSetRotationZ(float angle);
void Graphics_TransformSetRotationAxis(float x, float y, float z, float angle);
void Graphics_TransformAddTranslation(float x, float y, float z);
void Graphics_TransformAddScaling(float x, float y, float z);
void Graphics_TransformAddRotationX(float angle);
void Graphics_TransformAddRotationY(float angle);
void Graphics_TransformAddRotationZ(float angle);
void Graphics_TransformAddRotationAxis(float x, float y, float z, float angle);

void Graphics_TransformStackClear();
bool Graphics_TransformStackEmpty();
bool Graphics_TransformStackPush();
bool Graphics_TransformStackPop();
bool Graphics_TransformStackTop();
bool Graphics_TransformStackDiscard();

void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b);
void Matrix_LookAt(Matrix4* out, const Vec3& eye, const Vec3& at, const Vec3& up);
void Matrix_RotationX(Matrix4* out, float degrees);
void Matrix_RotationY(Matrix4* out, float degrees);
void Matrix_RotationZ(Matrix4* out, float degrees);
void Matrix_RotationAxis(Matrix4* out, const Vec3& axis, float degrees);
void Matrix_PerspectiveFov(Matrix4* out, float fov, float aspect, float zn, float zf);
void Matrix_Perspective(Matrix4* out, float w, float h, float zn, float zf);
void Graphics_MatrixOrtho(Matrix4* out, float w, float h, float zn, float zf);
void Vec3_Normalize(Vec3* v);
Vec3 Vec3_Normalized(const Vec3& v);

// Built-in images: a 32-bit count, then count pairs {byte size, offset from the table's start}.
void Graphics_SetBuiltinImages(const uint8_t* table, uint32_t tableSize);
DeviceTexture* Graphics_LoadBuiltinImage(int index);

// Called whenever the view matrix changes (lights keep their view-space copies).
void Lights_OnViewChanged();
// Called with the five matrices whenever one changes while a shader is current.
void Graphics_SetShaderMatrixHook(void (*hook)(const Matrix4* matrices));
