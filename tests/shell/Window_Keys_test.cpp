// Key numbers from the window layer's key events under keyboard layouts other than US English.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/Window_Events.h"
#include "shell/Window_Key_Events.h"

namespace {

// A key as SDL reports it: where it lies (scancode) and what the layout puts on it (keycode).
struct LayoutCase {
  const char* what;
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  int key;
};

TEST(WindowKeys, KeysGiveTheLetterOrPunctuationTheLayoutPutsOnThem) {
  const LayoutCase cases[] = {
      {"US A", SDL_SCANCODE_A, SDLK_a, 65},
      {"French A, where US has Q", SDL_SCANCODE_Q, SDLK_a, 65},
      {"French Q, where US has A", SDL_SCANCODE_A, SDLK_q, 81},
      {"French Z", SDL_SCANCODE_W, SDLK_z, 90},
      {"French W", SDL_SCANCODE_Z, SDLK_w, 87},
      {"French M, where US has the semicolon", SDL_SCANCODE_SEMICOLON, SDLK_m, 77},
      {"French comma, where US has M", SDL_SCANCODE_M, SDLK_COMMA, 188},
      {"French semicolon, where US has the comma", SDL_SCANCODE_COMMA, SDLK_SEMICOLON, 186},
      {"French 1 and &: the digit row by position", SDL_SCANCODE_1, SDLK_AMPERSAND, 49},
      {"French ! keeps its place's number", SDL_SCANCODE_SLASH, SDLK_EXCLAIM, 191},
      {"French dead circumflex keeps its place's number", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 219},
      {"German Z, where US has Y", SDL_SCANCODE_Y, SDLK_z, 90},
      {"German Y, where US has Z", SDL_SCANCODE_Z, SDLK_y, 89},
      {"German minus, where US has the slash", SDL_SCANCODE_SLASH, SDLK_MINUS, 189},
      {"German plus, where US has ]", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, 187},
      {"German u-umlaut keeps its place's number", SDL_SCANCODE_LEFTBRACKET, 0xFC, 219},
      {"German < key, the ISO keyboards' 105th", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 226},
      {"Russian letters keep their place's letter", SDL_SCANCODE_F, 0x0430, 70},
      {"a capital letter on the key", SDL_SCANCODE_A, 'Q', 81},
      {"the keypad's keys are not letter keys", SDL_SCANCODE_KP_1, SDLK_1, 97},
      {"nor is the space bar", SDL_SCANCODE_SPACE, SDLK_SPACE, 32},
      {"nor Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
      {"the menu key", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 93},
  };
  for (const LayoutCase& c : cases) EXPECT_EQ(Window_KeyToVK(c.scancode, c.keycode), c.key) << c.what;
}

void Collect(const WindowEvent& event, void* context) {
  if (event.kind == WindowEvent::KeyDown || event.kind == WindowEvent::KeyUp)
    static_cast<std::vector<WindowEvent>*>(context)->push_back(event);
}

// The layout changes while a key is held: it comes up with the number it went down with, or the
// game would hold it forever.
TEST(WindowKeys, AKeyComesUpWithTheNumberItWentDownWith) {
  std::vector<WindowEvent> events;
  Window_PollEvents(Collect, &events);  // the event queue is ready
  events.clear();
  PushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a);
  PushKeyEvent(SDL_KEYUP, SDL_SCANCODE_Q, SDLK_q);
  Window_PollEvents(Collect, &events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].vk, 65);
  EXPECT_EQ(events[1].kind, WindowEvent::KeyUp);
  EXPECT_EQ(events[1].vk, 65);
}

}  // namespace
