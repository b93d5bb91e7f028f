// The display, colour, draw-state and primitive built-ins: argument conversion, their messages,
// paths, the pixel read through the current view and the screen saves.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <vector>

#include "Function_Graphics_Fixture.h"
#include "Graphics_Fixture.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Image_PNG.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "library/LoadSave_Paths.h"
#include "input/Window_ViewMapping.h"
#include "platform/display/fake/Display_FakeSettings.h"
#include "platform/display/fixed/Display_FixedSettings.h"
#include "world/motion/Path_Class.h"
#include "world/motion/Path_Main.h"
#include "world/run/Run_Global.h"

namespace {

namespace fs = std::filesystem;

class DrawFunctionsTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    fn = std::make_unique<GraphicsFunctions>();
  }
  void TearDown() override {
    fn.reset();
    Path_FreeAll();
    NullDeviceTest::TearDown();
  }

  // The vertices of every draw since the log was cleared, with each draw's primitive kind.
  std::vector<std::pair<uint32_t, std::vector<Vertex24>>> Drawn() {
    Graphics_FlushBatch();
    std::vector<std::pair<uint32_t, std::vector<Vertex24>>> out;
    for (const GpuNullCall* draw : Draws()) {
      std::vector<Vertex24> v(draw->vertices.size() / sizeof(Vertex24));
      std::memcpy(v.data(), draw->vertices.data(), v.size() * sizeof(Vertex24));
      out.emplace_back(draw->a, std::move(v));
    }
    device->ClearLog();
    return out;
  }

  std::unique_ptr<GraphicsFunctions> fn;
};

TEST_F(DrawFunctionsTest, ColourBuiltins) {
  struct Case {
    const char* name;
    double a, b, c;
    double expected;
  } cases[] = {
      {"make_colour_rgb", 256, 0, 0, 256},  // no clamping: red overflows into green
      {"make_color", 255.9, 128.7, 1.2, 0x0180FF},  // parts truncated
      {"make_colour_rgb", -1, 0, 0, -1},
      {"make_colour_hsv", 0, 255, 255, 255},
      {"make_colour_hsv", 300, 255, 255, 0x00FFF6},  // hue keeps its low byte: 44
      {"make_color_hsv", 0, 0, 127.5, 0x808080},     // rounded halves to even
      {"colour_get_red", -1, 0, 0, -1},
      {"colour_get_green", 0x123456, 0, 0, 0x34},
      {"color_get_blue", 16777215, 0, 0, 255},
      {"colour_get_blue", 0x1FF0000, 0, 0, 255},  // the remainder keeps blue in one byte
      {"colour_get_hue", 0x00FF00, 0, 0, 85},
      {"color_get_saturation", 0x808080, 0, 0, 0},
      {"colour_get_value", 0x808080, 0, 0, 128},
      {"merge_colour", 0, 0xFFFFFF, 0.5, 0x808080},
      {"merge_color", 0x0000FF, 0xFF0000, 0.25, 0x4000BF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fn->CallReal(c.name, {c.a, c.b, c.c}), c.expected) << c.name << "(" << c.a << ", " << c.b << ")";
}

TEST_F(DrawFunctionsTest, DrawColourAlphaAndRenderFlags) {
  fn->Call("draw_set_colour", {double(0x1234567)});
  EXPECT_EQ(fn->CallReal("draw_get_color", {}), 0x234567);
  fn->Call("draw_set_alpha", {1.0 / 3.0});
  EXPECT_DOUBLE_EQ(fn->CallReal("draw_get_alpha", {}), 85 / 255.0);

  // The alpha-test and colour-write flags need more than one half; outline flags take one half.
  fn->Call("draw_set_alpha_test", {0.5});
  EXPECT_EQ(fn->CallReal("draw_get_alpha_test", {}), 0);
  fn->Call("draw_set_alpha_test", {0.51});
  EXPECT_EQ(fn->CallReal("draw_get_alpha_test", {}), 1);
  fn->Call("draw_set_alpha_test_ref_value", {126.5});
  EXPECT_EQ(fn->CallReal("draw_get_alpha_test_ref_value", {}), 126);
  fn->Call("draw_set_color_write_enable", {0.5, 0.51, 1, 0});
  EXPECT_EQ(g_RenderSettings.colourWriteMask, 2u | 4u);

  device->ClearLog();
  fn->Call("draw_rectangle", {1, 1, 5, 5, 0.5});
  auto outline = Drawn();
  ASSERT_FALSE(outline.empty());
  EXPECT_EQ(outline[0].first, static_cast<uint32_t>(GpuPrim::LineStrip));
  fn->Call("draw_rectangle", {1, 1, 5, 5, 0.49});
  auto filled = Drawn();
  ASSERT_FALSE(filled.empty());
  EXPECT_NE(filled[0].first, static_cast<uint32_t>(GpuPrim::LineStrip));
  EXPECT_EQ(fn->TakeErrors(), "");
}

// The compiled game's direct entries leave the state the built-ins leave.
TEST_F(DrawFunctionsTest, DirectEntriesMatchTheBuiltins) {
  Draw_SetColourDirect(0x123456);
  Draw_SetAlphaDirect(static_cast<float>(1.0 / 3.0));
  Draw_SetBlendModeDirect(1);
  DrawState direct = g_DrawState;
  RenderSettings directSettings = g_RenderSettings;

  fn->Call("draw_set_blend_mode", {0});
  fn->Call("draw_set_colour", {0});
  fn->Call("draw_set_alpha", {1});
  fn->Call("draw_set_colour", {double(0x123456)});
  fn->Call("draw_set_alpha", {1.0 / 3.0});
  fn->Call("draw_set_blend_mode", {1});
  EXPECT_EQ(g_DrawState.colour, direct.colour);
  EXPECT_EQ(g_DrawState.alpha, 85u);
  EXPECT_EQ(g_DrawState.alpha, direct.alpha);
  EXPECT_EQ(g_RenderSettings.blendSource, directSettings.blendSource);
  EXPECT_EQ(g_RenderSettings.blendDest, directSettings.blendDest);
}

TEST_F(DrawFunctionsTest, DisplayBuiltins) {
  EXPECT_EQ(fn->CallReal("display_get_orientation", {}), 0);

  g_Run.deviceResetRequested = false;
  g_Display.vsync = true;
  fn->Call("display_reset", {260.9});  // the level keeps its low byte; vsync stays as it is
  EXPECT_TRUE(g_Run.deviceResetRequested);
  EXPECT_EQ(g_Display.wantedMultisample, 4);
  EXPECT_TRUE(g_Display.vsync);
  fn->Call("display_reset", {0, 0.9});  // truncated: not above 0
  EXPECT_FALSE(g_Display.vsync);
  EXPECT_EQ(g_Display.wantedMultisample, 0);
  g_Run.deviceResetRequested = false;
}

}  // namespace

