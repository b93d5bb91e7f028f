// A game folder, a save area and a folder outside both, all in a fresh temporary folder; the
// process works in the game folder while a test runs. Console lines are captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/Capture_Console.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"

using CapturingConsole = ::CaptureConsole;

// Tests derive from this class and call its SetUp before their own work and its TearDown after it.
class FileAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    root = PlatformFiles::MakeUniqueDirectory(PlatformFiles::TempRoot(), "files_test_");
    ASSERT_FALSE(root.empty());
    game = root + "/game";
    save = root + "/save";
    outside = root + "/outside";
    for (const std::string& d : {game, save, outside}) ASSERT_TRUE(PlatformFiles::MakeDirectory(d));
    // Must be read before the change below, as TearDown goes back to it.
    oldCwd = PlatformFiles::CurrentDirectory();
    ASSERT_TRUE(PlatformFiles::ChangeDirectory(game));
    LoadSave_SetGameDirectory(game.c_str());
    LoadSave_SetSaveDirectory(save.c_str());
    LoadSave_SetWorkingDirectory(game.c_str());
    oldOutput = g_pConsoleOutput;
    oldError = g_pConsoleError;
    // From here console lines land in the members output and errors, where tests read them.
    g_pConsoleOutput = &output;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
  }

  void TearDown() override {
    // The captured consoles die with the fixture, so the global pointers are put back here.
    g_pConsoleOutput = oldOutput;
    g_pConsoleError = oldError;
    LoadSave_ClearAllowed();
    PlatformFiles::ChangeDirectory(oldCwd);
    // The process has left the game folder by now. TearDown also runs after a failed SetUp, when
    // root may be empty.
    if (!root.empty()) PlatformFiles::DeleteTree(root);
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A marker instead of an empty string keeps a missing file apart from an empty one.
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string root, game, save, outside, oldCwd;
  CapturingConsole output, errors;
  tagIConsole* oldOutput = nullptr;
  tagIConsole* oldError = nullptr;
};
