// The surface built-ins on the OpenGL device: creation and its checks, ids not in use, pixel
// reads at and beyond the edges, copies and PNG saves.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Function_Graphics_Fixture.h"
#include "Graphics_Fixture.h"
#include "graphics/images/Image_PNG.h"
#include "library/LoadSave_Paths.h"

namespace {

namespace fs = std::filesystem;

// Script colours keep red in the low byte and blue in the high one. They are doubles so that they
// pass to the built-ins as reals and compare with what CallReal answers.
constexpr double kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// Runs each built-in by name through fn on the OpenGL device, with saves going to a directory made
// for the test. Surfaces, fn and the directory go before the base class shuts the device down.
class SurfaceFunctionsTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here. fn
    // then stays null and root empty, and TearDown tests both because it runs after a skip too.
    if (IsSkipped()) return;
    fn = std::make_unique<GraphicsFunctions>();
    // The process id keeps test processes running side by side from removing each other's files.
    root = fs::path(::testing::TempDir()) / ("surface_functions_" + std::to_string(::getpid()));
    fs::create_directories(root);
    LoadSave_SetSaveDirectory(root.c_str());
  }
  void TearDown() override {
    // Surfaces are freed while the device that holds them still exists.
    if (fn) Surface_FreeAll();
    fn.reset();
    LoadSave_SetSaveDirectory("");
    if (!root.empty()) fs::remove_all(root);
    GLDeviceTest::TearDown();
  }

  // A w x h surface cleared to `colour` with its top-left 2 x 2 pixels in `corner`.
  double Filled(int w, int h, double colour, double corner) {
    double id = fn->CallReal("surface_create", {w, h});
    EXPECT_GE(id, 0);
    EXPECT_EQ(fn->CallReal("surface_set_target", {id}), 1);
    fn->Call("draw_clear", {colour});
    // The far corner is inclusive, so on the surface this covers pixels 0 and 1 each way. The near
    // corner lies off the surface, so that edge cannot fall inside the green patch.
    fn->Call("draw_rectangle_colour", {-2, -2, 1, 1, corner, corner, corner, corner, 0});
    EXPECT_EQ(fn->CallReal("surface_reset_target", {}), 1);
    return id;
  }

  // Width and height of a PNG in the save area, -1 when it is absent.
  std::pair<int, int> PngSize(const char* name) {
    std::ifstream in(root / name, std::ios::binary);
    if (!in) return {-1, -1};
    // The extra parentheses round the first iterator stop this line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = -1, h = -1;
    Image_DecodePNG(bytes.data(), bytes.size(), &w, &h, false);
    Image_ReleasePNG();
    return {w, h};
  }

  std::unique_ptr<GraphicsFunctions> fn;
  fs::path root;
};

TEST_F(SurfaceFunctionsTest, CreationChecksItsSize) {
  // Sizes are rounded before the check, so 0.4 becomes 0 and is refused like 0.0.
  for (auto [w, h] : {std::pair{0.0, 10.0}, {10.0, -1.0}, {0.4, 10.0}}) {
    EXPECT_EQ(fn->CallReal("surface_create", {w, h}), 0);
    EXPECT_NE(fn->TakeErrors().find("Invalid surface dimensions"), std::string::npos) << w << " x " << h;
  }
  // A refused creation answers 0, which may also be a live id, so the error text and the empty
  // table are what prove that nothing was made.
  for (int id = 0; id < Surface_Count(); ++id) EXPECT_FALSE(Surface_IndexValid(id));
  // Rounds to the nearest whole size: 16.4 gives 16 and 8.6 gives 9.
  double id = fn->CallReal("surface_create", {16.4, 8.6});
  EXPECT_EQ(fn->CallReal("surface_exists", {id}), 1);
  EXPECT_EQ(fn->CallReal("surface_get_width", {id}), 16);
  EXPECT_EQ(fn->CallReal("surface_get_height", {id}), 9);
  EXPECT_GE(fn->CallReal("surface_get_texture", {id}), 0);
  EXPECT_EQ(fn->TakeErrors(), "");
}

