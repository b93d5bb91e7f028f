// The tile array of a running room and its operations.
#include <algorithm>

#include "world/rooms/Room_Class.h"

namespace {

// Half-open: the right and bottom edges are outside.
bool HoldsHalfOpen(const RoomTile& t, float x, float y) {
  // A tile 16 wide at x 32 with xscale 2 holds 32 up to, but not including, 64, so of two
  // adjoining tiles just one holds a point on the shared edge.
  return t.x <= x && x < t.x + static_cast<float>(t.width) * t.xscale && t.y <= y &&
         y < t.y + static_cast<float>(t.height) * t.yscale;
}

// Here the right and bottom edges count as inside: a tile 16 wide at x 32 with scale 1 still holds
// x 48, and so does its neighbour that starts at 48.
bool HoldsClosed(const RoomTile& t, float x, float y) {
  return t.x <= x && x <= t.x + static_cast<float>(t.width) * t.xscale && t.y <= y &&
         y <= t.y + static_cast<float>(t.height) * t.yscale;
}

}  // namespace

// While the tiles are still those of the definition, the count comes from there and not from
// m_tiles, the array the searches and edits below work on.
int32_t CRunRoom::TileCount() const {
  if (m_tilesInDefinition && m_definition) return static_cast<int32_t>(m_definition->tiles.size());
  return static_cast<int32_t>(m_tiles.size());
}

// Erasing keeps the vector's capacity, so the delete methods call this to ask for the memory back
// once the last tile is gone.
void CRunRoom::FreeTilesIfEmpty() {
  if (m_tiles.empty()) m_tiles.shrink_to_fit();
}

int32_t CRunRoom::AddTile(const RoomTile& tile) {
  m_tiles.push_back(tile);
  // The id in the passed tile is overwritten with a fresh one. The return value is the index in
  // the array, not this id.
  m_tiles.back().id = Room_NextTileId();
  m_lastFoundTile = static_cast<int32_t>(m_tiles.size() - 1);
  return m_lastFoundTile;
}

int32_t CRunRoom::FindTile(int32_t id) {
  int32_t count = static_cast<int32_t>(m_tiles.size());
  // m_lastFoundTile is just a hint. Deleting and sorting move tiles without updating it, so both
  // its range and the id are checked before it is used.
  if (m_lastFoundTile >= 0 && m_lastFoundTile < count && m_tiles[m_lastFoundTile].id == id) return m_lastFoundTile;
  for (int32_t i = 0; i < count; ++i) {
    if (m_tiles[i].id == id) {
      m_lastFoundTile = i;
      return i;
    }
  }
  return -1;
}

int32_t CRunRoom::FindTileAt(float x, float y, bool foreground) {
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    const RoomTile& t = m_tiles[i];
    // Depth 0 counts as background here; foreground means strictly below 0.
    bool layer = foreground ? t.depth < 0 : t.depth >= 0;
    if (layer && HoldsHalfOpen(t, x, y)) {
      m_lastFoundTile = static_cast<int32_t>(i);
      return m_lastFoundTile;
    }
  }
  return -1;
}

void CRunRoom::DeleteTileAt(float x, float y, bool foreground) {
  // Removes every match, not just the first, and keeps the order of the rest. Depth 0 matches
  // either value of foreground.
  std::erase_if(m_tiles, [&](const RoomTile& t) {
    bool layer = foreground ? t.depth <= 0 : t.depth >= 0;
    return layer && HoldsClosed(t, x, y);
  });
  FreeTilesIfEmpty();
}

void CRunRoom::DeleteTile(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_tiles.size())) return;
  m_tiles.erase(m_tiles.begin() + index);
  FreeTilesIfEmpty();
}

void CRunRoom::TileLayerHide(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = 0;
}

void CRunRoom::TileLayerShow(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = 1;
}

void CRunRoom::TileLayerShift(float depth, float dx, float dy) {
  for (RoomTile& t : m_tiles) {
    if (t.depth != depth) continue;
    t.x += dx;
    t.y += dy;
  }
}

int32_t CRunRoom::TileLayerFind(float depth, float x, float y) {
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    if (m_tiles[i].depth == depth && HoldsHalfOpen(m_tiles[i], x, y)) {
      m_lastFoundTile = static_cast<int32_t>(i);
      return m_lastFoundTile;
    }
  }
  return -1;
}

// If newDepth is already in use the two layers merge and can no longer be told apart by depth. The
// array is not reordered here; SortTiles does that.
void CRunRoom::TileLayerDepth(float depth, float newDepth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.depth = newDepth;
}

void CRunRoom::TileLayerDelete(float depth) {
  std::erase_if(m_tiles, [depth](const RoomTile& t) { return t.depth == depth; });
  FreeTilesIfEmpty();
}

void CRunRoom::TileLayerDeleteAt(float depth, float x, float y) {
  std::erase_if(m_tiles, [&](const RoomTile& t) { return t.depth == depth && HoldsHalfOpen(t, x, y); });
  FreeTilesIfEmpty();
}

void CRunRoom::SortTiles() {
  bool sorted = true;
  // Equal neighbours count as sorted, so depths 10, 10, 5 return early without a sort.
  for (size_t i = 1; i < m_tiles.size() && sorted; ++i)
    if (m_tiles[i].depth > m_tiles[i - 1].depth) sorted = false;
  if (sorted) return;
  // Deepest first; a stable sort keeps tiles of equal depth in their order.
  std::stable_sort(m_tiles.begin(), m_tiles.end(),
                   [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
}

void CRunRoom::ClearTiles() {
  m_tiles.clear();
  m_tiles.shrink_to_fit();
  // With the flag cleared, TileCount reads the emptied array and gives 0 even if a definition is
  // set.
  m_tilesInDefinition = false;
  m_lastFoundTile = -1;
}
