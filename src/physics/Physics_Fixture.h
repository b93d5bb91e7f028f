// Fixture definitions: a shape (in metres) with its material and body settings, bound to
// instances to give them bodies. The game names them by id; ids count up from 1, never reused.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

enum class PhysicsShape { None, Circle, Box, Polygon, Edge };

class CPhysicsFixtureDef {
 public:
  explicit CPhysicsFixtureDef(int32_t id);

  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetPolygonShape();
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  // Appends the point to a polygon; false for another shape, at 8 points, or when the points so
  // far are not convex and clockwise on screen (reported; the point stays).
  bool AddPoint(float x, float y);

  int32_t Id() const { return m_id; }
  PhysicsShape Shape() const { return m_shape; }
  const std::vector<b2Vec2>& Points() const { return m_points; }
  // The Box2D shape, or null without one (a polygon is made from its points at bind time).
  const b2Shape* BoxShape() const;

  float linearDamping = 0;
  float angularDamping = 0;
  bool awake = true;
  bool kinematic = false;
  float density = 0;
  float friction = 0.2f;
  float restitution = 0;
  bool sensor = false;
  int32_t group = 0;

 private:
  int32_t m_id;
  PhysicsShape m_shape = PhysicsShape::None;
  std::vector<b2Vec2> m_points;
  b2CircleShape m_circle;
  b2PolygonShape m_polygon;
  b2EdgeShape m_edge;
};

// The convexity and winding rule on metres: every edge keeps every other point strictly on
// its left in y-down screen terms (clockwise on screen). Fewer than 3 points pass.
bool Physics_PolygonWindingOk(const std::vector<b2Vec2>& points);
// What Box2D itself needs of a polygon: 3 to 8 finite points, none welded to another, with an area.
bool Physics_PolygonSound(const std::vector<b2Vec2>& points);

CPhysicsFixtureDef* PhysicsFixture_Create();
CPhysicsFixtureDef* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Drops every definition and restarts the ids (test isolation and game end).
void PhysicsFixture_Reset();
