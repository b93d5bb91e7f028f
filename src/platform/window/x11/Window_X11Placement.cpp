#include "platform/window/x11/Window_X11Placement.h"

#include <poll.h>

#include <chrono>

namespace {

struct AnswerSearch {
  Window window;
  unsigned long firstSerial;  // the move request's: events made before it answer something else
  int answers = 0;
};

// Looks through the queued events without taking any: the pump still reads them all.
Bool CountAnswer(Display*, XEvent* event, XPointer data) {
  auto* search = reinterpret_cast<AnswerSearch*>(data);
  if (event->type == ConfigureNotify && event->xconfigure.window == search->window &&
      event->xany.serial >= search->firstSerial)
    ++search->answers;
  return False;
}

int AnswersQueued(Display* display, AnswerSearch search) {
  XEvent event;
  XCheckIfEvent(display, &event, CountAnswer, reinterpret_cast<XPointer>(&search));
  return search.answers;
}

}  // namespace

bool X11Placement_ClientCorner(Display* display, Window window, int* x, int* y) {
  XWindowAttributes attributes;
  Window child = 0;
  return display && XGetWindowAttributes(display, window, &attributes) &&
         XTranslateCoordinates(display, window, attributes.root, 0, 0, x, y, &child);
}

bool X11Placement_MoveAndAwaitAnswer(Display* display, Window window, int x, int y, int clientX, int clientY,
                                     int limitMs) {
  using Clock = std::chrono::steady_clock;
  // Once an answer is in, the quiet that tells that the manager has answered every request it held.
  constexpr auto kQuiet = std::chrono::milliseconds(40);
  const AnswerSearch search{window, NextRequest(display)};
  XMoveWindow(display, window, x, y);
  XFlush(display);
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  int answers = 0;
  Clock::time_point lastAnswer{};
  for (;;) {
    const int now = AnswersQueued(display, search);
    const Clock::time_point time = Clock::now();
    if (now != answers) {
      answers = now;
      lastAnswer = time;
      int atX = 0, atY = 0;
      if (X11Placement_ClientCorner(display, window, &atX, &atY) && atX == clientX && atY == clientY) return true;
    }
    if (answers > 0 && time - lastAnswer >= kQuiet) return true;
    if (time >= end) return answers > 0;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, 5);
  }
}
