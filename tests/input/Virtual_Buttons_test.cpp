/*
 * Drives the on-screen button table the way a running game would: filled from options text or by
 * hand, drawn, updated from touch records, then saved and loaded through a buffer. The fixture
 * replaces the display with hooks for a 1280x960 back buffer over a 640x480 GUI, so one GUI unit
 * is two pixels. Buttons, touches and input state are global, which is why each test starts from a
 * reset table and a fresh input state.
 */
#include "input/Virtual_Buttons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/compiler/Code_Constant.h"
#include "library/Buffer_Interface.h"
#include "library/Ini_File.h"
#include "input/IO_Input.h"

namespace {

// Drawing writes raw vertices into the hook's memory, so this layout has to match field for field.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The hooks capture nothing, so what they record has to live in globals.
std::vector<Vertex> g_vertices;
int g_overlays = 0;

class VirtualButtons : public testing::Test {
 protected:
  // The constants come first because key names such as VK_LEFT are looked up in them when a test
  // reads its options.
  void SetUp() override {
    Code_Constant_Free();
    Code_Constant_InitBuiltIns();
    IO_InitVirtualButtons();
    IO_GameState() = GameInputState{};
    g_vertices.clear();
    g_overlays = 0;
    VirtualButtonHooks hooks;
    hooks.backBufferSize = [](int32_t* w, int32_t* h) {
      *w = 1280;
      *h = 960;
    };
    hooks.guiSize = [](int32_t* w, int32_t* h) {
      *w = 640;
      *h = 480;
      return true;
    };
    hooks.beginOverlay = [] { ++g_overlays; };
    hooks.allocTriangles = [](int count) -> void* {
      // Replaces the earlier contents, so only the latest allocation can be inspected.
      g_vertices.assign(static_cast<size_t>(count), Vertex{});
      return g_vertices.data();
    };
    IO_SetVirtualButtonHooks(hooks);
  }
  void TearDown() override {
    // Puts default hooks back so that later code does not draw into this test's globals.
    IO_SetVirtualButtonHooks(VirtualButtonHooks());
    Code_Constant_Free();
  }

