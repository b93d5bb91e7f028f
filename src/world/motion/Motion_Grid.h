// Motion-planning grids: a rectangle of cells, each free or forbidden, with a breadth-first path
// search between two points. Grids are addressed by their index in the grid table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Function_Table.h"

class CMotionPath;
class CRunInstance;

constexpr int32_t kGridFree = 0;
constexpr int32_t kGridForbidden = -1;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid() = default;

  void ClearAll();
  void ClearCell(int32_t h, int32_t v) { SetCell(h, v, kGridFree); }
  void AddCell(int32_t h, int32_t v) { SetCell(h, v, kGridForbidden); }
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, kGridFree); }
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, kGridForbidden); }
  void AddInstances(CRunInstance* instance, bool precise);
  // Writes the path from the start point through the cell centres to the goal point; false (the
  // path untouched) when either point is outside the grid or forbidden, or no way exists.
  bool FindPath(CMotionPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
  void Draw() const;

  // The cell's value, or the forbidden value outside the grid.
  int32_t Cell(int32_t h, int32_t v) const;

 private:
  void SetCell(int32_t h, int32_t v, int32_t value);
  void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // Column and row range of a rectangle in room coordinates, clamped into the grid; false when empty.
  bool CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* c1, int32_t* r1, int32_t* c2,
                 int32_t* r2) const;
  bool CellOf(int32_t x, int32_t y, int32_t* c, int32_t* r) const;
  int32_t& At(int32_t c, int32_t r) { return m_cells[static_cast<size_t>(r) + static_cast<size_t>(c) * m_vcells]; }
  void BuildPath(CMotionPath* path, int32_t xs, int32_t ys, int32_t sc, int32_t sr, int32_t xg, int32_t yg,
                 int32_t gc, int32_t gr, bool allowDiagonal);

  int32_t m_left, m_top, m_hcells, m_vcells, m_cellWidth, m_cellHeight;
  std::vector<int32_t> m_cells;  // column after column
};

// The new grid's id, or -1 for a non-positive cell count or size.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight);
void MotionGrid_Destroy(int32_t id);
CGrid* MotionGrid_Get(int32_t id);  // null for a bad or empty id
void MotionGrid_FreeAll();

// The colour-and-rectangle drawing the grid uses; null puts back the display's own drawer.
void MotionGrid_SetDrawHook(void (*rectangle)(float x1, float y1, float x2, float y2, uint32_t colour));

void F_MpGridCreate(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridDestroy(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridClearAll(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridClearCell(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridClearRectangle(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridAddCell(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridAddRectangle(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridAddInstances(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridPath(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
void F_MpGridDraw(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);
