// The runner's keys and pointer on a private X server through the x11 driver, driven as remote
// desktops and automation tools drive it (XTest, through xdotool): keyboard layouts other than
// US English and their changes while the game runs, Alt+Enter as one quick chord, and the pointer
// moved by another client.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Scoped_Environment.h"
#include "support/Wait_Until.h"
#include "support/X_Server_Process.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace runner_keyboard {
namespace {

using namespace std::chrono_literals;

// Runs a tool (on the display DISPLAY names) to its end; whether it succeeded, and its output.
bool RunTool(const std::vector<std::string>& args, std::string* output = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // Windows that go while xdotool looks them over make it complain; the search is tried again.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; started && (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (!started || waitpid(pid, &status, 0) != pid) return false;
  if (output) *output = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the game wrote last, in sections between bars: the keys pressed so far, each step's in
// order; the pointer on the screen, the full-screen flag, whether M is down now, NumLock, and
// whether the right Shift is down now; the keys released so far; the keys held in this step; the
// keys keyboard_check_direct finds down.
struct Seen {
  std::vector<int> keys;
  std::vector<int> state;
  std::vector<int> released;
  std::vector<int> held;
  std::vector<int> direct;
  bool whole = false;
};

Seen ReadSeen(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  Seen seen;
  std::vector<std::vector<int>*> sections = {&seen.keys, &seen.state, &seen.released, &seen.held, &seen.direct};
  std::istringstream all(text.str());
  size_t read = 0;
  for (std::string section; read < sections.size() && std::getline(all, section, '|'); ++read) {
    std::istringstream numbers(section);
    for (int n; numbers >> n;) sections[read]->push_back(n);
  }
  seen.whole = read == sections.size();
  return seen;
}

bool Has(const std::vector<int>& keys, int key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

gamedata::Writer KeysGame() {
  gamedata::Writer writer = E2E_WindowGameWriter(320, 240);
  gamedata::ObjectRecord object;
  object.name = "obj_keys";
  object.events = {
      {gamedata::kEventCreate, 0, -1, "keys = \"\"; ups = \"\";"},
      {gamedata::kEventStep, 0, -1,
       "held = \"\"; direct = \"\";"
       "for (k = 8; k < 256; k += 1) {"
       "  if (keyboard_check_pressed(k)) keys += string(k) + \" \";"
       "  if (keyboard_check_released(k)) ups += string(k) + \" \";"
       "  if (keyboard_check(k)) held += string(k) + \" \";"
       "  if (keyboard_check_direct(k)) direct += string(k) + \" \";"
       "}"
       "f = file_text_open_write(\"seen.txt\");"
       "file_text_write_string(f, keys + \"| \" + string(display_mouse_get_x()) + \" \" + "
       "string(display_mouse_get_y()) + \" \" + string(window_get_fullscreen()) + \" \" + "
       "string(keyboard_check_direct(77)) + \" \" + string(keyboard_get_numlock()) + \" \" + "
       "string(keyboard_check_direct(161)) + \" | \" + ups + \"| \" + held + \"| \" + direct);"
       "file_text_close(f);"
       "f = file_text_open_write(\"text.txt\");"
       "file_text_write_string(f, keyboard_string + \"|\" + string(ord(keyboard_lastchar)) + \"|\" + "
       "string(string_length(keyboard_string)));"
       "file_text_close(f);"}};
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room = E2E_Room("room_keys", 0, 100001);
  room.width = 320;
  room.height = 240;
  gamedata::AddRoom(writer, room);
  return writer;
}

class RunnerKeyboard : public E2EFolderTest {
 protected:
  void SetUp() override {
    E2EFolderTest::SetUp();
    ASSERT_FALSE(m_server.Name().empty()) << "Xvfb did not start";
    m_env.emplace(std::initializer_list<std::pair<const char*, const char*>>{
        {"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", m_server.Name().c_str()}});
    if (!RunTool({"xdotool", "getmouselocation"})) GTEST_SKIP() << "no xdotool";
  }
  void TearDown() override {
    if (m_runner) m_runner->Wait(0s);  // ended at once when a failed check left it running
    m_env.reset();
    E2EFolderTest::TearDown();
  }

  // Starts the game and gives its window the keyboard.
  void Start() {
    m_runner.emplace(m_folder, std::vector<std::string>{"-game", WriteGame(m_game)});
    std::string window;
    auto shown = [&] {
      return RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_runner->Pid())}, &window) && !window.empty();
    };
    ASSERT_TRUE(testsupport::WaitUntil(shown, 20ms)) << m_runner->Output();
    window = window.substr(0, window.find('\n'));
    ASSERT_TRUE(RunTool({"xdotool", "windowfocus", "--sync", window}));
  }

