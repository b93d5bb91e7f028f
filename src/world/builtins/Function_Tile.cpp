/*
 * Gives scripts access to the tiles of the current room. A handler reads its numbers with the
 * argument helpers, asks the room for a tile or a layer, and answers with one real number. Scripts
 * hold tile ids, while the room works with indices into its tile list, so handlers translate
 * between the two on each call and keep no state of their own. Most single-tile getters and
 * setters are small functions wrapped by the TileGet and TileSet templates, which do the lookup
 * and the reply. The operations that change the order or the number of tiles go through the room's
 * own methods instead. Function_Tile_Register must run before scripts can call any of this by
 * name.
 */
#include "world/builtins/Function_Tile.h"

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "world/instances/Instance_Hooks.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"

namespace {

// An argument the caller left out reads as 0 instead of reaching past the end of args; the two
// helpers below follow the same rule.
int32_t IntArg(int argc, const ScriptValue* args, int i) { return i < argc ? Convert::RoundToInt32(args[i].real) : 0; }
float FloatArg(int argc, const ScriptValue* args, int i) { return i < argc ? static_cast<float>(args[i].real) : 0.0f; }
// The flag turns on at one half: 0.5 and 1 are true, while 0.49, 0 and any negative number are
// false.
bool FlagArg(int argc, const ScriptValue* args, int i) { return i < argc && args[i].real >= 0.5; }
void SetReal(ScriptValue& r, double v) { r = ScriptValue_Real(v); }

// The tile of the current room with the id of argument 0; reports the error when there is none.
RoomTile* TileById(int argc, const ScriptValue* args) {
  // Having no current room counts as having no such tile. Index is then -1, so the room pointer is
  // used further down only when it is not null.
  CRunRoom* room = Room_Current();
  int32_t index = room ? room->FindTile(IntArg(argc, args, 0)) : -1;
  if (index < 0) {
    Code_Error_Report("Tile does not exist.", false);
    return nullptr;
  }
  // The pointer leads into the room's own list, so use it at once and do not hold it across a call
  // that adds, deletes or sorts tiles.
  return &room->m_tiles[static_cast<size_t>(index)];
}

// Only the hook's answer matters here; the sizes are fetched because it asks for somewhere to put
// them. While no hook is installed, every background counts as missing and tile_add refuses to
// add.
bool BackgroundExists(int32_t background) {
  int32_t width = 0, height = 0;
  const InstanceSpriteHooks& hooks = Instance_SpriteHooks();
  return hooks.backgroundSize && hooks.backgroundSize(background, &width, &height);
}

using Getter = double (*)(const RoomTile&);
// The getter is a template argument, not a runtime one, so each use in the table becomes a
// separate plain function with the signature the table needs.
template <Getter Get>
void TileGet(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const RoomTile* tile = TileById(argc, args);
  // A missing tile answers 0, which can also be a real value; only the reported error tells the
  // two apart.
  SetReal(result, tile ? Get(*tile) : 0.0);
}

double GetX(const RoomTile& t) { return t.x; }
double GetY(const RoomTile& t) { return t.y; }
double GetLeft(const RoomTile& t) { return t.left; }
double GetTop(const RoomTile& t) { return t.top; }
double GetWidth(const RoomTile& t) { return t.width; }
double GetHeight(const RoomTile& t) { return t.height; }
double GetDepth(const RoomTile& t) { return t.depth; }
double GetVisible(const RoomTile& t) { return t.visible ? 1 : 0; }
double GetXScale(const RoomTile& t) { return t.xscale; }
double GetYScale(const RoomTile& t) { return t.yscale; }
// The colour passes through a signed integer, so 0xFFFFFFFF reads as -1. SetBlend casts the other
// way and turns -1 back into 0xFFFFFFFF.
double GetBlend(const RoomTile& t) { return static_cast<int32_t>(t.blend); }
double GetAlpha(const RoomTile& t) { return t.alpha; }
double GetBackground(const RoomTile& t) { return t.background; }

// Setters change the tile found by id, and nothing when there is none.
using Setter = void (*)(RoomTile&, int argc, const ScriptValue* args);
// The reply is 0 whether or not a tile was changed. Argument 0 is used up by the lookup, so
// setters read their values from argument 1 on.
template <Setter Set>
void TileSet(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (RoomTile* tile = TileById(argc, args)) Set(*tile, argc, args);
  SetReal(result, 0);
}

void SetVisible(RoomTile& t, int argc, const ScriptValue* a) { t.visible = FlagArg(argc, a, 1) ? 1 : 0; }
void SetBackground(RoomTile& t, int argc, const ScriptValue* a) { t.background = IntArg(argc, a, 1); }
// All four numbers are replaced together; there is no way to keep one, since an omitted argument
// is stored as 0.
void SetRegion(RoomTile& t, int argc, const ScriptValue* a) {
  t.left = IntArg(argc, a, 1);
  t.top = IntArg(argc, a, 2);
  t.width = IntArg(argc, a, 3);
  t.height = IntArg(argc, a, 4);
}
void SetPosition(RoomTile& t, int argc, const ScriptValue* a) {
  t.x = FloatArg(argc, a, 1);
  t.y = FloatArg(argc, a, 2);
}
void SetScale(RoomTile& t, int argc, const ScriptValue* a) {
  t.xscale = FloatArg(argc, a, 1);
  t.yscale = FloatArg(argc, a, 2);
}
void SetBlend(RoomTile& t, int argc, const ScriptValue* a) { t.blend = static_cast<uint32_t>(IntArg(argc, a, 1)); }
void SetAlpha(RoomTile& t, int argc, const ScriptValue* a) { t.alpha = FloatArg(argc, a, 1); }

// This does not use TileSet because a new depth can leave the list out of order, so a sort has to
// follow the change.
void tile_set_depth(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (RoomTile* tile = TileById(argc, args)) {
    tile->depth = FloatArg(argc, args, 1);
    // Sorting can move the tile to another index, so the tile pointer must not be used after this
    // call. The room cannot be null here, since TileById found a tile in it.
    Room_Current()->SortTiles();  // tiles are drawn deepest first
  }
  SetReal(result, 0);
}

void tile_add(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  CRunRoom* room = Room_Current();
  int32_t background = IntArg(argc, args, 0);
  // A missing room gives the same error and the same -1 as a missing background.
  if (!room || !BackgroundExists(background)) {
    Code_Error_Report("Background does not exist.", false);
    return SetReal(result, -1);
  }
  // Fields not assigned below, such as scale, blend and alpha, keep the values a new RoomTile
  // starts with.
  RoomTile tile;
  tile.background = background;
  tile.left = IntArg(argc, args, 1);
  tile.top = IntArg(argc, args, 2);
  tile.width = IntArg(argc, args, 3);
  tile.height = IntArg(argc, args, 4);
  tile.x = FloatArg(argc, args, 5);
  tile.y = FloatArg(argc, args, 6);
  tile.depth = FloatArg(argc, args, 7);
  // AddTile returns an index, but scripts need the id, so it is read from the stored tile and not
  // from the local one, whose id is never set here.
  int32_t index = room->AddTile(tile);
  SetReal(result, room->m_tiles[static_cast<size_t>(index)].id);
}

// The id of the tile a search found at that index of the room's tiles, or -1.
int32_t TileIdAt(const CRunRoom* room, int32_t index) {
  // The index is tested first, so callers may pass a null room as long as the index with it is -1.
  return index >= 0 ? room->m_tiles[static_cast<size_t>(index)].id : -1;
}

void tile_find(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  CRunRoom* room = Room_Current();
  // The position goes through integer rounding before it becomes a float, so fractions are lost.
  // The tile_layer functions pass their numbers on with the fraction.
  int32_t index = room ? room->FindTileAt(static_cast<float>(IntArg(argc, args, 0)),
                                          static_cast<float>(IntArg(argc, args, 1)), FlagArg(argc, args, 2))
                       : -1;
  SetReal(result, TileIdAt(room, index));
}

void tile_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  CRunRoom* room = Room_Current();
  // FindTile is called directly because TileById would report an error, and asking about a tile
  // that is gone is an ordinary question here.
  SetReal(result, room && room->FindTile(IntArg(argc, args, 0)) >= 0 ? 1 : 0);
}

