// The drawing actions on real pixels (OpenGL in an offscreen window), with a game of two sprites
// and a background loaded onto the device: shapes, gradients, the health bar, text, sprites,
// lives as images, tiled backgrounds and the high-score box.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Action_Family.h"
#include "graphics/Sprite_Fixture.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/images/Image_Write.h"
#include "graphics/text/Font_Main.h"
#include "graphics/text/Text_Layout.h"
#include "shell/HighScore_Table.h"
#include "support/Builtin_Call.h"
#include "world/gamedata/Game_Load.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"

namespace {

using testsupport::Val;

// Colours hold red in the low byte and blue in the third, so 0x0000FF is red.
constexpr uint32_t kBlack = 0, kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGrey = 0x808080;
// Sprite numbers follow the order of the AddSprite calls in SetUp; reordering those calls means
// changing these.
enum : int32_t { kSprWhite = 0, kSprTwo = 1 };

// A colour argument.
Val C(uint32_t colour) { return Val(static_cast<double>(colour)); }

// Fixture that writes a small game with the writer, loads it through the normal chunk readers and
// then draws on it. Tests run an action through After, which returns the screen's pixels, and
// probe single pixels or compare whole screens with TextScreen. Colour, health, lives and the
// relative flag are globals, so a test's settings carry over from one After call to the next.
class ActionDrawTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be tested here before
    // any device call is made.
    if (IsSkipped()) return;
    ActionFamilyIds();
    testsupport::EnsureFamily("draw_highscore", Function_HighScore_Init);
    savedError = g_pConsoleError;
    // Error output goes to the fixture's own console. The old one is kept so that TearDown can put
    // it back before this object is gone.
    g_pConsoleError = &errors;
    Code_Error_ResetState();
    DebugOverlay_MakeFontTexture();
    Font_FreeDefault();
    g_TextState = TextState();
    // Without interpolation a drawn sprite keeps the exact page colours, which the equality checks
    // on pixels rely on.
    RenderState_SetInterpolation(false);
    Draw_SetColour(kWhite);
    Run_InitGlobals();
    g_ArgumentRelative = false;

    GameData_Reset();
    Chunk_ClearReaders();
    GameLoad_SetHooks(RunnerPageHooks());
    Sprite_InstallModule();
    Sprite_ResetDrawArea();
    writer.StandardChunks();
    // A page: white on the left half, red on the right.
    writer.AddTexturePage(PngPage());
    gamedata::Sprite white;
    white.name = "spr_white";
    white.width = white.height = 8;
    // The right and bottom bounds are inclusive, so 8 pixels end at 7.
    white.right = white.bottom = 7;
    white.frames = {&Entry(0, 0, 8, 8)};
    gamedata::AddSprite(writer, white);
    gamedata::Sprite two;
    two.name = "spr_two";
    two.width = two.height = 8;
    two.right = two.bottom = 7;
    // Frame 0 is cut from the page's white half (x 0 to 7) and frame 1 from its red half (x 8 to
    // 15), so a pixel's colour tells which frame was drawn.
    two.frames = {&Entry(0, 0, 8, 8), &Entry(8, 0, 8, 8)};
    gamedata::AddSprite(writer, two);
    gamedata::Background tile;
    tile.name = "bg_tile";
    tile.entry = &Entry(8, 0, 8, 8);
    gamedata::AddBackground(writer, tile);
    GameData_Block() = ChunkBlock(writer.Build());
    // The header chunks are read before the game data; if they fail, the && skips the load and the
    // assertion prints the loader's error.
    ASSERT_TRUE(Runner_ReadHeaderChunks() && LoadGameData()) << GameData_LastError();

