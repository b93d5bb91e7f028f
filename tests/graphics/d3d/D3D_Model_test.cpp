// 3D models: recordings per texture, recolouring, how primitives become plain lists, and the
// model file.
#include <fstream>
#include <iterator>

#include "D3D_Fixture.h"
#include "library/File_Test_Fixture.h"

namespace {

// Gives each test its own game and save directories and captures the console output. Saved models
// land in the save directory, and loading finds files in either one.
class ModelTest : public D3DNullTest {
 protected:
  void SetUp() override {
    D3DNullTest::SetUp();
    root = PlatformFiles::MakeUniqueDirectory(PlatformFiles::TempRoot(), "model_test_");
    ASSERT_FALSE(root.empty());
    game = root + "/game";
    save = root + "/save";
    ASSERT_TRUE(PlatformFiles::MakeDirectory(game));
    ASSERT_TRUE(PlatformFiles::MakeDirectory(save));
    LoadSave_SetGameDirectory(game.c_str());
    LoadSave_SetSaveDirectory(save.c_str());
    LoadSave_SetWorkingDirectory(game.c_str());
    savedOutput = g_pConsoleOutput;
    g_pConsoleOutput = &output;
  }
  void TearDown() override {
    // The console pointer refers to a member of this fixture, so it must be put back before the
    // fixture is destroyed.
    g_pConsoleOutput = savedOutput;
    LoadSave_ClearAllowed();
    // Tear-down runs even if the set-up stopped early, so root may still be empty and must not be
    // handed on for deletion.
    if (!root.empty()) PlatformFiles::DeleteTree(root);
    D3DNullTest::TearDown();
  }

  // The marker keeps a file that was never written apart from an empty one. Binary mode keeps \r\n
  // as it stands on disk, which the exact comparisons need.
  std::string ReadSaved(const std::string& name) {
    std::ifstream in(save + "/" + name, std::ios::binary);
    return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : "<missing>";
  }
  void WriteGameFile(const std::string& name, const std::string& bytes) {
    std::ofstream(game + "/" + name, std::ios::binary) << bytes;
  }
  // Script calls return model ids as doubles, while the store is indexed by integers.
  CModel3D* Model(double index) { return Model_Get(static_cast<int64_t>(index)); }

  std::string root, game, save;
  CapturingConsole output;
  tagIConsole* savedOutput = nullptr;
};

// A zero as the model file writes it: four decimals, padded on the left to 11 characters.
const std::string kZero = "     0.0000";

}  // namespace

TEST_F(ModelTest, OneVertexSavesTheExactLinesAndLoadsBack) {
  double m = call("d3d_model_create");
  call("d3d_model_vertex", {m, 1, 2, 3});
  // Saving returns -1 although the file is written, so the test reads the file itself.
  EXPECT_EQ(call("d3d_model_save", {m, "one.d3d"}), -1);
  std::string line = "2     1.0000     2.0000     3.0000";
  // Each command line is its kind and ten values. A vertex uses three, so seven zeros fill the
  // rest.
  for (int i = 0; i < 7; ++i) line += kZero;
  EXPECT_EQ(ReadSaved("one.d3d"), "100\r\n1\r\n" + line + "\r\n");

  double other = call("d3d_model_create");
  EXPECT_EQ(call("d3d_model_load", {other, "one.d3d"}), 1);
  ASSERT_EQ(Model(other)->commands.size(), 1u);
  EXPECT_EQ(Model(other)->commands[0].kind, 2);
  EXPECT_EQ(Model(other)->commands[0].values[2], 3.0f);
}

TEST_F(ModelTest, ShapesAndColoursSurviveARoundTrip) {
  double m = call("d3d_model_create");
  call("d3d_model_cylinder", {m, 0, 0, 0, 10, 10, 10, 1, 1, 0.5, 24});
  call("d3d_model_vertex_colour", {m, 0, 0, 0, 16777215, 0.5});
  call("d3d_model_save", {m, "shapes.d3d"});
  double loaded = call("d3d_model_create");
  call("d3d_model_load", {loaded, "shapes.d3d"});
  const auto& c = Model(loaded)->commands;
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].kind, 11);
  // The argument was 0.5: the flag is stored as 1, not as the number given.
  EXPECT_EQ(c[0].values[8], 1.0f);  // closed
  EXPECT_EQ(c[0].values[9], 24.0f);
  // 16777215 is 2^24 - 1, which a float still holds exactly, so a full colour survives being
  // stored as one.
  EXPECT_EQ(c[1].values[3], 16777215.0f);
  EXPECT_EQ(c[1].values[4], 0.5f);

  double empty = call("d3d_model_create");
  call("d3d_model_save", {empty, "empty.d3d"});
  EXPECT_EQ(ReadSaved("empty.d3d"), "100\r\n0\r\n");
  // Loading replaces what the model held: its two commands are gone, not added to.
  EXPECT_EQ(call("d3d_model_load", {m, "empty.d3d"}), 1);
  EXPECT_TRUE(Model(m)->commands.empty());
}