namespace DisplaySettings {
static void PrintTo(const Mode& mode, std::ostream* out) {
  *out << mode.width << "x" << mode.height << "x" << mode.bitsPerPixel << " at " << mode.refreshRate << " Hz";
  if (mode.id != 0) *out << " (mode " << mode.id << ")";
}
}  // namespace DisplaySettings

namespace {

class DisplayModesTest : public DrawFunctionsTest {
 protected:
  using Mode = DisplaySettings::Mode;
  static constexpr Mode kDesktop{1920, 1080, 32, 60};

  void SetUp() override {
    DrawFunctionsTest::SetUp();
    display.modes = {kDesktop, {1920, 1080, 32, 75}, {1280, 720, 32, 60}, {800, 600, 32, 60}, {800, 600, 32, 75}};
    display.current = kDesktop;
    DisplaySettings::Install(&display);
  }
  void TearDown() override {
    DisplaySettings::Install(nullptr);
    DrawFunctionsTest::TearDown();
  }

  // A built-in called with the display in the start mode: its result and the mode after it.
  struct Case {
    Mode start;
    const char* name;
    std::vector<double> args;
    double result;
    Mode after;
  };
  void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      display.current = c.start;
      ScriptValue result = c.args.size() == 1 ? fn->Call(c.name, {c.args[0]})
                           : c.args.size() == 2 ? fn->Call(c.name, {c.args[0], c.args[1]})
                                                : fn->Call(c.name, {c.args[0], c.args[1], c.args[2], c.args[3]});
      const std::string what = std::string(c.name) + " " + testing::PrintToString(c.args) + " from " +
                               testing::PrintToString(c.start);
      EXPECT_EQ(result.real, c.result) << what;
      EXPECT_EQ(display.current, c.after) << what;
    }
  }

  FakeDisplaySettings display;
};

