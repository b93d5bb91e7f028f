/*
 * Checks motion paths, first as single objects and then in the global table. A CMotionPath turns
 * its points, kind, closed flag and precision into a list of computed points, and its length and
 * positions by fraction follow from that list; every edit must therefore show up in them. Most
 * tests build a path with Make and compare it with values worked out by hand. The last one loads
 * paths from a built game file, then adds, copies, assigns and deletes them by index.
 */
#include "World_Fixture.h"
#include "core/code/Error_Report.h"

namespace {

// Holds positions only and compares floats exactly, so expected values must be ones that float
// represents exactly, such as 1.5.
struct XY {
  float x, y;
  bool operator==(const XY&) const = default;
};

std::vector<XY> ComputedOf(const CMotionPath& path) {
  std::vector<XY> out;
  for (const PathComputedPoint& p : path.Computed()) out.push_back({p.x, p.y});
  return out;
}

// A new path is closed, so the closed flag is always set explicitly; the points go in last, after
// all the settings.
CMotionPath Make(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
  CMotionPath path;
  path.SetKind(kind);
  path.SetClosed(closed);
  path.SetPrecision(precision);
  for (const PathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
  return path;
}

class PathTest : public WorldTest {};

TEST_F(PathTest, ComputedPointsAndLength) {
  struct Case {
    const char* what;
    CMotionPath path;
    std::vector<XY> computed;
    float length;
  };
  PathPoint p{0, 0, 100}, q{30, 40, 100}, r{60, 0, 100};
  // With precision 1 the corner (30, 40) runs between the side middles (15, 20) and (45, 20).
  // Their average with the corner counted twice is (30, 30), and the length is 2 * sqrt(1800) =
  // 84.85. In the last case the pieces are too short to split again, so precision 8 still gives
  // one middle point, (2, 1.5), and the length 2 * 2.5 = 5.
  Case cases[] = {
      {"one point, open", Make(0, false, 4, {p}), {{0, 0}}, 0},
      {"two points, closed", Make(0, true, 4, {p, q}), {{0, 0}, {30, 40}, {0, 0}}, 100},
      {"smooth, precision 0", Make(1, false, 0, {p, q, r}), {{0, 0}, {60, 0}}, 60},
      {"smooth, precision 1", Make(1, false, 1, {p, q, r}), {{0, 0}, {30, 30}, {60, 0}}, 84.852814f},
      {"smooth, points too close to split", Make(1, false, 8, {{0, 0, 100}, {2, 2, 100}, {4, 0, 100}}),
       {{0, 0}, {2, 1.5f}, {4, 0}}, 5},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ComputedOf(c.path), c.computed);
    EXPECT_FLOAT_EQ(c.path.GetLength(), c.length);
  }
  CMotionPath fresh;
  EXPECT_TRUE(fresh.GetClosed());
  fresh.AddPoint(5, 5, 100);
  EXPECT_EQ(ComputedOf(fresh), (std::vector<XY>{{5, 5}, {5, 5}}));
}

TEST_F(PathTest, SmoothClosedPathSubdividesEveryCorner) {
  CMotionPath square = Make(1, true, 2, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}});
  const auto& points = square.Computed();
  // Each corner is split to depth 2 (three points), and the first point closes the curve.
  ASSERT_EQ(points.size(), 13u);
  EXPECT_EQ(points.front().x, points.back().x);
  EXPECT_EQ(points.front().y, points.back().y);
  // The corner runs from (50, 0) to (100, 50), so its middle is ((50 + 200 + 100) / 4, (0 + 0 +
  // 50) / 4) = (87.5, 12.5).
  EXPECT_FLOAT_EQ(points[1].x, 87.5f);  // the middle of the corner at (100, 0)
  EXPECT_FLOAT_EQ(points[1].y, 12.5f);
}

TEST_F(PathTest, PositionByFraction) {
  CMotionPath line = Make(0, false, 4, {{0, 0, 100}, {100, 0, 50}});
  PathPoint half = line.GetPosition(0.5f);
  EXPECT_FLOAT_EQ(half.x, 50);
  EXPECT_FLOAT_EQ(half.y, 0);
  EXPECT_FLOAT_EQ(half.speed, 75);
  // Fractions outside 0 to 1 give the ends of the path.
  EXPECT_FLOAT_EQ(line.GetX(-1), 0);
  EXPECT_FLOAT_EQ(line.GetX(2), 100);
  EXPECT_FLOAT_EQ(line.GetSpeed(1), 50);

  CMotionPath bent = Make(0, false, 4, {{0, 0, 100}, {10, 0, 100}, {10, 0, 100}, {10, 30, 100}});
  // The length is 10 + 0 + 30 = 40, so one half is 20: 10 along the first segment and 10 down the
  // last.
  EXPECT_FLOAT_EQ(bent.GetY(0.5f), 10);  // the zero-length segment is passed over

  CMotionPath empty;
  PathPoint none = empty.GetPosition(0.3f);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.speed, 100);
}

TEST_F(PathTest, SettersClampAndPointEditsRebuild) {
  CMotionPath path;
  path.SetPrecision(12);
  EXPECT_EQ(path.GetPrecision(), 8);
  path.SetPrecision(-3);
  EXPECT_EQ(path.GetPrecision(), 0);
  // An unknown kind becomes 0; it isn't clamped to the nearest kind, 1.
  path.SetKind(2);
  EXPECT_EQ(path.GetKind(), 0);
  // Left closed, the path would also count the way back, and the length of 10 below would be 20.
  path.SetClosed(false);
  path.AddPoint(0, 0, 100);
  path.AddPoint(10, 0, 100);
  path.InsertPoint(1, 5, 5, 100);
  path.InsertPoint(9, 1, 1, 100);  // out of range: nothing
  EXPECT_EQ(path.GetNumber(), 3);
  EXPECT_EQ(path.GetPoint(1).y, 5);
  EXPECT_EQ(path.GetPoint(7).x, 0);
  path.ChangePoint(1, 5, 0, 100);
  EXPECT_FLOAT_EQ(path.GetLength(), 10);
  path.DeletePoint(0);
  EXPECT_FLOAT_EQ(path.GetLength(), 5);
  path.Clear();
  EXPECT_EQ(path.GetNumber(), 0);
  EXPECT_EQ(path.GetLength(), 0);
}

