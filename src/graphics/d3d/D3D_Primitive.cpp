/*
 * Collects the vertices of one primitive at a time in s_prim and passes them on when it ends or
 * the array fills: to the recorder if one is set, otherwise to the graphics batch. Callers begin a
 * primitive with a type and a texture, add vertices and end it, and the solid shapes are built
 * from the same steps. When a primitive has to be split, the vertices its next part depends on are
 * carried over, so strips and fans continue without a gap.
 */
#include "graphics/d3d/D3D_Primitive.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/d3d/D3D_Model.h"

namespace {

// Everything about the primitive being built is in this one struct, so copying it is enough to
// save and restore the work in progress.
struct PrimitiveState {
  Vertex3D vertices[kPrim3DCapacity];
  // Set for vertices in the drawing colour: the recorder recolours only those.
  bool followsDrawColour[kPrim3DCapacity];
  int count = 0;
  int type = 0;
  D3DTexture texture;
  int limit = kPrim3DCapacity;
  GraphicsRecorder* recorder = nullptr;
};
PrimitiveState s_prim;

// 999 is a multiple of three, so splitting a long triangle list never cuts a triangle in two.
int LimitOf(int type) { return type == 4 ? 999 : kPrim3DCapacity; }

// Clears the lowest bit just as CModel3D::Draw does, so that recorded vertices match the
// recording's base colour: 0xFFFFFFFF becomes 0xFFFFFFFE.
uint32_t DrawingColour() { return g_DrawState.colour & ~1u; }
uint32_t OwnColour(uint32_t colour, double alpha) { return Colour_ToARGB(colour | 1u, Colour_AlphaToByte(alpha)); }

// Turns coordinates within an image into coordinates on its texture page. With sourceX 64,
// targetWidth 32 and a page 256 wide, u = 0.5 becomes (64 + 16) / 256 = 0.3125. A texture that is
// not part of a page keeps its coordinates.
void MapUV(float* u, float* v) {
  if (!s_prim.texture.hasEntry) return;
  const TexturePageEntry& e = s_prim.texture.entry;
  float su = static_cast<float>(e.sourceX + static_cast<double>(*u) * e.targetWidth);
  float sv = static_cast<float>(e.sourceY + static_cast<double>(*v) * e.targetHeight);
  *u = su / s_prim.texture.pageWidth;
  *v = sv / s_prim.texture.pageHeight;
}

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, bool follows, float u, float v,
         bool mapped) {
  // The split waits until one more vertex arrives, so a primitive that exactly fills the limit is
  // handed over once, by Prim3D_End.
  if (s_prim.count >= s_prim.limit) Prim3D_FlushContinue();
  // Guards the array bound after the flush: a vertex that still has no room is dropped.
  if (s_prim.count >= kPrim3DCapacity) return;
  if (mapped) MapUV(&u, &v);
  s_prim.vertices[s_prim.count] = Vertex3D{x, y, z, nx, ny, nz, colour, u, v};
  s_prim.followsDrawColour[s_prim.count] = follows;
  ++s_prim.count;
}

// Leaves the count and the vertices in place, because Prim3D_FlushContinue still has to copy some
// of them to the front.
void HandOver() {
  int type = s_prim.type, count = s_prim.count;
  if (type < 1 || type > 6 || count < 1) return;
  if (s_prim.recorder) {
    s_prim.recorder->Record(type, count, s_prim.vertices, s_prim.followsDrawColour);
    return;
  }
  void* target = Graphics_AllocVerts(type, s_prim.texture.Device(), 36, count);
  if (target) std::memcpy(target, s_prim.vertices, static_cast<size_t>(count) * sizeof(Vertex3D));
}

// Keeps vertices `from` (indices into the handed-over primitive) as the start of the next one.
void KeepVertices(std::initializer_list<int> from) {
  // Copied out first, so that writing to the front cannot overwrite a vertex still to be read.
  // There is room for three indices at most.
  Vertex3D kept[3];
  bool follows[3];
  int n = 0;
  for (int index : from) {
    kept[n] = s_prim.vertices[index];
    follows[n++] = s_prim.followsDrawColour[index];
  }
  for (int i = 0; i < n; ++i) {
    s_prim.vertices[i] = kept[i];
    s_prim.followsDrawColour[i] = follows[i];
  }
  s_prim.count = n;
}

