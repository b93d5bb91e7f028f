// A path: control points with speed factors, straight or smooth, open or closed, and the computed
// points with their running distance that turn a fraction of the length into a place and speed.
#pragma once
#include <cstdint>
#include <vector>

class ChunkBlock;

struct PathPoint {
  float x = 0, y = 0, speed = 0;
};

struct PathComputedPoint {
  float x = 0, y = 0, speed = 0, distance = 0;
};

enum PathKind : int32_t { kPathStraight = 0, kPathSmooth = 1 };

class CMotionPath {
 public:
  // Reads a PATH record; false when it does not fit in the block.
  bool Load(const ChunkBlock& block, uint32_t record);
  void Assign(const CMotionPath& other);
  void Clear();

  void InsertPoint(int32_t n, float x, float y, float speed);
  int32_t AddPoint(float x, float y, float speed);
  void ChangePoint(int32_t n, float x, float y, float speed);
  void DeletePoint(int32_t n);
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);

  float GetLength() const { return m_length; }
  int32_t GetNumber() const { return static_cast<int32_t>(m_points.size()); }
  int32_t GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed; }
  int32_t GetPrecision() const { return m_precision; }
  PathPoint GetPoint(int32_t n) const;
  const std::vector<PathComputedPoint>& Computed() const { return m_computed; }

  // x, y and speed at fraction t of the length.
  PathPoint GetPosition(float t) const;
  float GetX(float t) const { return GetPosition(t).x; }
  float GetY(float t) const { return GetPosition(t).y; }
  float GetSpeed(float t) const { return GetPosition(t).speed; }

  void Shift(float dx, float dy);
  void Rotate(float angle);
  void Rescale(float xscale, float yscale);
  void Mirror();
  void Flip();
  void Reverse();
  void Append(const CMotionPath& other);

  // The vertices Draw sends as one line strip (none when the path is too short to draw).
  std::vector<PathPoint> DrawVertices(float x, float y, bool absolute) const;
  void Draw(float x, float y, bool absolute) const;

 private:
  void Rebuild();
  void BuildStraight();
  void BuildSmooth();
  void Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& c, int depth);
  void ComputeLength();
  void Centre(float* cx, float* cy) const;
  template <typename Transform>
  void AboutCentre(Transform transform);

  std::vector<PathPoint> m_points;
  std::vector<PathComputedPoint> m_computed;
  int32_t m_kind = kPathStraight;
  bool m_closed = true;
  int32_t m_precision = 4;
  float m_length = 0;
};

// The line-strip drawing the path uses; the graphics module installs it.
struct PathDrawHooks {
  void (*begin)(int primitiveKind) = nullptr;
  void (*vertex)(float x, float y) = nullptr;
  void (*end)() = nullptr;
};
void Path_SetDrawHooks(const PathDrawHooks& hooks);
const PathDrawHooks& Path_DrawHooks();
