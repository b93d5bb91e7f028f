/*
 * Stores script values in a two-dimensional grid, one separately allocated cell array per column,
 * and edits, measures, searches, shuffles and sorts them. Edits by operation end in DS_ApplyOp,
 * which releases what a cell held when it replaces it. Rectangle and disk calls turn their bounds
 * into a clipped Span, then VisitRegion or VisitDisk hands the cells to a callback that can end
 * the walk early. Shuffle and SortColumn move values between cells as they are, so ownership moves
 * along without a copy or a release.
 */
#include "library/DS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/Random_Generator.h"
#include "core/values/Number_Convert.h"
#include "library/DS_Values.h"

// The new value is built completely in next before the cell's old one is released, so operand may
// be the cell itself, as when a grid region is applied onto itself. Paths that only change a real,
// or do nothing, return before the release.
void DS_ApplyOp(int op, ScriptValue* cell, const ScriptValue* operand) {
  bool reals = cell->kind == VALUE_REAL && operand->kind == VALUE_REAL;
  bool strings = cell->kind == VALUE_STRING && operand->kind == VALUE_STRING;
  if (op == DS_OP_MULTIPLY) {
    if (reals) cell->real *= operand->real;
    return;
  }
  if (op == DS_OP_ADD && reals) {
    cell->real += operand->real;
    return;
  }
  ScriptValue next;
  if (op == DS_OP_ADD && strings) {
    // The whole joined text is kept; a cell without text joins as the empty text.
    const char* a = cell->text ? cell->text : "";
    const char* b = operand->text ? operand->text : "";
    size_t la = std::strlen(a), lb = std::strlen(b);
    auto* joined = static_cast<char*>(MEM_ALLOC(la + lb + 1, false));
    std::memcpy(joined, a, la);
    // One byte more than lb brings the terminator along: "ab" and "cd" take 5 bytes.
    std::memcpy(joined + la, b, lb + 1);
    // The cell takes over the joined allocation rather than copying it.
    next = ScriptValue_StringTake(joined);
  } else if (op == DS_OP_SET || op == DS_OP_ADD) {
    DS_CopyValue(&next, operand);
  } else {
    return;
  }
  DS_ReleaseValue(cell);
  *cell = next;
}

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { Resize(width, height); }

CDS_Grid::~CDS_Grid() {
  FreeColumns(0);
  MemoryManager::Free(m_columns);
}

// Empties the columns from the given one up to m_width but leaves m_width alone; the caller lowers
// it afterwards. Resetting each Column to zero count and null cells keeps a later pass from
// releasing them again.
void CDS_Grid::FreeColumns(int32_t from) {
  for (int32_t x = from; x < m_width; ++x) {
    Column& c = m_columns[x];
    for (int32_t y = 0; y < c.count; ++y) DS_ReleaseValue(&c.cells[y]);
    MemoryManager::Free(c.cells);
    c = Column{};
  }
}

// Keeps the values in the part both sizes share. Going from 3x4 to 5x2 releases cells 2 and 3 of
// columns 0 to 2, then gives columns 3 and 4 two cells each.
void CDS_Grid::Resize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Dropped columns must be freed while m_width still counts them, since FreeColumns stops there.
  if (width < m_width) {
    FreeColumns(width);
    m_width = width;
  }
  // The column array only grows; a narrower grid keeps the spare entries for later.
  if (width > m_columnCapacity) {
    m_columns = static_cast<Column*>(MEM_REALLOC(m_columns, sizeof(Column) * static_cast<size_t>(width)));
    m_columnCapacity = width;
  }
  for (int32_t x = 0; x < width; ++x) {
    Column& c = m_columns[x];
    // m_width still holds the earlier width here, which tells new columns from kept ones. A new
    // entry may hold stale or unset bytes, so it is zeroed before its count and cells are read.
    if (x >= m_width) c = Column{};
    for (int32_t y = height; y < c.count; ++y) DS_ReleaseValue(&c.cells[y]);
    if (height > c.count) {
      c.cells = DS_GrowSlots(c.cells, height);
    } else if (height == 0) {
      MemoryManager::Free(c.cells);
      c.cells = nullptr;
    }
    c.count = height;
  }
  m_width = width;
  m_height = height;
}

// Copying a grid onto itself has to stop here, because the first Resize would empty the source. A
// null source leaves this grid at 0x0.
void CDS_Grid::Assign(const CDS_Grid* other) {
  if (other == this) return;
  if (!other) {
    Resize(0, 0);
    return;
  }
  // Emptying first releases every old value, so DS_CopyValue below can write into fresh cells that
  // own nothing.
  Resize(0, 0);
  Resize(other->m_width, other->m_height);
  for (int32_t x = 0; x < m_width; ++x)
    for (int32_t y = 0; y < m_height; ++y) DS_CopyValue(&m_columns[x].cells[y], &other->m_columns[x].cells[y]);
}