    room.m_width = kWidth;
    room.m_height = kHeight;
    Run_SetCurrentRoom(&room);
    Draw_Clear(0xFF000000u);
  }

  void TearDown() override {
    // The room is a member of this fixture, so the global pointer to it is dropped before the
    // object is destroyed.
    Run_SetCurrentRoom(nullptr);
    g_ArgumentRelative = false;
    Sprite_ResetDrawArea();
    Sprite_DeleteAll();
    Background_DeleteAll();
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoad_SetHooks(GameLoadHooks{});
    Font_FreeDefault();
    g_TextState = TextState();
    Code_Error_ResetState();
    // savedError is still null when SetUp stopped at a skip; the console was not swapped then and
    // is left alone.
    if (savedError) g_pConsoleError = savedError;
    GLDeviceTest::TearDown();
  }

  // Makes a page entry whose source, target and bounding sizes are equal, so the image is neither
  // trimmed nor scaled. The returned record belongs to the writer, and sprites and backgrounds
  // keep its address.
  const gamedata::Record& Entry(int16_t sx, int16_t sy, int16_t w, int16_t h) {
    gamedata::PageEntry e;
    e.sourceX = sx, e.sourceY = sy, e.sourceWidth = w, e.sourceHeight = h;
    e.targetWidth = w, e.targetHeight = h, e.boundingWidth = w, e.boundingHeight = h;
    return writer.AddPageEntry(e);
  }

  // A PNG page, as games carry them: white on the left half, red on the right.
  static std::vector<uint8_t> PngPage() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        // Red is 255 everywhere, while green and blue are 255 only for x below 8: (255,255,255) on
        // the left, (255,0,0) on the right.
        const uint8_t other = x < 8 ? 255 : 0;
        rgba.insert(rgba.end(), {255, other, other, 255});
      }
    // The process id in the name keeps test programs running side by side from overwriting each
    // other's page.
    const std::string path = ::testing::TempDir() + "action_page_" + std::to_string(::getpid()) + ".png";
    EXPECT_TRUE(Image_WritePNG(path.c_str(), rgba.data(), 16, 8));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
  }

  // The screen after the action ran on a cleared screen.
  std::vector<uint32_t> After(const char* action, const std::vector<Val>& args, CRunInstance* self = nullptr) {
    // Runs the action's routine directly, not through CallBuiltin, so that a test can pass its own
    // self. Clearing first means the returned pixels come from this one call.
    Draw_Clear(0xFF000000u);
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Lookup(action, &id));
    std::vector<Val> copies = args;
    Val result;
    // The routine gets the address of the first copy's v as its argument array, so Val must be
    // exactly as large as that member. With no arguments it gets null, as copies[0] would not
    // exist.
    Code_Function_Entry(id)->routine(result.v, self, self, static_cast<int>(copies.size()),
                                     copies.empty() ? nullptr : &copies[0].v);
    // Drawing is batched; without the flush the last shapes might not have reached the screen when
    // it is read.
    Graphics_FlushBatch();
    return Screen();
  }
  // The screen after text drawn with the current font at (x, y).
  std::vector<uint32_t> TextScreen(float x, float y, const char* text) {
    // Draws the expected text with the same font and colour state as the action, so a comparison
    // tests the text and its place, not the shape of the glyphs.
    Draw_Clear(0xFF000000u);
    Text_Draw(x, y, text, -1, -1);
    Graphics_FlushBatch();
    return Screen();
  }
  // Rows are stored one after another, so (2, 1) is element kWidth + 2. The coordinates are not
  // range-checked.
  static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) { return screen[y * kWidth + x]; }
  // Each channel within a few steps: a gradient's end pixels are a step or two into the blend.
  static bool Near(uint32_t colour, uint32_t expected) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((colour >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
      // A channel may differ by up to 12: 0x0000F5 passes for red (255 - 245 = 10), 0x0000F0 does
      // not (15). The top byte is not compared.
      if (a - b > 12 || b - a > 12) return false;
    }
    return true;
  }
  static bool Blank(const std::vector<uint32_t>& screen) {
    for (uint32_t c : screen)
      if (c != kBlack) return false;
    return true;
  }
  bool Reported(const std::string& message) {
    const char* text = Code_Error_LastShown();
    const bool found = text && std::string(text).find(message) != std::string::npos;
    // The report is cleared whether or not it matched, so one message cannot satisfy two checks.
    Code_Error_ResetState();
    return found;
  }

  gamedata::Writer writer;
  CRunRoom room;
  SpriteCaptureConsole errors;
  tagIConsole* savedError = nullptr;
};

