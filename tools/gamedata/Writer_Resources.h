// Records of the resource chunks, written in the layouts their readers expect. Set the header
// first: objects and rooms are laid out by the header's version.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/Writer_File.h"

namespace gamedata {

// One event of an object or timeline moment: its code entry and, optionally, its code text.
struct Event {
  uint32_t number = 0;
  int32_t codeIndex = -1;
  std::string codeText;
};

struct Object {
  std::string name;
  int32_t sprite = -1;
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -100;  // none
  int32_t mask = -1;
  // Physics (header version 6 and later; friction, awake and kinematic from version 9).
  bool usesPhysics = false;
  bool sensor = false;
  uint32_t shape = 1;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<std::pair<float, float>> points;
  // Events by type (0 create ... 11).
  std::array<std::vector<Event>, 12> events;
};

struct RoomBackground {
  bool visible = false, foreground = false;
  int32_t index = -1, x = 0, y = 0;
  bool tileH = true, tileV = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};

struct RoomView {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t borderH = 32, borderV = 32, speedH = -1, speedV = -1, follow = -1;
};

struct RoomInstance {
  int32_t x = 0, y = 0, object = 0, id = 100001, creationCode = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha x 255 in the top byte
  float rotation = 0;
};

struct RoomTile {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 0, height = 0, depth = 0, id = 10000001;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};

struct Room {
  std::string name;
  std::string caption;
  uint32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = true;
  int32_t creationCode = -1;  // a code index, or -1
  bool viewsEnabled = false;
  std::array<RoomBackground, 8> backgrounds;
  std::array<RoomView, 8> views;
  std::vector<RoomInstance> instances;
  std::vector<RoomTile> tiles;
  // Header version 6 and later.
  bool physicsWorld = false;
  float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
};

struct Sprite {
  std::string name;
  int32_t width = 0, height = 0;
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0;
  bool precise = false;
  int32_t xorigin = 0, yorigin = 0;
  std::vector<const Record*> frames;  // texture page entries
  // Collision masks, one byte per pixel (0 or 1), width x height, row by row; packed when written.
  std::vector<std::vector<uint8_t>> masks;
};

struct Background {
  std::string name;
  bool transparent = false, smooth = false, preload = true;
  const Record* entry = nullptr;
};

struct Glyph {
  uint16_t code = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
};

struct Font {
  std::string name;
  std::string face = "Arial";
  int32_t size = 12;
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  uint8_t antialias = 3;
  int32_t last = 127;
  const Record* entry = nullptr;
  float xscale = 1, yscale = 1;
  std::vector<Glyph> glyphs;  // in increasing character order
};

struct PathPoint {
  float x = 0, y = 0, speed = 100;
};

struct Path {
  std::string name;
  int32_t kind = 0;  // 0 straight, 1 smooth
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPoint> points;
};

struct Moment {
  int32_t time = 0;
  Event event;
};

struct Timeline {
  std::string name;
  std::vector<Moment> moments;  // in increasing time
};

struct Shader {
  std::string name;
  uint32_t kind = 1;
  std::array<std::string, 8> sources;  // the fifth is the vertex program, the sixth the pixel program
  std::vector<std::string> attributes;
};

struct Sound {
  std::string name;
  int32_t kind = 0;
  std::string extension = ".wav";
  std::string fileName;
  int32_t effects = 0;
  float volume = 1, pan = 0;
  bool preload = true;
  int32_t audioId = -1;
};

struct ExtensionFunction {
  std::string name;
  int32_t id = 0;  // the function's id is this + 500000
  int32_t callKind = 12;
  int32_t resultKind = 2;
  std::string externalName;
  std::vector<int32_t> argumentKinds;  // 1 string, 2 real
};

struct ExtensionFile {
  std::string fileName;
  std::string finalFunction;
  std::string initFunction;
  int32_t kind = 1;  // 1 DLL, 2 script file
  std::vector<ExtensionFunction> functions;
};

struct ExtensionPackage {
  std::string maker;
  std::string name;
  std::vector<ExtensionFile> files;
};

// Each adds one record to its chunk's list and returns it (the resource index is the list
// position).
Record& AddObject(Writer& writer, const Object& object);
Record& AddRoom(Writer& writer, const Room& room);
Record& AddSprite(Writer& writer, const Sprite& sprite);
Record& AddBackground(Writer& writer, const Background& background);
// The font chunk's code-page table is added after the fonts when the file is built.
Record& AddFont(Writer& writer, const Font& font);
Record& AddPath(Writer& writer, const Path& path);
Record& AddTimeline(Writer& writer, const Timeline& timeline);
// A script bound to a code entry, or (for data without code) to its source text.
Record& AddScript(Writer& writer, const std::string& name, int32_t codeIndex);
Record& AddScriptSource(Writer& writer, const std::string& name, const std::string& source);
Record& AddShader(Writer& writer, const Shader& shader);
Record& AddSound(Writer& writer, const Sound& sound);
// A sound file in the audio chunk; returns its audio id.
int32_t AddAudio(Writer& writer, const std::vector<uint8_t>& file);
Record& AddExtension(Writer& writer, const ExtensionPackage& package);
// An empty resource index: writer.Get(id).ListNull().

// The Unicode code point of each 8-bit character of the font chunk's code page.
std::array<uint16_t, 256> CodePageTable();

}  // namespace gamedata