  // Waits until what the game wrote, read whole, satisfies `done`.
  template <typename Done>
  bool WaitFor(Done done) {
    return testsupport::WaitUntil(
        [&] {
          Seen seen = ReadSeen(m_saveArea + "/seen.txt");
          return seen.whole && seen.state.size() == 6 && done(seen);
        },
        20ms);
  }
  // The keys pressed since `from` once there are `count` of them, in order of their numbers: keys
  // typed quickly may reach the game in one step.
  std::vector<int> KeysAfter(size_t from, size_t count) {
    std::vector<int> keys;
    WaitFor([&](const Seen& s) {
      keys.assign(s.keys.begin() + static_cast<long>(std::min(from, s.keys.size())), s.keys.end());
      return keys.size() >= count;
    });
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  size_t KeysSoFar() {
    size_t count = 0;
    EXPECT_TRUE(WaitFor([&](const Seen& s) { return count = s.keys.size(), true; }));
    return count;
  }

  // Types the key of that X keycode; the number the game saw pressed, or -1.
  int Type(int keycode) {
    const size_t from = KeysSoFar();
    if (!RunTool({"xdotool", "key", std::to_string(keycode)})) return -1;
    std::vector<int> keys = KeysAfter(from, 1);
    return keys.size() == 1 ? keys[0] : -1;
  }

  void LockNumLock(bool on) {
    Display* display = XOpenDisplay(m_server.Name().c_str());
    ASSERT_NE(display, nullptr);
    const unsigned int mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(display, False);
    XCloseDisplay(display);
  }

  void Stop() {
    m_runner->Terminate();
    RunResult result = m_runner->Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }

  testsupport::XvfbProcess m_server;
  std::optional<testsupport::ScopedEnvironment> m_env;
  gamedata::Writer m_game = KeysGame();
  std::optional<RunnerProcess> m_runner;
};

// A French layout, then a German one while the game runs, then a layout switch as desktops make
// it (a second group of the same keymap): letters give the letter the layout puts on the key,
// the comma key 188, the digit row its digits by position.
TEST_F(RunnerKeyboard, LetterKeysFollowTheActiveLayoutAndItsChanges) {
  ASSERT_TRUE(RunTool({"setxkbmap", "fr"}));
  Start();
  if (HasFatalFailure()) return;

  size_t from = KeysSoFar();
  ASSERT_TRUE(RunTool({"xdotool", "key", "--delay", "30", "a", "q", "z", "w", "m", "comma", "semicolon", "ampersand"}));
  // A 65, Q 81, Z 90, W 87, M 77, the comma 188, the semicolon 186, & on the key of 1 49.
  EXPECT_EQ(KeysAfter(from, 8), (std::vector<int>{49, 65, 77, 81, 87, 90, 186, 188})) << m_runner->Output();

  // keyboard_check_direct sees the key by the same number, and Shift by its hand's number too.
  ASSERT_TRUE(RunTool({"xdotool", "keydown", "m", "keydown", "Shift_R"}));
  EXPECT_TRUE(WaitFor([](const Seen& s) { return s.state[3] == 1 && s.state[5] == 1; }));
  ASSERT_TRUE(RunTool({"xdotool", "keyup", "m", "keyup", "Shift_R"}));

  ASSERT_TRUE(RunTool({"setxkbmap", "de"}));
  from = KeysSoFar();
  ASSERT_TRUE(RunTool({"xdotool", "key", "--delay", "30", "y", "z", "minus"}));
  EXPECT_EQ(KeysAfter(from, 3), (std::vector<int>{89, 90, 189}));

  // US and French in one keymap, switched by the keyboard's group. XTest types "q" with the key
  // that carries it in the keymap's first column, where Q lies on a US keyboard.
  ASSERT_TRUE(RunTool({"setxkbmap", "-layout", "us,fr"}));
  Display* display = XOpenDisplay(m_server.Name().c_str());
  ASSERT_NE(display, nullptr);
  for (unsigned group : {1u, 0u}) {
    XkbLockGroup(display, XkbUseCoreKbd, group);
    XSync(display, False);
    from = KeysSoFar();
    ASSERT_TRUE(RunTool({"xdotool", "key", "q"}));
    EXPECT_EQ(KeysAfter(from, 1), (std::vector<int>{group == 1 ? 65 : 81})) << "group " << group;
  }
  XCloseDisplay(display);
  Stop();
}

// Alt and Enter pressed together quickly, as one chord: both reach the window before a step
// does, and full screen still switches.
TEST_F(RunnerKeyboard, AltEnterAsOneQuickChordSwitchesFullScreen) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunTool({"xdotool", "key", "alt+Return"}));
  EXPECT_TRUE(WaitFor([](const Seen& s) { return s.state[2] == 1; })) << m_runner->Output();
  ASSERT_TRUE(RunTool({"xdotool", "key", "alt+Return"}));
  EXPECT_TRUE(WaitFor([](const Seen& s) { return s.state[2] == 0; })) << m_runner->Output();
  Stop();
}

