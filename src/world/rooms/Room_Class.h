// A room: its settings, 8 background slots, 8 views, tiles, creation code, physics settings and
// its active and deactivated instance lists. A loaded room is a definition; entering a room builds
// a running room from it (CloneFrom).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCode;
class ChunkBlock;
class CPhysicsScene;
class CRunInstance;
class IBuffer;

constexpr int kRoomBackgrounds = 8;
constexpr int kRoomViews = 8;

struct RoomBackground {
  uint8_t visible = 0;
  uint8_t foreground = 0;
  int32_t index = -1;
  float x = 0, y = 0;
  uint8_t tileH = 1, tileV = 1;
  float hspeed = 0, vspeed = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
};

struct RoomView {
  uint8_t visible = 0;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  float angle = 0;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;
  int32_t follow = -1;  // an object index, or an instance id above 99999
  int32_t extra = -1;   // kept and saved
};

struct RoomTile {
  float x = 0, y = 0;
  int32_t background = -1;
  int32_t left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  uint8_t visible = 1;
};

// An instance placed in a room definition.
struct RoomInstanceEntry {
  int32_t x = 0, y = 0;
  int32_t object = -1;
  int32_t id = 0;
  CCode* code = nullptr;  // owned by the definition
  std::string codeText;   // the text the code was made from (source mode)
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha × 255 in the top byte
  float rotation = 0;
};

// A tile placed in a room definition.
struct RoomTileEntry {
  int32_t x = 0, y = 0;
  int32_t background = -1;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};

// The placed instances and tiles of a room as the game data (or the room built-ins) define them;
// shared by the room and every running room built from it.
struct RoomDefinition {
  RoomDefinition() = default;
  ~RoomDefinition();
  RoomDefinition(const RoomDefinition&) = delete;
  RoomDefinition& operator=(const RoomDefinition&) = delete;
  std::vector<RoomInstanceEntry> instances;
  std::vector<RoomTileEntry> tiles;
  // Codes of cleared entries: instances made from them may still point at them.
  std::vector<CCode*> retiredCodes;
};

// The first and last instance of one depth in the active list, and how many it holds.
struct DepthRun {
  CRunInstance* first = nullptr;
  CRunInstance* last = nullptr;
  int32_t count = 0;
};

struct InstanceList {
  CRunInstance* first = nullptr;
  CRunInstance* last = nullptr;
  int32_t count = 0;
  // Active list only: the list keeps its instances in ascending list depth (an instance whose
  // depth is not a number stays where it was put), so each depth's run can be found here without
  // walking the list.
  std::map<float, DepthRun> depths;
};

class CRunRoom {
 public:
  CRunRoom();
  ~CRunRoom();
  CRunRoom(const CRunRoom&) = delete;
  CRunRoom& operator=(const CRunRoom&) = delete;

  void ResetDefaults();
  // Reads a ROOM record; false when it does not fit in the block.
  bool Load(const ChunkBlock& block, uint32_t record, int headerVersion);
  void CloneFrom(const CRunRoom* source, bool withDefinitionInstances);

  void SetName(const char* text);
  void SetCaption(const char* text);
  void SetCreationCodeText(const char* text);

  // Instances.
  CRunInstance* AddInstance(float x, float y, int32_t objectIndex);
  void RemoveInstance(CRunInstance* instance);
  void RemoveMarked();
  void ApplyActivation();
  void UnhashActive();
  void UnhashDeactivated();
  void FreeActiveList();
  void FreeDeactivatedList();
  void InsertByDepth(CRunInstance* instance);
  void UnlinkInstance(CRunInstance* instance);
  void AppendDeactivated(CRunInstance* instance);
  void UnlinkDeactivated(CRunInstance* instance);
  void ScrollBackgrounds();

  // The definition built-ins.
  int32_t InstanceAdd(float x, float y, int32_t objectIndex);
  int32_t TileAdd(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                  int32_t depth, float xscale, float yscale, uint32_t colour);
  void InstanceClear();

  // Tiles.
  int32_t AddTile(const RoomTile& tile);
  int32_t FindTile(int32_t id);
  int32_t FindTileAt(float x, float y, bool foreground);
  void DeleteTileAt(float x, float y, bool foreground);
  void DeleteTile(int32_t index);
  void TileLayerHide(float depth);
  void TileLayerShow(float depth);
  void TileLayerShift(float depth, float dx, float dy);
  int32_t TileLayerFind(float depth, float x, float y);
  void TileLayerDepth(float depth, float newDepth);
  void TileLayerDelete(float depth);
  void TileLayerDeleteAt(float depth, float x, float y);
  void SortTiles();
  void ClearTiles();
  int32_t TileCount() const;

  // Saved games. Serialise is false (after a fatal report) for a room with a physics world, and
  // (the console saying why) when a variable's value cannot be saved; Deserialise is false when
  // the buffer ends early or is malformed.
  bool Serialise(IBuffer* buffer);
  bool Deserialise(IBuffer* buffer);

  int32_t m_lastFoundTile = -1;
  char* m_caption = nullptr;  // owned
  int32_t m_speed = 30;
  int32_t m_width = 640, m_height = 480;
  uint8_t m_persistent = 0;
  uint32_t m_colour = 0xC0C0C0;
  uint8_t m_showColour = 1;
  RoomBackground m_backgrounds[kRoomBackgrounds];
  uint8_t m_viewsEnabled = 0;
  RoomView m_views[kRoomViews];
  char* m_creationCodeText = nullptr;  // owned
  std::shared_ptr<CCode> m_creationCode;  // shared with the definition
  uint8_t m_physicsWorld = 0;
  int32_t m_gravityX = 0, m_gravityY = 0;
  float m_pixelsToMetres = 0;
  InstanceList m_active;
  InstanceList m_deactivated;
  std::vector<int32_t> m_creationIds;
  std::shared_ptr<RoomDefinition> m_definition;
  CPhysicsScene* m_physicsScene = nullptr;  // owned through the physics hooks
  std::vector<RoomTile> m_tiles;
  // True while the tiles live only in the definition (a loaded room): whoever copies this room's
  // tiles takes them from there.
  bool m_tilesInDefinition = false;
  char* m_name = nullptr;  // owned

 private:
  // Puts the instances read from a save into the lists their flags name.
  void PlaceByFlags(std::vector<std::unique_ptr<CRunInstance>>& active,
                    std::vector<std::unique_ptr<CRunInstance>>& deactivated);
  void FreeInstances();
  void FreeTilesIfEmpty();
  void TilesFromDefinition();
};

// Tile and instance ids come from the room module's counters.
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();
