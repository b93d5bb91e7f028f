/*
 * Builds the game's content in memory and writes it as one file. Objects and rooms are tables held
 * here, while the sprites, font and sounds are made by code on each build. BuildGameFile passes
 * them, one kind after another, to a single gamedata::Writer that the helpers share. Records refer
 * to one another by position, so the order of the object, sprite and room lists matters. A running
 * instance id goes through the rooms and ends in the header, which is therefore set after them.
 */
#include "game_content/Content_Game.h"

#include <array>
#include <stdexcept>

#include "game_content/Content_Art.h"
#include "game_content/Content_Sound.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "gamedata/Writer_World.h"

namespace game_content {

namespace {

// These values are positions in the list that Objects() returns, and rooms, parents and collision
// events store them as plain numbers. Add or move an object in both places together, or existing
// references will point at a different object.
enum ObjectIndex : int32_t {
  PlayerSpawn = 0, HWall, VWall, Exit, Coin, Ring1, Ring2, Ring3, Ring4, Ring5, Ring6, Spiral1, Spiral2, Spiral3,
  Laser1, Laser2, MirrorU, MirrorL, MirrorD, MirrorR, Mirror1, Mirror2, Wave1, Bullet1, Wave2, Bullet2, Wave3,
  Bullet3, Player, GlobalObject, GlobalDraw, EasyObject, NormalObject, HardObject
};

// An event's number is read according to its type: the other object's index for kCollision, the
// key for key events, and for kStep the begin step (1) or the ordinary one (0).
enum EventType : int32_t { kCreate = 0, kDestroy = 1, kStep = 3, kCollision = 4, kKeyboard = 5, kDraw = 8, kKeyPress = 9 };
constexpr uint32_t kBeginStep = 1;
constexpr int32_t kNone = -100;
constexpr uint32_t kNoSprite = 0xFFFFFFFFu;

// One row of the object table: sprite is a position in DrawSprites() or kNoSprite, and parent is
// an ObjectIndex or kNone.
struct ObjectDef {
  const char* name;
  uint32_t sprite;
  int32_t depth;
  bool solid;
  bool persistent;
  int32_t parent;
  std::vector<gamedata::EventRecord> events;
};

gamedata::EventRecord E(int32_t type, uint32_t number, int32_t code) { return {type, number, code, {}}; }

// Lists the objects in ObjectIndex order. Their code indices run from 0 to 61, each used once, and
// the program binds its routines by them, so an event inserted in the middle means renumbering the
// routines after it.
std::vector<ObjectDef> Objects() {
  std::vector<ObjectDef> objects = {
      {"PlayerSpawn", 0, 94, false, false, kNone,
       {E(kCreate, 0, 0), E(kDestroy, 0, 1), E(kStep, 0, 2), E(kDraw, 0, 3), E(kKeyPress, 45, 4)}},
      {"HWall", 2, 97, true, false, kNone, {E(kDraw, 0, 5)}},
      {"VWall", 3, 97, true, false, kNone, {E(kDraw, 0, 6)}},
      {"Exit", 5, 98, false, false, kNone, {E(kCollision, Player, 7), E(kDraw, 0, 8)}},
      {"Coin", 6, 95, false, false, kNone, {E(kCollision, Player, 9), E(kDraw, 0, 10)}},
  };
  static const char* kRings[6] = {"Ring1", "Ring2", "Ring3", "Ring4", "Ring5", "Ring6"};
  // A ring has only a Create event of its own (11 to 16) and names Wave1 as parent, which has the
  // Step and Draw events. Wave1 comes later in the list, which works because the parent is a
  // number, not a pointer.
  for (int i = 0; i < 6; ++i) objects.push_back({kRings[i], kNoSprite, 0, false, false, Wave1, {E(kCreate, 0, 11 + i)}});
  static const char* kSpirals[3] = {"Spiral1", "Spiral2", "Spiral3"};
  for (int i = 0; i < 3; ++i)
    objects.push_back({kSpirals[i], kNoSprite, 0, false, false, Wave2, {E(kCreate, 0, 17 + i)}});
  objects.push_back({"Laser1", kNoSprite, 0, false, false, Wave3, {E(kCreate, 0, 20)}});
  objects.push_back({"Laser2", kNoSprite, 0, false, false, Wave3, {E(kCreate, 0, 21)}});
  static const char* kMirrors[4] = {"MirrorU", "MirrorL", "MirrorD", "MirrorR"};
  // Each mirror takes two code indices, so MirrorD (i = 2) gets sprite 9, Create 26 and Draw 27.
  for (int i = 0; i < 4; ++i)
    objects.push_back({kMirrors[i], static_cast<uint32_t>(7 + i), 100, false, false, kNone,
                       {E(kCreate, 0, 22 + 2 * i), E(kDraw, 0, 23 + 2 * i)}});
  objects.push_back({"Mirror1", kNoSprite, 102, false, false, kNone, {E(kDraw, 0, 30)}});
  objects.push_back({"Mirror2", kNoSprite, 101, false, false, kNone, {E(kDraw, 0, 31)}});
  static const char* kWaves[3][2] = {{"Wave1", "Bullet1"}, {"Wave2", "Bullet2"}, {"Wave3", "Bullet3"}};
  for (int i = 0; i < 3; ++i) {
    // Each pair takes four indices, three for the wave and one for its bullet: Wave2 (i = 1) has
    // 36, 37 and 38, and Bullet2 has 39.
    int code = 32 + 4 * i;
    objects.push_back({kWaves[i][0], 1, 96, false, false, kNone,
                       {E(kCreate, 0, code), E(kStep, 0, code + 1), E(kDraw, 0, code + 2)}});
    objects.push_back({kWaves[i][1], 4, 200, false, false, kNone, {E(kDraw, 0, code + 3)}});
  }
  objects.push_back({"Player", 0, 99, false, false, kNone,
                     {E(kDestroy, 0, 44), E(kStep, kBeginStep, 45), E(kStep, 0, 46), E(kKeyboard, 75, 47),
                      E(kDraw, 0, 48)}});
  objects.push_back({"GlobalObject", kNoSprite, 0, false, true, kNone,
                     {E(kCreate, 0, 49), E(kDraw, 0, 50), E(kKeyPress, 80, 51), E(kKeyPress, 77, 52),
                      E(kKeyPress, 27, 53)}});
  objects.push_back({"GlobalDraw", kNoSprite, 201, false, true, kNone, {E(kCreate, 0, 54), E(kDraw, 0, 55)}});
  static const char* kPads[3] = {"EasyObject", "NormalObject", "HardObject"};
  for (int i = 0; i < 3; ++i)
    objects.push_back({kPads[i], 5, 98, false, false, kNone, {E(kCollision, Player, 56 + 2 * i), E(kDraw, 0, 57 + 2 * i)}});
  return objects;
}

// A run of walls 32 pixels apart: along x at a fixed y (HWall) or along y at a fixed x (VWall).
struct WallRun {
  int32_t at, from, to;
};

struct Placed {
  int32_t object, x, y;
};

// A room's instances in creation order: `before`, the walls (rows, then columns), then `after`.
struct RoomDef {
  std::vector<Placed> before;
  std::vector<WallRun> rows;     // HWall
  std::vector<WallRun> columns;  // VWall
  std::vector<Placed> after;
};

// The array position becomes the room number. Nothing is clipped to the room's 640 x 640 area:
// room 7 places three of its Ring5 objects at 736, beyond the edge.
std::array<RoomDef, 9> Rooms() {
  return {{
      {{{GlobalDraw, 32, 0}, {Player, 320, 352}, {EasyObject, 224, 288}, {NormalObject, 320, 288},
        {HardObject, 416, 288}},
       {{256, 192, 448}, {384, 192, 448}},
       {{192, 256, 384}, {448, 256, 384}},
       {{GlobalObject, 0, 0}}},
      {{{Exit, 576, 320}},
       {{256, 32, 608}, {384, 32, 608}},
       {{32, 256, 384}, {608, 256, 384}},
       {{PlayerSpawn, 64, 320}, {Ring1, 320, 224}, {Ring1, 320, 416}}},
      {{{Exit, 576, 320}},
       {{256, 32, 608}, {320, 160, 480}, {384, 32, 608}},
       {{32, 256, 384}, {608, 256, 384}},
       {{Coin, 96, 320}, {Coin, 288, 288}, {Coin, 288, 352}, {PlayerSpawn, 576, 320}, {Ring1, 320, 192},
        {Ring1, 320, 448}}},
      {{{Exit, 576, 320}},
       {{128, 128, 512}, {256, 480, 608}, {384, 512, 608}, {512, 128, 512}},
       {{128, 128, 512}, {512, 128, 256}, {512, 384, 512}, {608, 256, 384}},
       {{Coin, 192, 192}, {Coin, 192, 448}, {Coin, 448, 448}, {Coin, 448, 192}, {PlayerSpawn, 576, 320},
        {Spiral1, 320, 320}, {Spiral2, 320, 320}}},
      {{{MirrorU, 288, 384}, {Exit, 480, 480}},
       {{96, 96, 544}, {416, 96, 224}, {416, 416, 544}, {544, 96, 544}},
       {{96, 96, 544}, {320, 96, 320}, {544, 96, 544}},
       {{Coin, 160, 160}, {Coin, 480, 160}, {PlayerSpawn, 160, 480}, {Ring2, 320, 160}, {Ring2, 320, 608}}},
      {{{Exit, 512, 512}},
       {{96, 96, 544}, {544, 96, 544}},
       {{96, 96, 544}, {544, 96, 544}},
       {{Coin, 128, 128}, {Coin, 224, 416}, {Coin, 416, 224}, {PlayerSpawn, 512, 512}, {Laser1, 320, 320},
        {Laser2, 320, 320}, {Ring3, 320, 320}}},
      {{{Exit, 544, 352}},
       {{192, 64, 576}, {320, 160, 576}, {448, 64, 576}},
       {{64, 192, 448}, {576, 192, 448}},
       {{Coin, 544, 288}, {Coin, 96, 224}, {PlayerSpawn, 544, 416}, {Ring1, 128, 480}, {Ring4, 544, 160},
        {Ring4, 512, 480}}},
      {{{MirrorL, 448, 448}, {MirrorU, 448, 448}, {Exit, 480, 480}},
       {{64, 64, 416}, {352, 416, 576}, {416, 64, 352}, {576, 352, 576}},
       {{64, 64, 416}, {352, 416, 576}, {416, 64, 352}, {576, 352, 576}},
       {{Coin, 96, 96}, {Coin, 96, 384}, {Coin, 384, 96}, {PlayerSpawn, 544, 544}, {Ring5, 160, 160},
        {Ring5, 736, 160}, {Ring5, 160, 736}, {Ring5, 736, 736}}},
      {{{Exit, 544, 544}},
       {{64, 64, 576}, {320, 64, 160}, {320, 480, 576}, {576, 64, 576}},
       {{64, 64, 576}, {320, 64, 160}, {320, 480, 576}, {576, 64, 576}},
       {{Coin, 96, 96}, {Coin, 544, 96}, {Coin, 96, 544}, {PlayerSpawn, 544, 544}, {Ring6, 320, 320},
        {Ring4, 320, 320}, {Spiral3, 320, 320}}},
  }};
}

constexpr int32_t kFirstInstanceId = 100000;

std::vector<Placed> InstancesOf(const RoomDef& room) {
  std::vector<Placed> all = room.before;
  // Both ends of a run are included: {256, 192, 448} gives x = 192, 224 and so on to 448, nine
  // walls. Where a row meets a column, as at (192, 256) in room 0, an HWall and a VWall share the
  // spot.
  for (const WallRun& run : room.rows)
    for (int32_t x = run.from; x <= run.to; x += 32) all.push_back({HWall, x, run.at});
  for (const WallRun& run : room.columns)
    for (int32_t y = run.from; y <= run.to; y += 32) all.push_back({VWall, run.at, y});
  all.insert(all.end(), room.after.begin(), room.after.end());
  return all;
}

// Leaves *nextId one past the last id used. The count carries on across rooms, so no two instances
// share an id: room 0 has 34 instances, 100000 to 100033, and room 1 starts at 100034.
void AddRooms(gamedata::Writer& writer, int32_t* nextId) {
  std::array<RoomDef, 9> rooms = Rooms();
  for (size_t r = 0; r < rooms.size(); ++r) {
    gamedata::RoomRecord room;
    room.name = "room" + std::to_string(r);
    room.width = room.height = 640;
    room.speed = 60;
    room.colour = 0;
    room.showColour = true;
    room.backgrounds.resize(8);
    room.views.resize(8);
    for (const Placed& p : InstancesOf(rooms[r])) {
      gamedata::RoomInstanceRecord instance;
      instance.x = p.x;
      instance.y = p.y;
      instance.object = p.object;
      instance.id = (*nextId)++;
      room.instances.push_back(instance);
    }
    gamedata::AddRoom(writer, room);
  }
}

// The source is the rectangle on the page, the target its place in the full frame, and the bounds
// the frame's full size. Source and target have the same size, so trimmed art is offset but not
// scaled.
gamedata::PageEntry EntryOf(int x, int y, int width, int height, int targetX, int targetY, int boundWidth,
                            int boundHeight) {
  gamedata::PageEntry e;
  e.sourceX = static_cast<int16_t>(x);
  e.sourceY = static_cast<int16_t>(y);
  e.sourceWidth = e.targetWidth = static_cast<int16_t>(width);
  e.sourceHeight = e.targetHeight = static_cast<int16_t>(height);
  e.targetX = static_cast<int16_t>(targetX);
  e.targetY = static_cast<int16_t>(targetY);
  e.boundingWidth = static_cast<int16_t>(boundWidth);
  e.boundingHeight = static_cast<int16_t>(boundHeight);
  e.page = 0;
  return e;
}

void AddGraphics(gamedata::Writer& writer) {
  std::vector<SpriteArt> sprites = DrawSprites();
  FontArt font = DrawFont();
  // This has to come before the loop, because it fills in the pageX and pageY from which the page
  // entries are made.
  Image page = ComposePage(sprites, font);
  for (const SpriteArt& art : sprites) {
    gamedata::Sprite sprite;
    sprite.name = art.name;
    sprite.width = art.width;
    sprite.height = art.height;
    sprite.left = art.left;
    sprite.right = art.right;
    sprite.top = art.top;
    sprite.bottom = art.bottom;
    sprite.bboxMode = art.bboxMode;
    sprite.precise = art.precise;
    sprite.xorigin = art.xorigin;
    sprite.yorigin = art.yorigin;
    if (art.hasFrame) {
      sprite.frames.push_back(&writer.AddPageEntry(EntryOf(art.pageX, art.pageY, art.trimWidth, art.trimHeight,
                                                           art.trimX, art.trimY, art.width, art.height)));
      sprite.masks.push_back(art.mask);
    }
    gamedata::AddSprite(writer, sprite);
  }
  gamedata::Font record;
  record.name = "font0";
  record.face = "Gulim";
  record.size = 12;
  record.first = 32;
  record.last = 127;
  record.charset = 1;
  record.antialias = 0xFF;  // stored as the byte after it: 0
  // The glyphs' x and y count from the corner of the font image, so moving the font on the page
  // changes this entry and not the glyphs.
  record.entry = &writer.AddPageEntry(EntryOf(0, kFontPageY, 128, 128, 0, 0, 128, 128));
  for (const GlyphArt& g : font.glyphs)
    record.glyphs.push_back({g.code, g.x, g.y, g.width, g.height, g.shift, g.offset});
  gamedata::AddFont(writer, record);

  // Every entry names page 0, so one page is added. Without it the entries would refer to a
  // missing texture, hence the throw.
  std::vector<uint8_t> png = EncodePng(page);
  if (png.empty()) throw std::runtime_error("the texture page could not be encoded");
  writer.AddTexturePage(png);
}

void AddSounds(gamedata::Writer& writer) {
  struct SoundDef {
    std::vector<int16_t> (*samples)();
    int channels;
  };
  // The row number becomes the sound's name and its place in the file: 0 is the music, 1 death, 2
  // exit and 3 coin.
  const SoundDef sounds[4] = {{MusicSamples, 2}, {DeathSamples, 1}, {ExitSamples, 1}, {CoinSamples, 1}};
  for (int i = 0; i < 4; ++i) {
    gamedata::Sound sound;
    sound.name = "sound" + std::to_string(i);
    sound.kind = 101;  // an uncompressed sample held in the game file
    sound.extension = ".wav";
    sound.fileName = sound.name + ".wav";
    sound.volume = 1;
    sound.pan = 0;
    sound.preload = true;
    sound.audioId = gamedata::AddAudio(writer, WavFile(sounds[i].samples(), sounds[i].channels));
    gamedata::AddSound(writer, sound);
  }
}

}  // namespace

// Throws std::runtime_error when the texture page can't be encoded; WriteGameFile turns that into
// a message.
std::vector<uint8_t> BuildGameFile() {
  gamedata::Writer writer;
  writer.StandardChunks();

  int32_t nextId = kFirstInstanceId;
  gamedata::Header header;
  header.debugFlag = 1;
  header.version = 13;
  header.fileName = "Zarn";
  header.configName = "Default";
  header.gameName = header.displayName = "Zarn";
  header.windowWidth = header.windowHeight = 640;
  header.infoFlags = 0x30;
  header.steamAppId = 0;
  header.roomOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8};

  gamedata::Options options;
  options.words[2] = 1;  // the audio system, not the legacy sounds
  writer.SetOptions(options);

  for (const ObjectDef& def : Objects()) {
    gamedata::ObjectRecord object;
    object.name = def.name;
    object.sprite = def.sprite;
    object.depth = def.depth;
    object.solid = def.solid;
    object.persistent = def.persistent;
    object.parent = def.parent;
    object.events = def.events;
    gamedata::AddObject(writer, object, header.version);
  }
  // Runs before SetHeader because the header stores the last instance id given out.
  AddRooms(writer, &nextId);
  header.instanceIdCounter = static_cast<uint32_t>(nextId - 1);  // the last id given; new ones follow it
  writer.SetHeader(header);
  AddGraphics(writer);
  AddSounds(writer);
  return writer.Build();
}

bool WriteGameFile(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  try {
    // The content is built in full before the file is opened, so a failed build leaves an existing
    // file as it was; opening with "wb" would empty it.
    bytes = BuildGameFile();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may only be written, and fail, at this point.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

}  // namespace game_content
