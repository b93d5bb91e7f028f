// Every key of real keyboard layouts on a private X server: the numbers the window layer gives
// them, read as the window's key events read them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/window/Window_Events.h"
#include "platform/window/x11/Window_X11Keyboard.h"
#include "support/X_Server_Process.h"

namespace {

bool SetLayout(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"setxkbmap"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = 0;
  if (posix_spawnp(&pid, "setxkbmap", nullptr, nullptr, argv.data(), environ) != 0) return false;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The two keys of a pair that give one number on the platform the key numbers come from too.
bool SharedByDesign(int a, int b) {
  const std::pair<int, int> pairs[] = {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
                                       {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},
                                       {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},
                                       {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}};
  for (auto [x, y] : pairs) {
    if ((a == x && b == y) || (a == y && b == x)) return true;
  }
  return false;
}

// In a process of its own (SDL's video driver and the X connection are the process's): every
// scancode of each layout through the window layer, with NumLock on. Prints each number two keys
// give, save the pairs above; the count of faults.
int SweepLayouts(const std::string& display, const std::vector<std::vector<std::string>>& layouts) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) std::_Exit(3);
  int faults = 0;
  for (const auto& layout : layouts) {
    if (!SetLayout(layout) || !X11Keyboard_LockNumLock(true)) std::_Exit(4);
    std::map<int, int> keyOf;  // number -> the first scancode that gave it
    int given = 0;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
      int number = Window_KeyToVK(code, SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code)));
      if (number == 0) continue;
      ++given;
      auto [at, fresh] = keyOf.emplace(number, code);
      if (fresh || SharedByDesign(at->second, code)) continue;
      std::fprintf(stderr, "%s: scancodes %d (%s) and %d (%s) both give %d\n", layout.back().c_str(), at->second,
                   SDL_GetScancodeName(static_cast<SDL_Scancode>(at->second)), code,
                   SDL_GetScancodeName(static_cast<SDL_Scancode>(code)), number);
      ++faults;
    }
    // The main block at least: 26 letters, 10 digits and the punctuation keys.
    if (given < 48) std::fprintf(stderr, "%s: only %d keys give a number\n", layout.back().c_str(), given);
    faults += given < 48;
  }
  return faults;
}

// Each layout once: no number given by two keys of it.
TEST(WindowKeyLayouts, NoTwoKeysOfALayoutShareANumber) {
  testsupport::XvfbProcess xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb";
  if (system("command -v setxkbmap >/dev/null") != 0) GTEST_SKIP() << "no setxkbmap";
  const std::vector<std::vector<std::string>> layouts = {
      {"us"}, {"de"}, {"fr"}, {"ru"}, {"tr"}, {"cz"}, {"be"}, {"-model", "jp106", "-layout", "jp"},
      {"-layout", "us", "-variant", "dvorak"}, {"-layout", "us", "-variant", "colemak"},
      {"-model", "abnt2", "-layout", "br"}};
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int faults = SweepLayouts(xvfb.Name(), layouts);
        xvfb.Stop();  // the child's own server: exit runs no destructor of the test's
        std::exit(faults == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