  static void Read(const char* text) {
    IniFile ini;
    ini.OpenFromString(text);
    IO_ReadVirtualButtonsIni(ini);
  }
  // Takes the first free slot and returns its index. The table must not be full, because the index
  // would then be -1.
  static int Add(int x, int y, int w, int h, int key, int mouse) {
    int i = IO_FindFreeVirtualButton();
    VirtualButton& b = IO_VirtualButtons()[i];
    // Only the active flag is set, so the button stays hidden until a test adds the visible flag.
    // The right and bottom edges are stored as well as the size.
    b = VirtualButton{kVirtualButtonActive, static_cast<int16_t>(i), x, y, x + w, y + h, w, h, 0, 0, key, mouse};
    return i;
  }
  // A touch in back-buffer pixels (twice the GUI size here).
  static void Touch(int x, int y) {
    for (int i = 0; i < kTouchPointCount; ++i) {
      TouchPoint& t = IO_TouchPoints()[i];
      // A pending record still waits for an update, so several touches made before one update land
      // in successive records.
      if (t.flags & kTouchPending) continue;
      t = TouchPoint{kTouchPending, x, y, {0, 0}};
      return;
    }
  }
};

TEST_F(VirtualButtons, OptionsFileKeysNameCharactersConstantsAndMouseButtons) {
  Read(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\nTEXTURE=buttons.png\n"
      "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nKEY=A\n"
      "[IO_BUTTON_1]\nKEY=VK_LEFT\n"
      "[IO_BUTTON_2]\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
      "[IO_BUTTON_3]\nKEY=VK_NOSUCHKEY\n");
  const VirtualButton* b = IO_VirtualButtons();
  EXPECT_EQ(b[0].key, 65);
  // The edges are derived: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(b[0].right, 40);
  EXPECT_EQ(b[0].bottom, 60);
  EXPECT_EQ(b[1].key, 37);
  EXPECT_EQ(b[2].key, 0);
  EXPECT_EQ(b[2].mouseButton, 1);
  // An unknown name gives key 0, yet the button itself is still created.
  EXPECT_EQ(b[3].key, 0);
  EXPECT_EQ(b[3].flags, kVirtualButtonActive);  // read buttons start hidden
  EXPECT_EQ(b[4].flags, 0);

  IO_DrawVirtualButtons();
  EXPECT_EQ(g_overlays, 0);
  IO_ClearVirtualButtons();
  EXPECT_EQ(IO_FindFreeVirtualButton(), 0);
}

TEST_F(VirtualButtons, AnOversizedButtonCountFillsTheTableAndNoMore) {
  Read("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=100000\n");
  EXPECT_EQ(IO_FindFreeVirtualButton(), -1);
  EXPECT_EQ(IO_VirtualButtonCount(), kVirtualButtonCount);
}

TEST_F(VirtualButtons, VisibleButtonsDrawAsTwoWhiteTrianglesInBackBufferPixels) {
  int i = Add(10, 20, 30, 40, 65, 0);
  // Adds no vertices: the six expected below all belong to the first button.
  Add(0, 0, 5, 5, 66, 0);  // hidden
  IO_VirtualButtons()[i].flags |= kVirtualButtonVisible;
  IO_DrawVirtualButtons();
  ASSERT_EQ(g_vertices.size(), 6u);
  // GUI corners (10, 20) and (40, 60) doubled, going round the rectangle with the diagonal shared.
  const float expected[6][2] = {{20, 40}, {80, 40}, {80, 120}, {80, 120}, {20, 120}, {20, 40}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(g_vertices[k].x, expected[k][0]);
    EXPECT_EQ(g_vertices[k].y, expected[k][1]);
    EXPECT_EQ(g_vertices[k].z, 0.5f);
    EXPECT_EQ(g_vertices[k].colour, 0xFFFFFFFFu);
  }
}

TEST_F(VirtualButtons, TouchesPressHoldAndReleaseOnlyTheFirst32Records) {
  Add(10, 10, 20, 20, 65, 0);
  Add(100, 100, 20, 20, 0, 2);
  GameInputState& in = IO_GameState();

  Touch(40, 40);    // GUI (20, 20): inside the key button
  Touch(220, 220);  // GUI (110, 110): inside the mouse button
  IO_UpdateVirtualButtons();
  EXPECT_EQ(in.pressed[65], 1);
  EXPECT_EQ(in.held[65], 0);
  // Mouse button 2 is stored at index 1.
  EXPECT_EQ(in.mouse[0].pressed[1], 1);
  // The update consumes the record, freeing it for the next touch.
  EXPECT_EQ(IO_TouchPoints()[0].flags, 0u);

  in = GameInputState{};
  // Only the key button is touched again, so it turns from pressed to held while the mouse button
  // is released.
  Touch(40, 40);
  IO_UpdateVirtualButtons();
  EXPECT_EQ(in.pressed[65], 0);
  EXPECT_EQ(in.held[65], 1);
  EXPECT_EQ(in.mouse[0].released[1], 1);

  in = GameInputState{};
  IO_UpdateVirtualButtons();
  EXPECT_EQ(in.released[65], 1);

  // Record 40 covers the touch but lies beyond the 32-bit hit mask.
  for (int k = 2; k < 40; ++k) Add(1000, 1000, 1, 1, 70, 0);
  Add(0, 0, 640, 480, 90, 0);
  in = GameInputState{};
  // This is GUI (1, 1), which of all the buttons only record 40 covers.
  Touch(2, 2);
  IO_UpdateVirtualButtons();
  EXPECT_EQ(in.pressed[90], 0);
}

TEST_F(VirtualButtons, SaveBlockRoundTripsAndRejectsOtherVersions) {
  int i = Add(1, 2, 3, 4, 65, 0);
  IO_VirtualButtons()[i].flags |= kVirtualButtonVisible;
  auto buffer = std::unique_ptr<IBuffer>(Buffer_New(16, BUFFER_GROW, 1));
  IO_SaveVirtualButtons(buffer.get());
  // Empties the table so the values checked below can only come from the buffer.
  IO_InitVirtualButtons();
  buffer->Seek(0, 0);
  ASSERT_TRUE(IO_LoadVirtualButtons(buffer.get()));
  EXPECT_EQ(IO_VirtualButtons()[0].flags, kVirtualButtonActive | kVirtualButtonVisible);
  EXPECT_EQ(IO_VirtualButtons()[0].bottom, 6);
  EXPECT_EQ(IO_VirtualButtons()[0].key, 65);

  buffer->Poke(0, BUFFER_S32, ScriptValue_Real(850));
  buffer->Seek(0, 0);
  EXPECT_FALSE(IO_LoadVirtualButtons(buffer.get()));
}

TEST_F(VirtualButtons, SavedCountsAboveTheTableAreClampedAndBadCountsRejected) {
  auto buffer = std::unique_ptr<IBuffer>(Buffer_New(16, BUFFER_GROW, 1));
  auto put = [&](int32_t type, int32_t v) { buffer->Write(type, ScriptValue_Real(v)); };
  put(BUFFER_S32, kVirtualButtonSaveVersion);
  put(BUFFER_S32, 130);
  for (int r = 0; r < 130; ++r) {
    put(BUFFER_S16, 1);
    put(BUFFER_S16, static_cast<int16_t>(r));
    // Each record is two 16-bit and ten 32-bit values. All ten hold r, so x equals the record
    // number.
    for (int f = 0; f < 10; ++f) put(BUFFER_S32, r);
  }
  put(BUFFER_S32, 12345);  // what follows the block
  buffer->Seek(0, 0);
  ASSERT_TRUE(IO_LoadVirtualButtons(buffer.get()));
  EXPECT_EQ(IO_VirtualButtonCount(), kVirtualButtonCount);
  EXPECT_EQ(IO_VirtualButtons()[127].x, 127);
  // The surplus records must be read and dropped, or this read would return part of one instead of
  // 12345.
  ScriptValue next{};
  buffer->Read(BUFFER_S32, next);
  EXPECT_EQ(next.real, 12345);

  buffer->Seek(0, 0);
  // Overwrites just the version and count at the front. A count this large is refused, not clamped
  // as 130 was.
  put(BUFFER_S32, kVirtualButtonSaveVersion);
  put(BUFFER_S32, 0x7FFFFFFF);
  buffer->Seek(0, 0);
  EXPECT_FALSE(IO_LoadVirtualButtons(buffer.get()));
}

}  // namespace