// The two Shift keys overlapped, in either order they come up in: each key up releases its own
// hand, and nothing stays held.
TEST_F(RunnerKeyboard, OverlappedShiftKeysAreEachReleasedByTheirOwnKeyUp) {
  Start();
  if (HasFatalFailure()) return;
  const std::vector<std::string> orders[] = {
      {"keydown", "Shift_L", "keydown", "Shift_R", "keyup", "Shift_L", "keyup", "Shift_R"},
      {"keydown", "Shift_R", "keydown", "Shift_L", "keyup", "Shift_R", "keyup", "Shift_L"},
  };
  for (const std::vector<std::string>& order : orders) {
    size_t from = 0;
    ASSERT_TRUE(WaitFor([&](const Seen& s) { return from = s.released.size(), true; }));
    std::vector<std::string> args = {"xdotool"};
    args.insert(args.end(), order.begin(), order.end());
    ASSERT_TRUE(RunTool(args));
    EXPECT_TRUE(WaitFor([&](const Seen& s) {
      const std::vector<int> ups(s.released.begin() + static_cast<long>(std::min(from, s.released.size())), s.released.end());
      return Has(ups, 160) && Has(ups, 161) && !Has(s.held, 16) && !Has(s.held, 160) && !Has(s.held, 161);
    })) << order[1] << " first: " << m_runner->Output();
  }
  Stop();
}

// Puts each keysym on a keycode of its own that carries none, for as long as the server runs;
// the keycodes, or none when the keymap has too few free.
std::vector<int> MapOnSpareKeycodes(const std::string& server, const std::vector<KeySym>& keysyms) {
  Display* display = XOpenDisplay(server.c_str());
  if (!display) return {};
  int first = 0, last = 0, perCode = 0;
  XDisplayKeycodes(display, &first, &last);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
  std::vector<int> keycodes;
  for (int code = last; map && code >= first && keycodes.size() < keysyms.size(); --code) {
    const KeySym* syms = map + (code - first) * perCode;
    if (std::all_of(syms, syms + perCode, [](KeySym k) { return k == NoSymbol; })) keycodes.push_back(code);
  }
  if (map) XFree(map);
  if (keycodes.size() < keysyms.size()) keycodes.clear();
  for (size_t i = 0; i < keycodes.size(); ++i) {
    KeySym sym = keysyms[i];
    XChangeKeyboardMapping(display, keycodes[i], 1, &sym, 1);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return keycodes;
}

// Characters beyond U+FFFF, typed on keys that give them, reach keyboard_string whole, as the two
// units of their pair, three bytes each, and Backspace takes one away whole; keyboard_lastchar is
// the low byte of the last one's code, and string_length counts each unit. The keys stay mapped
// while they are typed: a mapping made only for the moment of the key (as `xdotool type` makes
// it) may be undone before a busy game reads the key.
TEST_F(RunnerKeyboard, CharactersBeyondOneUnitAreTypedWhole) {
  const std::vector<int> keys = MapOnSpareKeycodes(m_server.Name(), {0x101F600, 0x101D11E});  // U+1F600, U+1D11E
  ASSERT_EQ(keys.size(), 2u) << "no spare keycodes";
  Start();
  if (HasFatalFailure()) return;
  const std::string path = m_saveArea + "/text.txt";
  auto typed = [&](const std::string& expected) {
    std::string text;
    bool seen = testsupport::WaitUntil(
        [&] {
          std::ifstream in(path, std::ios::binary);
          text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
          return text == expected;
        },
        20ms);
    EXPECT_TRUE(seen) << "read \"" << text << "\", not \"" << expected << "\"";
  };
  ASSERT_TRUE(RunTool({"xdotool", "key", "--delay", "30", std::to_string(keys[0]), "a", std::to_string(keys[1])}));
  const std::string grin = "\xED\xA0\xBD\xED\xB8\x80";  // U+1F600: D83D DE00
  const std::string clef = "\xED\xA0\xB4\xED\xB4\x9E";  // U+1D11E: D834 DD1E
  typed(grin + "a" + clef + "|30|5");
  ASSERT_TRUE(RunTool({"xdotool", "key", "BackSpace"}));
  typed(grin + "a|8|3");
  Stop();
}

// The pointer moved through XTest by another client: the display's pointer position follows it.
TEST_F(RunnerKeyboard, TheDisplaysPointerFollowsAPointerMovedByAnotherClient) {
  Start();
  if (HasFatalFailure()) return;
  for (auto [x, y] : {std::pair{123, 77}, std::pair{10, 20}, std::pair{700, 500}}) {
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}));
    EXPECT_TRUE(WaitFor([&](const Seen& s) { return s.state[0] == x && s.state[1] == y; }))
        << x << "," << y << ": " << m_runner->Output();
  }
  Stop();
}

