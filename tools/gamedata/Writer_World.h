// Records of the world chunks (OBJT, ROOM, PATH, TMLN) for the chunk-file writer. Header-only:
// each Add... appends one listed record to its chunk.
//
//   gamedata::ObjectRecord player;
//   player.name = "obj_player";
//   player.events.push_back({gamedata::kEventStep, 0, -1, "x += 1"});
//   gamedata::AddObject(writer, player);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/Writer_File.h"

namespace gamedata {

// Turns plain description structs into linked binary records for objects, rooms, paths and
// timelines. A caller fills a struct and passes it to the matching Add function, which takes a
// listed record from the chunk, builds child records in that same chunk, and ties them together by
// lists and references. Objects and timelines share one helper that builds their event and action
// records. The object and room functions take the header version as an argument instead of reading
// it from the writer, so callers must pass the version the file's header carries. Values are
// written as given, without range checks.
enum : int32_t { kEventCreate = 0, kEventDestroy = 1, kEventAlarm = 2, kEventStep = 3, kEventCollision = 4 };

// One event: its number within its type, and its one action's code index and code text.
struct EventRecord {
  int32_t type = 0;
  uint32_t number = 0;
  int32_t codeIndex = -1;
  // Written in addition to codeIndex, not in place of it, unlike the code text of rooms and
  // instances.
  std::string text{};  // empty writes no text
};

struct ObjectRecord {
  std::string name{};
  // The same 32 bits as -1, held unsigned here while mask is signed.
  uint32_t sprite = 0xFFFFFFFFu;
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  // -100 means no parent; -1 is not the marker here, as it is for mask.
  int32_t parent = -100;
  int32_t mask = -1;
  // Header version 6 and later.
  bool usesPhysics = false, isSensor = false;
  uint32_t shapeKind = 0;
  float density = 0.5f, restitution = 0.1f;
  int32_t collisionGroup = 0;
  float linearDamping = 0.1f, angularDamping = 0.1f;
  // Header version 9 and later.
  float friction = 0.2f;
  bool awake = true, kinematic = false;
  // Shape vertices as x, y pairs, written only from header version 6.
  std::vector<std::pair<float, float>> points;
  // Types may be mixed in any order; AddObject sorts them into lists and keeps the given order
  // within a type. A type outside 0 to 11 matches no list and is not written.
  std::vector<EventRecord> events;
};

struct RoomBackgroundRecord {
  bool visible = false, foreground = false;
  int32_t index = -1;
  int32_t x = 0, y = 0;
  bool tileH = true, tileV = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};

struct RoomViewRecord {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, follow = -1;
};

struct RoomInstanceRecord {
  // Ids are written as given; nothing here assigns them or checks for duplicates.
  int32_t x = 0, y = 0, object = 0, id = 0;
  int32_t codeIndex = -1;  // when the game carries code
  std::string codeText{};    // otherwise; empty writes none
  float xscale = 1, yscale = 1;
  // Blend in the low 24 bits and alpha in the top byte, so 0x80FFFFFF is white at 128/255 alpha.
  uint32_t colour = 0xFFFFFFFFu;
  float rotation = 0;
};

struct RoomTileRecord {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;
};

struct RoomRecord {
  std::string name{};
  std::string caption{};
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = true;
  int32_t codeIndex = -1;  // when the game carries code
  std::string codeText{};    // otherwise; empty writes none
  bool viewsEnabled = false;
  // Written at whatever length the caller gives; neither backgrounds nor views are padded to a
  // fixed count.
  std::vector<RoomBackgroundRecord> backgrounds;
  std::vector<RoomViewRecord> views;
  std::vector<RoomInstanceRecord> instances;
  std::vector<RoomTileRecord> tiles;
  bool physics = false;
  float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
};

struct PathRecord {
  std::string name{};
  int32_t kind = 0;
  bool closed = false;
  int32_t precision = 4;
  struct Point {
    float x, y, speed;
  };
  std::vector<Point> points;
};

struct TimelineRecord {
  std::string name{};
  struct Moment {
    int32_t time;
    int32_t codeIndex;
    std::string text{};
  };
  std::vector<Moment> moments;
};

namespace world_detail {

// An event record: the number, then an offset list holding one action record.
inline Record& EventRecordOf(Chunk& chunk, uint32_t number, int32_t codeIndex, const std::string& text) {
  // The action is created first because the event's list needs its address.
  Record& action = chunk.Add();
  // Twenty slots, all zero but two: codeIndex 7 with text "x += 1" puts 7 in slot 8 and the string
  // in slot 15. Empty text falls through to the last branch, so slot 15 becomes 0 and the later
  // slots keep their places.
  for (int word = 0; word < 20; ++word) {
    if (word == 8) action.I32(codeIndex);
    else if (word == 15 && !text.empty()) action.Str(text);
    else action.U32(0);
  }
  Record& event = chunk.Add();
  event.U32(number).List({&action});
  return event;
}

// An empty string becomes a null entry, not a reference to an empty string.
inline void Text(Record& record, const std::string& text) {
  if (text.empty()) record.Null(); else record.Str(text);
}

}  // namespace world_detail

inline void AddObject(Writer& writer, const ObjectRecord& o, int headerVersion = 13) {
  Chunk& chunk = writer.Get("OBJT");
  Record& record = chunk.AddListed();
  world_detail::Text(record, o.name);
  record.U32(o.sprite).U32(o.visible).U32(o.solid).I32(o.depth).U32(o.persistent).I32(o.parent).I32(o.mask);
  if (headerVersion >= 6) {
    record.U32(o.usesPhysics).U32(o.isSensor).U32(o.shapeKind).F32(o.density).F32(o.restitution);
    // The point count comes before the version 9 fields, while the points themselves follow them;
    // moving either shifts everything after it.
    record.I32(o.collisionGroup).F32(o.linearDamping).F32(o.angularDamping).U32(static_cast<uint32_t>(o.points.size()));
    if (headerVersion >= 9) record.F32(o.friction).U32(o.awake).U32(o.kinematic);
    for (const auto& p : o.points) record.F32(p.first).F32(p.second);
  }
  // Holds pointers to records made by chunk.Add, so those records must keep their addresses while
  // more are added.
  std::vector<const Record*> lists;
  // One pass per type. Events of types 3, 0, 3 give list 0 the second event and list 3 the first
  // and third, in that order.
  for (int type = 0; type < 12; ++type) {
    std::vector<const Record*> events;
    for (const EventRecord& e : o.events)
      if (e.type == type) events.push_back(&world_detail::EventRecordOf(chunk, e.number, e.codeIndex, e.text));
    // Added even when no event matched, since a list's position is what tells its type.
    Record& list = chunk.Add();
    list.List(events);
    lists.push_back(&list);
  }
  record.List(lists);
}

inline void AddRoom(Writer& writer, const RoomRecord& r, int headerVersion = 13) {
  Chunk& chunk = writer.Get("ROOM");
  Record& record = chunk.AddListed();
  // Children are gathered as pointers first, then wrapped in list records, because the room's own
  // fields refer to those lists.
  std::vector<const Record*> backgrounds, views, instances, tiles;
  for (const RoomBackgroundRecord& b : r.backgrounds) {
    Record& e = chunk.Add();
    e.U32(b.visible).U32(b.foreground).I32(b.index).I32(b.x).I32(b.y).U32(b.tileH).U32(b.tileV).I32(b.hspeed);
    e.I32(b.vspeed).U32(b.stretch);
    backgrounds.push_back(&e);
  }
  for (const RoomViewRecord& v : r.views) {
    Record& e = chunk.Add();
    e.U32(v.visible).I32(v.viewX).I32(v.viewY).I32(v.viewWidth).I32(v.viewHeight).I32(v.portX).I32(v.portY);
    e.I32(v.portWidth).I32(v.portHeight).I32(v.hborder).I32(v.vborder).I32(v.hspeed).I32(v.vspeed).I32(v.follow);
    views.push_back(&e);
  }
  for (const RoomInstanceRecord& i : r.instances) {
    Record& e = chunk.Add();
    e.I32(i.x).I32(i.y).I32(i.object).I32(i.id);
    // Text and index share one slot: non-empty text wins and codeIndex is then ignored.
    if (!i.codeText.empty()) e.Str(i.codeText); else e.I32(i.codeIndex);
    e.F32(i.xscale).F32(i.yscale).U32(i.colour).F32(i.rotation);
    instances.push_back(&e);
  }
  for (const RoomTileRecord& t : r.tiles) {
    Record& e = chunk.Add();
    e.I32(t.x).I32(t.y).I32(t.background).I32(t.left).I32(t.top).I32(t.width).I32(t.height).I32(t.depth).I32(t.id);
    e.F32(t.xscale).F32(t.yscale).U32(t.colour);
    tiles.push_back(&e);
  }
  Record& backgroundList = chunk.Add();
  backgroundList.List(backgrounds);
  Record& viewList = chunk.Add();
  viewList.List(views);
  Record& instanceList = chunk.Add();
  instanceList.List(instances);
  Record& tileList = chunk.Add();
  tileList.List(tiles);

  world_detail::Text(record, r.name);
  world_detail::Text(record, r.caption);
  record.I32(r.width).I32(r.height).I32(r.speed).U32(r.persistent).U32(r.colour).U32(r.showColour);
  // The same choice as for instances: the slot holds either the text or the index, never both.
  if (!r.codeText.empty()) record.Str(r.codeText); else record.I32(r.codeIndex);
  record.U32(r.viewsEnabled).Ref(backgroundList).Ref(viewList).Ref(instanceList).Ref(tileList);
  if (headerVersion >= 6) {
    record.U32(r.physics).Zeros(16).F32(r.gravityX).F32(r.gravityY).F32(r.pixelsToMetres);
  }
}

inline void AddPath(Writer& writer, const PathRecord& p) {
  Record& record = writer.Get("PATH").AddListed();
  world_detail::Text(record, p.name);
  // Points lie inline after their count, not behind references: two points give the count 2 and
  // then six floats.
  record.I32(p.kind).U32(p.closed).I32(p.precision).U32(static_cast<uint32_t>(p.points.size()));
  for (const PathRecord::Point& point : p.points) record.F32(point.x).F32(point.y).F32(point.speed);
}

inline void AddTimeline(Writer& writer, const TimelineRecord& t) {
  Chunk& chunk = writer.Get("TMLN");
  Record& record = chunk.AddListed();
  world_detail::Text(record, t.name);
  record.U32(static_cast<uint32_t>(t.moments.size()));
  // Moments keep the caller's order; nothing here sorts them by time.
  for (const TimelineRecord::Moment& m : t.moments) {
    // The event number is always 0, as the time is stored beside the reference in the timeline's
    // own record.
    Record& event = world_detail::EventRecordOf(chunk, 0, m.codeIndex, m.text);
    record.I32(m.time).Ref(event);
  }
}

// A null entry in a world chunk's list.
inline void AddNull(Writer& writer, const char* chunkId) { writer.Get(chunkId).ListNull(); }

}  // namespace gamedata
