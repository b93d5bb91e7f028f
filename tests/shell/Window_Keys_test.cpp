// Key numbers from the window layer's key events under keyboard layouts other than US English.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/window/Window_Events.h"
#include "platform/window/Window_KeyLayout.h"
#include "shell/Window_Key_Events.h"

namespace {

// A layout's character keys in the order the window layer gives them: the 26 letter keys by
// where A-Z lie on a US keyboard, then the punctuation keys, the Japanese Yen and Ro keys and
// the ISO keyboards' 105th key.
constexpr int kPositions[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                              'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 192, 189,
                              187, 219, 221, 220, 186, 222, 188, 190, 191, 220, 226, 226};
constexpr size_t kKeys = std::size(kPositions);
constexpr const char* kNames[kKeys] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
                                       "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "TLDE",
                                       "AE11", "AE12", "AD11", "AD12", "BKSL", "AC10", "AC11", "AB08",
                                       "AB09", "AB10", "AE13", "AB11", "LSGT"};

// A layout written as the US one with some keys changed: {key name, character without Shift}.
struct Layout {
  const char* name;
  std::vector<std::pair<const char*, uint32_t>> changes;
  std::vector<std::pair<const char*, int>> expected;  // {key name, number}
};

std::array<int, kKeys> NumbersOf(const Layout& layout) {
  const uint32_t us[kKeys] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
                              'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '`', '-',
                              '=', '[', ']', '\\', ';', '\'', ',', '.', '/', 0, 0, '<'};
  std::array<LayoutKey, kKeys> keys{};
  // The Yen and Ro keys only where the layout names them.
  for (size_t i = 0; i < kKeys; ++i) keys[i] = {i == 37 || i == 38 ? 0 : kPositions[i], us[i]};
  for (auto [name, character] : layout.changes) {
    auto at = std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return std::strcmp(n, name) == 0; });
    const auto i = static_cast<size_t>(at - std::begin(kNames));
    keys[i] = {kPositions[i], character};
  }
  std::array<int, kKeys> numbers{};
  WindowKeys_LayoutNumbers(keys, numbers);
  return numbers;
}

// Letters by their letter; punctuation by its character where that has a code; a key another took
// the number of swaps with it; never two keys with one number.
TEST(WindowKeys, EveryKeyOfALayoutHasANumberOfItsOwn) {
  const Layout layouts[] = {
      {"us", {}, {{"A", 65}, {"AE11", 189}, {"AC10", 186}, {"AB10", 191}, {"LSGT", 226}, {"TLDE", 192}}},
      {"fr",
       {{"A", 'q'}, {"Q", 'a'}, {"W", 'z'}, {"Z", 'w'}, {"AC10", 'm'}, {"M", ','}, {"AB08", ';'}, {"AB09", ':'},
        {"AB10", '!'}, {"AD11", 0}, {"AD12", '$'}, {"BKSL", '*'}, {"AC11", 0xF9}, {"TLDE", 0xB2}, {"AE11", ')'}},
       {{"Q", 65}, {"A", 81}, {"Z", 87}, {"W", 90}, {"AC10", 77}, {"M", 188}, {"AB08", 186}, {"AB09", 190},
        {"AB10", 191}, {"AD11", 219}, {"AD12", 221}}},
      // ß and minus, ´ and plus: minus and plus keep their characters' codes, ß and ´ take the
      // places minus and plus left.
      {"de",
       {{"Y", 'z'}, {"Z", 'y'}, {"AE11", 0xDF}, {"AE12", 0}, {"AD11", 0xFC}, {"AD12", '+'}, {"AC10", 0xF6},
        {"AC11", 0xE4}, {"TLDE", 0}, {"BKSL", '#'}, {"AB10", '-'}},
       {{"Y", 90}, {"Z", 89}, {"AB10", 189}, {"AE11", 191}, {"AD12", 187}, {"AE12", 221}, {"AD11", 219},
        {"AC10", 186}, {"BKSL", 220}, {"LSGT", 226}}},
      // Cyrillic letters keep their place's letter; ю and "." swap.
      {"ru",
       {{"A", 0x444}, {"F", 0x430}, {"Q", 0x439}, {"TLDE", 0x451}, {"AD11", 0x445}, {"AD12", 0x44A},
        {"AC10", 0x436}, {"AC11", 0x44D}, {"AB08", 0x431}, {"AB09", 0x44E}, {"AB10", '.'}, {"LSGT", '/'}},
       {{"A", 65}, {"F", 70}, {"Q", 81}, {"AB10", 190}, {"AB09", 226}, {"AB08", 188}, {"LSGT", 191}}},
      // Turkish Q: dotless i where US has I, i where US has the apostrophe.
      {"tr",
       {{"I", 0x131}, {"AC11", 'i'}, {"AB08", 0xF6}, {"AB09", 0xE7}, {"AB10", '.'}, {"BKSL", ','},
        {"AE11", '*'}, {"AE12", '-'}, {"AD11", 0x11F}, {"AD12", 0xFC}, {"AC10", 0x15F}, {"TLDE", '"'}},
       {{"AC11", 73}, {"I", 222}, {"BKSL", 188}, {"AB08", 220}, {"AB10", 190}, {"AB09", 191}, {"AE12", 189},
        {"AE11", 187}}},
      // Japanese 106 keys: Yen 220 and Ro 226 although both carry a backslash.
      {"jp106",
       {{"AE12", '^'}, {"AD11", '@'}, {"AD12", '['}, {"BKSL", ']'}, {"AC11", ':'}, {"TLDE", 0}, {"AE13", '\\'},
        {"AB11", '\\'}},
       {{"AE13", 220}, {"AB11", 226}, {"AD12", 219}, {"BKSL", 221}, {"AC10", 186}, {"AE11", 189}, {"TLDE", 192}}},
      {"dvorak",
       {{"Q", '\''}, {"W", ','}, {"E", '.'}, {"R", 'p'}, {"T", 'y'}, {"Y", 'f'}, {"U", 'g'}, {"I", 'c'},
        {"O", 'r'}, {"P", 'l'}, {"AD11", '/'}, {"AD12", '='}, {"A", 'a'}, {"S", 'o'}, {"D", 'e'}, {"F", 'u'},
        {"G", 'i'}, {"H", 'd'}, {"J", 'h'}, {"K", 't'}, {"L", 'n'}, {"AC10", 's'}, {"AC11", '-'}, {"Z", ';'},
        {"X", 'q'}, {"C", 'j'}, {"V", 'k'}, {"B", 'x'}, {"N", 'b'}, {"M", 'm'}, {"AB08", 'w'}, {"AB09", 'v'},
        {"AB10", 'z'}, {"AE11", '['}, {"AE12", ']'}},
       {{"Q", 222}, {"W", 188}, {"E", 190}, {"Z", 186}, {"AD11", 191}, {"AD12", 187}, {"AC11", 189},
        {"AE11", 219}, {"AE12", 221}, {"AC10", 83}, {"AB10", 90}}},
      // Two keys with one letter: the first keeps it, the other its place's letter.
      {"two a", {{"Q", 'a'}}, {{"A", 65}, {"Q", 81}}},
  };
  for (const Layout& layout : layouts) {
    std::array<int, kKeys> numbers = NumbersOf(layout);
    for (auto [name, number] : layout.expected) {
      auto at = std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return std::strcmp(n, name) == 0; });
      EXPECT_EQ(numbers[static_cast<size_t>(at - std::begin(kNames))], number) << layout.name << " " << name;
    }
    // Every key the layout has a number, none twice (the Yen and Ro keys are lacking elsewhere).
    const bool japanese = std::strcmp(layout.name, "jp106") == 0;
    std::vector<int> sorted(numbers.begin(), numbers.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), 0), japanese ? 0 : 2) << layout.name;
    sorted.erase(std::remove(sorted.begin(), sorted.end(), 0), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << layout.name << ": a number twice";
  }
}

// Keys the layout does not change: through the window layer's own table.
TEST(WindowKeys, KeysOutsideTheLayoutGiveTheirOwnNumber) {
  const std::pair<SDL_Scancode, int> cases[] = {
      {SDL_SCANCODE_SPACE, 32},          {SDL_SCANCODE_RETURN, 13},       {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_APPLICATION, 93},    {SDL_SCANCODE_LGUI, 91},         {SDL_SCANCODE_RGUI, 92},
      {SDL_SCANCODE_KP_MULTIPLY, 106},   {SDL_SCANCODE_KP_PLUS, 107},     {SDL_SCANCODE_KP_MINUS, 109},
      {SDL_SCANCODE_KP_DIVIDE, 111},     {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_PRINTSCREEN, 44},
      {SDL_SCANCODE_SCROLLLOCK, 145},    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_F13, 124},
      {SDL_SCANCODE_F24, 135},           {SDL_SCANCODE_INTERNATIONAL2, 242}, {SDL_SCANCODE_INTERNATIONAL4, 28},
      {SDL_SCANCODE_INTERNATIONAL5, 29}, {SDL_SCANCODE_MUTE, 173},        {SDL_SCANCODE_VOLUMEDOWN, 174},
      {SDL_SCANCODE_VOLUMEUP, 175},      {SDL_SCANCODE_AUDIONEXT, 176},   {SDL_SCANCODE_AUDIOPREV, 177},
      {SDL_SCANCODE_AUDIOSTOP, 178},     {SDL_SCANCODE_AUDIOPLAY, 179},   {SDL_SCANCODE_AC_HOME, 172},
      {SDL_SCANCODE_MAIL, 180},          {SDL_SCANCODE_CALCULATOR, 183},  {SDL_SCANCODE_SLEEP, 95},
      {SDL_SCANCODE_LANG1, 21},          {SDL_SCANCODE_LANG2, 25},        {SDL_SCANCODE_CLEAR, 12},
  };
  for (auto [scancode, key] : cases) EXPECT_EQ(Window_KeyToVK(scancode, SDL_GetKeyFromScancode(scancode)), key) << SDL_GetScancodeName(scancode);
}

// NumLock off: the keypad is the navigation block; on: its digits.
TEST(WindowKeys, TheKeypadGivesDigitsOnlyWithNumLock) {
  const int digits[] = {96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 110};
  const int navigation[] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33, 46};
  for (size_t i = 0; i < std::size(digits); ++i) {
    EXPECT_EQ(WindowKeys_KeypadKey(digits[i], true), digits[i]);
    EXPECT_EQ(WindowKeys_KeypadKey(digits[i], false), navigation[i]) << digits[i];
  }
  EXPECT_EQ(WindowKeys_KeypadKey(107, false), 107);
}

void Collect(const WindowEvent& event, void* context) {
  if (event.kind == WindowEvent::KeyDown || event.kind == WindowEvent::KeyUp)
    static_cast<std::vector<WindowEvent>*>(context)->push_back(event);
}

// What a key gives changes while it is held (here NumLock, with the keypad): it comes up with the
// number it went down with, or the game would hold it forever.
TEST(WindowKeys, AKeyComesUpWithTheNumberItWentDownWith) {
  std::vector<WindowEvent> events;
  Window_PollEvents(Collect, &events);  // the event queue is ready
  events.clear();
  const SDL_Keymod before = SDL_GetModState();
  SDL_SetModState(KMOD_NONE);
  PushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_8, SDLK_KP_8);
  Window_PollEvents(Collect, &events);
  SDL_SetModState(KMOD_NUM);
  PushKeyEvent(SDL_KEYUP, SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM);
  Window_PollEvents(Collect, &events);
  SDL_SetModState(before);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].vk, 38);
  EXPECT_EQ(events[1].kind, WindowEvent::KeyUp);
  EXPECT_EQ(events[1].vk, 38);
}

}  // namespace