// NumLock locked and unlocked by another program while the game has the keyboard.
TEST_F(RunnerKeyboard, NumLockFollowsTheLockAnotherProgramSets) {
  Start();
  if (HasFatalFailure()) return;
  Display* display = XkbOpenDisplay(const_cast<char*>(m_server.Name().c_str()), nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
  ASSERT_NE(display, nullptr);
  const unsigned int mask = XkbKeysymToModifiers(display, XK_Num_Lock);
  ASSERT_NE(mask, 0u);
  for (int on : {1, 0, 1}) {
    XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&](const Seen& s) { return s.state[4] == on; })) << on;
  }
  XCloseDisplay(display);
  Stop();
}

// One layout and the keys typed on it by X keycode, with the number each must give.
struct LayoutKeys {
  std::vector<std::string> layout;  // setxkbmap's arguments
  std::vector<std::pair<int, int>> keys;  // {X keycode, number}
};

// Keys by keycode on the layouts players meet: punctuation keys that shared a number with another
// key of their layout now each give one of their own; letters give their letter and the keys
// outside the main block the numbers of the platform the key numbers come from.
TEST_F(RunnerKeyboard, EveryLayoutsKeysGiveNumbersOfTheirOwn) {
  const LayoutKeys layouts[] = {
      // Backquote, minus, equals, brackets, backslash, semicolon, apostrophe, slash, the ISO key;
      // Menu, the Windows keys, Pause, PrintScreen, ScrollLock, CapsLock, the keypad's operators
      // and Enter, Mute and the volume.
      {{"us"},
       {{49, 192}, {20, 189}, {21, 187}, {34, 219}, {35, 221}, {51, 220}, {47, 186}, {48, 222}, {61, 191},
        {94, 226}, {135, 93}, {133, 91}, {134, 92}, {127, 19}, {107, 44}, {78, 145}, {66, 20}, {63, 106},
        {82, 109}, {86, 107}, {106, 111}, {104, 13}, {121, 173}, {122, 174}, {123, 175}}},
      // ß and minus, the dead acute and plus.
      {{"de"}, {{20, 191}, {61, 189}, {21, 221}, {35, 187}, {52, 89}, {29, 90}}},
      // ю and the full stop; the ISO key carries a slash.
      {{"ru"}, {{60, 226}, {61, 190}, {94, 191}, {41, 70}}},
      // Dotless i and i, ö and the comma, ç and the full stop, the asterisk and minus.
      {{"tr"}, {{31, 222}, {48, 73}, {59, 220}, {51, 188}, {60, 191}, {61, 190}, {20, 187}, {21, 189}}},
      // The semicolon on the backquote's key and ů; equals and the dead acute; the ISO key's
      // backslash and the dead diaeresis.
      {{"cz"}, {{49, 186}, {47, 192}, {20, 187}, {21, 191}, {61, 189}, {94, 220}, {51, 226}, {52, 89}}},
      // The closing parenthesis and minus; equals; the comma where US has M.
      {{"be"}, {{20, 191}, {21, 189}, {61, 187}, {58, 188}, {59, 186}, {24, 65}, {47, 77}}},
      // Yen and Ro both carry a backslash; "@" and "["; Henkan, Muhenkan, Hiragana/Katakana.
      {{"-model", "jp106", "-layout", "jp"},
       {{132, 220}, {97, 226}, {34, 223}, {35, 219}, {51, 221}, {100, 28}, {102, 29}, {101, 242}}},
      {{"-layout", "us", "-variant", "dvorak"}, {{24, 222}, {25, 188}, {26, 190}, {47, 83}, {52, 186}, {34, 191}, {20, 219}}},
      // The minus on the ISO key as on the minus key; the semicolon where US has P.
      {{"-layout", "us", "-variant", "colemak"}, {{94, 226}, {20, 189}, {33, 186}, {47, 79}}},
  };
  Start();
  if (HasFatalFailure()) return;
  for (const LayoutKeys& layout : layouts) {
    std::vector<std::string> args = {"setxkbmap"};
    args.insert(args.end(), layout.layout.begin(), layout.layout.end());
    ASSERT_TRUE(RunTool(args));
    for (auto [keycode, number] : layout.keys)
      EXPECT_EQ(Type(keycode), number) << layout.layout.back() << ", keycode " << keycode << ": " << m_runner->Output();
  }
  Stop();
}