// A request names the fields it asks for; the others stay as the display has them, and a request
// no listed mode answers changes nothing.
TEST_F(DisplayModesTest, SetBuiltinsChangeOnlyTheAskedFields) {
  display.modes = {kDesktop,           {1600, 1200, 32, 75}, {1280, 720, 32, 60}, {1152, 864, 32, 75},
                   {800, 600, 32, 60}, {800, 600, 32, 75}};
  ExpectCases({
      {kDesktop, "display_test_all", {800, 600, 0, 0}, 1, kDesktop},  // a test changes nothing
      {kDesktop, "display_test_all", {1024, 768, 0, 0}, 0, kDesktop},
      {kDesktop, "display_test_all", {-1, -1, 75, -1}, 0, kDesktop},  // not at 1920 x 1080
      {kDesktop, "display_test_all", {-1, -1, 60, -1}, 1, kDesktop},
      {{1152, 864, 32, 75}, "display_test_all", {-1, -1, 60, -1}, 0, {1152, 864, 32, 75}},
      {kDesktop, "display_set_frequency", {75}, 0, kDesktop},
      {{1152, 864, 32, 75}, "display_set_frequency", {60}, 0, {1152, 864, 32, 75}},
      {{800, 600, 32, 60}, "display_set_frequency", {75}, 1, {800, 600, 32, 75}},
      {kDesktop, "display_set_size", {800, 600}, 1, {800, 600, 32, 60}},
      {{800, 600, 32, 75}, "display_set_all", {1280, 720, 75, 0}, 0, {800, 600, 32, 75}},  // no 75 Hz there
      {{800, 600, 32, 75}, "display_set_all", {1280, 720, 60, 0}, 1, {1280, 720, 32, 60}},
      {kDesktop, "display_set_colordepth", {16}, 0, kDesktop},
      {kDesktop, "display_set_all", {1024, 768, 60, 32}, 0, kDesktop},
      {kDesktop, "display_set_all", {0, 0, 0, 0}, 1, kDesktop},  // what it shows already
  });
}

// A size alone asks only for that size: the rate and depth are the current ones where the size
// has them, else its nearest ones, the higher of two as near; the rate and depth asked with a size
// still must be there.
TEST_F(DisplayModesTest, ASizeAloneTakesTheNearestRateAndDepthThatSizeHas) {
  display.modes = {kDesktop,           {1920, 1080, 32, 144}, {1152, 864, 32, 75}, {1024, 768, 16, 60},
                   {1024, 768, 24, 60}, {800, 600, 32, 50},   {800, 600, 32, 70},  {800, 600, 32, 56},
                   {640, 480, 16, 60}, {640, 480, 32, 85}, {1280, 720, 32, 102}};
  const Mode at144{1920, 1080, 32, 144};
  ExpectCases({
      {kDesktop, "display_set_size", {1152, 864}, 1, {1152, 864, 32, 75}},  // only at 75 Hz
      {at144, "display_set_size", {1152, 864}, 1, {1152, 864, 32, 75}},
      {kDesktop, "display_set_size", {800, 600}, 1, {800, 600, 32, 56}},  // 56 is nearer 60 than 50
      {{1152, 864, 32, 75}, "display_set_size", {800, 600}, 1, {800, 600, 32, 70}},
      {{1152, 864, 32, 75}, "display_set_size", {1920, 1080}, 1, kDesktop},
      {{1280, 720, 32, 102}, "display_set_size", {1920, 1080}, 1, at144},  // 60 and 144 as near
      {{1024, 768, 24, 60}, "display_set_size", {1920, 1080}, 1, kDesktop},
      {{1152, 864, 32, 75}, "display_set_size", {1024, 768}, 1, {1024, 768, 24, 60}},  // 24 before 16
      {{1152, 864, 32, 75}, "display_set_size", {640, 480}, 1, {640, 480, 32, 85}},
      {{1024, 768, 24, 60}, "display_set_size", {640, 480}, 1, {640, 480, 32, 85}},  // the depth first
      {{1024, 768, 16, 60}, "display_set_size", {640, 480}, 1, {640, 480, 16, 60}},
      {kDesktop, "display_test_all", {1152, 864, 0, 0}, 1, kDesktop},
      {kDesktop, "display_test_all", {1152, 864, 0, -1}, 1, kDesktop},
      {kDesktop, "display_test_all", {1152, 864, 60, 0}, 0, kDesktop},
      {kDesktop, "display_test_all", {1024, 768, 0, 32}, 0, kDesktop},
      {kDesktop, "display_set_all", {640, 480, 0, 16}, 1, {640, 480, 16, 60}},
      {kDesktop, "display_set_size", {1280, 1024}, 0, kDesktop},  // not listed at any rate
      {kDesktop, "display_set_frequency", {144}, 1, at144},
      {kDesktop, "display_set_frequency", {75}, 0, kDesktop},  // a rate alone keeps the size
      {kDesktop, "display_set_colordepth", {16}, 0, kDesktop},
      {kDesktop, "display_set_size", {1920, 1080}, 1, kDesktop},
  });
}