TEST_F(ActionDrawTest, ShapesLandOnTheirPixelsAndRelativeMovesThemBySelf) {
  struct Probe {
    int x, y;
    uint32_t colour;
  };
  // The last argument of rectangles and ellipses chooses the outline: 0 and 0.4 fill, 0.5 and 1 do
  // not. The probes therefore look at the middle, where only a filled shape has colour, and at a
  // point on the edge or just outside.
  const struct {
    const char* action;
    std::vector<Val> args;
    std::vector<Probe> probes;
  } cases[] = {
      {"action_draw_rectangle", {10, 10, 20, 20, 0}, {{15, 15, kWhite}, {10, 10, kWhite}, {22, 15, kBlack}}},
      {"action_draw_rectangle", {10, 10, 20, 20, 1}, {{15, 15, kBlack}, {10, 15, kWhite}, {20, 15, kWhite}}},
      {"action_draw_ellipse", {10, 10, 30, 30, 0.4}, {{20, 20, kWhite}, {11, 11, kBlack}}},
      {"action_draw_ellipse", {10, 10, 30, 30, 0.5}, {{20, 20, kBlack}, {11, 11, kBlack}}},
      {"action_draw_line", {0, 30, 63, 30}, {{31, 30, kWhite}, {31, 33, kBlack}}},
      {"action_draw_gradient_hor", {0, 0, 63, 47, C(kRed), C(kBlue)}, {{1, 20, kRed}, {62, 20, kBlue}}},
      {"action_draw_gradient_vert", {0, 0, 63, 47, C(kRed), C(kBlue)}, {{30, 1, kRed}, {30, 46, kBlue}}},
      {"action_draw_ellipse_gradient", {0, 0, 63, 47, C(kRed), C(kBlue)}, {{31, 23, kRed}, {0, 0, kBlack}}},
  };
  for (const auto& c : cases) {
    const std::vector<uint32_t> screen = After(c.action, c.args);
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(At(screen, p.x, p.y), p.colour)) << c.action << " at " << p.x << "," << p.y << ": " << std::hex
                                                         << At(screen, p.x, p.y);
  }

  // With self at (30, 20) the rectangle from 0,0 to 5,5 covers (30, 20) to (35, 25). So (32, 22)
  // is white, and (2, 2), where it would lie without the relative flag, stays black.
  CRunInstance self(30, 20, 100001, 0, false);
  g_ArgumentRelative = true;
  std::vector<uint32_t> moved = After("action_draw_rectangle", {0, 0, 5, 5, 0}, &self);
  EXPECT_EQ(At(moved, 32, 22), kWhite);
  EXPECT_EQ(At(moved, 2, 2), kBlack);
  moved = After("action_draw_line", {0, 0, 20, 0}, &self);
  EXPECT_EQ(At(moved, 40, 20), kWhite);
  g_ArgumentRelative = false;

  // After clears the screen but not the drawing colour, so the colour set here applies to the next
  // call. Both spellings of the action are exercised, and white is set again for the arrow.
  After("action_colour", {C(kRed)});
  EXPECT_EQ(At(After("action_draw_rectangle", {0, 0, 10, 10, 0}), 5, 5), kRed);
  After("action_color", {C(kWhite)});
  EXPECT_EQ(At(After("action_draw_arrow", {0, 40, 60, 40, 10}), 30, 40), kWhite);
}

TEST_F(ActionDrawTest, HealthBarTakesItsColoursFromTheList) {
  // Half health fills a 40 pixel wide bar up to x = 20: the probes at 5 and 15 lie in the bar, the
  // one at 35 in the empty part.
  g_Run.health = 50;
  // Back colour 0: no back; bar colour 5: white all along (list entry 3).
  std::vector<uint32_t> screen = After("action_draw_health", {0, 0, 40, 8, 0, 5});
  EXPECT_EQ(At(screen, 5, 4), kWhite);
  EXPECT_EQ(At(screen, 15, 4), kWhite);
  EXPECT_EQ(At(screen, 35, 4), kBlack);
  // Back colour 2: grey behind the empty half.
  screen = After("action_draw_health", {0, 0, 40, 8, 2, 5});
  EXPECT_EQ(At(screen, 35, 4), kGrey);
  // Bar colour 0 at full health: the maximum colour, lime; 1: white; 40: black.
  g_Run.health = 100;
  EXPECT_EQ(At(After("action_draw_health", {0, 0, 40, 8, 0, 0}), 20, 4), 0x00FF00u);
  EXPECT_EQ(At(After("action_draw_health", {0, 0, 40, 8, 0, 1}), 20, 4), kWhite);
  // At full health the bar covers x = 20, so the black pixel is the bar's own colour and not the
  // back chosen by 3.
  EXPECT_EQ(At(After("action_draw_health", {0, 0, 40, 8, 3, 40}), 20, 4), kBlack);
}

