/*
 * Builds fixture definitions and keeps them in a map under their ids. A definition gets its shape
 * from one of the Set...Shape methods, each replacing the one before; a polygon starts empty and
 * then grows through AddPoint. The map owns the definitions, so pointers from
 * PhysicsFixture_Create and PhysicsFixture_Find last only until that id is deleted or everything
 * is reset.
 */
#include "physics/Physics_Fixture.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "physics/Physics_Body.h"

namespace {

std::map<int32_t, std::unique_ptr<CPhysicsFixtureDef>> g_fixtures;
int32_t g_fixtureCounter = 0;

// Polygons carry a skin of 0.01 metres.
constexpr float kPolygonRadius = 0.01f;

}  // namespace

CPhysicsFixtureDef::CPhysicsFixtureDef(int32_t id) : m_id(id) {}

void CPhysicsFixtureDef::SetCircleShape(float radius) {
  m_points.clear();
  m_shape = PhysicsShape::Circle;
  m_circle.m_p.SetZero();
  m_circle.m_radius = radius;
}

void CPhysicsFixtureDef::SetBoxShape(float halfWidth, float halfHeight) {
  m_points.clear();
  m_shape = PhysicsShape::Box;
  m_polygon.SetAsBox(halfWidth, halfHeight);
}

void CPhysicsFixtureDef::SetPolygonShape() {
  m_points.clear();
  m_shape = PhysicsShape::Polygon;
  // The Box2D polygon stays empty here; AddPoint collects its corners in m_points only.
  m_polygon.m_count = 0;
  m_polygon.m_radius = kPolygonRadius;
}

void CPhysicsFixtureDef::SetEdgeShape(float x1, float y1, float x2, float y2) {
  m_shape = PhysicsShape::Edge;
  m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
  m_edge.SetTwoSided(m_points[0], m_points[1]);
}

bool CPhysicsFixtureDef::AddPoint(float x, float y) {
  if (m_shape != PhysicsShape::Polygon || m_points.size() >= b2_maxPolygonVertices) return false;
  m_points.emplace_back(x, y);
  // The point is already stored when the winding is checked, so after a report it still counts
  // towards the limit.
  if (Physics_PolygonWindingOk(m_points)) return true;
  char text[128];
  std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                m_id);
  Physics_Report(text);
  return false;
}

// The result points into this definition and must not outlive it.
const b2Shape* CPhysicsFixtureDef::BoxShape() const {
  switch (m_shape) {
    case PhysicsShape::Circle: return &m_circle;
    case PhysicsShape::Box:
    case PhysicsShape::Polygon: return &m_polygon;
    case PhysicsShape::Edge: return &m_edge;
    case PhysicsShape::None: break;
  }
  return nullptr;
}

bool Physics_PolygonWindingOk(const std::vector<b2Vec2>& p) {
  size_t n = p.size();
  if (n < 3) return true;
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2& a = p[i];
    const b2Vec2& b = p[(i + 1) % n];
    for (size_t j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      // This cross product is positive when point j lies on the inner side of edge a-b. For (0,
      // 0), (1, 0), (1, 1) the first edge gives 1; in reverse order the values turn negative.
      // Points in line give 0 and are refused too.
      float side = (p[j].y - a.y) * (b.x - a.x) - (p[j].x - a.x) * (b.y - a.y);
      if (!(side > 0)) return false;
    }
  }
  return true;
}

bool Physics_PolygonSound(const std::vector<b2Vec2>& p) {
  if (p.size() < 3 || p.size() > b2_maxPolygonVertices) return false;
  // Box2D welds points closer than half the linear slop and needs a real area to find a centroid.
  constexpr float kWeld = 0.5f * b2_linearSlop;
  // The area is taken about the first point, as Box2D takes it: about the origin, points far
  // from it would lose a thin polygon's area in the rounding.
  float area2 = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
    for (size_t j = i + 1; j < p.size(); ++j)
      if (b2DistanceSquared(p[i], p[j]) <= kWeld * kWeld) return false;
    // Sums twice the signed area. A unit square adds 0, 1, 1 and 0, so half the sum is 1.
    area2 += b2Cross(p[i] - p[0], p[(i + 1) % p.size()] - p[0]);
  }
  // The sign is dropped, so either winding passes. Finite points can still overflow the sum, hence
  // the check.
  return std::isfinite(area2) && std::fabs(area2) * 0.5f > 1000.0f * b2_epsilon;
}

CPhysicsFixtureDef* PhysicsFixture_Create() {
  // Ids start at 1 and are not reused after a delete; only PhysicsFixture_Reset starts the count
  // again.
  int32_t id = ++g_fixtureCounter;
  auto& slot = g_fixtures[id];
  slot = std::make_unique<CPhysicsFixtureDef>(id);
  return slot.get();
}

CPhysicsFixtureDef* PhysicsFixture_Find(int32_t id) {
  auto found = g_fixtures.find(id);
  return found == g_fixtures.end() ? nullptr : found->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return g_fixtures.erase(id) > 0; }

void PhysicsFixture_Reset() {
  g_fixtures.clear();
  g_fixtureCounter = 0;
}
