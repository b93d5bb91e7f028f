/*
 * Keeps a table of cell grids, marks their cells free or forbidden, and finds ways through them
 * for scripts. The built-in routines turn script arguments into a grid id and call the grid behind
 * it. FindPath floods outwards from the start, writing step numbers into the cells themselves;
 * BuildPath then follows the numbers down from the goal, and they are wiped again. The table, the
 * search queue and the drawing hook are shared, so one search has to end before another starts.
 */
#include "world/motion/Motion_Grid.h"

#include <algorithm>
#include <limits>

#include "graphics/device/Colour_Draw.h"
#include "world/builtins/Function_Collision.h"
#include "world/builtins/Function_Game_Args.h"
#include "world/motion/Motion_Planning.h"
#include "world/motion/Path_Class.h"

namespace {

constexpr float kPathPointSpeed = 100;
constexpr uint32_t kForbiddenColour = 255;  // red
constexpr uint32_t kFreeColour = 32768;     // dark green
// Has to be a power of two, since Mask() uses the ring size as a bit mask.
constexpr uint32_t kQueueStart = 4096;

// Owns the grids. The index is the id that scripts hold, and a null entry is a destroyed grid
// whose id can be given out again.
std::vector<CGrid*> g_grids;

void DrawRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
  Draw_RectangleColours(x1, y1, x2, y2, colour, colour, colour, colour, false);
}
void (*g_drawRectangle)(float, float, float, float, uint32_t) = DrawRectangle;

// The search queue: one ring of cell indices shared by every grid, a power of two in size, grown
// by doubling when full and kept for the rest of the process.
class SearchQueue {
 public:
  void Clear() { m_head = m_tail = m_count = 0; }
  bool Empty() const { return m_count == 0; }
  void Push(int32_t value) {
    if (m_ring.empty()) m_ring.resize(kQueueStart);
    // Grows while one slot is still unused, so the tail never runs onto the head: a ring of 4096
    // doubles once it holds 4095 values.
    if (((m_tail + 1) & Mask()) == m_head) Grow();
    m_ring[m_tail] = value;
    m_tail = (m_tail + 1) & Mask();
    ++m_count;
  }
  // Needs a non-empty queue: the count is unsigned and would wrap below zero.
  int32_t Pop() {
    int32_t value = m_ring[m_head];
    m_head = (m_head + 1) & Mask();
    --m_count;
    return value;
  }

 private:
  uint32_t Mask() const { return static_cast<uint32_t>(m_ring.size()) - 1; }
  void Grow() {
    std::vector<int32_t> bigger(m_ring.size() * 2);
    // Unrolls the ring so that the oldest value lands at 0, which lets head restart at 0 and tail
    // at m_count.
    for (uint32_t i = 0; i < m_count; ++i) bigger[i] = m_ring[(m_head + i) & Mask()];
    m_ring.swap(bigger);
    m_head = 0;
    m_tail = m_count;
  }
  std::vector<int32_t> m_ring;
  uint32_t m_head = 0, m_tail = 0, m_count = 0;
};
SearchQueue g_queue;

}  // namespace

// Expects positive counts and sizes, which MotionGrid_Create checks; a cell size of zero would
// make CellRange and CellOf divide by zero.
CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_cells(static_cast<size_t>(hcells) * static_cast<size_t>(vcells), kGridFree) {}

void CGrid::ClearAll() { std::fill(m_cells.begin(), m_cells.end(), kGridFree); }

int32_t CGrid::Cell(int32_t h, int32_t v) const {
  // Treating the outside as forbidden lets the search and BuildPath ask for neighbours at the
  // border without testing bounds themselves.
  if (h < 0 || h >= m_hcells || v < 0 || v >= m_vcells) return kGridForbidden;
  return m_cells[static_cast<size_t>(v) + static_cast<size_t>(h) * m_vcells];
}

void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
  if (h < 0 || h >= m_hcells || v < 0 || v >= m_vcells) return;
  At(h, v) = value;
}