void CDS_Grid::SetAll(const ScriptValue* value) {
  for (int32_t x = 0; x < m_width; ++x)
    for (int32_t y = 0; y < m_height; ++y) DS_ApplyOp(DS_OP_SET, &m_columns[x].cells[y], value);
}

ScriptValue* CDS_Grid::CellAt(int32_t x, int32_t y) const {
  if (x < 0 || x >= m_width || y < 0 || y >= m_height) return nullptr;
  return &m_columns[x].cells[y];
}

void CDS_Grid::Set(int32_t gridId, int32_t x, int32_t y, const ScriptValue* value) {
  CellOp(gridId, DS_OP_SET, x, y, value);
}

// gridId serves only the message; the grid does not know its own id. A write outside the grid is
// logged and dropped.
void CDS_Grid::CellOp(int32_t gridId, int op, int32_t x, int32_t y, const ScriptValue* operand) {
  ScriptValue* cell = CellAt(x, y);
  if (!cell) {
    g_pConsoleError->Log("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridId, x, y, m_width,
                         m_height);
    return;
  }
  DS_ApplyOp(op, cell, operand);
}

// Returns null after logging, so the caller has to handle a missing cell.
const ScriptValue* CDS_Grid::Get(int32_t gridId, int32_t x, int32_t y) const {
  const ScriptValue* cell = CellAt(x, y);
  if (!cell)
    g_pConsoleError->Log("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", gridId, x, y, m_width,
                         m_height);
  return cell;
}

// Both ends are inclusive and the corners may come in either order. With width 10, x from 7 to -2
// becomes 0..7, while 12 to 15 becomes 12..9, an empty span that the visiting loops skip.
CDS_Grid::Span CDS_Grid::Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  return Span{std::max(0, std::min(x1, x2)), std::min(m_width - 1, std::max(x1, x2)), std::max(0, std::min(y1, y2)),
              std::min(m_height - 1, std::max(y1, y2))};
}

namespace {
// Disk bounds are reals; far-off values are brought into int range before converting.
int32_t BoundToInt(double v) {
  // Infinities of opposite sign can still sum to NaN after DiskBounds has checked its arguments.
  // As a lower bound -1 is raised to 0; as an upper bound it makes the span empty.
  if (std::isnan(v)) return -1;
  return Convert::TruncToInt32(std::clamp(v, -2e9, 2e9));
}
}  // namespace

// Gives the box around the disk, rounded outwards: xm 4.5 with r 1.2 spans columns 3 to 6. It can
// hold cells outside the disk, which VisitDisk filters with InDisk. A NaN argument gives an empty
// span.
CDS_Grid::Span CDS_Grid::DiskBounds(double xm, double ym, double r) const {
  if (std::isnan(xm) || std::isnan(ym) || std::isnan(r)) return Span{0, -1, 0, -1};
  return Span{std::max(0, BoundToInt(std::floor(xm - r))), std::min(m_width - 1, BoundToInt(std::ceil(xm + r))),
              std::max(0, BoundToInt(std::floor(ym - r))), std::min(m_height - 1, BoundToInt(std::ceil(ym + r)))};
}

// Measures to the cell's whole-number coordinates and counts the edge as inside. Around (2,2) with
// r 1, cell (3,2) gives 1 and is in, (3,3) gives 2 and is out. Comparing squares avoids a square
// root.
bool CDS_Grid::InDisk(int32_t x, int32_t y, double xm, double ym, double r) {
  double dx = x - xm, dy = y - ym;
  return dx * dx + dy * dy <= r * r;
}

// fn(x, y, cell) returns true to stop the walk.
template <typename Fn>
void CDS_Grid::VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn fn) const {
  // Cells are walked column by column, y rising within each. Searches depend on this order, since
  // the first match is the one reported.
  Span s = Region(x1, y1, x2, y2);
  for (int32_t x = s.x0; x <= s.x1; ++x)
    for (int32_t y = s.y0; y <= s.y1; ++y)
      if (fn(x, y, &m_columns[x].cells[y])) return;
}

template <typename Fn>
void CDS_Grid::VisitDisk(double xm, double ym, double r, Fn fn) const {
  Span s = DiskBounds(xm, ym, r);
  for (int32_t x = s.x0; x <= s.x1; ++x)
    for (int32_t y = s.y0; y <= s.y1; ++y)
      if (InDisk(x, y, xm, ym, r) && fn(x, y, &m_columns[x].cells[y])) return;
}

void CDS_Grid::RegionOp(int op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* operand) {
  // Returning false keeps the walk going to the last cell. The operand is read again for each
  // cell.
  VisitRegion(x1, y1, x2, y2, [&](int32_t, int32_t, ScriptValue* cell) {
    DS_ApplyOp(op, cell, operand);
    return false;
  });
}

