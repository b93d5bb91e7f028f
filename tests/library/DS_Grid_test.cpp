/*
 * Exercises CDS_Grid directly, without ids or the built-in table, so failures point at the grid's
 * own arithmetic, clipping and ordering. Tests typically fill a small grid, run one operation, and
 * compare the whole content through a text dump or a count of changed cells. Both helpers also
 * catch cells that should have been left alone. Tests using random numbers set the seed first, so
 * that each run repeats the same sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "DS_Call_test.h"
#include "core/Random_Generator.h"
#include "library/DS_Grid.h"
#include "library/DS_Values.h"

using dstest::Val;

namespace {

// Cells row by row as text: reals with %g, strings quoted.
std::string Dump(const CDS_Grid& g) {
  // Commas part the cells of a row and slashes the rows, so a 2 by 2 grid filled by Number gives
  // 0,1/10,11. A text cell with a null pointer prints as an empty quoted text.
  std::string out;
  for (int32_t y = 0; y < g.Height(); ++y) {
    if (y) out += "/";
    for (int32_t x = 0; x < g.Width(); ++x) {
      const ScriptValue* c = g.CellAt(x, y);
      if (x) out += ",";
      if (c->kind == VALUE_STRING) {
        out += std::string("\"") + (c->text ? c->text : "") + "\"";
      } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", c->real);
        out += buf;
      }
    }
  }
  return out;
}

// A grid whose cell (x, y) holds 10 * y + x.
void Number(CDS_Grid& g) {
  for (int32_t x = 0; x < g.Width(); ++x)
    for (int32_t y = 0; y < g.Height(); ++y) {
      Val v(10.0 * y + x);
      g.Set(0, x, y, &v.v);
    }
}

int CountSet(const CDS_Grid& g) {
  int n = 0;
  for (int32_t x = 0; x < g.Width(); ++x)
    for (int32_t y = 0; y < g.Height(); ++y) n += g.CellAt(x, y)->real == 1.0;
  return n;
}

TEST(DSGrid, ApplyOpFollowsTheKindsOfCellAndOperand) {
  // Add joins two texts and sums two reals, but with mixed kinds the operand replaces the cell.
  // Multiply changes the cell only when both are reals, and set overwrites whatever was there.
  struct Case {
    Val cell;
    int op;
    Val operand;
    const char* expected;
  } cases[] = {
      {"a", DS_OP_ADD, "b", "\"ab\""},
      {"a", DS_OP_ADD, 5.0, "5"},
      {2.0, DS_OP_ADD, "x", "\"x\""},
      {2.0, DS_OP_ADD, 3.0, "5"},
      {"a", DS_OP_MULTIPLY, 3.0, "\"a\""},
      {2.0, DS_OP_MULTIPLY, "x", "2"},
      {2.0, DS_OP_MULTIPLY, 4.0, "8"},
      {"a", DS_OP_SET, 1.0, "1"},
  };
  for (const Case& c : cases) {
    CDS_Grid g(1, 1);
    g.Set(0, 0, 0, &c.cell.v);
    g.CellOp(0, c.op, 0, 0, &c.operand.v);
    EXPECT_EQ(Dump(g), c.expected);
  }
  // Joined texts are kept whole, and a cell without text joins as the empty text.
  CDS_Grid g(1, 1);
  std::string longText(1500, 'q');
  Val first(longText.c_str()), noText;
  noText.v.kind = VALUE_STRING;
  g.Set(0, 0, 0, &noText.v);
  g.CellOp(0, DS_OP_ADD, 0, 0, &first.v);
  g.CellOp(0, DS_OP_ADD, 0, 0, &first.v);
  EXPECT_EQ(std::string(g.CellAt(0, 0)->text).size(), 3000u);
}

TEST(DSGrid, RegionsTakeCornersInAnyOrderAndClip) {
  Val one(1.0);
  // Corners are inclusive, so 1 to 3 covers 3 by 3 cells. The region starting at column 4 lies
  // wholly outside and must set nothing, where clamping its corners to the edge would set column
  // 3.
  struct Case {
    int x1, y1, x2, y2, cells;
  } cases[] = {{1, 1, 3, 3, 9}, {3, 3, 1, 1, 9}, {-5, -5, 100, 100, 16}, {4, 0, 9, 9, 0}, {2, 2, 2, 2, 1}};
  for (const Case& c : cases) {
    CDS_Grid g(4, 4);
    g.RegionOp(DS_OP_SET, c.x1, c.y1, c.x2, c.y2, &one.v);
    EXPECT_EQ(CountSet(g), c.cells) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST(DSGrid, DisksCoverCellCentresWithinTheRadius) {
  Val one(1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Cell centres sit at whole coordinates. Radius 1 takes the centre and four neighbours, 5 cells;
  // 1.5 also reaches the diagonals at about 1.41, making 9. From (2.5, 2.5) the nearest centres
  // are about 0.71 away, so 0.5 takes none. A negative radius must take none either, although its
  // square is positive.
  struct Case {
    double xm, ym, r;
    int cells;
  } cases[] = {{2, 2, 1, 5},      {2, 2, 1.5, 9},   {2, 2, 0, 1},   {2.5, 2.5, 0.5, 0},
               {2, 2, -1, 0},     {2, 2, 1e300, 25}, {-10, 2, 3, 0}, {nan, 2, 1, 0}};
  for (const Case& c : cases) {
    CDS_Grid g(5, 5);
    g.DiskOp(DS_OP_SET, c.xm, c.ym, c.r, &one.v);
    EXPECT_EQ(CountSet(g), c.cells) << c.xm << "," << c.ym << " r " << c.r;
  }
}

TEST(DSGrid, StatisticsIgnoreNonRealsAndStartFromFixedBounds) {
  CDS_Grid g(2, 2);
  Val s("s"), three(3.0), minusOne(-1.0);
  g.SetAll(&s.v);
  EXPECT_EQ(g.GetMax(0, 0, 1, 1), -100000000.0);
  EXPECT_EQ(g.GetMin(0, 0, 1, 1), 100000000.0);
  EXPECT_EQ(g.GetMean(0, 0, 1, 1), 0.0);
  EXPECT_EQ(g.GetSum(0, 0, 1, 1), 0.0);
  g.Set(0, 1, 0, &three.v);
  g.Set(0, 1, 1, &minusOne.v);
  EXPECT_EQ(g.GetSum(1, 1, 0, 0), 2.0);
  EXPECT_EQ(g.GetMax(0, 0, 1, 1), 3.0);
  EXPECT_EQ(g.GetMin(0, 0, 1, 1), -1.0);
  // The sum 3 - 1 = 2 is divided by the two reals, not by all four cells.
  EXPECT_EQ(g.GetMean(0, 0, 1, 1), 1.0);
  EXPECT_EQ(g.GetDiskSum(1, 0, 1), 2.0);
  EXPECT_EQ(g.GetDiskMean(1, 0, 0), 3.0);
  Val big(-3e8);
  g.Set(0, 1, 0, &big.v);
  g.Set(0, 1, 1, &big.v);
  // Both reals lie below the starting bound of -100000000, so the bound itself comes back.
  EXPECT_EQ(g.GetMax(0, 0, 1, 1), -100000000.0);
}

TEST(DSGrid, SearchesReportTheFirstCellColumnByColumn) {
  CDS_Grid g(3, 3);
  Number(g);
  Val v21(21.0), v12(12.0), absent(99.0), near(21.000000001);
  EXPECT_EQ(g.ValueExists(0, 0, 2, 2, &v21.v), 1.0);
  EXPECT_EQ(g.ValueX(0, 0, 2, 2, &v21.v), 1.0);
  EXPECT_EQ(g.ValueY(0, 0, 2, 2, &v21.v), 2.0);
  EXPECT_EQ(g.ValueX(0, 0, 2, 2, &near.v), 1.0) << "reals match within the precision";
  EXPECT_EQ(g.ValueExists(0, 0, 2, 2, &absent.v), 0.0);
  // Not found also gives 0, the same as a match in column 0, so ValueExists is needed to tell them
  // apart.
  EXPECT_EQ(g.ValueX(0, 0, 2, 2, &absent.v), 0.0);
  g.Set(0, 0, 2, &v12.v);  // 12 now at (0, 2) and (2, 1): column 0 comes first
  EXPECT_EQ(g.ValueX(0, 0, 2, 2, &v12.v), 0.0);
  EXPECT_EQ(g.ValueY(0, 0, 2, 2, &v12.v), 2.0);
  EXPECT_EQ(g.ValueDiskExists(2, 1, 0, &v12.v), 1.0);
  EXPECT_EQ(g.ValueDiskX(2, 1, 0.5, &v12.v), 2.0);
  EXPECT_EQ(g.ValueDiskExists(0, 0, 1, &v21.v), 0.0);
}

TEST(DSGrid, GridRegionIntoItselfShiftsWithoutSmearing) {
  struct Case {
    int xpos, ypos;
    const char* expected;
  } cases[] = {
      {1, 1, "0,1,2/10,0,1/20,10,11"},
      {-1, 0, "1,2,2/11,12,12/21,22,22"},
      {0, -2, "20,21,22/10,11,12/20,21,22"},
      {5, -2, "0,1,2/10,11,12/20,21,22"},
  };
  for (const Case& c : cases) {
    CDS_Grid g(3, 3);
    Number(g);
    // The result must be as if the source were read in full before any write. Shifted by (1, 1),
    // the last cell gets the old 11; copying in place from the top left would carry the 0 there.
    g.GridRegionOp(DS_OP_SET, &g, 0, 0, 2, 2, c.xpos, c.ypos);
    EXPECT_EQ(Dump(g), c.expected) << c.xpos << "," << c.ypos;
  }
  CDS_Grid source(2, 2), dest(3, 3);
  Number(source);
  Number(dest);
  dest.GridRegionOp(DS_OP_ADD, &source, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(Dump(dest), "0,1,2/10,11,13/20,31,33");
}

TEST(DSGrid, ResizeKeepsCellsAndClearsNewOnes) {
  CDS_Grid g(2, 4);
  Number(g);
  g.Resize(2, 2);
  g.Resize(2, 4);
  // The regrown rows hold 0, not the 20 and 30 they had before the grid shrank.
  EXPECT_EQ(Dump(g), "0,1/10,11/0,0/0,0");
  g.Resize(3, 1);
  EXPECT_EQ(Dump(g), "0,1,0");
  g.Resize(0, 5);
  EXPECT_EQ(g.Width(), 0);
  CDS_Grid negative(-3, -1);
  EXPECT_EQ(negative.Width(), 0);
  EXPECT_EQ(negative.Height(), 0);
  CDS_Grid copy(1, 1);
  copy.Assign(&g);
  EXPECT_EQ(copy.Height(), 5);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Width(), 0);
}

TEST(DSGrid, SortColumnMovesWholeRows) {
  CDS_Grid g(2, 4);
  Val keys[] = {3.0, "b", 1.0, "a"};
  for (int y = 0; y < 4; ++y) {
    g.Set(0, 0, y, &keys[y].v);
    Val tag(y);
    g.Set(0, 1, y, &tag.v);
  }
  // Ascending order puts texts before reals. The second column holds each row's starting position,
  // showing that it travels with its key.
  g.SortColumn(0, 1);
  EXPECT_EQ(Dump(g), "\"a\",3/\"b\",1/1,2/3,0");
  g.SortColumn(0, -1);
  EXPECT_EQ(Dump(g), "3,0/1,2/\"b\",1/\"a\",3");
  g.SortColumn(5, 1);  // no such column
  EXPECT_EQ(Dump(g), "3,0/1,2/\"b\",1/\"a\",3");
}

// The row comparison is not a consistent order with NaN keys, texts without bytes and arrays;
// the sort must still end with every row present once.
TEST(DSGrid, SortColumnToleratesInconsistentKeys) {
  const int rows = 200;
  CDS_Grid g(2, rows);
  Random_SetSeed(3);
  ScriptValue arr{};
  Val one(1.0);
  ScriptValue_WriteElement(&arr, &one.v, 0);
  for (int y = 0; y < rows; ++y) {
    Val key;
    switch (Random_Int(4)) {
      case 0: key = Val(std::numeric_limits<double>::quiet_NaN()); break;
      case 1: key.v.kind = VALUE_STRING; break;
      case 2: ScriptValue_Copy(&key.v, &arr); break;
      default: key = Val(static_cast<double>(Random_Int(10))); break;
    }
    g.Set(0, 0, y, &key.v);
    Val tag(y);
    g.Set(0, 1, y, &tag.v);
  }
  ScriptValue_Free(&arr);
  g.SortColumn(0, 1);
  // Counts each row's tag after the sort: a lost row would leave 0 and a doubled one 2.
  std::vector<int> seen(rows, 0);
  for (int y = 0; y < rows; ++y) ++seen[static_cast<size_t>(g.CellAt(1, y)->real)];
  for (int y = 0; y < rows; ++y) EXPECT_EQ(seen[static_cast<size_t>(y)], 1);
}

TEST(DSGrid, ShuffleOfOneCellDrawsThirtyTwoNumbers) {
  CDS_Grid g(1, 1);
  Val five(5.0);
  g.Set(0, 0, 0, &five.v);
  Random_SetSeed(11);
  // Skips 32 numbers and notes the 33rd. After reseeding, the shuffle must leave the generator at
  // that same point, since drawing more or fewer would change every later random result.
  for (int i = 0; i < 32; ++i) Random_NextU32();
  uint32_t expected = Random_NextU32();
  Random_SetSeed(11);
  g.Shuffle();
  EXPECT_EQ(Random_NextU32(), expected);
  EXPECT_EQ(g.CellAt(0, 0)->real, 5.0);
  CDS_Grid empty(0, 3);
  empty.Shuffle();
}

TEST(DSGrid, SingleCellAccessOutsideTheGridChangesNothing) {
  CDS_Grid g(2, 2);
  Val v(7.0);
  g.Set(4, 2, 0, &v.v);
  g.CellOp(4, DS_OP_ADD, -1, 0, &v.v);
  EXPECT_EQ(g.Get(4, 0, 2), nullptr);
  EXPECT_EQ(Dump(g), "0,0/0,0");
}

}  // namespace
