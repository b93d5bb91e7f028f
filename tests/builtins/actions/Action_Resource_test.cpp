// The actions that replace resources from files, save the game, and reach the window, the web
// page opener, the CD drive and screenshots, on the resource tests' written game.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Action_Family.h"
#include "core/code/Error_Report.h"
#include "audio/Audio_CD.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/images/Image_Write.h"
#include "library/File_System.h"
#include "library/LoadSave_Files.h"
#include "builtins/resources/Resource_Fixture.h"
#include "platform/cd/fake/CD_FakeDrive.h"
#include "platform/media/Media_CDAudio.h"
#include "shell/Window_Main.h"
#include "world/gamedata/Game_Options.h"

namespace {

using namespace resource_fixture;
using testsupport::Val;

// Fixture that adds the action family and a picture writer to the resource tests' game. The base
// class supplies the game's folder, where the tests put the files that the actions open by bare
// name.
class ActionResourceTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ActionFamilyIds();
  }
  // A PNG of width x height white pixels in the game's folder.
  void WritePng(const char* name, int width, int height) {
    // Four bytes of 255 per pixel make opaque white. The cast makes the product size_t arithmetic.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 255);
    ASSERT_TRUE(Image_WritePNG((folder / name).string().c_str(), rgba.data(), width, height));
  }
};

TEST_F(ActionResourceTest, ReplacingChecksTheResourceAndTheFileThenKeepsTheResourcesSettings) {
  WritePng("pic.png", 20, 10);
  // Four bytes are enough here, since the test asks for the file's existence and the sound's kept
  // settings, not for playback.
  std::ofstream(folder / "blip.wav", std::ios::binary) << "RIFF";
  // Each kind of resource is tried with an unknown number and with a missing file. A real given as
  // the file name, 3, is answered like a missing file.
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
  // The refused calls left the sprite with its two frames.
  EXPECT_EQ(Sprite_Lookup(kSprBall)->frameCount, 2);

  Call("action_replace_sprite", {kSprBall, "pic.png", 2});
  const CSprite* ball = Sprite_Lookup(kSprBall);
  // The 20 pixel wide picture is split into 2 frames of 10. The count was 2 before as well, so it
  // is the width that proves the replacement.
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
  const DisplayWindowSettings saved = g_WindowSettings;
  // Starting windowed fixes the first step of the table, where each row depends on the one before
  // it.
  g_WindowSettings.fullscreen = false;
  const struct {
    double mode;
    bool after;
  } modes[] = {{0, true}, {0, false}, {2, true}, {2, true}, {1, false}, {1, false}, {7, true}};
  for (const auto& m : modes) {
    Call("action_fullscreen", {m.mode});
    EXPECT_EQ(Window_GetFullscreen(), m.after) << m.mode;
  }
  g_WindowSettings = saved;

  // The second argument counts as true from one half: 0.5 shows the cursor (window cursor 0), 0.4
  // hides it (-1).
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
  Call("action_webpage", {3});
  EXPECT_TRUE(Reported("Failed to open the webpage."));
}

// A page that does not exist, or that the desktop's opener fails to open, is reported.
TEST_F(ActionResourceTest, TheWebpageActionReportsAPageThatDoesNotOpen) {
  const std::filesystem::path bin = folder / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(folder / "page.html") << "<p>page</p>";
  const std::string page = (folder / "page.html").string();
  // With an opener that succeeds, only the existing page goes unreported, so missing files are
  // noticed without the opener's help. With one that exits with 2 or 3, even an existing page or a
  // web address is reported.
  const struct {
    const char* opener;
    std::string address;
    bool reported;
  } cases[] = {
      {"exit 0", page, false},
      {"exit 0", "missing-page.html", true},
      {"exit 0", (folder / "missing-page.html").string(), true},
      {"exit 2", page, true},
      {"exit 3", "https://example.com/", true},
  };
  // Copied into a string, because setenv may invalidate the pointer that getenv returned.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH holds only the test's folder, so the real opener cannot be found and no browser starts.
  // The script names /bin/sh in full and does not need PATH.
  setenv("PATH", bin.string().c_str(), 1);
  // However slowly the machine runs, the fake opener's end is waited for.
  const int patience = File_SetOpenerPatience(120000);
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run. It is created without the execute permission, which the next line adds.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << c.opener << "\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    Code_Error_ResetState();
    Call("action_webpage", {c.address.c_str()});
    EXPECT_EQ(Reported("Failed to open the webpage."), c.reported) << c.opener << " " << c.address;
  }
  File_SetOpenerPatience(patience);
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ActionResourceTest, CdActionsReachTheDrive) {
  FakeCDDrive drive;
  // The installed pointer refers to a local drive, so it is taken out again before the test ends.
  CDDrive::Install(&drive);
  Media::CDAudioClose();
  EXPECT_EQ(Real("action_cd_present", {}), 0);  // no disc
  drive.trackMs = {1000, 1000, 1000, 1000, 1000};
  EXPECT_EQ(Real("action_cd_present", {}), 1);
  // Track numbers are rounded: 1.4 gives 1 and 3.6 gives 4.
  Call("action_cd_play", {1.4, 3.6});  // tracks 1 to 4
  EXPECT_EQ(Real("action_cd_playing", {}), 1);
  // Tracks last 1000 ms each, so 3500 ms lies within track 4. Another 1000 ms passes the end of
  // that track, and play stops at 4000 without entering track 5.
  drive.Advance(3500);
  EXPECT_EQ(CDAudio_CurrentTrack(), 4);
  drive.Advance(1000);
  EXPECT_EQ(Real("action_cd_playing", {}), 0);
  EXPECT_EQ(CDAudio_Position(), 4000);
  Call("action_cd_play", {1, 5});
  Call("action_cd_pause", {});
  // A paused disc does not count as playing; the next check tells the pause from a stop.
  EXPECT_EQ(Real("action_cd_playing", {}), 0);
  EXPECT_TRUE(CDAudio_IsPaused());
  Call("action_cd_resume", {});
  EXPECT_EQ(Real("action_cd_playing", {}), 1);
  Call("action_cd_stop", {});
  EXPECT_EQ(Real("action_cd_playing", {}), 0);
  Media::CDAudioClose();
  CDDrive::Install(nullptr);
}

}  // namespace
