// The display, colour, draw-state and primitive built-ins: argument conversion, their messages,
// paths, the pixel read through the current view and the screen saves.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Function_Graphics_Fixture.h"
#include "Graphics_Fixture.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Image_PNG.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "library/LoadSave_Paths.h"
#include "input/Window_ViewMapping.h"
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

  std::unique_ptr<GraphicsFunctions> fn;
  fs::path root;
};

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