// The frame every shape is built in: the batch flushed around it and texture repeat on.
class ShapeFrame {
 public:
  ShapeFrame() : m_repeat(RenderState_GetRepeat()) {
    // The flush comes before the change so that earlier vertices are drawn with the old repeat
    // setting. The destructor keeps the same order, so the shape is drawn before that setting
    // returns.
    Graphics_FlushBatch();
    RenderState_SetRepeat(true);
  }
  ~ShapeFrame() {
    Graphics_FlushBatch();
    RenderState_SetRepeat(m_repeat);
  }
  ShapeFrame(const ShapeFrame&) = delete;
  ShapeFrame& operator=(const ShapeFrame&) = delete;

 private:
  bool m_repeat;
};

constexpr float kPi = 3.1415927f;

// Unit circle points from 0 to steps inclusive. The last one repeats the first angle, which closes
// the shape and lets the texture end at its full width there.
struct Ring {
  int steps;
  float c[129], s[129];
};

Ring MakeRing(int steps) {
  Ring ring;
  // The upper limit of 128 matches the arrays: the loop writes steps + 1 entries, 129 at most.
  ring.steps = steps < 3 ? 3 : steps > 128 ? 128 : steps;
  for (int i = 0; i <= ring.steps; ++i) {
    float angle = static_cast<float>(i * 2.0 * 3.1415927 / ring.steps);
    ring.c[i] = std::cos(angle);
    ring.s[i] = std::sin(angle);
  }
  return ring;
}

void NTV(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Prim3D_VertexNormalTexture(x, y, z, nx, ny, nz, u, v);
}

// The cylinder and the cone: the side strip and the closing fans.
void RoundShape(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                bool closed, int steps, bool cone) {
  ShapeFrame frame;
  Ring ring = MakeRing(steps);
  // The shape is fitted into the box between the two corners, so different sides in x and y give
  // an elliptical cross-section.
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  auto px = [&](int i) { return cx + ring.c[i] * rx; };
  auto py = [&](int i) { return cy + ring.s[i] * ry; };
  if (closed && !cone) {
    Prim3D_Begin(6, texture);
    NTV(cx, cy, z2, 0, 0, 1, 0, v);
    for (int i = 0; i <= ring.steps; ++i) NTV(px(i), py(i), z2, 0, 0, 1, 0, v);
    Prim3D_End();
  }
  Prim3D_Begin(5, texture);
  for (int i = 0; i <= ring.steps; ++i) {
    // The texture repeats h times around the side: with h = 2 and 8 steps, step 4 is at u = 1.
    float u = i * h / ring.steps;
    // A cone uses the same strip as a cylinder, but each upper vertex is the tip. The tip is
    // repeated for every step because each copy needs its own u.
    if (cone)
      NTV(cx, cy, z2, 0, 0, 1, u, v);
    else
      NTV(px(i), py(i), z2, ring.c[i], ring.s[i], 0, u, v);
    NTV(px(i), py(i), z1, ring.c[i], ring.s[i], 0, u, 0);
  }
  Prim3D_End();
  if (closed) {
    Prim3D_Begin(6, texture);
    NTV(cx, cy, z1, 0, 0, -1, 0, 0);
    // Runs the opposite way round to the upper fan, so that this one faces down and out of the
    // shape.
    for (int i = ring.steps; i >= 0; --i) NTV(px(i), py(i), z1, 0, 0, -1, 0, 0);
    Prim3D_End();
  }
}

}  // namespace

// The slot is looked up on each call, so no device texture pointer is kept here that could go
// stale.
DeviceTexture* D3DTexture::Device() const { return slot >= 0 ? Texture_GetDeviceTexture(slot) : nullptr; }

// A handle is tried as a plain texture index first and as a page reference after that. For -1, or
// when nothing is found, the result is a default D3DTexture.
D3DTexture D3D_ResolveTexture(int64_t handle) {
  D3DTexture out;
  if (handle == -1) return out;
  if (handle >= 0 && handle <= INT32_MAX && Texture_Exists(handle)) {
    out.slot = static_cast<int>(handle);
    return out;
  }
  const TexturePageEntry* entry = TexturePage_FromReference(handle);
  if (!entry || !Texture_Exists(entry->texturePage)) return out;
  DeviceTexture* page = Texture_GetDeviceTexture(entry->texturePage);
  if (!page) return out;
  // Filled in only once the page is known to exist, because MapUV divides by its size.
  out.slot = entry->texturePage;
  out.hasEntry = true;
  out.entry = *entry;
  out.pageWidth = static_cast<float>(page->Width());
  out.pageHeight = static_cast<float>(page->Height());
  return out;
}

