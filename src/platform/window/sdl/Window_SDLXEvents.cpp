#include "platform/window/sdl/Window_SDLXEvents.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>

#include "platform/window/x11/Window_X11Record.h"

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Where the server's last pointer event put the pointer in the window it was about.
struct RawPointer {
  bool pending = false;
  Window window = 0;
  int x = 0, y = 0;
};
RawPointer g_pointer;

Window X11WindowOf(Uint32 windowId) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

void NoteXEvent(const XEvent& event) {
  X11WindowRecord_Note(event);
  if (event.type == MotionNotify) g_pointer = {true, event.xmotion.window, event.xmotion.x, event.xmotion.y};
  else if (event.type == EnterNotify || event.type == LeaveNotify)
    g_pointer = {true, event.xcrossing.window, event.xcrossing.x, event.xcrossing.y};
}

// The video layer reports a pointer event as a motion right after the server's event, with the
// position held inside its own record of the window's size, which keeps the size it asked for where
// the manager gave another (a tiling manager's tile): the position is the server's, held inside
// the client area the server shows.
void TakeServersPosition(SDL_MouseMotionEvent* motion) {
  const RawPointer pointer = g_pointer;
  g_pointer.pending = false;
  if (!pointer.pending || motion->which == SDL_TOUCH_MOUSEID || X11WindowOf(motion->windowID) != pointer.window) return;
  const X11WindowRecord* record = X11WindowRecord_Of(pointer.window);
  int width = 0, height = 0;
  if (!record || !record->KnownClientSize(&width, &height) || width < 1 || height < 1) return;
  motion->x = std::clamp(pointer.x, 0, width - 1);
  motion->y = std::clamp(pointer.y, 0, height - 1);
}

// Runs as each event is queued, whoever pumps. The server's own events are read here and not
// queued.
int FilterEvent(void*, SDL_Event* event) {
  if (event->type == SDL_SYSWMEVENT) {
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message && message->subsystem == SDL_SYSWM_X11) NoteXEvent(message->msg.x11.event);
    return 0;
  }
  if (event->type == SDL_MOUSEMOTION) TakeServersPosition(&event->motion);
  return 1;
}
#endif

}  // namespace

void WindowSDL_FollowXEvents() {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SetEventFilter(FilterEvent, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}