// Turns two opposite corners, given in either order, into an inclusive range of cells. With left 0
// and cells 32 wide, x from 40 to 10 gives columns 0 to 1.
bool CGrid::CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* c1, int32_t* r1, int32_t* c2,
                      int32_t* r2) const {
  // 64-bit: coordinates near the ends of the integer range must not overflow.
  auto column = [&](int64_t x) { return (x - m_left) / m_cellWidth; };
  auto row = [&](int64_t y) { return (y - m_top) / m_cellHeight; };
  int64_t first = std::max<int64_t>(column(std::min(x1, x2)), 0);
  int64_t last = std::min<int64_t>(column(std::max(x1, x2)), m_hcells - 1);
  int64_t top = std::max<int64_t>(row(std::min(y1, y2)), 0);
  int64_t bottom = std::min<int64_t>(row(std::max(y1, y2)), m_vcells - 1);
  // A rectangle past the far edge ends up with first above last: in 10 columns of 32 from 0, x =
  // 500 gives 15 against the clamped 9.
  if (first > last || top > bottom) return false;
  *c1 = static_cast<int32_t>(first);
  *c2 = static_cast<int32_t>(last);
  *r1 = static_cast<int32_t>(top);
  *r2 = static_cast<int32_t>(bottom);
  return true;
}

void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  int32_t c1, r1, c2, r2;
  if (!CellRange(x1, y1, x2, y2, &c1, &r1, &c2, &r2)) return;
  for (int32_t c = c1; c <= c2; ++c)
    for (int32_t r = r1; r <= r2; ++r) At(c, r) = value;
}

// Without precise, every cell in the bounding box's range is forbidden; with it, each of them is
// tested against the instance itself. Cells are only closed here, never freed.
void CGrid::AddInstances(CRunInstance* instance, bool precise) {
  if (!instance) return;
  instance->UpdateBoundingBox();
  int32_t c1, r1, c2, r2;
  if (!CellRange(instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom, &c1, &r1, &c2,
                 &r2))
    return;
  for (int32_t c = c1; c <= c2; ++c) {
    for (int32_t r = r1; r <= r2; ++r) {
      if (!precise) {
        At(c, r) = kGridForbidden;
        continue;
      }
      if (At(c, r) == kGridForbidden) continue;
      float x1 = static_cast<float>(static_cast<int64_t>(m_left) + static_cast<int64_t>(c) * m_cellWidth);
      float y1 = static_cast<float>(static_cast<int64_t>(m_top) + static_cast<int64_t>(r) * m_cellHeight);
      // The 1 taken off keeps neighbouring cells apart: with cells 32 wide the first is tested
      // from 0 to 31 and the next from 32.
      if (instance->CollisionRectangle(x1, y1, x1 + static_cast<float>(m_cellWidth) - 1,
                                       y1 + static_cast<float>(m_cellHeight) - 1, true))
        At(c, r) = kGridForbidden;
    }
  }
}

bool CGrid::CellOf(int32_t x, int32_t y, int32_t* c, int32_t* r) const {
  int64_t dx = static_cast<int64_t>(x) - m_left, dy = static_cast<int64_t>(y) - m_top;
  // Negative offsets are refused before the division, which would round -5 / 32 to 0. The far edge
  // is outside: in 10 columns of 32, offset 319 is column 9 and 320 is refused.
  if (dx < 0 || dy < 0 || dx >= static_cast<int64_t>(m_cellWidth) * m_hcells ||
      dy >= static_cast<int64_t>(m_cellHeight) * m_vcells)
    return false;
  *c = static_cast<int32_t>(dx / m_cellWidth);
  *r = static_cast<int32_t>(dy / m_cellHeight);
  return true;
}