void tile_delete(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // This lookup serves to report a bad id. It yields a pointer, while DeleteTile wants an index,
  // so the id is looked up a second time.
  if (TileById(argc, args)) {
    CRunRoom* room = Room_Current();
    room->DeleteTile(room->FindTile(IntArg(argc, args, 0)));
  }
  SetReal(result, 0);
}

// No error is reported from here and the reply is 0 in every case, so a script cannot tell from it
// whether a tile was there.
void tile_delete_at(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (CRunRoom* room = Room_Current()) {
    room->DeleteTileAt(static_cast<float>(IntArg(argc, args, 0)), static_cast<float>(IntArg(argc, args, 1)),
                       FlagArg(argc, args, 2));
  }
  SetReal(result, 0);
}

// The room method is a template argument, which lets operations that need only a depth share one
// body while each still gets its own routine for the table.
template <void (CRunRoom::*Layer)(float)>
void LayerOp(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (CRunRoom* room = Room_Current()) (room->*Layer)(FloatArg(argc, args, 0));
  SetReal(result, 0);
}

void tile_layer_shift(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (CRunRoom* room = Room_Current())
    room->TileLayerShift(FloatArg(argc, args, 0), FloatArg(argc, args, 1), FloatArg(argc, args, 2));
  SetReal(result, 0);
}

