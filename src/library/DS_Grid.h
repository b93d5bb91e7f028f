// The ds grid: columns x = 0..width-1 of cells y = 0..height-1.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

// Operations travel as plain ints; DS_ApplyOp leaves the cell unchanged for any other number.
enum DSGridOp : int { DS_OP_SET = 1, DS_OP_ADD = 2, DS_OP_MULTIPLY = 3 };

// Applies op to a cell: set copies; add sums reals or joins texts (other kinds: copies);
// multiply multiplies reals (other kinds: unchanged).
void DS_ApplyOp(int op, ScriptValue* cell, const ScriptValue* operand);

// Owns its cells and the values in them. Between calls, each of the first m_width columns holds
// exactly m_height cells, which is why the methods check bounds against the grid's size and not
// against the column.
class CDS_Grid {
 public:
  CDS_Grid(int32_t width, int32_t height);  // negative sizes give 0
  ~CDS_Grid();
  // A memberwise copy would share the column array, and both destructors would free it; Assign
  // makes a real copy.
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // May move or free cells, so pointers from CellAt and Get must not be kept across it.
  void Resize(int32_t width, int32_t height);
  void Assign(const CDS_Grid* other);
  void SetAll(const ScriptValue* value);
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }

  // Null outside the grid.
  ScriptValue* CellAt(int32_t x, int32_t y) const;
  // Single-cell access; outside the grid a line naming gridId goes to the error console.
  void Set(int32_t gridId, int32_t x, int32_t y, const ScriptValue* value);
  void CellOp(int32_t gridId, int op, int32_t x, int32_t y, const ScriptValue* operand);
  const ScriptValue* Get(int32_t gridId, int32_t x, int32_t y) const;

  // The corners are inclusive, may come in either order and are clipped to the grid.
  void RegionOp(int op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* operand);
  void DiskOp(int op, double xm, double ym, double r, const ScriptValue* operand);
  // Applies op to the cells starting at (xpos, ypos), with the matching source cells as operands;
  // parts outside either grid are left out.
  void GridRegionOp(int op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                    int32_t ypos);

  double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetDiskSum(double xm, double ym, double r) const;
  double GetDiskMax(double xm, double ym, double r) const;
  double GetDiskMin(double xm, double ym, double r) const;
  double GetDiskMean(double xm, double ym, double r) const;

  // Answers 1 or 0.
  double ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) const;
  double ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) const;
  double ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) const;
  double ValueDiskExists(double xm, double ym, double r, const ScriptValue* value) const;
  double ValueDiskX(double xm, double ym, double r, const ScriptValue* value) const;
  double ValueDiskY(double xm, double ym, double r, const ScriptValue* value) const;

  void Shuffle();
  void SortColumn(int32_t column, int direction);

  char* WriteToString() const;
  bool ReadFromString(const char* text);

 private:
  // count is the number of cells in use; the allocation may be larger after the height has shrunk.
  struct Column {
    int32_t count;
    ScriptValue* cells;
  };
  // Inclusive bounds; x0 > x1 or y0 > y1 means no cells.
  struct Span {
    int32_t x0, x1, y0, y1;
  };
  Span Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  Span DiskBounds(double xm, double ym, double r) const;
  static bool InDisk(int32_t x, int32_t y, double xm, double ym, double r);
  // Both visitors are defined in DS_Grid.cpp, so they can be instantiated only there.
  template <typename Fn>
  void VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn fn) const;
  template <typename Fn>
  void VisitDisk(double xm, double ym, double r, Fn fn) const;
  void FreeColumns(int32_t from);

  int32_t m_width = 0;
  int32_t m_height = 0;
  // Allocated entries of m_columns, at least m_width; those past m_width hold no live columns.
  int32_t m_columnCapacity = 0;
  Column* m_columns = nullptr;
};