// Starting a primitive discards vertices that were never ended. The limit has to follow the type,
// since it decides where the primitive may be split.
void Prim3D_Begin(int type, int64_t texture) {
  s_prim.count = 0;
  s_prim.type = type;
  s_prim.texture = D3D_ResolveTexture(texture);
  s_prim.limit = LimitOf(type);
}

void Prim3D_End() { HandOver(); }

void Prim3D_FlushContinue() {
  int n = s_prim.count;
  HandOver();
  if (n < 2) {
    // A single vertex is still the start of a line strip or the centre of a fan, so it stays for
    // the next part.
    s_prim.count = (s_prim.type == 3 || s_prim.type == 6) ? n : 0;
    return;
  }
  switch (s_prim.type) {
    // The next segment starts at the last point.
    case 3: KeepVertices({n - 1}); break;
    case 5:
      // The next triangle needs the last two vertices and must keep its winding. After an odd
      // count it would have been a reversed one, so one vertex is doubled: with n = 5 the new
      // strip starts 3, 3, 4, whose first triangle is empty, and 3, 4, 5 is then the second,
      // reversed triangle.
      if (n % 2 == 0)
        KeepVertices({n - 2, n - 1});
      else
        KeepVertices({n - 2, n - 2, n - 1});
      break;
    // Every triangle of a fan uses the centre, and the next one also needs the last rim vertex.
    case 6: KeepVertices({0, n - 1}); break;
    default: s_prim.count = 0; break;
  }
}

// The eight vertex functions differ in what they leave to defaults: a missing normal or texture
// coordinate is zero, and a missing colour is the drawing colour, which also marks the vertex for
// recolouring.
void Prim3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, DrawingColour(), true, 0, 0, false); }
void Prim3D_VertexColour(float x, float y, float z, uint32_t colour, double alpha) {
  Add(x, y, z, 0, 0, 0, OwnColour(colour, alpha), false, 0, 0, false);
}
void Prim3D_VertexTexture(float x, float y, float z, float u, float v) {
  Add(x, y, z, 0, 0, 0, DrawingColour(), true, u, v, true);
}
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, double alpha) {
  Add(x, y, z, 0, 0, 0, OwnColour(colour, alpha), false, u, v, true);
}
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Add(x, y, z, nx, ny, nz, DrawingColour(), true, 0, 0, false);
}
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, double alpha) {
  Add(x, y, z, nx, ny, nz, OwnColour(colour, alpha), false, 0, 0, false);
}
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Add(x, y, z, nx, ny, nz, DrawingColour(), true, u, v, true);
}
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, double alpha) {
  Add(x, y, z, nx, ny, nz, OwnColour(colour, alpha), false, u, v, true);
}

void Prim3D_SetRecordingTarget(GraphicsRecorder* recorder) { s_prim.recorder = recorder; }
GraphicsRecorder* Prim3D_RecordingTarget() { return s_prim.recorder; }
void Prim3D_RunAndRestore(const std::function<void()>& run) {
  // Saved on the heap because the state contains the full vertex arrays. The recorder is held by
  // pointer, so what run adds to its counts is not undone.
  auto saved = std::make_unique<PrimitiveState>(s_prim);
  run();
  s_prim = *saved;
}

int Prim3D_Count() { return s_prim.count; }
const Vertex3D* Prim3D_Vertices() { return s_prim.vertices; }

void Prim3D_Reset() {
  s_prim.count = 0;
  s_prim.type = 0;
  s_prim.texture = D3DTexture{};
  s_prim.limit = kPrim3DCapacity;
  s_prim.recorder = nullptr;
}