TEST_F(ModelTest, FilesAreReadLineByLineWhateverTheirLineBreaks) {
  struct Case {
    const char* text;
    size_t commands;
  };
  std::string vertex = "2 1 2 3 0 0 0 0 0 0 0";
  for (const Case& c : {Case{"100 \n1\n2 1 2 3 0 0 0 0 0 0 0\n", 0},          // the version followed by a blank
                        Case{"\r\n\n100\n1\n2 1 2 3 0 0 0 0 0 0 0\n", 1},    // empty lines before the version
                        Case{"100\r\n2\r\n2 1 2 3 0 0 0 0 0 0 0\r\n2 4", 2},  // the last line has no break
                        Case{"100\n5\n2 1 2 3 0 0 0 0 0 0 0\n", 1},           // fewer lines than the count
                        Case{"100\n-3\n2 1 2 3 0 0 0 0 0 0 0\n", 0},          // negative count
                        Case{"100\n2000000000\n2 1 2 3\n", 0},                // a count the data cannot hold
                        Case{"99\n1\n2 1 2 3\n", 0}}) {
    WriteGameFile("m.d3d", c.text);
    double m = call("d3d_model_create");
    // A file that is found gives 1 even if its version or count is rejected; only the number of
    // commands shows what was read.
    EXPECT_EQ(call("d3d_model_load", {m, "m.d3d"}), 1) << c.text;
    ASSERT_EQ(Model(m)->commands.size(), c.commands) << c.text;
    if (c.commands == 2) {
      // Values a line does not give keep those of the line before.
      EXPECT_EQ(Model(m)->commands[1].values[0], 4.0f);
      // The last line, "2 4", sets just the first value, so the third is still the 3 of the line
      // before.
      EXPECT_EQ(Model(m)->commands[1].values[2], 3.0f);
    }
  }
}

TEST_F(ModelTest, LoadReportsAMissingFileAndBadArguments) {
  double m = call("d3d_model_create");
  EXPECT_EQ(call("d3d_model_load", {m, "nowhere.d3d"}), 0);
  // A missing file is reported on the output console, not as a script error, and returns 0;
  // arguments of the wrong type return -1.
  EXPECT_EQ(output.text, "d3d_model_load - unable to find file nowhere.d3d\n");
  EXPECT_EQ(call("d3d_model_load", {"x", "nowhere.d3d"}), -1);
  EXPECT_EQ(call("d3d_model_load", {m, 3}), -1);
  // A bad model index does nothing and says nothing.
  call("d3d_model_vertex", {42, 1, 2, 3});
  call("d3d_model_draw", {-1, 0, 0, 0, -1});
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(ModelTest, StripsAndFansBecomePlainTriangles) {
  GraphicsRecorder recorder(0, -1);
  Vertex3D v[5] = {};
  bool follows[5] = {};
  for (int i = 0; i < 5; ++i) v[i].x = float(i);
  recorder.Record(5, 5, v, follows);
  std::vector<float> xs;
  for (const Vertex3D& p : recorder.triangles.vertices) xs.push_back(p.x);
  // The strip of five gives triangles 0 1 2, 3 2 1 and 2 3 4. Every second one is reversed,
  // because a strip alternates its winding and a plain list does not.
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
  recorder.Record(6, 4, v, follows);
  recorder.Record(3, 3, v, follows);
  recorder.Record(5, 2, v, follows);
  // The fan of four adds two triangles, 9 + 6 = 15 vertices, and the line strip of three adds two
  // lines, 4 vertices. A strip of two vertices is too short for a triangle and adds nothing.
  EXPECT_EQ(recorder.triangles.vertices.size(), 15u);
  EXPECT_EQ(recorder.lines.vertices.size(), 4u);
}

TEST_F(ModelTest, EachTextureGetsOneRecordingDrawnFromDeviceBuffers) {
  double m = call("d3d_model_create");
  call("d3d_model_block", {m, 0, 0, 0, 1, 1, 1, 1, 1});
  call("d3d_model_primitive_begin", {m, 2});
  call("d3d_model_vertex", {m, 0, 0, 0});
  call("d3d_model_vertex", {m, 1, 1, 1});
  call("d3d_model_primitive_end", {m});
  device->ClearLog();
  call("d3d_model_draw", {m, 0, 0, 0, -1});
  call("d3d_model_draw", {m, 5, 0, 0, -1});
  // The position is not part of the recording, so drawing at x = 5 reuses the one made at 0. Only
  // another texture, as below, makes a second.
  ASSERT_EQ(Model(m)->recordings.size(), 1u);
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 4u);  // triangles and lines, twice
  EXPECT_EQ(draws[0]->a, GpuPrim::TriangleList);
  EXPECT_EQ(draws[0]->b, 12u);
  EXPECT_EQ(draws[1]->a, GpuPrim::LineList);
  int slot = Texture_CreateBlank(64, 64, true);
  call("d3d_model_draw", {m, 0, 0, 0, slot});
  EXPECT_EQ(Model(m)->recordings.size(), 2u);
  Matrix4 world;
  Graphics_GetMatrix(MATRIX_WORLD, &world);
  EXPECT_EQ(world.m[3][0], 0.0f);  // the translation of a draw is undone after it
}