TEST_F(DisplayModesTest, TheGamesEndPutsBackTheModeFromBeforeTheFirstChange) {
  EXPECT_EQ(fn->CallReal("display_set_size", {800, 600}), 1);
  EXPECT_EQ(fn->CallReal("display_set_size", {1280, 720}), 1);
  EXPECT_EQ(fn->CallReal("display_get_width", {}), 1280);
  EXPECT_EQ(fn->CallReal("display_get_frequency", {}), 60);
  Graphics_ShutdownDevice();
  EXPECT_EQ(display.current, kDesktop);
  EXPECT_EQ(display.putBacks, 1);
}

// Two modes whose refresh rates round alike (59.92 Hz and 60 Hz): the display's own one is the
// one kept and the one put back, never the first listed with the same fields.
TEST_F(DisplayModesTest, TheExactModeIsKeptAndPutBack) {
  const Mode own{1024, 768, 32, 60, 2}, alike{1024, 768, 32, 60, 1};
  display.modes = {alike, own, {800, 600, 32, 60, 3}};
  display.current = own;
  EXPECT_EQ(fn->CallReal("display_set_colordepth", {32}), 1);
  EXPECT_EQ(fn->CallReal("display_set_all", {1024, 768, 60, 32}), 1);
  EXPECT_EQ(display.modeSets, 0);
  EXPECT_EQ(display.current, own);

  EXPECT_EQ(fn->CallReal("display_set_size", {800, 600}), 1);
  Graphics_ShutdownDevice();
  EXPECT_EQ(display.current, own);
}

TEST_F(DrawFunctionsTest, DisplayWhoseModeCannotChangeRefusesEveryChange) {
  DisplaySettings::Install(&DisplaySettings::FixedBackend());
  const double width = fn->CallReal("display_get_width", {}), height = fn->CallReal("display_get_height", {});
  EXPECT_EQ(fn->CallReal("display_test_all", {width, height, 0, 0}), 1);
  EXPECT_EQ(fn->CallReal("display_test_all", {width + 1, height, 0, 0}), 0);
  EXPECT_EQ(fn->CallReal("display_set_size", {width, height}), 0);
  EXPECT_EQ(fn->CallReal("display_set_all", {0, 0, 0, 0}), 0);
  DisplaySettings::Install(nullptr);
}

TEST_F(DrawFunctionsTest, MessagesOfBadArguments) {
  g_Run.drawEventFlag = true;
  struct Case {
    const char* name;
    std::vector<const char*> text;  // string arguments (a null entry is the real 0)
    int count;
    const char* message;
  } cases[] = {
      {"draw_enable_drawevent", {}, 0, "Illegal argument count"},
      {"draw_enable_drawevent", {"1"}, 1, "Illegal argument type"},
      {"screen_save", {""}, 1, "Trying to save screen to empty image file name."},
      {"screen_save", {}, 0, "Trying to save screen to empty image file name."},
      {"screen_save", {nullptr}, 1, "Trying to save screen to empty image file name."},
      {"screen_save_part", {"", nullptr, nullptr, nullptr, nullptr}, 5,
       "Trying to save screen to empty image file name."},
      {"draw_path", {nullptr, nullptr, nullptr, nullptr}, 4, "Trying to drawn non-existing path."},
  };
  for (const Case& c : cases) {
    ScriptValue args[5];
    for (int i = 0; i < c.count; ++i) args[i] = c.text[i] ? ScriptValue_String(c.text[i]) : ScriptValue_Real(0);
    const BuiltinFunctionEntry* entry = GraphicsFamilyEntry(c.name);
    ASSERT_NE(entry, nullptr);
    ScriptValue result = ScriptValue_Real(0);
    entry->routine(result, nullptr, nullptr, c.count, args);
    for (int i = 0; i < c.count; ++i) ScriptValue_Free(&args[i]);
    EXPECT_NE(fn->TakeErrors().find(c.message), std::string::npos) << c.name << " with " << c.count;
  }
  EXPECT_TRUE(g_Run.drawEventFlag);
  fn->Call("draw_enable_drawevent", {0.49});
  EXPECT_FALSE(g_Run.drawEventFlag);
  fn->Call("draw_enable_drawevent", {0.5});
  EXPECT_TRUE(g_Run.drawEventFlag);
}

