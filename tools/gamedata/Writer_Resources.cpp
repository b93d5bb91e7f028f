/*
 * Lays out game resources word by word, each in the chunk for its kind. Where a resource has child
 * records, these are added unlisted and their addresses gathered; the main record then joins the
 * chunk's offset list and points at them through references that the writer fills in later. The
 * object and room layouts follow the header version at the moment of the call, so SetHeader has to
 * come first; otherwise version 13 is assumed.
 */
#include "gamedata/Writer_Resources.h"

namespace gamedata {

namespace {

uint32_t Flag(bool value) { return value ? 1 : 0; }

// Str would put an empty text into the string table and give it a real offset; this writes 0
// instead.
Record& TextOrNull(Record& record, const std::string& text) { return text.empty() ? record.Null() : record.Str(text); }

// An event record {number; offset list of action records}; the action's word 8 is the code index
// and its word 15 the code text.
Record& AddEventRecord(Chunk& chunk, const Event& event) {
  Record& action = chunk.Add();
  // Eight zero words put the code index at byte 32, and six more put the text offset at byte 60,
  // for 64 bytes in all.
  action.Zeros(8 * 4).I32(event.codeIndex).Zeros(6 * 4);
  TextOrNull(action, event.codeText);
  Record& record = chunk.Add();
  record.U32(event.number).List({&action});
  return record;
}

// An offset list record holding the given records.
Record& AddList(Chunk& chunk, const std::vector<const Record*>& items) {
  // Empty input still makes a record with a count of 0, so a reference to it is a real offset.
  Record& list = chunk.Add();
  list.List(items);
  return list;
}

}  // namespace

std::array<uint16_t, 256> CodePageTable() {
  // Code page 1252; its five unassigned values map to themselves.
  static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::array<uint16_t, 256> table{};
  // Every byte first maps to itself, then 0x80 to 0x9F are replaced: 0x80 gives 0x20AC, while 0x41
  // and 0xE9 keep their own values.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(i);
  for (int i = 0; i < 32; ++i) table[0x80 + i] = kHigh[i];
  return table;
}

Record& AddObject(Writer& writer, const Object& o) {
  uint8_t version = writer.HeaderVersion();
  Chunk& chunk = writer.Get("OBJT");
  std::vector<const Record*> eventLists;
  // Each group of events gets a list even when it is empty, so a group's position in o.events is
  // also its position in the object's list.
  for (const std::vector<Event>& events : o.events) {
    std::vector<const Record*> records;
    for (const Event& event : events) records.push_back(&AddEventRecord(chunk, event));
    eventLists.push_back(&AddList(chunk, records));
  }
  Record& record = chunk.AddListed();
  record.Str(o.name).I32(o.sprite).U32(Flag(o.visible)).U32(Flag(o.solid)).I32(o.depth).U32(Flag(o.persistent));
  record.I32(o.parent).I32(o.mask);
  // Below version 6 the event lists follow the mask directly and o.points is not written.
  if (version >= 6) {
    record.U32(Flag(o.usesPhysics)).U32(Flag(o.sensor)).U32(o.shape).F32(o.density).F32(o.restitution);
    // The point count comes before the three words that version 9 adds, and the points themselves
    // come after them.
    record.I32(o.group).F32(o.linearDamping).F32(o.angularDamping).U32(static_cast<uint32_t>(o.points.size()));
    if (version >= 9) record.F32(o.friction).U32(Flag(o.awake)).U32(Flag(o.kinematic));
    for (const auto& [x, y] : o.points) record.F32(x).F32(y);
  }
  record.List(eventLists);
  return record;
}

Record& AddRoom(Writer& writer, const Room& r) {
  Chunk& chunk = writer.Get("ROOM");
  std::vector<const Record*> backgrounds, views, instances, tiles;
  for (const RoomBackground& b : r.backgrounds) {
    Record& e = chunk.Add();
    e.U32(Flag(b.visible)).U32(Flag(b.foreground)).I32(b.index).I32(b.x).I32(b.y).U32(Flag(b.tileH));
    e.U32(Flag(b.tileV)).I32(b.hspeed).I32(b.vspeed).U32(Flag(b.stretch));
    backgrounds.push_back(&e);
  }
  for (const RoomView& v : r.views) {
    Record& e = chunk.Add();
    e.U32(Flag(v.visible)).I32(v.viewX).I32(v.viewY).I32(v.viewWidth).I32(v.viewHeight).I32(v.portX).I32(v.portY);
    e.I32(v.portWidth).I32(v.portHeight).I32(v.borderH).I32(v.borderV).I32(v.speedH).I32(v.speedV).I32(v.follow);
    views.push_back(&e);
  }
  for (const RoomInstance& i : r.instances) {
    Record& e = chunk.Add();
    e.I32(i.x).I32(i.y).I32(i.object).I32(i.id).I32(i.creationCode).F32(i.xscale).F32(i.yscale).U32(i.colour);
    e.F32(i.rotation);
    instances.push_back(&e);
  }
  for (const RoomTile& t : r.tiles) {
    Record& e = chunk.Add();
    e.I32(t.x).I32(t.y).I32(t.background).I32(t.left).I32(t.top).I32(t.width).I32(t.height).I32(t.depth);
    e.I32(t.id).F32(t.xscale).F32(t.yscale).U32(t.colour);
    tiles.push_back(&e);
  }
  // The lists can be made only once their items exist, and the room record below needs an offset
  // for each, even for an empty one.
  Record& backgroundList = AddList(chunk, backgrounds);
  Record& viewList = AddList(chunk, views);
  Record& instanceList = AddList(chunk, instances);
  Record& tileList = AddList(chunk, tiles);
  Record& record = chunk.AddListed();
  record.Str(r.name);
  TextOrNull(record, r.caption);
  record.U32(r.width).U32(r.height).U32(r.speed).U32(Flag(r.persistent)).U32(r.colour).U32(Flag(r.showColour));
  record.I32(r.creationCode).U32(Flag(r.viewsEnabled));
  record.Ref(backgroundList).Ref(viewList).Ref(instanceList).Ref(tileList);
  if (writer.HeaderVersion() >= 6) {
    record.U32(Flag(r.physicsWorld)).Zeros(4 * 4).F32(r.gravityX).F32(r.gravityY).F32(r.pixelsToMetres);
  }
  return record;
}

Record& AddSprite(Writer& writer, const Sprite& s) {
  Record& record = writer.Get("SPRT").AddListed();
  record.Str(s.name).I32(s.width).I32(s.height).I32(s.left).I32(s.right).I32(s.bottom).I32(s.top);
  record.U32(Flag(s.transparent)).U32(Flag(s.smooth)).U32(Flag(s.preload)).I32(s.bboxMode).U32(Flag(s.precise));
  // A null frame takes up a zero offset, so the frames after it keep their index.
  record.I32(s.xorigin).I32(s.yorigin).U32(static_cast<uint32_t>(s.frames.size()));
  for (const Record* frame : s.frames) {
    if (frame) record.Ref(*frame);
    else record.Null();
  }
  record.U32(static_cast<uint32_t>(s.masks.size()));
  // Rows of (width + 7) / 8 bytes, leftmost pixel in the top bit.
  const size_t rowBytes = (static_cast<size_t>(s.width > 0 ? s.width : 0) + 7) / 8;
  // A sprite 10 pixels wide has rows of 2 bytes, and pixel 9 is bit 0x40 of the second. A width of
  // zero or less gives empty rows; a negative width turned into size_t would be huge. Nothing pads
  // the rows or masks to a word.
  for (const std::vector<uint8_t>& mask : s.masks) {
    for (int32_t y = 0; y < s.height; ++y) {
      std::vector<uint8_t> row(rowBytes, 0);
      for (int32_t x = 0; x < s.width; ++x) {
        size_t at = static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x);
        // The source mask has one byte per pixel, row by row, and any nonzero byte sets the bit;
        // pixels past its end count as clear.
        if (at < mask.size() && mask[at]) row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      record.Bytes(row);
    }
  }
  return record;
}

Record& AddBackground(Writer& writer, const Background& b) {
  Record& record = writer.Get("BGND").AddListed();
  record.Str(b.name).U32(Flag(b.transparent)).U32(Flag(b.smooth)).U32(Flag(b.preload));
  if (b.entry) record.Ref(*b.entry);
  else record.Null();
  return record;
}

Record& AddFont(Writer& writer, const Font& f) {
  Chunk& chunk = writer.Get("FONT");
  std::vector<const Record*> glyphs;
  for (const Glyph& g : f.glyphs) {
    Record& glyph = chunk.Add();
    // The closing zero fills the glyph up to eight 16-bit fields, 16 bytes.
    glyph.U16(g.code).I16(g.x).I16(g.y).I16(g.width).I16(g.height).I16(g.shift).I16(g.offset).I16(0);
    glyphs.push_back(&glyph);
  }
  Record& record = chunk.AddListed();
  record.Str(f.name);
  TextOrNull(record, f.face);
  record.I32(f.size).U32(Flag(f.bold)).U32(Flag(f.italic));
  // Three values share this word: first in the low 16 bits, charset from bit 16 and antialias plus
  // one from bit 24. The values 32, 1 and 1 give 0x02010020.
  record.U32(f.first | static_cast<uint32_t>(f.charset) << 16 | static_cast<uint32_t>(f.antialias + 1) << 24);
  record.I32(f.last);
  if (f.entry) record.Ref(*f.entry);
  else record.Null();
  record.F32(f.xscale).F32(f.yscale).List(glyphs);
  return record;
}

Record& AddPath(Writer& writer, const Path& p) {
  Record& record = writer.Get("PATH").AddListed();
  record.Str(p.name).I32(p.kind).U32(Flag(p.closed)).I32(p.precision).U32(static_cast<uint32_t>(p.points.size()));
  for (const PathPoint& point : p.points) record.F32(point.x).F32(point.y).F32(point.speed);
  return record;
}

Record& AddTimeline(Writer& writer, const Timeline& t) {
  Chunk& chunk = writer.Get("TMLN");
  std::vector<const Record*> events;
  // One event record per moment, in the same order, so events[i] belongs to moments[i] below.
  for (const Moment& moment : t.moments) events.push_back(&AddEventRecord(chunk, moment.event));
  Record& record = chunk.AddListed();
  record.Str(t.name).U32(static_cast<uint32_t>(t.moments.size()));
  for (size_t i = 0; i < t.moments.size(); ++i) record.I32(t.moments[i].time).Ref(*events[i]);
  return record;
}

Record& AddScript(Writer& writer, const std::string& name, int32_t codeIndex) {
  return writer.Get("SCPT").AddListed().Str(name).I32(codeIndex);
}

// The record has the same two-word shape as AddScript's, but its second word is the offset of the
// source text in place of a code index.
Record& AddScriptSource(Writer& writer, const std::string& name, const std::string& source) {
  return writer.Get("SCPT").AddListed().Str(name).Str(source);
}

Record& AddShader(Writer& writer, const Shader& s) {
  Record& record = writer.Get("SHDR").AddListed();
  record.Str(s.name).U32(s.kind);
  // No count is written for the sources, so an empty one must still take a word to keep those
  // after it in place.
  for (const std::string& source : s.sources) TextOrNull(record, source);
  record.U32(static_cast<uint32_t>(s.attributes.size()));
  for (const std::string& attribute : s.attributes) record.Str(attribute);
  return record;
}

Record& AddSound(Writer& writer, const Sound& s) {
  Record& record = writer.Get("SOND").AddListed();
  record.Str(s.name).I32(s.kind);
  TextOrNull(record, s.extension);
  TextOrNull(record, s.fileName);
  record.I32(s.effects).F32(s.volume).F32(s.pan).U32(Flag(s.preload)).I32(s.audioId);
  return record;
}

int32_t AddAudio(Writer& writer, const std::vector<uint8_t>& file) {
  Chunk& chunk = writer.Get("AUDO");
  // The length word counts the file's bytes only: a 5-byte file makes a 9-byte record, and the
  // next record starts 12 bytes after this one.
  chunk.AddListed().U32(static_cast<uint32_t>(file.size())).Bytes(file);
  return static_cast<int32_t>(chunk.ListCount() - 1);
}

Record& AddExtension(Writer& writer, const ExtensionPackage& package) {
  Chunk& chunk = writer.Get("EXTN");
  // Works from the inside out, functions, then files, then the package, so that each List call has
  // the addresses of its items.
  std::vector<const Record*> files;
  for (const ExtensionFile& file : package.files) {
    std::vector<const Record*> functions;
    for (const ExtensionFunction& f : file.functions) {
      Record& function = chunk.Add();
      function.Str(f.name).I32(f.id).I32(f.callKind).I32(f.resultKind);
      TextOrNull(function, f.externalName);
      // The argument kinds sit in the function record itself, so its size varies: two arguments
      // make six fixed words and two more, 32 bytes.
      function.U32(static_cast<uint32_t>(f.argumentKinds.size()));
      for (int32_t kind : f.argumentKinds) function.I32(kind);
      functions.push_back(&function);
    }
    Record& record = chunk.Add();
    TextOrNull(record, file.fileName);
    // The final function goes before the initial one; only their position in the record tells them
    // apart.
    TextOrNull(record, file.finalFunction);
    TextOrNull(record, file.initFunction);
    record.I32(file.kind).List(functions);
    files.push_back(&record);
  }
  Record& record = chunk.AddListed();
  TextOrNull(record, package.maker);
  TextOrNull(record, package.name);
  record.List(files);
  return record;
}

}  // namespace gamedata
