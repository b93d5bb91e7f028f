// Motion-planning grids: creation, cell edits and the breadth-first path search.
#include <utility>

#include "Function_Game_Fixture.h"

namespace {

using namespace game_fixture;

class GridTest : public GameBuiltinTest {
 protected:
  // A 10 x 10 grid of 32-pixel cells at (0, 0).
  int32_t MakeGrid() { return static_cast<int32_t>(Call(F_MpGridCreate, nullptr, {0, 0, 10, 10, 32, 32})); }
  double Path(int32_t grid, double xs, double ys, double xg, double yg, bool diagonal) {
    return Call(F_MpGridPath, nullptr, {static_cast<double>(grid), 0, xs, ys, xg, yg, diagonal ? 1.0 : 0.0});
  }
  std::vector<std::pair<float, float>> Points() {
    std::vector<std::pair<float, float>> points;
    CMotionPath* path = Path_Get(0);
    for (int32_t i = 0; i < path->GetNumber(); ++i) points.emplace_back(path->GetPoint(i).x, path->GetPoint(i).y);
    return points;
  }
};

TEST_F(GridTest, CreationRefusesEmptyGridsAndReusesFreedIds) {
  for (std::vector<double> bad : {std::vector<double>{0, 0, 0, 10, 32, 32}, {0, 0, 10, -1, 32, 32},
                                  {0, 0, 10, 10, 0, 32}, {0, 0, 10, 10, 32, -5}}) {
    EXPECT_EQ(Call(F_MpGridCreate, nullptr, bad), -1);
  }
  int32_t a = MakeGrid(), b = MakeGrid();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  Call(F_MpGridDestroy, nullptr, {0});
  EXPECT_EQ(MakeGrid(), 0);
  EXPECT_EQ(MotionGrid_Get(7), nullptr);
}

TEST_F(GridTest, CellAndRectangleEdits) {
  int32_t id = MakeGrid();
  CGrid* grid = MotionGrid_Get(id);
  Call(F_MpGridAddCell, nullptr, {0, 3, 10});  // v past the last row: nothing
  Call(F_MpGridAddCell, nullptr, {0, 3, 9});
  EXPECT_EQ(grid->Cell(3, 9), kGridForbidden);
  Call(F_MpGridClearCell, nullptr, {0, 3, 9});
  EXPECT_EQ(grid->Cell(3, 9), kGridFree);
  // Just left of the grid: the division towards zero still gives column 0.
  Call(F_MpGridAddRectangle, nullptr, {0, -20, 40, -5, 40});
  EXPECT_EQ(grid->Cell(0, 1), kGridForbidden);
  EXPECT_EQ(grid->Cell(1, 1), kGridFree);
  Call(F_MpGridClearRectangle, nullptr, {0, 0, 0, 639, 639});
  EXPECT_EQ(grid->Cell(0, 1), kGridFree);
  // A non-precise instance forbids every cell its box touches.
  CRunInstance* wall = Make(kWall, 40, 40);  // box 40..55
  Call(F_MpGridAddInstances, wall, {0, kTargetSelf, 0});
  EXPECT_EQ(grid->Cell(1, 1), kGridForbidden);
  EXPECT_EQ(grid->Cell(2, 1), kGridFree);
  Call(F_MpGridClearAll, nullptr, {0});
  Call(F_MpGridAddInstances, wall, {0, kWall, 0});
  EXPECT_EQ(grid->Cell(1, 1), kGridForbidden);
}

TEST_F(GridTest, PathsRunFromStartThroughCellCentresToGoal) {
  int32_t id = MakeGrid();
  EXPECT_EQ(Path(id, 5, 6, 20, 30, false), 1);
  EXPECT_EQ(Points(), (std::vector<std::pair<float, float>>{{5, 6}, {20, 30}}));
  // A wall in column 1 except its bottom row: the way goes round.
  Call(F_MpGridAddRectangle, nullptr, {0, 32, 0, 63, 8 * 32});
  EXPECT_EQ(Path(id, 16, 16, 80, 16, false), 1);
  auto points = Points();
  EXPECT_EQ(points.front(), std::make_pair(16.0f, 16.0f));
  EXPECT_EQ(points.back(), std::make_pair(80.0f, 16.0f));
  EXPECT_EQ(points.size(), 2u + 9 + 1 + 9);  // down 9 cells, across, up 9 (the goal cell has no centre)
  EXPECT_EQ(points[1], std::make_pair(16.0f, 48.0f));
  // The search leaves no marks behind.
  for (int32_t c = 0; c < 10; ++c)
    for (int32_t r = 0; r < 10; ++r) EXPECT_LE(MotionGrid_Get(id)->Cell(c, r), 0);
}

TEST_F(GridTest, DiagonalsNeverSlipBetweenCornerTouchingCells) {
  int32_t id = MakeGrid();
  // Cells (1, 0) and (0, 1) touch at a corner; (0, 0) is sealed in without crossing it.
  Call(F_MpGridAddCell, nullptr, {0, 1, 0});
  Call(F_MpGridAddCell, nullptr, {0, 0, 1});
  EXPECT_EQ(Path(id, 5, 5, 40, 40, true), 0);
  Call(F_MpGridClearCell, nullptr, {0, 0, 1});
  EXPECT_EQ(Path(id, 5, 5, 40, 40, true), 1);
}

TEST_F(GridTest, FailuresLeaveThePathAlone) {
  int32_t id = MakeGrid();
  Path_Get(0)->AddPoint(1, 2, 100);
  Call(F_MpGridAddCell, nullptr, {0, 0, 0});
  EXPECT_EQ(Path(id, 5, 5, 100, 100, false), 0);      // start forbidden
  EXPECT_EQ(Path(id, 100, 100, 400, 100, false), 0);  // goal outside
  EXPECT_EQ(Path(5, 100, 100, 120, 100, false), 0);   // no such grid
  EXPECT_EQ(Points(), (std::vector<std::pair<float, float>>{{1, 2}}));
  EXPECT_EQ(Call(F_MpGridPath, nullptr, {0, 9, 40, 40, 80, 80, 0}), 0);  // no path 9
}

std::vector<uint32_t> g_drawn;
void RecordRectangle(float, float, float, float, uint32_t colour) { g_drawn.push_back(colour); }

TEST_F(GridTest, DrawColoursForbiddenCellsRed) {
  Call(F_MpGridCreate, nullptr, {0, 0, 2, 1, 16, 16});
  Call(F_MpGridAddCell, nullptr, {0, 1, 0});
  g_drawn.clear();
  MotionGrid_SetDrawHook(RecordRectangle);
  Call(F_MpGridDraw, nullptr, {0});
  MotionGrid_SetDrawHook(nullptr);
  EXPECT_EQ(g_drawn, (std::vector<uint32_t>{32768, 255}));
}

}  // namespace
