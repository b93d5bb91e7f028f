#include "platform/window/sdl/Window_SDLXEvents.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdint>

#include "platform/window/x11/Window_X11Record.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/XInput2.h>
#endif

namespace {

constexpr Sint32 kServerPointerEvent = 0x5EEF;  // SDL_USEREVENT code: the pointer as the server's event has it

#if defined(SDL_VIDEO_DRIVER_X11)
Window X11WindowOf(Uint32 windowId) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// The video layer holds the pointer's position inside its own record of the window's size, which
// keeps a size it asked for where the manager gave another (a tiling manager's tile): the position
// is the one the server's event gives, held inside the client area the server shows.
void DeliverPointer(Window window, double x, double y) {
  const X11WindowRecord* record = X11WindowRecord_Of(window);
  int width = 0, height = 0;
  if (!record || !record->KnownClientSize(&width, &height) || width < 1 || height < 1) return;
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  event.user.code = kServerPointerEvent;
  event.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(std::clamp(static_cast<int>(x), 0, width - 1)));
  event.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(std::clamp(static_cast<int>(y), 0, height - 1)));
  SDL_PushEvent(&event);
}

// The input extension's events, through which the video layer reads the pointer where the server
// has it.
void NoteInputEvent(const XGenericEventCookie& cookie) {
  static int opcode = -1;
  if (opcode < 0) {
    int event = 0, error = 0;
    if (!XQueryExtension(cookie.display, "XInputExtension", &opcode, &event, &error)) opcode = 0;
  }
  if (cookie.extension != opcode || !cookie.data) return;
  if (cookie.evtype == XI_Motion) {
    const auto* motion = static_cast<const XIDeviceEvent*>(cookie.data);
    // Motion the server makes up from a touch comes as the touch too, which the video layer reads.
    if ((motion->flags & XIPointerEmulated) == 0) DeliverPointer(motion->event, motion->event_x, motion->event_y);
  } else if (cookie.evtype == XI_Enter || cookie.evtype == XI_Leave) {
    const auto* crossing = static_cast<const XIEnterEvent*>(cookie.data);
    DeliverPointer(crossing->event, crossing->event_x, crossing->event_y);
  }
}

void NoteXEvent(const XEvent& event) {
  X11WindowRecord_Note(event);
  if (event.type == MotionNotify) DeliverPointer(event.xmotion.window, event.xmotion.x, event.xmotion.y);
  else if (event.type == EnterNotify || event.type == LeaveNotify)
    DeliverPointer(event.xcrossing.window, event.xcrossing.x, event.xcrossing.y);
  else if (event.type == GenericEvent) NoteInputEvent(event.xcookie);
}

// Runs as each event is queued, whoever pumps. The server's own events are read here and not
// queued; the video layer's pointer motion over a window the server's events follow gives way to
// the server's own position.
int FilterEvent(void*, SDL_Event* event) {
  if (event->type == SDL_SYSWMEVENT) {
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message && message->subsystem == SDL_SYSWM_X11) NoteXEvent(message->msg.x11.event);
    return 0;
  }
  if (event->type == SDL_MOUSEMOTION && event->motion.which != SDL_TOUCH_MOUSEID &&
      X11WindowRecord_Of(X11WindowOf(event->motion.windowID)))
    return 0;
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

void WindowSDL_SettleXMoves() {
#if defined(SDL_VIDEO_DRIVER_X11)
  X11WindowRecord_SettleMoves();
#endif
}

bool WindowSDL_ServerPointer(const SDL_Event& event, int* x, int* y) {
  if (event.type != SDL_USEREVENT || event.user.code != kServerPointerEvent) return false;
  *x = static_cast<int>(reinterpret_cast<intptr_t>(event.user.data1));
  *y = static_cast<int>(reinterpret_cast<intptr_t>(event.user.data2));
  return true;
}
