// The SHDR reader: records written by the game-data writer load into the table in order with
// every text, each compiled once; damaged records are refused.
#include <cstring>
#include <functional>

#include "../Sprite_Fixture.h"
#include "Shader_Fixture.h"
#include "platform/shader/fake/Shader_FakeCompiler.h"

namespace {

// Each test builds a game image with the writer, and Load() hands its SHDR chunk to
// Shader_LoadChunk, which fills the shader table and compiles through the fake. The fake keeps the
// texts it is given, so a test can check what was compiled and in what order.
class ShaderLoadTest : public SpriteGameTest {
 protected:
  CShaderFakeCompiler fake;

  void SetUp() override {
    SpriteGameTest::SetUp();
    Chunk_SetReader("SHDR", Shader_LoadChunk);
    ShaderCompiler_Set(&fake);
    Shader_ResetTable();
  }
  void TearDown() override {
    Shader_ResetTable();
    // The fake is a member of the fixture and dies with it, so the global pointer to it has to be
    // dropped here.
    ShaderCompiler_Set(nullptr);
    SpriteGameTest::TearDown();
  }
};

TEST_F(ShaderLoadTest, RecordsLoadInOrderWithTheirTextsAndAreCompiled) {
  gamedata::Shader first;
  first.name = "wave";
  first.kind = 3;
  for (int i = 0; i < 8; ++i) first.sources[static_cast<size_t>(i)] = "text" + std::to_string(i);
  // An empty text in the middle must stay in its own slot and not shift the texts after it.
  first.sources[2].clear();
  first.attributes = {"in_Position", "in_Colour"};
  gamedata::Shader second;
  second.name = "glow";
  second.sources[4] = "vertex";
  second.sources[5] = "pixel";
  gamedata::AddShader(writer, first);
  // A null list entry between the records takes no index: the count below is 2 and "glow" gets
  // index 1.
  writer.Get("SHDR").ListNull();
  gamedata::AddShader(writer, second);
  ASSERT_TRUE(Load()) << GameData_LastError();

  ASSERT_EQ(Shader_Count(), 2);
  const CShader* wave = Shader_Lookup(0);
  EXPECT_EQ(wave->index, 0);
  EXPECT_EQ(wave->name, "wave");
  EXPECT_EQ(wave->kind, 3);
  EXPECT_EQ(wave->sources[0], "text0");
  EXPECT_EQ(wave->sources[2], "");
  EXPECT_EQ(wave->sources[7], "text7");
  EXPECT_EQ(wave->attributes, (std::vector<std::string>{"in_Position", "in_Colour"}));
  EXPECT_TRUE(wave->compiled);
  EXPECT_EQ(Shader_Lookup(1)->name, "glow");
  EXPECT_EQ(Shader_Lookup(1)->index, 1);
  // Of the eight texts only 4 and 5, the vertex and pixel pair, reach the compiler, once per
  // shader and in table order.
  EXPECT_EQ(fake.sources, (std::vector<std::string>{"text4", "text5", "vertex", "pixel"}));
}

// A chunk image built by hand: a text, then one record whose fields a case may spoil.
struct RecordImage {
  // Eight zero bytes come first, so the text "name" starts at offset 8, the value the record's
  // fields point to.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
  uint32_t record = 0;

  // Appends the value lowest byte first and returns the offset it was written at.
  uint32_t Put(uint32_t value) {
    uint32_t at = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return at;
  }
  void Set(uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
  uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }

  RecordImage() {
    for (char c : std::string("name")) bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
    while (bytes.size() % 4) bytes.push_back(0);
    // "name" and its zero fill bytes 8 to 12 and padding runs to 16, so the record starts at 16.
    // From there the name is at +0, kind at +4, the sources at +8 to +39, the attribute count at
    // +40 and the one attribute at +44; the image ends at 64.
    record = Put(8);  // name
    Put(1);           // kind
    for (int i = 0; i < 8; ++i) Put(8);
    Put(1);  // attribute count
    Put(8);
  }
};

TEST(ShaderChunkTest, DamagedRecordsAreRefused) {
  CShaderFakeCompiler fake;
  ShaderCompiler_Set(&fake);
  struct Case {
    const char* what;
    std::function<void(RecordImage&, std::vector<uint32_t>&)> spoil;
    bool loads;
  } cases[] = {
      {"intact", [](RecordImage&, std::vector<uint32_t>&) {}, true},
      {"name outside the file", [](RecordImage& r, std::vector<uint32_t>&) { r.Set(r.record, r.Size() + 16); }, false},
      {"source outside the file", [](RecordImage& r, std::vector<uint32_t>&) { r.Set(r.record + 8 + 12, r.Size()); },
       false},
      {"negative attribute count", [](RecordImage& r, std::vector<uint32_t>&) { r.Set(r.record + 40, 0xFFFFFFFFu); },
       false},
      {"attribute count past the file",
       [](RecordImage& r, std::vector<uint32_t>&) { r.Set(r.record + 40, 0x40000000u); }, false},
      {"attribute name outside the file",
       [](RecordImage& r, std::vector<uint32_t>&) { r.Set(r.record + 44, 0x7FFFFFF0u); }, false},
      {"text without its end",
       [](RecordImage& r, std::vector<uint32_t>&) {
         // The name is pointed at the old end, 64, before "abc" is appended there without a zero.
         r.Set(r.record, r.Size());
         for (char ch : std::string("abc")) r.bytes.push_back(static_cast<uint8_t>(ch));
       },
       false},
      {"record cut short", [](RecordImage& r, std::vector<uint32_t>& list) { list = {r.Size() - 8}; }, false},
  };
  for (const Case& c : cases) {
    RecordImage image;
    std::vector<uint32_t> list = {image.record};
    c.spoil(image, list);
    ChunkBlock block(image.bytes);
    ChunkPayload payload{};
    payload.list = list;
    EXPECT_EQ(Shader_LoadChunk(block, payload), c.loads) << c.what;
    if (c.loads) {
      ASSERT_EQ(Shader_Count(), 1);
      EXPECT_EQ(Shader_Lookup(0)->attributes, std::vector<std::string>{"name"});
    }
  }
  // The table is emptied and the pointer cleared before the local fake goes out of scope.
  Shader_ResetTable();
  ShaderCompiler_Set(nullptr);
}

}  // namespace