// A model of many shapes holds its vertices once in its recording, in lists made to measure, and
// once in one device buffer of exactly their size; drawing it again makes nothing new.
TEST_F(ModelTest, AModelOfManyShapesHoldsItsVerticesInListsAndABufferMadeToMeasure) {
  // With these numbers an ellipsoid takes 32 x 128 x 3 = 12288 vertices, and the model 20 x 12288
  // = 245760.
  constexpr int kShapes = 20, kSteps = 64;
  // Each ellipsoid: kSteps / 2 bands, each a strip of 2 x kSteps triangles.
  constexpr size_t kVertices = static_cast<size_t>(kShapes) * (kSteps / 2) * (2 * kSteps) * 3;
  int32_t model = Model_Create();
  for (int i = 0; i < kShapes; ++i) {
    float x = static_cast<float>(i % 5), y = static_cast<float>(i / 5);
    const float values[10] = {x, y, 0, x + 5, y + 5, 5, 1, 1, kSteps, 0};
    // Command 13 is the ellipsoid: two opposite corners, the two texture repeats and the steps.
    // The tenth value is unused.
    Model_AddCommand(model, 13, values);
  }
  // Buffers created before the draw would otherwise be counted with the model's own.
  device->bufferSizes.clear();
  Model_Draw(model, 0, 0, 0, -1);
  const GraphicsRecorder& recording = *Model_Get(model)->recordings[0];
  EXPECT_EQ(recording.triangles.vertices.size(), kVertices);
  // A list that grows as vertices arrive usually ends with spare capacity, so equality here needs
  // the room reserved for the exact count beforehand.
  EXPECT_EQ(recording.triangles.vertices.capacity(), kVertices);
  EXPECT_EQ(recording.triangles.followsDrawColour.capacity(), kVertices);
  EXPECT_EQ(recording.lines.vertices.capacity() + recording.points.vertices.capacity(), 0u);
  EXPECT_EQ(device->bufferSizes, std::vector<size_t>{kVertices * sizeof(Vertex3D)});
  Model_Draw(model, 1, 0, 0, -1);
  EXPECT_EQ(device->bufferSizes.size(), 1u);
  EXPECT_EQ(recording.triangles.vertices.capacity(), kVertices);
  Model_Destroy(model);
}

TEST_F(ModelTest, OnlyVerticesInTheDrawingColourFollowIt) {
  Draw_SetColour(0x00FF00);
  double m = call("d3d_model_create");
  call("d3d_model_primitive_begin", {m, 4});
  call("d3d_model_vertex", {m, 0, 0, 0});
  // Its own colour is the drawing colour's twin, but it was given: it must keep it.
  call("d3d_model_vertex_colour", {m, 1, 0, 0, 0x00FF00, 1});
  call("d3d_model_vertex_colour", {m, 0, 1, 0, 0x0000FF, 1});
  call("d3d_model_primitive_end", {m});
  call("d3d_model_draw", {m, 0, 0, 0, -1});
  GraphicsRecorder* recording = Model(m)->recordings[0].get();
  // Kept before the drawing colour changes, to show that the second draw leaves this vertex alone.
  uint32_t ownGreen = recording->triangles.vertices[1].colour;
  Draw_SetColour(0xFF0000);
  call("d3d_model_draw", {m, 0, 0, 0, -1});
  const auto& v = recording->triangles.vertices;
  // A vertex that follows the drawing colour has the lowest blue bit cleared, so blue 0xFF becomes
  // 0xFE. A given colour has the lowest red bit set instead, which changes nothing in the full red
  // of the third vertex.
  EXPECT_EQ(v[0].colour, 0xFF0000FEu);
  EXPECT_EQ(v[1].colour, ownGreen);
  EXPECT_EQ(v[2].colour, 0xFFFF0000u | 0x10000u);

  double own = call("d3d_model_create");
  call("d3d_model_primitive_begin", {own, 4});
  call("d3d_model_vertex_colour", {own, 1, 0, 0, 0x00FF00, 1});
  call("d3d_model_primitive_end", {own});
  call("d3d_model_draw", {own, 0, 0, 0, -1});
  // With no vertex following the drawing colour, the recording is marked so that later colour
  // changes pass it by.
  EXPECT_EQ(Model(own)->recordings[0]->baseColour, kRecorderNeverRecolour);
}
