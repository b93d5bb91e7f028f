// The actions that replace resources from files, save the game, and reach the window, the web
// page opener, the CD drive and screenshots, on the resource tests' written game.
#include <fstream>
#include <string>
#include <vector>

#include "Action_Family.h"
#include "audio/Audio_CD.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/images/Image_Write.h"
#include "library/LoadSave_Files.h"
#include "library/resources/Resource_Fixture.h"
#include "shell/Window_Main.h"
#include "world/gamedata/Game_Options.h"

namespace {

using namespace resource_fixture;
using testsupport::Val;

class ActionResourceTest : public ResourceTest {
 protected:
  // Overriding SetUp replaces the base fixture's own, so it has to be called here for the game to
  // be set up at all.
  void SetUp() override {
    ResourceTest::SetUp();
    ActionFamilyIds();
  }
  // A PNG of width x height white pixels in the game's folder.
  void WritePng(const char* name, int width, int height) {
    // Four bytes a pixel, all 255, make opaque white: 20 x 10 pixels take 800 bytes. The cast
    // comes first so that the product is worked out in size_t.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 255);
    ASSERT_TRUE(Image_WritePNG((folder / name).string().c_str(), rgba.data(), width, height));
  }
};

TEST_F(ActionResourceTest, ReplacingChecksTheResourceAndTheFileThenKeepsTheResourcesSettings) {
  WritePng("pic.png", 20, 10);
  // Four bytes are enough for a sound here, because the test looks at the resource's settings and
  // does not play it.
  std::ofstream(folder / "blip.wav", std::ios::binary) << "RIFF";
  // Each refusal has one thing wrong: an index without a resource beside a file that exists, or an
  // existing resource beside a missing file. The number 3 given as a file name counts as a missing
  // file.
  const struct {
    const char* action;
    std::vector<Val> args;
    const char* message;
  } refusals[] = {
      {"action_replace_sprite", {9, "pic.png", 1}, "Trying to replace non-existing resource."},
      {"action_replace_sprite", {kSprBall, "none.png", 1}, "File does not exist."},
      {"action_replace_sprite", {kSprBall, 3, 1}, "File does not exist."},
      {"action_replace_background", {4, "pic.png"}, "Trying to replace non-existing resource."},
      {"action_replace_background", {kBgSky, "none.png"}, "File does not exist."},
      {"action_replace_sound", {7, "blip.wav"}, "Trying to replace non-existing resource."},
      {"action_replace_sound", {0, "none.wav"}, "File does not exist."},
  };
  for (const auto& r : refusals) {
    testsupport::CallBuiltin(r.action, r.args);
    EXPECT_TRUE(Reported(r.message)) << r.action << ": " << LastReport();
  }
  // The refused replacements must leave the sprite's two frames as they were.
  EXPECT_EQ(Sprite_Lookup(kSprBall)->frameCount, 2);

  // The last argument splits the picture into two frames side by side, so each is 20 / 2 = 10
  // pixels wide.
  Call("action_replace_sprite", {kSprBall, "pic.png", 2});
  const CSprite* ball = Sprite_Lookup(kSprBall);
  EXPECT_EQ(ball->frameCount, 2);
  EXPECT_EQ(ball->width, 10);
  EXPECT_EQ(ball->xorigin, 4);  // its own origin kept
  EXPECT_EQ(ball->yorigin, 3);
  Call("action_replace_background", {kBgSky, "pic.png"});
  EXPECT_EQ(Background_Lookup(kBgSky)->GetWidth(), 20);
  Call("action_replace_sound", {0, "blip.wav"});
  EXPECT_EQ(Sound_Get(0)->kind, 0);  // its own kind and preload flag kept
  EXPECT_TRUE(Sound_Get(0)->preload);
  EXPECT_EQ(LastReport(), "");
}

TEST_F(ActionResourceTest, SaveGameWritesTheSaveFile) {
  Call("action_save_game", {"slot.sav"});
  EXPECT_TRUE(LoadSave_ExistsInSaveArea("slot.sav"));
  Call("action_snapshot", {""});
  EXPECT_TRUE(Reported("Trying to save screen to empty image file name."));
}

TEST_F(ActionResourceTest, WindowActionsSetFullScreenAndTheCursor) {
  // The window settings are global, so they are put back after the loop.
  const DisplayWindowSettings saved = g_WindowSettings;
  // Mode 0 toggles, so the first result depends on starting from a known state.
  g_WindowSettings.fullscreen = false;
  // Mode 0 goes to true and back to false. Mode 2 turns full screen on and 1 turns it off, each
  // given twice to show that repeating it changes nothing. Mode 7, outside these, turns false into
  // true as a toggle would.
  const struct {
    double mode;
    bool after;
  } modes[] = {{0, true}, {0, false}, {2, true}, {2, true}, {1, false}, {1, false}, {7, true}};
  for (const auto& m : modes) {
    Call("action_fullscreen", {m.mode});
    EXPECT_EQ(Window_GetFullscreen(), m.after) << m.mode;
  }
  g_WindowSettings = saved;

  // The second argument is a flag for which 0.5 already counts as true and 0.4 as false. The
  // window's cursor follows it, 0 when shown and -1 when hidden.
  Call("action_set_cursor", {kSprBall, 0.5});
  EXPECT_EQ(g_Run.cursorSprite, kSprBall);
  EXPECT_TRUE(g_GameOptions.showCursor);
  EXPECT_EQ(Window_GetCursor(), 0);
  Call("action_set_cursor", {-1, 0.4});
  EXPECT_EQ(g_Run.cursorSprite, -1);
  EXPECT_FALSE(g_GameOptions.showCursor);
  EXPECT_EQ(Window_GetCursor(), -1);
  g_GameOptions.showCursor = true;

  // Nothing to open: reported, and no program is started.
  Call("action_webpage", {""});
  EXPECT_TRUE(Reported("Failed to open the webpage."));
  // A number in place of the address is treated like an empty address.
  Call("action_webpage", {3});
  EXPECT_TRUE(Reported("Failed to open the webpage."));
}

// What the fake drive was asked.
struct Drive {
  // The track numbers keep the latest play request, while the counters add up over the calls.
  int first = 0, last = 0, stops = 0, pauses = 0, resumes = 0;
  bool present = false, playing = false;
};
// The hooks below capture nothing, so the state they share with the test has to live at namespace
// scope.
Drive g_drive;

TEST_F(ActionResourceTest, CdActionsReachTheDrive) {
  EXPECT_EQ(Real("action_cd_present", {}), 0);  // no drive: no disc
  // Starts the counters from zero even when the test is repeated in one process.
  g_drive = Drive{};
  CDAudioHooks hooks;
  hooks.play = [](int32_t first, int32_t last) { g_drive.first = first, g_drive.last = last; };
  hooks.stop = [] { ++g_drive.stops; };
  hooks.pause = [] { ++g_drive.pauses; };
  hooks.resume = [] { ++g_drive.resumes; };
  hooks.present = [] { return g_drive.present; };
  hooks.isPlaying = [] { return g_drive.playing; };
  Audio_SetCDHooks(hooks);
  // Track numbers are rounded, not cut off: 1.4 becomes 1 and 3.6 becomes 4.
  Call("action_cd_play", {1.4, 3.6});
  Call("action_cd_stop", {});
  Call("action_cd_pause", {});
  Call("action_cd_resume", {});
  EXPECT_EQ(g_drive.first, 1);
  EXPECT_EQ(g_drive.last, 4);
  EXPECT_EQ(g_drive.stops + g_drive.pauses + g_drive.resumes, 3);
  // The fake drive is installed but still says no disc, so the answer comes from the hook and not
  // from a hook being there.
  EXPECT_EQ(Real("action_cd_present", {}), 0);
  g_drive.present = g_drive.playing = true;
  EXPECT_EQ(Real("action_cd_present", {}), 1);
  EXPECT_EQ(Real("action_cd_playing", {}), 1);
  // Default hooks replace the fake, so a later run again finds no drive, as the first expectation
  // of this test needs.
  Audio_SetCDHooks(CDAudioHooks{});
}

}  // namespace