TEST_F(DrawFunctionsTest, PathsDrawRelativeToTheirStartOrWhereTheyLie) {
  int32_t index = Path_Add();
  CMotionPath* path = Path_Get(index);
  ASSERT_NE(path, nullptr);
  path->SetClosed(false);
  path->AddPoint(10, 20, 100);
  path->AddPoint(50, 20, 100);

  fn->Call("draw_path", {double(index), 100, 50, 0});
  auto relative = Drawn();
  ASSERT_EQ(relative.size(), 1u);
  EXPECT_EQ(relative[0].first, static_cast<uint32_t>(GpuPrim::LineStrip));
  ASSERT_EQ(relative[0].second.size(), 11u);  // 40 long: 10 segments

  fn->Call("draw_path", {double(index), 100, 50, 1});
  auto absolute = Drawn();
  ASSERT_EQ(absolute.size(), 1u);
  ASSERT_EQ(absolute[0].second.size(), 11u);
  // Relative: the start moves to (100, 50); absolute: the path stays at (10, 20).
  EXPECT_FLOAT_EQ(relative[0].second[0].x - absolute[0].second[0].x, 90.0f);
  EXPECT_FLOAT_EQ(relative[0].second[0].y - absolute[0].second[0].y, 30.0f);
  EXPECT_FLOAT_EQ(absolute[0].second[10].x - absolute[0].second[0].x, 40.0f);
  EXPECT_EQ(fn->TakeErrors(), "");
}

class DrawFunctionsGLTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    if (IsSkipped()) return;
    fn = std::make_unique<GraphicsFunctions>();
    root = fs::path(::testing::TempDir()) / ("draw_functions_" + std::to_string(::getpid()));
    fs::create_directories(root);
    LoadSave_SetSaveDirectory(root.c_str());
  }
  void TearDown() override {
    fn.reset();
    Window_ClearViewMappings();
    g_Run.viewCurrent = 0;
    LoadSave_SetSaveDirectory("");
    if (!root.empty()) fs::remove_all(root);
    GLDeviceTest::TearDown();
  }

  // Width, height and the pixels (0xAARRGGBB) of a PNG in the save area; width -1 when absent.
  struct Png {
    int width = -1, height = -1;
    std::vector<uint32_t> pixels;
  };
  Png ReadPng(const char* name) {
    Png png;
    std::ifstream in(root / name, std::ios::binary);
    if (!in) return png;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint8_t* pixels = Image_DecodePNG(bytes.data(), bytes.size(), &png.width, &png.height, false);
    if (pixels) {
      png.pixels.resize(static_cast<size_t>(png.width) * png.height);
      std::memcpy(png.pixels.data(), pixels, png.pixels.size() * 4);
    }
    Image_ReleasePNG();
    return png;
  }

  // The lit pixels of the screen, or of a surface, as "x,y" strings.
  static std::set<std::string> Lit(const std::vector<uint32_t>& pixels, int width) {
    std::set<std::string> out;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i] != 0) out.insert(std::to_string(i % width) + "," + std::to_string(i / width));
    return out;
  }
  std::vector<uint32_t> SurfacePixels(int surface) {
    int w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    uint8_t* bytes = Graphics_ReadTextureRect(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, w, h);
    EXPECT_NE(bytes, nullptr);
    if (!bytes) return out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16;
    MemoryManager::Free(bytes);
    return out;
  }

  std::unique_ptr<GraphicsFunctions> fn;
  fs::path root;
};

