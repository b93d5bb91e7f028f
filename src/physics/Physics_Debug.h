// Debug views of the physics world, drawn with the engine's 2D primitives in room pixels.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsScene;

// The engine colour of a Box2D colour: each channel times 256, keeping its low 8 bits.
uint32_t Physics_DebugColour(const b2Color& colour);
// Box2D draw flags for the script's phy_debug_render_* flags.
uint32_t Physics_DebugDrawFlags(int32_t scriptFlags);

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(const CPhysicsScene* scene) : m_scene(scene) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& transform) override;
  void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

 private:
  float Factor() const;
  const CPhysicsScene* m_scene;
};

// One body's shapes and joints in the current drawing colour; factor is 1 / scale.
void Physics_DrawBodyDebug(b2Body* body, float factor);