// Cells are expanded in the order of their step numbers, each new one getting the number of the
// cell it was reached from plus one. A start and goal in the same cell succeed at once.
bool CGrid::FindPath(CMotionPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
  // A search that reached its goal can leave cells in the queue.
  g_queue.Clear();
  int32_t sc, sr, gc, gr;
  if (!path || !CellOf(xs, ys, &sc, &sr) || !CellOf(xg, yg, &gc, &gr)) return false;
  if (At(sc, sr) == kGridForbidden || At(gc, gr) == kGridForbidden) return false;

  // Numbers begin at 1, because 0 means free and would let the start be visited again.
  At(sc, sr) = 1;
  // Same layout as m_cells: with 10 rows, column 3 and row 4 make 34, which / 10 and % 10 take
  // apart again.
  g_queue.Push(sr + sc * m_vcells);
  bool found = false;
  while (!g_queue.Empty()) {
    int32_t index = g_queue.Pop();
    int32_t c = index / m_vcells, r = index % m_vcells;
    int32_t n = At(c, r);
    if (c == gc && r == gr) {
      found = true;
      break;
    }
    // Whether each orthogonal neighbour was free before this cell was expanded.
    bool left = Cell(c - 1, r) == kGridFree, right = Cell(c + 1, r) == kGridFree;
    // All four have to be read before the visits below, which number these neighbours and so make
    // them no longer free.
    bool up = Cell(c, r - 1) == kGridFree, down = Cell(c, r + 1) == kGridFree;
    auto visit = [&](int32_t nc, int32_t nr) {
      if (Cell(nc, nr) != kGridFree) return;
      // Numbered when queued, not when taken out, so no cell enters the queue twice in a search.
      At(nc, nr) = n + 1;
      g_queue.Push(nr + nc * m_vcells);
    };
    visit(c - 1, r);
    visit(c + 1, r);
    visit(c, r - 1);
    visit(c, r + 1);
    if (allowDiagonal) {
      // A diagonal is tried only if both cells beside it were still 0. That shuts it next to a
      // forbidden cell and also next to one already numbered.
      if (left && down) visit(c - 1, r + 1);
      if (left && up) visit(c - 1, r - 1);
      if (right && down) visit(c + 1, r + 1);
      if (right && up) visit(c + 1, r - 1);
    }
  }
  if (found) BuildPath(path, xs, ys, sc, sr, xg, yg, gc, gr, allowDiagonal);
  // Wipes the step numbers, which BuildPath needed until now. Forbidden cells are negative and
  // stay as they are.
  for (int32_t& cell : m_cells)
    if (cell > 0) cell = kGridFree;
  return found;
}

// Walks from the goal to the start, each time to a neighbour numbered one lower, then reverses the
// points. Start and goal go in as the exact points given, the cells between as their centres:
// cells 1, 2, 3 in a row give the start point, the centre of 2 and the goal point.
void CGrid::BuildPath(CMotionPath* path, int32_t xs, int32_t ys, int32_t sc, int32_t sr, int32_t xg, int32_t yg,
                      int32_t gc, int32_t gr, bool allowDiagonal) {
  path->Clear();
  path->SetKind(kPathStraight);
  path->SetClosed(false);
  path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), kPathPointSpeed);
  // The four straight steps come first: they serve alone without diagonals, and they win over a
  // diagonal with the same number.
  static constexpr int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  int32_t c = gc, r = gr;
  while (!(c == sc && r == sr)) {
    int32_t n = At(c, r);
    bool moved = false;
    for (int k = 0; k < (allowDiagonal ? 8 : 4) && !moved; ++k) {
      int32_t nc = c + kSteps[k][0], nr = r + kSteps[k][1];
      // The second test keeps a free cell, which is 0, from matching when n is 1.
      if (Cell(nc, nr) == n - 1 && n - 1 > 0) {
        c = nc;
        r = nr;
        moved = true;
      }
    }
    if (!moved) break;  // cannot happen with a consistent search; never loop
    if (c == sc && r == sr) break;
    // With left 0, width 32 and column 3 this is 96 + 16 = 112.
    int64_t cx = static_cast<int64_t>(m_left) + static_cast<int64_t>(c) * m_cellWidth + m_cellWidth / 2;
    int64_t cy = static_cast<int64_t>(m_top) + static_cast<int64_t>(r) * m_cellHeight + m_cellHeight / 2;
    path->AddPoint(static_cast<float>(cx), static_cast<float>(cy), kPathPointSpeed);
  }
  path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), kPathPointSpeed);
  path->Reverse();
}