std::set<std::string> Pixels(std::initializer_list<std::pair<int, int>> points) {
  std::set<std::string> out;
  for (auto [x, y] : points) out.insert(std::to_string(x) + "," + std::to_string(y));
  return out;
}
std::set<std::string> Span(int x1, int y1, int x2, int y2) {  // a straight or 45-degree run, both ends in
  std::set<std::string> out;
  int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  for (int i = 0; i <= n; ++i)
    out.insert(std::to_string(x1 + (x2 - x1) * i / n) + "," + std::to_string(y1 + (y2 - y1) * i / n));
  return out;
}
std::set<std::string> Outline(int x1, int y1, int x2, int y2) {
  std::set<std::string> out;
  for (auto part : {Span(x1, y1, x2, y1), Span(x2, y1, x2, y2), Span(x2, y2, x1, y2), Span(x1, y2, x1, y1)})
    out.insert(part.begin(), part.end());
  return out;
}

TEST_F(DrawFunctionsGLTest, GetPixelReadsThroughTheCurrentView) {
  fn->Call("draw_point_colour", {5, 6, 255});
  EXPECT_EQ(fn->CallReal("draw_getpixel", {5, 6}), 255);
  // View 1 shows the room from (100, 200) in a port at (0, 0).
  Window_SetViewMapping(1, 0, 0, kWidth, kHeight, 100, 200, kWidth, kHeight, 0, 0);
  g_Run.viewCurrent = 1;
  EXPECT_EQ(fn->CallReal("draw_getpixel", {105, 206}), 255);
  EXPECT_EQ(fn->CallReal("draw_getpixel", {5, 6}), 0);
  // A view twice enlarged: the real room position is mapped, then rounded.
  Window_SetViewMapping(1, 0, 0, kWidth, kHeight, 0, 0, kWidth / 2, kHeight / 2, 0, 0);
  fn->Call("draw_point_colour", {21, 6, 0x00FF00});
  fn->Call("draw_point_colour", {29, 6, 0xFF0000});
  EXPECT_EQ(fn->CallReal("draw_getpixel", {10.4, 3}), 0x00FF00);
  EXPECT_EQ(fn->CallReal("draw_getpixel", {14.3, 3}), 0xFF0000);
}

// Points and lines sit one pixel right and down of their coordinates; a position just past a
// pixel boundary is in the next pixel, and a line's last pixel is drawn.
TEST_F(DrawFunctionsGLTest, PointsAndLinesCoverTheirPixelsToTheLastOne) {
  const double white = 0xFFFFFF;
  struct Case {
    const char* name;
    std::function<void(GraphicsFunctions&)> draw;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"point just past a boundary", [](GraphicsFunctions& f) { f.Call("draw_point", {10.01, 10.01}); }, Pixels({{11, 11}})},
      {"point on a boundary", [](GraphicsFunctions& f) { f.Call("draw_point", {5, 7}); }, Pixels({{5, 7}})},
      {"line just past a column boundary", [](GraphicsFunctions& f) { f.Call("draw_line", {29.01, 5, 29.01, 15}); },
       Span(30, 6, 30, 15)},
      {"line on pixel boundaries", [](GraphicsFunctions& f) { f.Call("draw_line", {10, 10, 20, 10}); }, Span(11, 10, 20, 10)},
      {"horizontal line through centres", [](GraphicsFunctions& f) { f.Call("draw_line", {9.5, 30.5, 19.5, 30.5}); },
       Span(10, 31, 20, 31)},
      {"vertical line through centres", [](GraphicsFunctions& f) { f.Call("draw_line", {40.5, 9.5, 40.5, 19.5}); },
       Span(41, 10, 41, 20)},
      {"diagonal line through centres", [](GraphicsFunctions& f) { f.Call("draw_line", {9.5, 9.5, 19.5, 19.5}); },
       Span(10, 10, 20, 20)},
      {"line of two colours", [white](GraphicsFunctions& f) { f.Call("draw_line_colour", {19.5, 40.5, 9.5, 40.5, white, white}); },
       Span(20, 41, 10, 41)},
      {"colour rectangle outline", [white](GraphicsFunctions& f) {
         f.Call("draw_rectangle_colour", {40, 20, 50, 30, white, white, white, white, 1});
       },
       Outline(40, 20, 51, 31)},
  };
  fn->Call("draw_set_colour", {white});
  for (const Case& c : cases) {
    Draw_Clear(0xFF000000u);
    c.draw(*fn);
    EXPECT_EQ(Lit(Screen(), kWidth), c.expected) << c.name;
  }
  // Half-transparent, every pixel is drawn once: last pixels never land on pixels already drawn.
  fn->Call("draw_set_alpha", {0.5});
  for (const Case& c : cases) {
    Draw_Clear(0xFF000000u);
    c.draw(*fn);
    std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(std::set<uint32_t>(screen.begin(), screen.end()), (std::set<uint32_t>{0, 0x7F7F7F})) << c.name;
  }
  // Flat shaded, the last pixel takes the line's colour: its first vertex's.
  fn->Call("draw_set_alpha", {1});
  RenderState_SetShading(false);
  Draw_Clear(0xFF000000u);
  fn->Call("draw_line_colour", {9.5, 30.5, 19.5, 30.5, 255, 0xFF0000});
  RenderState_SetShading(true);
  std::vector<uint32_t> screen = Screen();
  EXPECT_EQ(std::set<uint32_t>(screen.begin(), screen.end()), (std::set<uint32_t>{0, 255}));
  EXPECT_EQ(screen[31 * kWidth + 20], 255u);
  EXPECT_EQ(fn->TakeErrors(), "");
}

