// Drawing particle systems: the shape textures, shapes as textured quads and sprite frames, one
// system now, and the systems with automatic draw on by depth for room drawing.
#include <cmath>

#include "core/values/Number_Convert.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "graphics/device/Texture_Device.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/particles/Particle_Records.h"
#include "graphics/particles/Particle_Shapes.h"

namespace {

constexpr double kRadians = 3.14159265358979323846 / 180.0;
constexpr int kTriangleList = 4;
constexpr uint32_t kVertexTextured = 24;
constexpr double kDepthTolerance = 0.01;

// One slot per shape, null until that shape is first drawn. The textures belong to this array and
// are released by Particle_FreeTextures.
DeviceTexture* g_shapeTextures[PT_SHAPE_COUNT] = {};
// Set by Particle_CreateTextures: each shape's texture is then made when first drawn, since
// computing all of them costs start-up time that games without particles need not pay.
bool g_shapeTexturesWanted = false;

// The reference points into the array, so the new texture is cached by the assignment itself. The
// caller must have checked the shape range, as DrawParticle does; before Particle_CreateTextures
// the result is null.
DeviceTexture* ShapeTexture(int shape) {
  DeviceTexture*& texture = g_shapeTextures[shape];
  if (!texture && g_shapeTexturesWanted) {
    std::vector<uint32_t> pixels = ParticleShape_MakePixels(shape);
    DeviceTextureInfo info;
    texture = DeviceTexture_CreateFromPixels(pixels.data(), kParticleShapeSize, kParticleShapeSize, &info);
  }
  return texture;
}

// A triangle wave for m from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1, 3 gives 0 again.
double Tri(double m) { return (m > 2 ? 4 - m : m) - 1; }

uint32_t AlphaByte(float alpha) {
  double scaled = static_cast<double>(alpha) * 255;
  if (!(scaled >= 0)) return 0;
  return scaled > 255 ? 255 : static_cast<uint32_t>(scaled);
}

void DrawShape(const CParticle& p, const CPartType& type, const CPartSystem& system, float orientation, float size) {
  auto* v = static_cast<Vertex24*>(Graphics_AllocVerts(kTriangleList, ShapeTexture(type.shape), kVertexTextured, 6));
  if (!v) return;
  double w = type.xScale * size, h = type.yScale * size;
  // The centre is cut to whole pixels toward zero after adding the system position, while the
  // corner offsets keep their fractions.
  float cx = static_cast<float>(Convert::TruncToInt32(p.x + system.x));
  float cy = static_cast<float>(Convert::TruncToInt32(p.y + system.y));
  // The corners reach 32 units from the centre, so at size and scale 1 the quad is 64 units wide.
  double corners[4][2] = {{-32 * w, -32 * h}, {32 * w, -32 * h}, {32 * w, 32 * h}, {-32 * w, 32 * h}};
  // Turns below a hundredth of a degree are skipped. With y pointing down, a positive angle turns
  // counter-clockwise: at 90 the offset (32, 0) becomes (0, -32).
  if (std::fabs(orientation) >= 0.01f) {
    double c = std::cos(orientation * kRadians), s = std::sin(orientation * kRadians);
    for (auto& corner : corners) {
      double a = corner[0], b = corner[1];
      corner[0] = a * c + b * s;
      corner[1] = -a * s + b * c;
    }
  }
  uint32_t colour = Colour_ToARGB(p.colour, AlphaByte(p.alpha));
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const int order[6] = {0, 1, 2, 2, 3, 0};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 6; ++i) {
    int k = order[i];
    v[i] = Vertex24{static_cast<float>(cx + corners[k][0]),
                    static_cast<float>(cy + corners[k][1]),
                    g_GraphicsDepth,
                    colour,
                    uv[k][0],
                    uv[k][1]};
  }
}

