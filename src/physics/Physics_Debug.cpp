/*
 * Turns Box2D geometry into the engine's lines, ellipses and triangles. The CPhysicsDebugRender
 * methods are callbacks for Box2D's own debug drawing and set the drawing colour themselves,
 * leaving it changed afterwards. Physics_DrawBodyDebug instead walks one body's fixtures and
 * joints and keeps the current colour. Both routes multiply metres by 1 / scale to get pixels.
 */
#include "physics/Physics_Debug.h"

#include "graphics/device/Colour_Draw.h"
#include "physics/Physics_Scene.h"

uint32_t Physics_DebugColour(const b2Color& colour) {
  // A channel of 0.5 becomes 128. The cast goes through a signed integer because converting a
  // negative float straight to unsigned is undefined.
  auto channel = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 256.0f)) & 0xFFu; };
  return Colour_MakeRGB(channel(colour.r), channel(colour.g), channel(colour.b));
}

// The bits need translating because the two sets differ: script bit 4 means the centre of mass,
// while Box2D's own 4 is the bounding box flag. Script value 5 gives shapes and centres of mass;
// bits not tested here are dropped.
uint32_t Physics_DebugDrawFlags(int32_t scriptFlags) {
  uint32_t flags = 0;
  if (scriptFlags & 1) flags |= b2Draw::e_shapeBit;
  if (scriptFlags & 2) flags |= b2Draw::e_jointBit;
  if (scriptFlags & 4) flags |= b2Draw::e_centerOfMassBit;
  if (scriptFlags & 8) flags |= b2Draw::e_aabbBit;
  if (scriptFlags & 64) flags |= b2Draw::e_pairBit;
  return flags;
}

float CPhysicsDebugRender::Factor() const { return 1.0f / m_scene->scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  Draw_SetColour(Physics_DebugColour(colour));
  float f = Factor();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    // The remainder joins the last vertex back to the first, closing the outline.
    const b2Vec2& b = v[(i + 1) % count];
    Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  Draw_SetColour(Physics_DebugColour(colour));
  if (count < 3) return;
  float f = Factor();
  // Fills the shape as a fan around vertex 0, which works because Box2D polygons are convex. Five
  // vertices give the triangles 0-1-2, 0-2-3 and 0-3-4.
  for (int32 i = 1; i + 1 < count; ++i)
    Draw_Triangle(v[0].x * f, v[0].y * f, v[i].x * f, v[i].y * f, v[i + 1].x * f, v[i + 1].y * f, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
  Draw_SetColour(Physics_DebugColour(colour));
  float f = Factor();
  Draw_Ellipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, true);
}

// The axis is ignored, so a filled circle does not show its rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
  Draw_SetColour(Physics_DebugColour(colour));
  float f = Factor();
  Draw_Ellipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  Draw_SetColour(Physics_DebugColour(colour));
  float f = Factor();
  Draw_Line(p1.x * f, p1.y * f, p2.x * f, p2.y * f);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  float f = Factor();
  b2Vec2 p = xf.p;
  // Each axis is drawn 0.4 metres long, which is 4 pixels at scale 0.1.
  b2Vec2 x = p + 0.4f * xf.q.GetXAxis();
  b2Vec2 y = p + 0.4f * xf.q.GetYAxis();
  Draw_SetColour(255);
  Draw_Line(p.x * f, p.y * f, x.x * f, x.y * f);
  Draw_SetColour(0xFF0000);
  Draw_Line(p.x * f, p.y * f, y.x * f, y.y * f);
}

namespace {

void DrawJoint(b2Joint* joint, const b2Body* body, float f) {
  b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
  switch (joint->GetType()) {
    case e_revoluteJoint:
      // The offsets are added after scaling, so the cross stays 4 pixels wide at any scale.
      Draw_Line(a.x * f - 2, a.y * f - 2, a.x * f + 2, a.y * f + 2);
      Draw_Line(a.x * f + 2, a.y * f - 2, a.x * f - 2, a.y * f + 2);
      break;
    case e_prismaticJoint:
      Draw_Line(a.x * f, a.y * f, body->GetPosition().x * f, body->GetPosition().y * f);
      break;
    case e_distanceJoint: Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f); break;
    case e_pulleyJoint: {
      auto* pulley = static_cast<const b2PulleyJoint*>(joint);
      // The rope is drawn only on the side of the body being shown, from its anchor to its own
      // ground anchor; a second line joins the two ground anchors.
      bool first = joint->GetBodyA() == body;
      b2Vec2 anchor = first ? a : b;
      b2Vec2 ground = first ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
      b2Vec2 gA = pulley->GetGroundAnchorA(), gB = pulley->GetGroundAnchorB();
      Draw_Line(anchor.x * f, anchor.y * f, ground.x * f, ground.y * f);
      Draw_Line(gA.x * f, gA.y * f, gB.x * f, gB.y * f);
      break;
    }
    default: break;
  }
}

}  // namespace

void Physics_DrawBodyDebug(b2Body* body, float f) {
  const b2Vec2& pos = body->GetPosition();
  b2Rot rotation(body->GetAngle());
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      float r = shape->m_radius;
      // The circle is centred on the body's position without the shape's own offset, which
      // SetCircleShape sets to zero.
      Draw_Ellipse((pos.x - r) * f, (pos.y - r) * f, (pos.x + r) * f, (pos.y + r) * f, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      auto* polygon = static_cast<const b2PolygonShape*>(shape);
      int32 n = polygon->m_count;
      for (int32 i = 0; i < n; ++i) {
        // Vertices are stored relative to the body, so each is rotated first and then moved to the
        // body's position.
        b2Vec2 p = pos + b2Mul(rotation, polygon->m_vertices[i]);
        b2Vec2 q = pos + b2Mul(rotation, polygon->m_vertices[(i + 1) % n]);
        Draw_Line(p.x * f, p.y * f, q.x * f, q.y * f);
      }
    } else if (shape->GetType() == b2Shape::e_edge) {
      auto* edge = static_cast<const b2EdgeShape*>(shape);
      b2Vec2 p = pos + b2Mul(rotation, edge->m_vertex1);
      b2Vec2 q = pos + b2Mul(rotation, edge->m_vertex2);
      Draw_Line(p.x * f, p.y * f, q.x * f, q.y * f);
    }
  }
  // A joint is in the lists of both its bodies, so showing both bodies draws it twice.
  for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) DrawJoint(edge->joint, body, f);
}