TEST_F(DrawFunctionsGLTest, HealthbarBorderLiesOutsideTheBar) {
  Draw_Clear(0xFFFFFFFFu);
  fn->Call("draw_healthbar", {10, 35, 30, 42, 100, 0, 255, 255, 0, 0, 1});
  const std::vector<uint32_t> screen = Screen();
  auto at = [&](int x, int y) { return screen[y * kWidth + x]; };
  EXPECT_EQ(at(11, 36), 255u);  // the bar, red, from (11, 36) to (30, 42)
  EXPECT_EQ(at(30, 42), 255u);
  EXPECT_EQ(at(20, 39), 255u);
  for (auto [x, y] : {std::pair{10, 39}, {31, 39}, {20, 35}, {20, 43}, {10, 35}, {31, 43}})
    EXPECT_EQ(at(x, y), 0u) << "border at " << x << "," << y;
  EXPECT_EQ(at(32, 39), 0xFFFFFFu);
  EXPECT_EQ(at(20, 44), 0xFFFFFFu);
}

// A surface target takes the room's half-pixel reference, not its own size: a 64 x 64 surface in
// a 320 x 240 room moves by a tenth of a pixel; a port twice its view's size moves not at all.
TEST_F(DrawFunctionsGLTest, SurfaceTargetsUseTheRoomsHalfPixel) {
  static ProjectionReference room;
  room = ProjectionReference{};
  room.hasRoom = true;
  room.roomWidth = 320;
  room.roomHeight = 240;
  Graphics_SetProjectionReferenceSource([] { return room; });
  int surface = Surface_Create(64, 64);
  ASSERT_GE(surface, 0);
  struct Case {
    const char* name;
    std::function<void(GraphicsFunctions&)> draw;
    std::set<std::string> expected;
  };
  std::set<std::string> square;
  for (int y = 21; y <= 31; ++y)
    for (int x = 21; x <= 31; ++x) square.insert(std::to_string(x) + "," + std::to_string(y));
  const Case cases[] = {
      {"point", [](GraphicsFunctions& f) { f.Call("draw_point", {10, 10}); }, Pixels({{11, 11}})},
      {"rectangle", [](GraphicsFunctions& f) { f.Call("draw_rectangle", {20.5, 20.5, 30.5, 30.5, 0}); }, square},
      {"line", [](GraphicsFunctions& f) { f.Call("draw_line", {0, 55, 9, 55}); }, Span(1, 56, 10, 56)},
  };
  fn->Call("draw_set_colour", {0xFFFFFF});
  for (const Case& c : cases) {
    ASSERT_TRUE(Surface_SetTarget(surface));
    Draw_Clear(0xFF000000u);
    c.draw(*fn);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Lit(SurfacePixels(surface), 64), c.expected) << c.name;
  }

  // A view of 32 x 32 from (0, 0) in a port of 64 x 64, drawn into a surface of the port's size:
  // an 8-pixel square at room x 10.25 covers surface columns 21 to 36.
  room.viewsEnabled = room.view0Visible = true;
  room.portWidth = room.portHeight = 64;
  room.viewWidth = room.viewHeight = 32;
  ASSERT_TRUE(Surface_SetTarget(surface));
  Graphics_SetViewTransform(0, 0, 32, 32, 0);
  Draw_Clear(0xFF000000u);
  uint32_t pixels[64];
  std::fill(std::begin(pixels), std::end(pixels), 0xFFFFFFFFu);
  int slot = Texture_CreateFromImage(8, 8, pixels, sizeof(pixels));
  ASSERT_GE(slot, 0);
  Texture_Draw(slot, 10.25f, 4.0f);
  ASSERT_TRUE(Surface_ResetTarget());
  std::vector<uint32_t> drawn = SurfacePixels(surface);
  std::set<int> columns;
  for (size_t i = 0; i < drawn.size(); ++i)
    if (drawn[i] != 0) columns.insert(static_cast<int>(i % 64));
  EXPECT_EQ(*columns.begin(), 21);
  EXPECT_EQ(*columns.rbegin(), 36);
  Surface_Free(surface);
}

