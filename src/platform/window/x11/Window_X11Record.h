// The window's client size, place and frame as the X server last showed them, kept by the server's
// events: a read between two events that could change them asks the server nothing, where every
// question is a round trip (and the frame several).
//
// A change of the window made here (a move, a size, full screen in or out) is a request the window
// manager answers in its own time (X11Request): from the request until the manager's first answer
// to it, the window reads as asked; from then on, as the server shows it, whatever the answer says
// (the place asked, another, or the unchanged place of a request it declines), and a manager that
// acts later still moves what is read. Through XWayland the Wayland compositor places every window
// itself and answers no move it does not make: there a move reads as the server shows the window
// from the request on.
#pragma once
#include <X11/Xlib.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/window/x11/Window_X11Placement.h"

class X11WindowRecord {
 public:
  // Follows `window` on the connection the video layer reads its events from; every event read
  // there is to be handed to X11WindowRecord_Note.
  X11WindowRecord(Display* display, Window window);
  ~X11WindowRecord();
  X11WindowRecord(const X11WindowRecord&) = delete;
  X11WindowRecord& operator=(const X11WindowRecord&) = delete;

  // Whether a window manager runs and honours full screen (X11Manager_HonoursFullscreen), asked of
  // the server again only once the manager's note on the root has changed or its check window has
  // gone: a question made while the manager holds the server waits for it.
  bool HonoursFullscreen();

  // The window was changed here in a way the events may not tell (its size hints, its frame
  // asked off or back): the next read asks the server.
  void Forget();
  // As X11Manager_ClientSize, X11Manager_ClientOrigin and X11Manager_FrameExtents, from the record.
  bool ClientSize(int* width, int* height);
  bool ClientOrigin(int* x, int* y);
  void FrameExtents(int* top, int* left, int* bottom, int* right);
  // The client size the events last gave, without asking the server; false while none is known.
  bool KnownClientSize(int* width, int* height) const;
  // The client's corner as asked, or as last read, without asking the server; false while none is
  // known.
  bool KnownClientOrigin(int* x, int* y) const;

  // Moves the window's client area to (x, y) and returns at once. The request gives the corner of
  // the frame (`frame`: top, left, bottom, right) the window is to have, as a manager reads a move
  // of a framed window. Where the manager's answer shows that it put the client's corner where the
  // frame's was asked, around a frame of those widths, the window is moved once more, by the
  // client's corner; and where the answer to that shows the frame's corner there after all (a
  // manager that read the first request of a window it had just framed so), once more by the
  // frame's.
  void Move(int x, int y, const int frame[4]);
  // Asks for the client area at width x height (fixed or not) and returns at once.
  void Resize(int width, int height, bool fixed);
  // Full screen takes over from a move still unanswered.
  void CancelMove();
  // Full screen asked of the manager by the request numbered `serial`: until the manager answers
  // it, the window reads as covering the area, frameless.
  void ExpectFullscreen(unsigned long serial, int x, int y, int width, int height);
  void CancelFullscreen() { m_fullscreen.Cancel(); }
  // Leaving full screen, about to be asked of the manager: until it answers, the window reads as
  // the client rectangle (x, y, width, height) it is to get, in the frame it had as a window; once
  // it has, the window is given that size (fixed or not) and moved there, as any change.
  void ExpectLeave(int x, int y, int width, int height, bool fixed, const int frame[4]);
  bool Leaving() const { return m_leave.Pending(); }
  // Changes asked for while the manager has not answered the leaving: made once it has.
  void AimLeave(int x, int y) { m_leaveRect[0] = x, m_leaveRect[1] = y; }
  void SizeLeave(int width, int height) { m_leaveRect[2] = width, m_leaveRect[3] = height; }
  void FixLeave(bool fixed) { m_leaveFixed = fixed; }
  void CancelLeave() { m_leave.Cancel(); }
  // Makes what the answers read by the pump call for (the leaving's changes, a move once more);
  // `settled` is called when a request has just been answered (the window lies where the server
  // shows it now).
  void Settle();
  void OnSettled(std::function<void()> settled) { m_settled = std::move(settled); }

  Window Client() const { return m_window; }
  // The root window of the client's screen.
  Window Root() const { return m_root; }
  void Note(const XEvent& event);

 private:
  void FollowHolders();
  void Answer(unsigned long serial, bool configured);
  void MoveOnceMore();
  void SentMove(unsigned long serial);

  Display* m_display;
  Window m_window, m_root = 0;
  Atom m_frameExtents, m_netState, m_wmState, m_supportingCheck, m_supported;
  bool m_compositorPlaces;  // the server is XWayland
  bool m_honoursStale = true, m_honours = false;
  Window m_check = 0;  // the manager's check window, followed until it goes
  bool m_sizeStale = true, m_placeStale = true, m_holdersStale = true;
  bool m_sizeKnown = false, m_originKnown = false;
  int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
  int m_frame[4] = {0, 0, 0, 0};  // top, left, bottom, right
  std::vector<Window> m_holders;  // the windows that hold the client, up to the root's child

  // The requests of the window's own, each read as asked until its first answer.
  X11Request m_move, m_size, m_fullscreen, m_leave;
  int m_moveX = 0, m_moveY = 0;            // the client corner asked
  int m_moveFrameX = 0, m_moveFrameY = 0;  // the frame's corner that gives it
  bool m_moveByFrame = true;               // the last request gave the frame's corner, not the client's
  int m_moveAgain = 0;                     // the times it was made once more
  // The last move may still be made once more: until it has been for each way of reading its
  // corner, or the server shows the client where it was asked, or another takes its place.
  bool m_moveOpen = false, m_moveAnswered = false;
  int m_widthAsked = 0, m_heightAsked = 0;
  unsigned long m_moveSerial = 0;
  int m_area[4] = {0, 0, 0, 0};      // full screen's: x, y, width, height
  int m_leaveRect[4] = {0, 0, 0, 0};  // out of full screen: x, y, width, height
  int m_leaveFrame[4] = {0, 0, 0, 0};
  bool m_leaveFixed = false;
  bool m_answered = false;       // a request has been answered since the last Settle
  bool m_leaveAnswered = false;  // the leaving, since the last Settle
  std::function<void()> m_settled;
};

// Hands an event read from the X connection to every record.
void X11WindowRecord_Note(const XEvent& event);
// The record of that client window; null when none follows it.
X11WindowRecord* X11WindowRecord_Of(Window window);
// Has every record make what the answers read call for (X11WindowRecord::Settle); after each pump.
void X11WindowRecord_SettleMoves();
