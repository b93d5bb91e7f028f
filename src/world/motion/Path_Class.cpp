/*
 * Turns a list of control points into a polyline with running distances, so that a fraction of the
 * length gives a place and a speed. Edits change m_points or a setting and then call Rebuild,
 * which derives m_computed and m_length from scratch; Clear empties both sides by hand instead.
 * GetPosition and DrawVertices read only the derived values, so a new edit that leaves out Rebuild
 * would keep answering with the old shape. Drawing goes through one set of hooks shared by all
 * paths.
 */
#include "world/motion/Path_Class.h"

#include <algorithm>
#include <cmath>

#include "core/values/Number_Convert.h"
#include "world/gamedata/Chunk_Block.h"

namespace {

PathDrawHooks g_drawHooks;

constexpr int kLineStrip = 3;
// Bounds the recursion in Subdivide: depth 8 adds at most 2^8 - 1 = 255 points for one control
// point.
constexpr int kMaxPrecision = 8;
// A curve part is split further only while its control point lies more than 4 units from an end.
constexpr float kSplitDistanceSquared = 16;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return PathPoint{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

float DistanceSquared(const PathPoint& a, const PathPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

void Path_SetDrawHooks(const PathDrawHooks& hooks) { g_drawHooks = hooks; }
const PathDrawHooks& Path_DrawHooks() { return g_drawHooks; }

bool CMotionPath::Load(const ChunkBlock& block, uint32_t record) {
  ChunkCursor cursor(block, record);
  cursor.U32();  // the name, read by the table
  int32_t kind = cursor.I32();
  bool closed = cursor.I32() != 0;
  int32_t precision = cursor.I32();
  uint32_t count = cursor.U32();
  // A point is three 4-byte floats. Dividing the remaining bytes, instead of multiplying the
  // count, cannot overflow, and a damaged count is refused before the vector is sized by it.
  if (!cursor.Ok() || count > cursor.Remaining() / 12) return false;
  std::vector<PathPoint> points(count);
  for (PathPoint& p : points) {
    p.x = cursor.F32();
    p.y = cursor.F32();
    p.speed = cursor.F32();
  }
  if (!cursor.Ok()) return false;
  // The members change only after every read has succeeded, so a failed load leaves the path as it
  // was.
  m_points = std::move(points);
  m_kind = (kind == kPathSmooth) ? kPathSmooth : kPathStraight;
  m_closed = closed;
  m_precision = std::clamp(precision, 0, kMaxPrecision);
  Rebuild();
  return true;
}

void CMotionPath::Assign(const CMotionPath& other) {
  if (&other == this) return;
  m_kind = other.m_kind;
  m_closed = other.m_closed;
  m_precision = other.m_precision;
  m_points = other.m_points;
  Rebuild();
}

void CMotionPath::Clear() {
  m_points.clear();
  m_points.shrink_to_fit();
  m_computed.clear();
  m_computed.shrink_to_fit();
  // A stale length would let an instance start on a path without points.
  m_length = 0;
}

void CMotionPath::InsertPoint(int32_t n, float x, float y, float speed) {
  // n equal to the number of points is allowed and appends, which is what AddPoint relies on;
  // other indexes outside the list are ignored.
  if (n < 0 || n > GetNumber()) return;
  m_points.insert(m_points.begin() + n, PathPoint{x, y, speed});
  Rebuild();
}

int32_t CMotionPath::AddPoint(float x, float y, float speed) {
  int32_t n = GetNumber();
  InsertPoint(n, x, y, speed);
  return n;
}

void CMotionPath::ChangePoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n >= GetNumber()) return;
  m_points[n] = PathPoint{x, y, speed};
  Rebuild();
}

void CMotionPath::DeletePoint(int32_t n) {
  if (n < 0 || n >= GetNumber()) return;
  m_points.erase(m_points.begin() + n);
  Rebuild();
}

void CMotionPath::SetKind(int32_t kind) {
  m_kind = (kind == kPathSmooth) ? kPathSmooth : kPathStraight;
  Rebuild();
}

void CMotionPath::SetClosed(bool closed) {
  m_closed = closed;
  Rebuild();
}

void CMotionPath::SetPrecision(int32_t precision) {
  m_precision = std::clamp(precision, 0, kMaxPrecision);
  Rebuild();
}

PathPoint CMotionPath::GetPoint(int32_t n) const {
  if (n < 0 || n >= GetNumber()) return PathPoint{};
  return m_points[n];
}

void CMotionPath::Rebuild() {
  m_computed.clear();
  if (m_kind == kPathSmooth) BuildSmooth(); else BuildStraight();
  ComputeLength();
}

void CMotionPath::BuildStraight() {
  for (const PathPoint& p : m_points) m_computed.push_back({p.x, p.y, p.speed, 0});
  // Repeating the first point makes the closing side a segment like the others, so it counts in
  // the length.
  if (m_closed && !m_points.empty()) {
    const PathPoint& p = m_points.front();
    m_computed.push_back({p.x, p.y, p.speed, 0});
  }
}

void CMotionPath::BuildSmooth() {
  int32_t n = GetNumber();
  if (n == 0) return;
  // Wraps an index round the list, so a closed path can ask for the neighbour past the end: with 4
  // points, 4 gives point 0 and 5 gives point 1.
  auto at = [&](int32_t i) -> const PathPoint& { return m_points[static_cast<size_t>(((i % n) + n) % n)]; };
  if (!m_closed) m_computed.push_back({m_points[0].x, m_points[0].y, m_points[0].speed, 0});
  // A closed path rounds every point, the last turn being point 0 through the wrap. An open path
  // rounds only the inner points 1 to n - 2 and adds its two ends unrounded.
  int32_t last = m_closed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) {
    // Each curve runs between the midpoints of the sides that meet at its control point. With x at
    // 0, 100 and 200 it goes from 50 to 150, pulled towards 100, and the next curve starts where
    // it stops.
    PathPoint a = Mid(at(i - 1), at(i));
    PathPoint c = Mid(at(i), at(i + 1));
    Subdivide(a, at(i), c, m_precision);
  }
  if (m_closed) {
    // At precision 0 Subdivide adds nothing, so a closed path can have no computed point to repeat
    // here.
    if (!m_computed.empty()) m_computed.push_back(m_computed.front());
  } else {
    const PathPoint& p = m_points[static_cast<size_t>(n - 1)];
    m_computed.push_back({p.x, p.y, p.speed, 0});
  }
}