void Draw3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeFrame frame;
  Prim3D_Begin(4, texture);
  struct Face {
    float n[3];
    float p[6][5];  // x, y, z, u, v
  };
  // Each face has its own six vertices, two triangles, because corners shared between faces would
  // need three different normals. The 36 vertices stay under the limit of 999 and are handed over
  // in one piece.
  const Face faces[6] = {
      {{0, 0, -1}, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z1, h, v}, {x2, y2, z1, h, v}, {x2, y1, z1, h, 0},
                    {x1, y1, z1, 0, 0}}},
      {{0, 0, 1}, {{x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, v}, {x2, y2, z2, h, v}, {x1, y2, z2, 0, v},
                   {x1, y1, z2, 0, 0}}},
      {{0, 1, 0}, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, v}, {x2, y2, z2, h, v}, {x2, y2, z2, h, v}, {x2, y2, z1, h, 0},
                   {x1, y2, z1, 0, 0}}},
      {{1, 0, 0}, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, v}, {x2, y1, z2, h, v}, {x2, y1, z2, h, v}, {x2, y1, z1, h, 0},
                   {x2, y2, z1, 0, 0}}},
      {{0, -1, 0}, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, v}, {x1, y1, z2, h, v}, {x1, y1, z2, h, v}, {x1, y1, z1, h, 0},
                    {x2, y1, z1, 0, 0}}},
      {{-1, 0, 0}, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, v}, {x1, y2, z2, h, v}, {x1, y2, z2, h, v}, {x1, y2, z1, h, 0},
                    {x1, y1, z1, 0, 0}}},
  };
  for (const Face& face : faces)
    for (const auto& p : face.p) NTV(p[0], p[1], p[2], face.n[0], face.n[1], face.n[2], p[3], p[4]);
  Prim3D_End();
}

void Draw3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                     bool closed, int steps) {
  RoundShape(x1, y1, z1, x2, y2, z2, texture, h, v, closed, steps, false);
}

void Draw3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                 bool closed, int steps) {
  RoundShape(x1, y1, z1, x2, y2, z2, texture, h, v, closed, steps, true);
}

void Draw3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                      int steps) {
  ShapeFrame frame;
  Ring ring = MakeRing(steps);
  // Pole to pole is half a turn, so half as many bands as steps are used, rounded up: 7 steps give
  // 4 bands.
  int rings = (ring.steps + 1) / 2;
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
  for (int i = 0; i < rings; ++i) {
    // Each band is its own strip between two angles measured from the z2 end; with 4 bands the
    // first covers 0 to 45 degrees. The sine gives the width of the circle at that angle and the
    // cosine its height.
    float a = i * kPi / rings, b = (i + 1) * kPi / rings;
    float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    Prim3D_Begin(5, texture);
    for (int j = 0; j <= ring.steps; ++j) {
      float c = ring.c[j], s = ring.s[j], u = j * h / ring.steps;
      // The normal is that of the unit sphere and is not adjusted for unequal radii.
      NTV(cx + c * sa * rx, cy + s * sa * ry, cz + ca * rz, c * sa, s * sa, ca, u, i * v / rings);
      NTV(cx + c * sb * rx, cy + s * sb * ry, cz + cb * rz, c * sb, s * sb, cb, u, (i + 1) * v / rings);
    }
    Prim3D_End();
  }
}

void Draw3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeFrame frame;
  float dx = x2 - x1, dy = y2 - y1;
  float length = std::sqrt(dy * dy + dx * dx);
  // Without a length there is no normal to divide out, so nothing is drawn; the frame still
  // restores the repeat setting on the way out.
  if (length == 0.0f) return;
  // The direction of the wall turned by a quarter: a wall running along +x gets the normal 0, -1.
  float nx = dy / length, ny = -dx / length;
  Prim3D_Begin(6, texture);
  NTV(x1, y1, z1, nx, ny, 0, 0, 0);
  NTV(x2, y2, z1, nx, ny, 0, h, 0);
  NTV(x2, y2, z2, nx, ny, 0, h, v);
  NTV(x1, y1, z2, nx, ny, 0, 0, v);
  Prim3D_End();
}

void Draw3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeFrame frame;
  Prim3D_Begin(6, texture);
  NTV(x1, y1, z1, 0, 0, 1, 0, 0);
  // Height depends on x alone, z1 along the x1 edge and z2 along the x2 edge, so unequal heights
  // give a slope. The normal stays straight up even then.
  NTV(x1, y2, z1, 0, 0, 1, 0, v);
  NTV(x2, y2, z2, 0, 0, 1, h, v);
  NTV(x2, y1, z2, 0, 0, 1, h, 0);
  Prim3D_End();
}