// A run-time sprite's frame has an entry of its own: its texture value is an entry reference, and
// texture coordinates 0..1 on it cover the frame, not the whole texture the frame was put in.
TEST_F(DrawFunctionsGLTest, RunTimeSpriteTextureValuesMapOntoTheFrame) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(kBitmapFormat32Bit);
  bitmap.SetWidth(10);
  bitmap.SetHeight(10);
  uint8_t* row = nullptr;
  int pitch = 0;
  uint8_t* block = bitmap.Lock(0, &row, &pitch);
  ASSERT_NE(block, nullptr);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) std::memcpy(block + y * pitch + x * 4, "\x00\x00\xFF\xFF", 4);  // red
  int32_t index = Sprite_AppendEmpty();
  Sprite_Lookup(index)->CreateFromBitmap(&bitmap, false, false, false, true, 0, 0, true);
  fn->Call("draw_set_colour", {0xFFFFFF});
  double texture = fn->CallReal("sprite_get_texture", {index, 0});
  EXPECT_GE(texture, 2048);
  EXPECT_FALSE(Texture_Exists(static_cast<int64_t>(texture)));
  EXPECT_EQ(fn->CallReal("texture_exists", {texture}), 1);

  fn->Call("draw_primitive_begin_texture", {5, texture});
  fn->Call("draw_vertex_texture", {0, 0, 0, 0});
  fn->Call("draw_vertex_texture", {20, 0, 1, 0});
  fn->Call("draw_vertex_texture", {0, 20, 0, 1});
  fn->Call("draw_vertex_texture", {20, 20, 1, 1});
  fn->Call("draw_primitive_end", {});
  EXPECT_EQ(Graphics_GetPixel(1, 1), 255u);
  EXPECT_EQ(Graphics_GetPixel(19, 19), 255u);
  EXPECT_EQ(Graphics_GetPixel(21, 21), 0u);
  EXPECT_EQ(fn->TakeErrors(), "");
  Sprite_Remove(index);
}

TEST_F(DrawFunctionsGLTest, ScreenSavesWriteTheSurfaceOrAPartCutToIt) {
  fn->Call("draw_clear", {double(0xFF0000)});  // blue
  fn->Call("draw_rectangle_colour", {0, 0, 9, 9, 255, 255, 255, 255, 0});
  fn->Call("screen_save", {"shots/full.png"});
  fn->Call("screen_save_part", {"part.png", -5, -2, 20, 10});
  fn->Call("screen_save_part", {"edge.png", 60, 40, 100, 100});
  fn->Call("screen_save_part", {"none.png", 70, 0, 10, 10});
  EXPECT_EQ(fn->TakeErrors(), "");

  Png full = ReadPng("shots/full.png");
  ASSERT_EQ(full.width, kWidth);
  ASSERT_EQ(full.height, kHeight);
  EXPECT_EQ(full.pixels[5 * kWidth + 5] & 0xFFFFFF, 0xFF0000u);    // red, as the file holds it
  EXPECT_EQ(full.pixels[20 * kWidth + 20] & 0xFFFFFF, 0x0000FFu);  // blue

  Png part = ReadPng("part.png");  // (-5, -2, 20, 10) is (0, 0, 15, 8)
  EXPECT_EQ(part.width, 15);
  EXPECT_EQ(part.height, 8);
  ASSERT_EQ(part.pixels.size(), 15u * 8u);
  EXPECT_EQ(part.pixels[5 * 15 + 5] & 0xFFFFFF, 0xFF0000u);
  Png edge = ReadPng("edge.png");  // cut to what lies on the surface
  EXPECT_EQ(edge.width, 4);
  EXPECT_EQ(edge.height, 8);
  EXPECT_EQ(ReadPng("none.png").width, -1);
}

}  // namespace