TEST_F(ActionDrawTest, VariablesScoresAndTextDrawAsTheirTexts) {
  EXPECT_EQ(After("action_draw_variable", {3, 2, 2}), TextScreen(2, 2, "3"));
  // A real with a fraction is drawn with two decimals, padded to ten characters: six spaces and
  // "2.50". The next check proves that the padding moves the text.
  EXPECT_EQ(After("action_draw_variable", {2.5, 2, 2}), TextScreen(2, 2, "      2.50"));
  EXPECT_NE(After("action_draw_variable", {2.5, 2, 2}), TextScreen(2, 2, "2.50"));
  EXPECT_EQ(After("action_draw_variable", {"ab", 2, 2}), TextScreen(2, 2, "ab"));
  g_Run.score = 12;
  g_Run.lives = 3;
  EXPECT_EQ(After("action_draw_score", {1, 3, "S:"}), TextScreen(1, 3, "S:12"));
  // A caption that is not a string is left out, so only the score is drawn.
  EXPECT_EQ(After("action_draw_score", {1, 3, 7}), TextScreen(1, 3, "12"));
  EXPECT_EQ(After("action_draw_life", {1, 3, "L"}), TextScreen(1, 3, "L3"));
  EXPECT_EQ(After("action_draw_text", {"hi", 4, 5}), TextScreen(4, 5, "hi"));
  // Two blank screens would also compare equal; this shows that text really leaves pixels.
  EXPECT_FALSE(Blank(TextScreen(4, 5, "hi")));
  CRunInstance self(10, 10, 100001, 0, false);
  g_ArgumentRelative = true;
  // Self at (10, 10) plus the arguments (4, 5) gives (14, 15).
  EXPECT_EQ(After("action_draw_text", {"hi", 4, 5}, &self), TextScreen(14, 15, "hi"));
  g_ArgumentRelative = false;
  EXPECT_EQ(After("action_draw_text_transformed", {"hi", 4, 5, 1, 1, 0}), TextScreen(4, 5, "hi"));
}

TEST_F(ActionDrawTest, SpritesLivesAndBackgrounds) {
  // The frame 1.7 is cut to 1. The probe (44, 34) is the middle of an 8 by 8 image drawn at (40,
  // 30).
  std::vector<uint32_t> screen = After("action_draw_sprite", {kSprTwo, 40, 30, 1.7});  // frame 1: red
  EXPECT_EQ(At(screen, 44, 34), kRed);
  CRunInstance self(0, 0, 100001, 0, false);
  self.image_index = 0.9f;  // a negative frame draws self's image, rounded down
  EXPECT_EQ(At(After("action_draw_sprite", {kSprTwo, 40, 30, -1}, &self), 44, 34), kWhite);
  EXPECT_TRUE(Blank(After("action_draw_sprite", {7, 0, 0, 0})));
  EXPECT_TRUE(Reported("Trying to draw a non-existing sprite."));

  g_Run.lives = 3;
  screen = After("action_draw_life_images", {2, 2, kSprWhite});
  // Images stand side by side, 8 pixels apart from x = 2, so their middles are at x = 6, 14 and
  // 22. The check after the loop looks at x = 30, where a fourth life would be.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(At(screen, 2 + 8 * i + 4, 6), kWhite) << i;
  EXPECT_EQ(At(screen, 2 + 24 + 4, 6), kBlack);
  // A missing sprite draws nothing here.
  EXPECT_TRUE(Blank(After("action_draw_life_images", {2, 2, 9})));
  g_Run.lives = 0;
  EXPECT_TRUE(Blank(After("action_draw_life_images", {2, 2, kSprWhite})));

  // Tiling spreads in both directions from (4, 4), so the corner (0, 0), above and left of the
  // start, is covered too.
  screen = After("action_draw_background", {0, 4, 4, 1});  // tiled over the room
  EXPECT_EQ(At(screen, 0, 0), kRed);
  EXPECT_EQ(At(screen, 63, 47), kRed);
  // Untiled, the background covers only 4 to 11 on each axis: (5, 5) is inside, (20, 20) outside.
  screen = After("action_draw_background", {0, 4, 4, 0});
  EXPECT_EQ(At(screen, 5, 5), kRed);
  EXPECT_EQ(At(screen, 20, 20), kBlack);
  EXPECT_TRUE(Blank(After("action_draw_background", {3, 0, 0, 1})));
  EXPECT_TRUE(Reported("Trying to draw a non-existing background."));
}