void CGrid::Draw() const {
  for (int32_t c = 0; c < m_hcells; ++c) {
    for (int32_t r = 0; r < m_vcells; ++r) {
      float x1 = static_cast<float>(static_cast<int64_t>(m_left) + static_cast<int64_t>(c) * m_cellWidth);
      float y1 = static_cast<float>(static_cast<int64_t>(m_top) + static_cast<int64_t>(r) * m_cellHeight);
      uint32_t colour = Cell(c, r) == kGridForbidden ? kForbiddenColour : kFreeColour;
      g_drawRectangle(x1, y1, x1 + static_cast<float>(m_cellWidth), y1 + static_cast<float>(m_cellHeight), colour);
    }
  }
}

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight) {
  if (hcells <= 0 || vcells <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
  // Cell indices are 32-bit.
  if (static_cast<int64_t>(hcells) * vcells > std::numeric_limits<int32_t>::max()) return -1;
  auto* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  // The lowest freed id is used again: with 0, 1 and 2 in use, destroying 1 makes the next grid 1,
  // and a script still holding the old id reaches the new grid.
  for (size_t i = 0; i < g_grids.size(); ++i) {
    if (!g_grids[i]) {
      g_grids[i] = grid;
      return static_cast<int32_t>(i);
    }
  }
  g_grids.push_back(grid);
  return static_cast<int32_t>(g_grids.size() - 1);
}

void MotionGrid_Destroy(int32_t id) {
  if (!MotionGrid_Get(id)) return;
  delete g_grids[static_cast<size_t>(id)];
  // Nulled and not erased, so the ids of later grids do not shift.
  g_grids[static_cast<size_t>(id)] = nullptr;
}

CGrid* MotionGrid_Get(int32_t id) {
  return id >= 0 && id < static_cast<int32_t>(g_grids.size()) ? g_grids[static_cast<size_t>(id)] : nullptr;
}

void MotionGrid_FreeAll() {
  for (CGrid* grid : g_grids) delete grid;
  g_grids.clear();
}

void MotionGrid_SetDrawHook(void (*rectangle)(float, float, float, float, uint32_t)) {
  // One hook serves every grid, so a change shows in the next Draw of each of them.
  g_drawRectangle = rectangle ? rectangle : DrawRectangle;
}

// ---- built-in routines ----

void F_MpGridCreate(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  SetResult(result, MotionGrid_Create(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5)));
}

void F_MpGridDestroy(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  MotionGrid_Destroy(GameArgs(argc, args).Round(0));
}

void F_MpGridClearAll(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (CGrid* grid = MotionGrid_Get(GameArgs(argc, args).Round(0))) grid->ClearAll();
}

void F_MpGridClearCell(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (CGrid* grid = MotionGrid_Get(a.Round(0))) grid->ClearCell(a.Round(1), a.Round(2));
}

void F_MpGridClearRectangle(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (CGrid* grid = MotionGrid_Get(a.Round(0))) grid->ClearRectangle(a.Round(1), a.Round(2), a.Round(3), a.Round(4));
}

void F_MpGridAddCell(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (CGrid* grid = MotionGrid_Get(a.Round(0))) grid->AddCell(a.Round(1), a.Round(2));
}

void F_MpGridAddRectangle(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  if (CGrid* grid = MotionGrid_Get(a.Round(0))) grid->AddRectangle(a.Round(1), a.Round(2), a.Round(3), a.Round(4));
}

// The target is self or other, a single instance by its id, or a value that Instance_WalkTarget
// resolves, calling AddInstances for each instance it hands over.
void F_MpGridAddInstances(ScriptValue&, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  int32_t target = a.Round(1);
  bool precise = a.Flag(2);
  if (target == kTargetSelf || target == kTargetOther) {
    CRunInstance* instance = target == kTargetSelf ? self : other;
    if (CGrid* grid = MotionGrid_Get(a.Round(0))) grid->AddInstances(instance, precise);
    return;
  }
  if (target >= kFirstInstanceId) {
    CGrid* grid = MotionGrid_Get(a.Round(0));
    CRunInstance* instance = g_InstanceHash.Find(target);
    // An id that finds no usable instance leaves the grid unchanged.
    if (grid && Instance_Usable(instance)) grid->AddInstances(instance, precise);
    return;
  }
  CGrid* grid = MotionGrid_Get(a.Trunc(0));
  if (!grid) return;
  Instance_WalkTarget(target, [&](CRunInstance* i) {
    grid->AddInstances(i, precise);
    return false;
  });
}

void F_MpGridPath(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GameArgs a(argc, args);
  CMotionPath* path = Motion_PathForWriting(a.Round(1));
  // The result is left as it was; Motion_PathForWriting has already reported the error.
  if (!path) return;
  CGrid* grid = MotionGrid_Get(a.Round(0));
  // A missing grid counts as no way found and gives 0.
  bool found = grid && grid->FindPath(path, a.Round(2), a.Round(3), a.Round(4), a.Round(5), a.Flag(6));
  SetResult(result, found ? 1 : 0);
}

void F_MpGridDraw(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (CGrid* grid = MotionGrid_Get(GameArgs(argc, args).Round(0))) grid->Draw();
}