// The keypad with NumLock on gives its digits and decimal key, with NumLock off the navigation
// keys, as NumLock stands when the key goes down, whoever set it.
TEST_F(RunnerKeyboard, TheKeypadGivesDigitsWithNumLockAndNavigationWithout) {
  // KP0-KP9 and the decimal key, by X keycode.
  const int keycodes[] = {90, 87, 88, 89, 83, 84, 85, 79, 80, 81, 91};
  const int digits[] = {96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 110};
  const int navigation[] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33, 46};
  Start();
  if (HasFatalFailure()) return;
  for (bool on : {false, true, false}) {
    LockNumLock(on);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&](const Seen& s) { return s.state[4] == (on ? 1 : 0); }));
    for (size_t i = 0; i < std::size(keycodes); ++i)
      EXPECT_EQ(Type(keycodes[i]), on ? digits[i] : navigation[i]) << "NumLock " << on << ", keycode " << keycodes[i];
  }
  // Held: the key comes up with the number it went down with although NumLock changed meanwhile.
  ASSERT_TRUE(RunTool({"xdotool", "keydown", "80"}));
  EXPECT_TRUE(WaitFor([](const Seen& s) { return Has(s.held, 38) && Has(s.direct, 38); }));
  LockNumLock(true);
  ASSERT_TRUE(RunTool({"xdotool", "keyup", "80"}));
  EXPECT_TRUE(WaitFor([](const Seen& s) { return Has(s.released, 38) && !Has(s.held, 38) && !Has(s.held, 104); }));
  Stop();
}

// The Japanese keyboard's own keys are pressed, held, released and found down now by their numbers.
TEST_F(RunnerKeyboard, JapaneseKeysArePressedHeldAndReleasedByTheirNumbers) {
  ASSERT_TRUE(RunTool({"setxkbmap", "-model", "jp106", "-layout", "jp"}));
  Start();
  if (HasFatalFailure()) return;
  // Yen, Ro, Henkan, Muhenkan, Hiragana/Katakana.
  for (auto [keycode, number] : {std::pair{132, 220}, {97, 226}, {100, 28}, {102, 29}, {101, 242}}) {
    const size_t from = KeysSoFar();
    ASSERT_TRUE(RunTool({"xdotool", "keydown", std::to_string(keycode)}));
    EXPECT_TRUE(WaitFor([&](const Seen& s) {
      return s.keys.size() > from && s.keys.back() == number && Has(s.held, number) && Has(s.direct, number);
    })) << "keycode " << keycode << " down";
    ASSERT_TRUE(RunTool({"xdotool", "keyup", std::to_string(keycode)}));
    EXPECT_TRUE(WaitFor([&](const Seen& s) {
      return Has(s.released, number) && !Has(s.held, number) && !Has(s.direct, number);
    })) << "keycode " << keycode << " up";
  }
  Stop();
}

}  // namespace
}  // namespace runner_keyboard