void CDS_Grid::DiskOp(int op, double xm, double ym, double r, const ScriptValue* operand) {
  VisitDisk(xm, ym, r, [&](int32_t, int32_t, ScriptValue* cell) {
    DS_ApplyOp(op, cell, operand);
    return false;
  });
}

// The visiting order reads every source cell before it is overwritten when source is this grid.
void CDS_Grid::GridRegionOp(int op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
  // The arithmetic is 64-bit so that shifting by far-off positions cannot overflow. source is read
  // without a check and must not be null.
  int64_t xs = std::max(0, std::min(x1, x2)), xe = std::min(source->m_width - 1, std::max(x1, x2));
  int64_t ys = std::max(0, std::min(y1, y2)), ye = std::min(source->m_height - 1, std::max(y1, y2));
  int64_t px = xpos, py = ypos;
  // A target left of or above the grid skips the part that would fall outside: with xpos -2 the
  // source start moves right by 2 and writing begins at column 0.
  if (px < 0) {
    xs -= px;
    px = 0;
  }
  if (py < 0) {
    ys -= py;
    py = 0;
  }
  // Cuts the far end to what fits. In a grid 10 wide, source columns 0..5 placed at 7 would reach
  // 12, so xe becomes 10 - 1 - 7 + 0 = 2 and columns 0..2 land on 7..9.
  if (px + (xe - xs) > m_width - 1) xe = m_width - 1 - px + xs;
  if (py + (ye - ys) > m_height - 1) ye = m_height - 1 - py + ys;
  if (xs > xe || ys > ye) return;
  // Moving columns 0..2 to 1..3 within one grid must run 2, 1, 0; going upwards would overwrite
  // column 1 before it was read.
  bool xDown = xs < px, yDown = ys < py;
  for (int64_t i = 0; i <= xe - xs; ++i) {
    int64_t x = xDown ? xe - i : xs + i;
    for (int64_t j = 0; j <= ye - ys; ++j) {
      int64_t y = yDown ? ye - j : ys + j;
      int64_t dx = x - xs + px, dy = y - ys + py;
      if (x < 0 || y < 0 || x >= source->m_width || y >= source->m_height) continue;
      if (dx < 0 || dy < 0 || dx >= m_width || dy >= m_height) continue;
      DS_ApplyOp(op, &m_columns[dx].cells[dy], &source->m_columns[x].cells[y]);
    }
  }
}

namespace {
// Tallies the real cells and skips other kinds. Without a real cell, sum and mean are 0 while max
// and min keep their starting values. A NaN cell makes the sum NaN but leaves max and min as they
// were, because comparisons with it are false.
struct Stats {
  double sum = 0, max = -100000000.0, min = 100000000.0;
  int64_t count = 0;
  bool operator()(int32_t, int32_t, const ScriptValue* cell) {
    if (cell->kind != VALUE_REAL) return false;
    sum += cell->real;
    max = std::max(max, cell->real);
    min = std::min(min, cell->real);
    ++count;
    return false;
  }
  double Mean() const { return count ? sum / static_cast<double>(count) : 0; }
};

// Stops at the first cell that compares equal. x and y stay 0 without a match, so ValueX and
// ValueY answer 0 both for that and for a match at 0; ValueExists tells them apart.
struct Search {
  const ScriptValue* value;
  bool found = false;
  int32_t x = 0, y = 0;
  bool operator()(int32_t cx, int32_t cy, const ScriptValue* cell) {
    if (DS_CompareValues(cell, value) != 0) return false;
    found = true;
    x = cx;
    y = cy;
    return true;
  }
};
}  // namespace

// The visitors take their callback by value, so the lambda refers to s; passing s itself would
// fill a copy and leave this one empty.
#define DS_GRID_REGION_STAT(name, expr)                                           \
  double CDS_Grid::name(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const { \
    Stats s;                                                                     \
    VisitRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y, ScriptValue* c) { return s(x, y, c); }); \
    return expr;                                                                 \
  }
#define DS_GRID_DISK_STAT(name, expr)                                 \
  double CDS_Grid::name(double xm, double ym, double r) const {      \
    Stats s;                                                         \
    VisitDisk(xm, ym, r, [&](int32_t x, int32_t y, ScriptValue* c) { return s(x, y, c); }); \
    return expr;                                                     \
  }
DS_GRID_REGION_STAT(GetSum, s.sum)
DS_GRID_REGION_STAT(GetMax, s.max)
DS_GRID_REGION_STAT(GetMin, s.min)
DS_GRID_REGION_STAT(GetMean, s.Mean())
DS_GRID_DISK_STAT(GetDiskSum, s.sum)
DS_GRID_DISK_STAT(GetDiskMax, s.max)
DS_GRID_DISK_STAT(GetDiskMin, s.min)
DS_GRID_DISK_STAT(GetDiskMean, s.Mean())

