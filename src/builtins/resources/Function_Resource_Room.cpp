// The room and asset blocks of the resource family: room settings, backgrounds, views, placed
// instances and tiles of rooms made or changed at run time, and the look-up of resources by name.
#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "core/compiler/Code_Constant.h"
#include "core/code/Script_Main.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/text/Font_Main.h"
#include "graphics/sprites/Sprite_Main.h"
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Args.h"
#include "world/objects/Object_Main.h"
#include "world/motion/Path_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/timelines/Timeline_Main.h"

namespace {

// Gives null for a missing room, with Room_Exists asked before Room_Get. The pointer is to the
// room itself, so changes made through it stay.
CRunRoom* RoomArg(const ResourceArgs& a) { return Room_Exists(a.Int(0)) ? Room_Get(a.Int(0)) : nullptr; }

// A change of a present room; nothing for a missing one.
template <class Change>
void Set(int argc, const ScriptValue* args, Change change) {
  ResourceArgs a(argc, args);
  // Neither a report nor a result comes from here, so a script gets no sign that the room was
  // missing.
  if (CRunRoom* room = RoomArg(a)) change(*room, a);
}

// The statement sees the room as r and the arguments as a. It may hold several statements joined
// by semicolons, as the background colour setter does, but no comma outside parentheses.
#define ROOM_SETTER(fn, stmt) \
  RESOURCE_BUILTIN(fn) { Set(argc, args, [](CRunRoom& r, [[maybe_unused]] const ResourceArgs& a) { stmt; }); }

RESOURCE_BUILTIN(F_RoomGetName) { Resource_SetText(result, Room_GetName(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_RoomExists) { Resource_SetReal(result, Room_Exists(ResourceArgs(argc, args).Int(0))); }
// Sizes are stored as given, without a range check. The caption and code setters replace a null
// text by an empty one, so the room's methods are never passed null from here.
ROOM_SETTER(F_RoomSetWidth, r.m_width = a.Int(1))
ROOM_SETTER(F_RoomSetHeight, r.m_height = a.Int(1))
ROOM_SETTER(F_RoomSetCaption, r.SetCaption(a.Text(1) ? a.Text(1) : ""))
ROOM_SETTER(F_RoomSetPersistent, r.m_persistent = a.FlagAtHalf(1))
ROOM_SETTER(F_RoomSetCode, r.SetCreationCodeText(a.Text(1) ? a.Text(1) : ""))
ROOM_SETTER(F_RoomSetBackgroundColor, r.m_colour = static_cast<uint32_t>(a.Int(1)); r.m_showColour = a.FlagAtHalf(2))
ROOM_SETTER(F_RoomSetViewEnabled, r.m_viewsEnabled = a.FlagAtHalf(1))

RESOURCE_BUILTIN(F_RoomSetBackground) {
  Set(argc, args, [](CRunRoom& room, const ResourceArgs& a) {
    const int32_t slot = a.Int(1);
    // The slot comes from the script and indexes a fixed array, so both ends are tested before the
    // access. A bad slot is ignored silently, like a missing room.
    if (slot < 0 || slot >= kRoomBackgrounds) return;
    RoomBackground& b = room.m_backgrounds[slot];
    b.visible = a.FlagAtHalf(2);
    b.foreground = a.FlagAtHalf(3);
    b.index = a.Int(4);
    b.x = a.F(5);
    b.y = a.F(6);
    b.tileH = a.FlagAtHalf(7);
    b.tileV = a.FlagAtHalf(8);
    b.hspeed = a.F(9);
    b.vspeed = a.F(10);
    b.alpha = a.F(11);
    // The call has no arguments for the scale, so both are set back to 1 and any earlier scale of
    // this slot is lost.
    b.xscale = b.yscale = 1.0f;
  });
}

RESOURCE_BUILTIN(F_RoomSetView) {
  Set(argc, args, [](CRunRoom& room, const ResourceArgs& a) {
    const int32_t slot = a.Int(1);
    // Same rule as for the background slots: outside 0 to kRoomViews - 1 nothing is written.
    if (slot < 0 || slot >= kRoomViews) return;
    RoomView& v = room.m_views[slot];
    v.visible = a.FlagAtHalf(2);
    // The order of this list is the order of the script arguments. Its 13 entries take arguments 3
    // to 15: viewX is 3, portX is 7 and follow is 15, which with the three before them makes the
    // 16 in the table. Moving an entry changes the meaning of the script call.
    int32_t* const fields[] = {&v.viewX,  &v.viewY,   &v.viewWidth, &v.viewHeight, &v.portX,  &v.portY, &v.portWidth,
                               &v.portHeight, &v.hborder, &v.vborder,   &v.hspeed,     &v.vspeed, &v.follow};
    int i = 3;
    // The index moves on with each field, so list and arguments stay in step without numbers being
    // written out.
    for (int32_t* field : fields) *field = a.Int(i++);
  });
}

RESOURCE_BUILTIN(F_RoomAdd) { Resource_SetReal(result, Room_Add()); }

RESOURCE_BUILTIN(F_RoomDuplicate) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  // Reports and stops before Room_Duplicate sees an index that names no room.
  if (!Room_Exists(index)) {
    Resource_Report("Trying to duplicate non-existing room.");
    return;
  }
  Resource_SetReal(result, Room_Duplicate(index));
}

RESOURCE_BUILTIN(F_RoomAssign) {
  ResourceArgs a(argc, args);
  // Room_Assign checks the pair and returns false on failure; the result is not set either way.
  if (!Room_Assign(a.Int(0), a.Int(1))) Resource_Report("Error assigning a room.");
}

RESOURCE_BUILTIN(F_RoomInstanceAdd) {
  ResourceArgs a(argc, args);
  CRunRoom* room = RoomArg(a);
  // The object is not checked: entering the room makes what its definition holds.
  Resource_SetReal(result, room ? room->InstanceAdd(a.F(1), a.F(2), a.Int(3)) : -1);
}

ROOM_SETTER(F_RoomInstanceClear, r.InstanceClear())

RESOURCE_BUILTIN(F_RoomTileAdd) {
  ResourceArgs a(argc, args);
  // The background is checked before the room. A missing background is reported, a missing room is
  // passed over silently, and in both cases the result stays unset.
  if (!Background_IndexValid(a.Int(1))) {
    Resource_Report("Background does not exist.");
    return;
  }
  if (CRunRoom* room = RoomArg(a))
    Resource_SetReal(result, room->TileAdd(a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.F(6), a.F(7), a.Int(8),
                                           1.0f, 1.0f, 0xFFFFFFFFu));
}

// Reads the same arguments 0 to 8 as room_tile_add, then two scales and an alpha at 9 to 11. It
// fills the tile itself and uses AddTile, where the plain version passes fixed values to TileAdd.
RESOURCE_BUILTIN(F_RoomTileAddExt) {
  ResourceArgs a(argc, args);
  if (!Background_IndexValid(a.Int(1))) {
    Resource_Report("Background does not exist.");
    return;
  }
  CRunRoom* room = RoomArg(a);
  if (!room) return;
  RoomTile tile;
  tile.background = a.Int(1);
  tile.left = a.Int(2);
  tile.top = a.Int(3);
  tile.width = a.Int(4);
  tile.height = a.Int(5);
  tile.x = a.F(6);
  tile.y = a.F(7);
  // The depth is read as an integer and only then widened to the float the tile stores, so it
  // never has a fraction.
  tile.depth = static_cast<float>(a.Int(8));
  tile.xscale = a.F(9);
  tile.yscale = a.F(10);
  // The call has no argument for the blend, so it is fixed to the same constant that room_tile_add
  // passes last.
  tile.blend = 0xFFFFFFFFu;
  tile.alpha = a.F(11);
  tile.visible = 1;
  Resource_SetReal(result, room->AddTile(tile));
}

ROOM_SETTER(F_RoomTileClear, r.ClearTiles())

const ResourceBuiltin kRoomBuiltins[] = {
    {"room_name", F_RoomGetName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColor, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
};

RESOURCE_BUILTIN(F_AssetGetIndex) {
  const char* name = ResourceArgs(argc, args).Text(0);
  // Set first, so that a null name and a name that does not resolve both answer -1 without further
  // work.
  Resource_SetReal(result, -1);
  if (!name) return;
  ScriptValue found{};
  if (Code_Constant_Resolve(name, &found)) {
    // The old value is freed before being overwritten, and found is then handed over by plain
    // assignment. It must not be freed here as well, since result now holds whatever it owns.
    ScriptValue_Free(&result);
    result = found;
  } else {
    // A failed look-up leaves found with this function, which therefore releases it.
    ScriptValue_Free(&found);
  }
}

// The kind number of the first resource table that holds the name, in the order objects,
// sprites, sounds, backgrounds, paths, fonts, timelines, scripts, rooms; -1 when none does.
int AssetType(const char* name) {
  // The first match wins, so a name used by both a sprite and a sound gives 1. The numbers do not
  // follow the order of the tests: timelines give 8 before scripts give 6 and rooms give 3.
  // Reordering the tests changes the answer for shared names.
  if (Object_Find(name) >= 0) return 0;
  if (Sprite_FindByName(name) >= 0) return 1;
  // Sounds are kept in two places, and a hit in either counts as the same kind.
  if (Sound_Find(name) >= 0 || Audio_FindSound(name) >= 0) return 2;
  if (Background_FindByName(name) >= 0) return 4;
  if (Path_Find(name) >= 0) return 5;
  if (Font_FindByName(name) >= 0) return 7;
  if (TimeLine_Find(name) >= 0) return 8;
  if (Script_IndexOf(name) >= 0) return 6;
  if (Room_Find(name) >= 0) return 3;
  return -1;
}

RESOURCE_BUILTIN(F_AssetGetType) {
  const char* name = ResourceArgs(argc, args).Text(0);
  // A null name is answered here with -1, so AssetType can rely on having a text.
  Resource_SetReal(result, name ? AssetType(name) : -1);
}

const ResourceBuiltin kAssetBuiltins[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};

}  // namespace

void Function_Resource_RegisterRooms() { Resource_RegisterAll(kRoomBuiltins); }
// Assets have a table and a registration of their own, so registering the rooms does not bring in
// the asset functions.
void Function_Resource_RegisterAssets() { Resource_RegisterAll(kAssetBuiltins); }