// Halves a quadratic curve from a to c with control point b. v is its middle, where both halves
// meet: a, b and c at 0, 100 and 100 give v = 75. The left half is added before v and the right
// half after it, which keeps the points in travel order as ComputeLength needs.
void CMotionPath::Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& c, int depth) {
  if (depth == 0) return;
  PathPoint v{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
  if (DistanceSquared(b, a) > kSplitDistanceSquared) Subdivide(a, Mid(a, b), v, depth - 1);
  m_computed.push_back({v.x, v.y, v.speed, 0});
  if (DistanceSquared(b, c) > kSplitDistanceSquared) Subdivide(v, Mid(b, c), c, depth - 1);
}

// Stores in each computed point the distance travelled so far. The points (0,0), (30,40) and
// (30,100) get 0, 50 and 110, and m_length becomes 110.
void CMotionPath::ComputeLength() {
  m_length = 0;
  if (m_computed.empty()) return;
  m_computed[0].distance = 0;
  for (size_t i = 1; i < m_computed.size(); ++i) {
    double dx = static_cast<double>(m_computed[i].x) - m_computed[i - 1].x;
    double dy = static_cast<double>(m_computed[i].y) - m_computed[i - 1].y;
    float squared = static_cast<float>(dx * dx + dy * dy);
    float step = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    m_computed[i].distance = m_computed[i - 1].distance + step;
  }
  m_length = m_computed.back().distance;
}

PathPoint CMotionPath::GetPosition(float t) const {
  if (m_computed.empty()) return PathPoint{0, 0, 100};
  const PathComputedPoint& first = m_computed.front();
  if (m_computed.size() == 1 || m_length == 0 || t <= 0) return PathPoint{first.x, first.y, first.speed};
  const PathComputedPoint& lastPoint = m_computed.back();
  if (t >= 1) return PathPoint{lastPoint.x, lastPoint.y, lastPoint.speed};
  float d = m_length * t;
  size_t i = 0;
  size_t lastSegment = m_computed.size() - 2;
  while (i < lastSegment && !(d < m_computed[i + 1].distance)) ++i;
  const PathComputedPoint& p = m_computed[i];
  const PathComputedPoint& q = m_computed[i + 1];
  // Can be zero when the path ends in two equal points; the check below then avoids a division by
  // zero.
  float span = q.distance - p.distance;
  if (span == 0) return PathPoint{p.x, p.y, p.speed};
  // With distances 0, 50 and 110 and t = 0.5, d is 55, which falls in the second segment, so f = 5
  // / 60. Speed is blended in the same way as the place.
  float f = (d - p.distance) / span;
  return PathPoint{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.speed + (q.speed - p.speed) * f};
}

// The centre of the bounding box, not the average of the points, so crowding points on one side
// does not move it.
void CMotionPath::Centre(float* cx, float* cy) const {
  if (m_points.empty()) {
    *cx = *cy = 0;
    return;
  }
  float minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
  for (const PathPoint& p : m_points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  *cx = (minX + maxX) / 2;
  *cy = (minY + maxY) / 2;
}

template <typename Transform>
void CMotionPath::AboutCentre(Transform transform) {
  float cx, cy;
  Centre(&cx, &cy);
  for (PathPoint& p : m_points) {
    float x = p.x - cx, y = p.y - cy;
    transform(x, y);
    p.x = x + cx;
    p.y = y + cy;
  }
  Rebuild();
}

void CMotionPath::Shift(float dx, float dy) {
  for (PathPoint& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
  Rebuild();
}

// The angle is in degrees. For an offset of (10, 0), 90 degrees gives (0, -10), which is
// anticlockwise where y grows downwards.
void CMotionPath::Rotate(float angle) {
  float a = angle * 3.1415927f / 180.0f;
  float c = std::cos(a), s = std::sin(a);
  AboutCentre([c, s](float& x, float& y) {
    float nx = c * x + s * y;
    float ny = c * y - s * x;
    x = nx;
    y = ny;
  });
}

void CMotionPath::Rescale(float xscale, float yscale) {
  AboutCentre([xscale, yscale](float& x, float& y) {
    x *= xscale;
    y *= yscale;
  });
}

void CMotionPath::Mirror() {
  AboutCentre([](float& x, float&) { x = -x; });
}

void CMotionPath::Flip() {
  AboutCentre([](float&, float& y) { y = -y; });
}

void CMotionPath::Reverse() {
  if (m_points.size() < 2) return;
  std::reverse(m_points.begin(), m_points.end());
  Rebuild();
}

void CMotionPath::Append(const CMotionPath& other) {
  if (other.m_points.empty()) return;
  std::vector<PathPoint> copy = other.m_points;  // appending to itself doubles the points
  m_points.insert(m_points.end(), copy.begin(), copy.end());
  Rebuild();
}

std::vector<PathPoint> CMotionPath::DrawVertices(float x, float y, bool absolute) const {
  std::vector<PathPoint> out;
  // One segment for about every 4 units: a length of 100 gives 25 segments and 26 vertices. A
  // length that rounds to no segment gives an empty list, so the division below never sees zero.
  int32_t segments = Convert::RoundToInt32(m_length / 4);
  if (segments <= 0) return out;
  PathPoint start = GetPosition(0);
  float ox = absolute ? x : x - start.x, oy = absolute ? y : y - start.y;
  for (int32_t i = 0; i <= segments; ++i) {
    PathPoint p = GetPosition(static_cast<float>(i) / static_cast<float>(segments));
    out.push_back(PathPoint{p.x + ox, p.y + oy, p.speed});
  }
  return out;
}

void CMotionPath::Draw(float x, float y, bool absolute) const {
  std::vector<PathPoint> vertices = DrawVertices(x, y, absolute);
  // Without a begin hook nothing is sent, so vertices never go out for a strip that was not begun.
  if (vertices.empty() || !g_drawHooks.begin) return;
  g_drawHooks.begin(kLineStrip);
  for (const PathPoint& p : vertices)
    if (g_drawHooks.vertex) g_drawHooks.vertex(p.x, p.y);
  if (g_drawHooks.end) g_drawHooks.end();
}