TEST_F(SurfaceFunctionsTest, IdsNotInUse) {
  double id = fn->CallReal("surface_create", {8, 8});
  fn->Call("surface_free", {id});
  // Queries answer quietly.
  EXPECT_EQ(fn->CallReal("surface_exists", {id}), 0);
  EXPECT_EQ(fn->CallReal("surface_get_width", {id}), -1);
  EXPECT_EQ(fn->CallReal("surface_get_height", {7}), -1);
  EXPECT_EQ(fn->CallReal("surface_get_texture", {-1}), -1);
  EXPECT_EQ(fn->TakeErrors(), "");

  double live = fn->CallReal("surface_create", {8, 8});
  // The rows below use id + 5 as the unused id, which holds only while the new surface did not get
  // that number.
  ASSERT_NE(live, id + 5);
  // The unused id stands wherever the function takes a surface: first in most rows, last as the
  // source of surface_copy, first as the destination of surface_copy_part.
  struct Case {
    const char* name;
    std::vector<double> args;
  } cases[] = {
      {"surface_free", {id + 5}},
      {"surface_set_target", {id + 5}},
      {"surface_set_target_ext", {0, id + 5}},
      {"draw_surface", {id + 5, 0, 0}},
      {"draw_surface_tiled_ext", {id + 5, 0, 0, 1, 1, 0, 1}},
      {"surface_getpixel", {id + 5, 0, 0}},
      {"surface_copy", {live, 0, 0, id + 5}},
      {"surface_copy_part", {id + 5, 0, 0, live, 0, 0, 4, 4}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> args;
    for (double v : c.args) args.push_back(ScriptValue_Real(v));
    ScriptValue result = ScriptValue_Real(0);
    // The routine is called directly because each row has its own argument count. result starts as
    // real 0 and has to be 0 afterwards.
    GraphicsFamilyEntry(c.name)->routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    EXPECT_EQ(result.real, 0) << c.name;
    EXPECT_NE(fn->TakeErrors().find("Trying to use non-existing surface."), std::string::npos) << c.name;
  }
  // The refused surface_set_target calls must leave target 0 without a surface.
  EXPECT_EQ(Surface_TargetOf(0), -1);
}

TEST_F(SurfaceFunctionsTest, PixelReadsAtAndBeyondTheEdges) {
  double id = Filled(8, 6, kRed, kGreen);
  // The surface is 8 x 6, so the last pixel is (7, 5), and 7.4 still reads column 7. Column 8 and
  // row 6 are the first beyond it and read 0, a colour the surface does not hold.
  struct Case {
    double x, y, expected;
  } cases[] = {
      {3, 3, kRed},   {0, 0, kGreen}, {-5, -2, kGreen},  // a negative position reads at 0
      {7.4, 5, kRed}, {8, 0, 0},      {0, 6, 0},        {100, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fn->CallReal("surface_getpixel", {id, c.x, c.y}), c.expected) << c.x << ", " << c.y;
  EXPECT_EQ(fn->TakeErrors(), "");
}

TEST_F(SurfaceFunctionsTest, CopiesAWholeSurfaceOrAPart) {
  double dest = Filled(8, 8, kBlue, kBlue);
  double source = Filled(4, 4, kRed, kGreen);
  // The 4 x 4 source lands on columns 2 to 5 and rows 3 to 6. (2, 3) gets its green corner and (5,
  // 6) its last red pixel, while (6, 7) lies just outside and stays blue.
  fn->Call("surface_copy", {dest, 2, 3, source});
  EXPECT_EQ(fn->CallReal("surface_getpixel", {dest, 2, 3}), kGreen);
  EXPECT_EQ(fn->CallReal("surface_getpixel", {dest, 5, 6}), kRed);
  EXPECT_EQ(fn->CallReal("surface_getpixel", {dest, 6, 7}), kBlue);
  // Part (0, 0, 1, 1) of the source, the green corner, to (7, 0).
  fn->Call("surface_copy_part", {dest, 7, 0, source, 0, 0, 1, 1});
  EXPECT_EQ(fn->CallReal("surface_getpixel", {dest, 7, 0}), kGreen);
  EXPECT_EQ(fn->CallReal("surface_getpixel", {dest, 6, 0}), kBlue);
  EXPECT_EQ(fn->TakeErrors(), "");
}

TEST_F(SurfaceFunctionsTest, SavesTheSurfaceOrAPart) {
  double id = Filled(8, 6, kRed, kGreen);
  fn->Call("surface_save", {id, "whole.png"});
  // Only columns 4 to 7 exist on the 8 pixel wide surface, yet the file keeps the full 10 x 3
  // asked for.
  fn->Call("surface_save_part", {id, "part.png", 4, 2, 10, 3});  // part of it off the surface
  // A size this large writes no file and reports no error either.
  fn->Call("surface_save_part", {id, "huge.png", 0, 0, 1e6, 1e6});
  EXPECT_EQ(fn->TakeErrors(), "");
  EXPECT_EQ(PngSize("whole.png"), std::make_pair(8, 6));
  EXPECT_EQ(PngSize("part.png"), std::make_pair(10, 3));
  EXPECT_EQ(PngSize("huge.png").first, -1);

  fn->Call("surface_save", {id, ""});
  EXPECT_NE(fn->TakeErrors().find("Trying to save surface to empty image file name."), std::string::npos);
  // A number in place of the file name counts as an empty name and gives the same message.
  fn->Call("surface_save_part", {id, 3, 0, 0, 4, 4});
  EXPECT_NE(fn->TakeErrors().find("Trying to save surface to empty image file name."), std::string::npos);
}

}  // namespace
