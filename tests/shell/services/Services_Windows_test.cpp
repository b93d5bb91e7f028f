#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "library/File_Test_Fixture.h"
#include "shell/services/Services_Main.h"
#include "shell/services/Services_Windows.h"
#include "support/Builtin_Call.h"
#include "support/Wait_Until.h"

namespace {

using testsupport::Val;

Val Invoke(BuiltinRoutine routine, std::initializer_list<Val> args = {}) {
  std::vector<ScriptValue> copies(args.size());
  size_t i = 0;
  for (const Val& a : args) ScriptValue_Copy(&copies[i++], &a.v);
  Val result;
  routine(result.v, nullptr, nullptr, static_cast<int>(copies.size()), copies.data());
  for (ScriptValue& c : copies) ScriptValue_Free(&c);
  return result;
}

TEST(WindowsServices, ClipboardRoundTripsTextHeadless) {
  Invoke(F_ClipboardSetText, {"h\xC3\xA9llo"});
  EXPECT_EQ(Invoke(F_ClipboardHasText).real(), 1);
  Val text = Invoke(F_ClipboardGetText);
  ASSERT_TRUE(text.isString());
  EXPECT_EQ(text.str(), "h\xC3\xA9llo");
  Invoke(F_ClipboardSetText, {3.0});  // not a text: an empty one goes there
  EXPECT_EQ(Invoke(F_ClipboardGetText).str(), "");
}

// The empty text is a text, with the system's clipboard (the video system up) as with the
// process's own.
TEST(WindowsServices, TheEmptyTextCountsAsText) {
  for (bool video : {false, true}) {
    if (video && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    Invoke(F_ClipboardSetText, {""});
    EXPECT_EQ(Invoke(F_ClipboardHasText).real(), 1) << "video " << video;
    EXPECT_EQ(Invoke(F_ClipboardGetText).str(), "") << "video " << video;
    Invoke(F_ClipboardSetText, {"x"});
    EXPECT_EQ(Invoke(F_ClipboardHasText).real(), 1) << "video " << video;
    EXPECT_EQ(Invoke(F_ClipboardGetText).str(), "x") << "video " << video;
    Invoke(F_ClipboardSetText, {""});
    EXPECT_EQ(Invoke(F_ClipboardHasText).real(), 1) << "video " << video;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(WindowsServices, NoWindowMeansHandleZero) { EXPECT_EQ(Invoke(F_WindowHandle).real(), 0); }

// url_open hands the address to the desktop opener; a fake one placed first on PATH records its
// arguments, one per line.
class UrlOpen : public FileAreas {
 protected:
  void SetUp() override {
    FileAreas::SetUp();
    Code_Error_SetDialogOn(false);
    testsupport::EnsureFamily("url_open", Services_RegisterBuiltins);
    std::string bin = root + "/bin";
    ASSERT_TRUE(PlatformFiles::MakeDirectory(bin));
    log = root + "/opened.txt";
    // The line is built first and written in one append, so openers running together never
    // interleave their lines.
    Write(bin + "/xdg-open", "#!/bin/sh\nline=\nfor a in \"$@\"; do line=\"$line$a|\"; done\nprintf '%s\\n' \"$line\" >> '" +
                                 log + "'\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    FileAreas::TearDown();
  }
  // The opener runs on its own: waits until it has written `lines` lines (the bound is only
  // reached by a hang).
  std::string Opened(size_t lines) {
    std::string text;
    testsupport::WaitUntil([&] {
      text = Read(log);
      return text != "<missing>" && static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
    }, std::chrono::milliseconds(5));
    return text;
  }
  std::string log, oldPath;
};

TEST_F(UrlOpen, OnlyWebAndFileAddressesAreOpenedAsOneArgument) {
  for (const char* ignored : {"mailto:someone@example.com", "ftp://example.com", "file:relative", "javascript:x"}) {
    EXPECT_EQ(testsupport::CallBuiltin("url_open", {ignored}).real(), 0);
  }
  testsupport::CallBuiltin("url_open", {"HTTPS://example.com/a b;$(touch x)"});
  testsupport::CallBuiltin("url_open_ext", {"file:///tmp/page.html", "_blank"});
  testsupport::CallBuiltin("url_open_full", {"http://example.com/", "_self", "opts"});
  std::string opened = Opened(3);
  // The three openers run concurrently: their lines may come in any order.
  for (const char* line : {"HTTPS://example.com/a b;$(touch x)|\n", "file:///tmp/page.html|\n", "http://example.com/|\n"}) {
    EXPECT_NE(opened.find(line), std::string::npos) << line << " in " << opened;
  }
  EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 3);
  EXPECT_FALSE(PlatformFiles::KindOf(game + "/x") == PlatformFiles::PathKind::File);
  Services_Tick();  // reaps the finished openers
}

}  // namespace
