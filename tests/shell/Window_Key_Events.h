// Key events queued as the window system queues them, for the tests of the window's key handling.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// A key going down or up where `scancode` lies, the layout putting `keycode` on it, with the
// modifiers down as it went.
inline void PushKeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}