#define DS_GRID_REGION_SEARCH(name, expr)                                                                   \
  double CDS_Grid::name(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) const { \
    Search s{value};                                                                                       \
    VisitRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y, ScriptValue* c) { return s(x, y, c); });         \
    return expr;                                                                                           \
  }
#define DS_GRID_DISK_SEARCH(name, expr)                                                      \
  double CDS_Grid::name(double xm, double ym, double r, const ScriptValue* value) const {  \
    Search s{value};                                                                        \
    VisitDisk(xm, ym, r, [&](int32_t x, int32_t y, ScriptValue* c) { return s(x, y, c); }); \
    return expr;                                                                            \
  }
DS_GRID_REGION_SEARCH(ValueExists, s.found ? 1.0 : 0.0)
DS_GRID_REGION_SEARCH(ValueX, s.x)
DS_GRID_REGION_SEARCH(ValueY, s.y)
DS_GRID_DISK_SEARCH(ValueDiskExists, s.found ? 1.0 : 0.0)
DS_GRID_DISK_SEARCH(ValueDiskX, s.x)
DS_GRID_DISK_SEARCH(ValueDiskY, s.y)

void CDS_Grid::Shuffle() {
  // Eight swaps per cell: a 4x3 grid makes 96. An empty grid makes none, so Random_Int is never
  // asked for a range of 0. Widening before multiplying keeps large grids from overflowing.
  int64_t swaps = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t n = 0; n < swaps; ++n) {
    int32_t x1 = Random_Int(m_width);
    int32_t x2 = Random_Int(m_width);
    int32_t y1 = Random_Int(m_height);
    int32_t y2 = Random_Int(m_height);
    std::swap(m_columns[x1].cells[y1], m_columns[x2].cells[y2]);
  }
}

namespace {
// Reals rank above other kinds, so an ascending sort of 2, "a", 1 gives "a", 1, 2. Two texts
// compare by bytes.
int DS_GridSortCompare(const ScriptValue* a, const ScriptValue* b) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
    double d = a->real - b->real;
    if (d == 0) return 0;
    return d < 0 ? -1 : 1;
  }
  if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
    if (!a->text || !b->text) return -1;
    int c = std::strcmp(a->text, b->text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a->kind == VALUE_REAL ? 1 : -1;
}

// A merge sort: the comparison above is not a consistent order (NaN, texts without bytes,
// arrays), and this sort stays within bounds and terminates whatever it answers.
template <typename Less>
void MergeSort(std::vector<int32_t>& items, Less less) {
  std::vector<int32_t> scratch(items.size());
  // Sorted runs double in length with each pass: five items take widths 1, 2 and 4. Clipping mid
  // and hi to the size lets a last run without a partner be copied across unchanged.
  for (size_t width = 1; width < items.size(); width *= 2) {
    for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, items.size()), hi = std::min(lo + 2 * width, items.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) scratch[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) scratch[k++] = items[i++];
      while (j < hi) scratch[k++] = items[j++];
    }
    // Each pass fills scratch completely, so swapping makes it the input of the next one.
    items.swap(scratch);
  }
}
}  // namespace

// Reorders whole rows by the keys in one column. A positive direction sorts ascending, a negative
// one descending, and 0 leaves the order as it is. On equal keys the merge takes the left item, so
// tied rows keep their order in both directions.
void CDS_Grid::SortColumn(int32_t column, int direction) {
  if (column < 0 || column >= m_width || m_height < 2) return;
  std::vector<int32_t> order(static_cast<size_t>(m_height));
  for (int32_t i = 0; i < m_height; ++i) order[static_cast<size_t>(i)] = i;
  const ScriptValue* keys = m_columns[column].cells;
  // Only row numbers are sorted, so the keys stay in place while they are compared. Keys 3, 1, 2
  // ascending give order 1, 2, 0: new row 0 comes from old row 1.
  MergeSort(order, [&](int32_t a, int32_t b) { return DS_GridSortCompare(&keys[a], &keys[b]) * direction < 0; });
  std::vector<ScriptValue> snapshot(static_cast<size_t>(m_height));
  for (int32_t x = 0; x < m_width; ++x) {
    ScriptValue* cells = m_columns[x].cells;
    // Rows are overwritten in place, so the old column is read from a plain copy. order holds each
    // row once, so each value ends in exactly one cell and nothing needs releasing.
    std::copy(cells, cells + m_height, snapshot.begin());
    for (int32_t i = 0; i < m_height; ++i) cells[i] = snapshot[static_cast<size_t>(order[static_cast<size_t>(i)])];
  }
}