void tile_layer_find(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  CRunRoom* room = Room_Current();
  int32_t index =
      room ? room->TileLayerFind(FloatArg(argc, args, 0), FloatArg(argc, args, 1), FloatArg(argc, args, 2)) : -1;
  SetReal(result, TileIdAt(room, index));
}

void tile_layer_delete_at(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (CRunRoom* room = Room_Current())
    room->TileLayerDeleteAt(FloatArg(argc, args, 0), FloatArg(argc, args, 1), FloatArg(argc, args, 2));
  SetReal(result, 0);
}

void tile_layer_depth(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (CRunRoom* room = Room_Current()) room->TileLayerDepth(FloatArg(argc, args, 0), FloatArg(argc, args, 1));
  SetReal(result, 0);
}

}  // namespace

void Function_Tile_Register() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // The last number is the argument count including the tile id: tile_set_region has 5, the id
  // plus four region values. It must be one more than the highest index the handler reads, as in
  // tile_add, which reads 0 to 7 and declares 8.
  static const Entry kEntries[] = {
      {"tile_get_x", TileGet<GetX>, 1},
      {"tile_get_y", TileGet<GetY>, 1},
      {"tile_get_left", TileGet<GetLeft>, 1},
      {"tile_get_top", TileGet<GetTop>, 1},
      {"tile_get_width", TileGet<GetWidth>, 1},
      {"tile_get_height", TileGet<GetHeight>, 1},
      {"tile_get_depth", TileGet<GetDepth>, 1},
      {"tile_get_visible", TileGet<GetVisible>, 1},
      {"tile_get_xscale", TileGet<GetXScale>, 1},
      {"tile_get_yscale", TileGet<GetYScale>, 1},
      {"tile_get_blend", TileGet<GetBlend>, 1},
      {"tile_get_alpha", TileGet<GetAlpha>, 1},
      {"tile_get_background", TileGet<GetBackground>, 1},
      {"tile_set_visible", TileSet<SetVisible>, 2},
      {"tile_set_background", TileSet<SetBackground>, 2},
      {"tile_set_region", TileSet<SetRegion>, 5},
      {"tile_set_position", TileSet<SetPosition>, 3},
      {"tile_set_depth", tile_set_depth, 2},
      {"tile_set_scale", TileSet<SetScale>, 3},
      {"tile_set_blend", TileSet<SetBlend>, 2},
      {"tile_set_alpha", TileSet<SetAlpha>, 2},
      {"tile_add", tile_add, 8},
      {"tile_find", tile_find, 3},
      {"tile_exists", tile_exists, 1},
      {"tile_delete", tile_delete, 1},
      {"tile_delete_at", tile_delete_at, 3},
      {"tile_layer_hide", LayerOp<&CRunRoom::TileLayerHide>, 1},
      {"tile_layer_show", LayerOp<&CRunRoom::TileLayerShow>, 1},
      {"tile_layer_delete", LayerOp<&CRunRoom::TileLayerDelete>, 1},
      {"tile_layer_shift", tile_layer_shift, 3},
      {"tile_layer_find", tile_layer_find, 3},
      {"tile_layer_delete_at", tile_layer_delete_at, 3},
      {"tile_layer_depth", tile_layer_depth, 2},
  };
  // Entries are registered in the order they are listed, so moving a line in the table changes the
  // registration order.
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