// Draws one particle; false ends the drawing of the system.
bool DrawParticle(const CParticle& p, const CPartSystem& system, bool* additive) {
  // This also protects the division by lifetime in the stretched animation below.
  if (p.lifetime <= 0) return false;
  const CPartType& type = Particle_TypeForParticle(p.type);
  // A sprite index that is no longer valid leaves the pointer null, and the type's shape is drawn
  // instead.
  CSprite* sprite = type.sprite >= 0 && Sprite_IndexValid(type.sprite) ? Sprite_Lookup(type.sprite) : nullptr;
  int frame = 0;
  if (sprite) {
    if (sprite->frameCount <= 0) return false;
    // A stretched animation spreads the frames over the whole life: age 15 of 60 with 8 frames
    // gives 15 * 8 / 60 = 2, plus the start frame. The 64-bit product cannot overflow.
    if (!type.animate)
      frame = p.startFrame;
    else if (type.stretch)
      frame = static_cast<int>(static_cast<int64_t>(p.age) * sprite->frameCount / p.lifetime) + p.startFrame;
    else
      frame = p.startFrame + p.age;
  } else if (type.shape < 0 || type.shape >= PT_SHAPE_COUNT) {
    return false;
  }
  float orientation = p.orientation;
  if (type.orientationRelative) orientation += p.direction;
  // The wiggle repeats every 16 steps. With phase 0, age 4 gives 0 and age 8 gives the full
  // wiggle; doubling the phase here keeps turning and size out of step between particles.
  orientation += static_cast<float>(type.orientationWiggle * Tri(((p.age + 2 * p.phase) % 16) * 0.25));
  float size = static_cast<float>(p.size + type.sizeWiggle * Tri(((p.age + p.phase) % 16) * 0.25));
  // The blend mode is set only when it differs from the last particle's, which saves state changes
  // in systems of one type.
  if (type.additive != *additive) {
    *additive = type.additive;
    RenderState_SetBlendMode(*additive ? 1 : 0);
  }
  if (sprite)
    sprite->DrawTransformed(frame, p.x + system.x, p.y + system.y, type.xScale * size, type.yScale * size, orientation,
                            p.colour, p.alpha);
  else
    DrawShape(p, type, system, orientation, size);
  return true;
}

// Additive blending as the blend mode sets it (source alpha, one).
bool AdditiveOn() { return g_RenderSettings.blendSource == 5 && g_RenderSettings.blendDest == 2; }

// Starts from the blend state actually in force, so the first particle switches only if needed,
// and always leaves normal blending behind.
void DrawRange(const CPartSystem& system) {
  bool additive = AdditiveOn();
  if (system.drawOldToNew) {
    for (int32_t i = 0; i < system.count; ++i)
      if (!DrawParticle(system.particles[i], system, &additive)) break;
  } else {
    for (int32_t i = system.count - 1; i >= 0; --i)
      if (!DrawParticle(system.particles[i], system, &additive)) break;
  }
  RenderState_SetBlendMode(0);
}

bool AutoDrawn(int32_t index) {
  const CPartSystem* system = Particle_SystemRecord(index);
  return system && system->autoDraw;
}

}  // namespace

void Particle_CreateTextures() {
  // Freeing comes first because it also clears the wanted flag; in the other order no shape would
  // get a texture.
  Particle_FreeTextures();
  g_shapeTexturesWanted = true;
}

void Particle_FreeTextures() {
  for (DeviceTexture*& texture : g_shapeTextures) {
    if (texture) DeviceTexture_Free(texture);
    texture = nullptr;
  }
  g_shapeTexturesWanted = false;
}

void Particle_DrawSystem(int32_t index) {
  const CPartSystem* system = Particle_SystemRecord(index);
  if (!system) return;
  // Interpolation is saved and put back, so drawing a system in the middle of other drawing does
  // not change it for what follows.
  bool interpolation = RenderState_GetInterpolation();
  DrawRange(*system);
  RenderState_SetInterpolation(interpolation);
}

double Particle_GetTopSystemDepth() { return Particle_GetNextSystemDepth(HUGE_VAL); }

// Finds the largest depth strictly below the given one. With systems at 5, 0 and -3, repeated
// calls give 5, 0, -3 and then kParticleNoDepth, which ends the walk.
double Particle_GetNextSystemDepth(double depth) {
  double best = kParticleNoDepth;
  for (int32_t i = 0; i < Particle_SystemSlotCount(); ++i) {
    if (!AutoDrawn(i)) continue;
    double d = Particle_SystemRecord(i)->depth;
    if (d < depth && d > best) best = d;
  }
  return best;
}

void Particle_DrawSystemsAtDepth(double depth) {
  for (int32_t i = 0; i < Particle_SystemSlotCount(); ++i)
    if (AutoDrawn(i) && std::fabs(Particle_SystemRecord(i)->depth - depth) < kDepthTolerance) Particle_DrawSystem(i);
}