TEST_F(ActionDrawTest, SleepWithRedrawDrawsTheRoomAndStartsANewFrame) {
  room.m_colour = kRed;
  room.m_showColour = 1;
  // A second argument of 0 sleeps without redrawing, so the cleared screen stays black even though
  // the room has a red colour.
  EXPECT_EQ(At(After("action_sleep", {0, 0}), 30, 30), kBlack);
  EXPECT_EQ(At(After("action_sleep", {0, 1}), 30, 30), kRed);  // the room's colour
  // The frame was presented and a new one begun: drawing goes on as before.
  EXPECT_EQ(At(After("action_draw_rectangle", {0, 0, 10, 10, 0}), 5, 5), kWhite);
  // Outside a frame (an event of a room being entered) the redraw still lands in the screen.
  Draw_Clear(0xFF000000u);
  Graphics_EndFrame(false);
  EXPECT_EQ(At(After("action_sleep", {0, 1}), 30, 30), kRed);
}

// The table's lines as drawn: where each text went.
std::vector<std::string>& DrawnLines() {
  // The drawText hook captures nothing, so it reaches its record through this function's static,
  // which tests must clear before each recording.
  static std::vector<std::string> lines;
  return lines;
}

TEST_F(ActionDrawTest, HighscoreShowDrawsTheSameBoxAtTheRoomsCentreWhateverItsArguments) {
  // The hooks are shared by the whole program, so the old set is kept and put back at the end.
  const HighScoreHooks saved = Score_Hooks();
  HighScoreHooks hooks;
  hooks.drawText = [](float x, float y, const char* text) {
    DrawnLines().push_back(std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " " + text);
  };
  // A fixed width of 10 makes the positions independent of the font: a score ending at x = 250
  // starts at 240.
  hooks.textWidth = [](const char*) { return 10.0f; };
  Score_SetHooks(hooks);
  Score_Clear();
  room.m_width = 301;  // halved as an integer: the centre is (150, 100)
  room.m_height = 200;
  DrawnLines().clear();
  After("action_highscore_show", {});
  const std::vector<std::string> plain = DrawnLines();
  ASSERT_FALSE(plain.empty());
  // The box is 200 by 200 around (150, 100): 150 - 100 = 50 and 100 - 100 = 0.
  EXPECT_EQ(plain[0].substr(0, plain[0].find(' ')), "50,0");  // the box's top-left corner
  EXPECT_EQ(plain[1].substr(0, plain[1].find(' ')), "240,0");  // a score ends at the right edge
  EXPECT_EQ(plain[2].substr(0, plain[2].find(' ')), "50,20");  // ten lines in 200
  std::vector<Val> eleven;
  // The eleven values run from 0 to 375 in steps of 37.5; had one of them been used as a position
  // or size, the recorded lines would differ.
  for (int i = 0; i < 11; ++i) eleven.emplace_back(i * 37.5);
  DrawnLines().clear();
  After("action_highscore_show", eleven);
  EXPECT_EQ(DrawnLines(), plain);
  Score_SetHooks(saved);
}

}  // namespace