TEST_F(PathTest, TransformationsAboutTheCentre) {
  CMotionPath path = Make(0, false, 4, {{0, 0, 100}, {20, 10, 50}});
  // The offset (-10, -5) from the centre turns to (-5, 10), counter-clockwise on a screen where y
  // grows downwards. Sine and cosine round, hence EXPECT_NEAR.
  path.Rotate(90);  // about (10, 5)
  EXPECT_NEAR(path.GetPoint(0).x, 5, 1e-4);
  EXPECT_NEAR(path.GetPoint(0).y, 15, 1e-4);
  path = Make(0, false, 4, {{0, 0, 100}, {20, 10, 50}});
  // From here each step works on the result of the one before. Scaling gives 10 - 2 * 10 = -10 and
  // 5 + 3 * 5 = 20, and mirroring about x = 10 turns -10 into 30.
  path.Rescale(2, 3);
  EXPECT_FLOAT_EQ(path.GetPoint(0).x, -10);
  EXPECT_FLOAT_EQ(path.GetPoint(1).y, 20);
  path.Mirror();
  EXPECT_FLOAT_EQ(path.GetPoint(0).x, 30);
  path.Flip();
  EXPECT_FLOAT_EQ(path.GetPoint(0).y, 20);
  path.Shift(1, 1);
  EXPECT_FLOAT_EQ(path.GetPoint(0).x, 31);
  path.Reverse();
  EXPECT_FLOAT_EQ(path.GetPoint(1).x, 31);
  EXPECT_FLOAT_EQ(path.GetPoint(0).speed, 50);
  // Appending a path to itself must copy just the two points it had at the start, although the
  // list grows meanwhile.
  path.Append(path);
  EXPECT_EQ(path.GetNumber(), 4);
  EXPECT_FLOAT_EQ(path.GetPoint(2).speed, 50);
}

TEST_F(PathTest, DrawingNeedsAtLeastOneSegment) {
  // 1.9 / 4 is less than half a segment, so there is nothing to draw.
  CMotionPath tiny = Make(0, false, 4, {{0, 0, 100}, {1.9f, 0, 100}});
  EXPECT_TRUE(tiny.DrawVertices(0, 0, false).empty());
  CMotionPath line = Make(0, false, 4, {{10, 10, 100}, {30, 10, 100}});
  std::vector<PathPoint> vertices = line.DrawVertices(100, 200, false);
  ASSERT_EQ(vertices.size(), 6u);  // 20 / 4 segments
  // With false the path is moved so that its first point lies at the given position: 10 becomes
  // 100 and 30 becomes 120. With true it keeps its own coordinates.
  EXPECT_FLOAT_EQ(vertices[0].x, 100);
  EXPECT_FLOAT_EQ(vertices[5].x, 120);
  EXPECT_FLOAT_EQ(line.DrawVertices(0, 0, true)[0].x, 10);
}

TEST_F(PathTest, TableLoadsAddsAndAssigns) {
  gamedata::Writer writer = NewGame();
  for (const char* name : {"pth_a", "", "pth_c"}) {
    if (!*name) {
      gamedata::AddNull(writer, "PATH");
      continue;
    }
    gamedata::PathRecord p;
    p.name = name;
    p.kind = 1;
    p.precision = 3;
    p.points = {{0, 0, 100}, {40, 0, 100}, {40, 40, 100}};
    gamedata::AddPath(writer, p);
  }
  Load(writer);
  EXPECT_EQ(Path_Count(), 3);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_STREQ(Path_GetName(1), "<undefined>");
  EXPECT_EQ(Path_Find("pth_c"), 2);
  EXPECT_EQ(Path_Get(0)->GetKind(), 1);
  EXPECT_FALSE(Path_Get(0)->GetClosed());
  EXPECT_EQ(Path_Get(0)->GetNumber(), 3);

  EXPECT_EQ(Path_Add(), 3);
  EXPECT_STREQ(Path_GetName(3), "__newpath3");
  EXPECT_EQ(Path_Duplicate(2), 4);
  EXPECT_FLOAT_EQ(Path_Get(4)->GetLength(), Path_Get(2)->GetLength());
  // A failed copy uses up no index: after 3 and 4, the next path added below is 5.
  EXPECT_EQ(Path_Duplicate(1), -1);
  // Slot 1 was empty, so assigning to it also creates the path there; index 9 is beyond the table
  // and is refused.
  EXPECT_TRUE(Path_Assign(1, 0));
  EXPECT_EQ(Path_Get(1)->GetNumber(), 3);
  EXPECT_FALSE(Path_Assign(9, 0));

  Code_Error_ResetState();
  EXPECT_FALSE(Path_Assign(2, 2));
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("ERROR: Can not assign a path to itself!"), std::string::npos);
  Code_Error_ResetState();

  EXPECT_TRUE(Path_Delete(0));
  EXPECT_FALSE(Path_Delete(0));
  EXPECT_EQ(Path_Add(), 5);  // indices are never reused
}

}  // namespace
