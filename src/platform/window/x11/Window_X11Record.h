// The window's client size, place and frame as the X server last showed them, kept by the server's
// events: a read between two events that could change them asks the server nothing, where every
// question is a round trip (and the frame several).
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

  // The window was changed here (moved, sized, framed, full screen asked): the next read asks the
  // server, as the change may have been made, refused or left to the manager.
  void Forget();
  // As X11Manager_ClientSize, X11Manager_ClientOrigin and X11Manager_FrameExtents, from the record.
  bool ClientSize(int* width, int* height);
  bool ClientOrigin(int* x, int* y);
  void FrameExtents(int* top, int* left, int* bottom, int* right);
  // The client size the events last gave, without asking the server; false while none is known.
  bool KnownClientSize(int* width, int* height) const;

  // A move of the window made here (X11PendingMove): until the manager's answer has shown where
  // it put the window, the client's corner reads as the corner asked for.
  void Move(int frameX, int frameY, int clientX, int clientY);
  void CancelMove() { m_move.Cancel(); }
  // Full screen asked of the manager (X11PendingFullscreen): until the server shows it, the window
  // reads as covering the area, frameless.
  void ExpectFullscreen(int x, int y, int width, int height) { m_fullscreen.Expect(x, y, width, height); }
  void CancelFullscreen() { m_fullscreen.Cancel(); }
  // Leaving full screen asked of the manager (X11PendingLeave): until the server shows it, the
  // window reads as the client rectangle (x, y, width, height) it is to get, in the frame it had
  // as a window; once it does, the window is given that size (fixed or not) and moved there.
  void ExpectLeave(int x, int y, int width, int height, bool fixed, const int frame[4]) {
    m_leave.Expect(NextRequest(m_display), x, y, width, height, fixed, frame);
  }
  bool Leaving() const { return m_leave.Pending(); }
  void AimLeave(int x, int y) { m_leave.Aim(x, y); }
  void SizeLeave(int width, int height) { m_leave.Size(width, height); }
  void FixLeave(bool fixed) { m_leave.Fix(fixed); }
  void RenewLeave() { m_leave.Renew(); }
  void CancelLeave() { m_leave.Cancel(); }
  // A move of the window's own not yet answered.
  bool Moving() const {
    int x = 0, y = 0;
    return m_move.Target(&x, &y);
  }
  // Judges the answers to a move or to full screen or its leaving once the pump has read the events so far;
  // `settled` is called when one has just ended (the window lies where the server shows it now).
  void Settle();
  void OnSettled(std::function<void()> settled) { m_settled = std::move(settled); }

  Window Client() const { return m_window; }
  void Note(const XEvent& event);

 private:
  void FollowHolders();

  Display* m_display;
  Window m_window;
  Atom m_frameExtents, m_netState, m_wmState;
  bool m_sizeStale = true, m_placeStale = true, m_holdersStale = true;
  bool m_sizeKnown = false, m_originKnown = false;
  int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
  int m_frame[4] = {0, 0, 0, 0};  // top, left, bottom, right
  std::vector<Window> m_holders;  // the windows that hold the client, up to the root's child
  X11PendingMove m_move;
  X11PendingFullscreen m_fullscreen;
  X11PendingLeave m_leave;
  std::function<void()> m_settled;
};

// Hands an event read from the X connection to every record.
void X11WindowRecord_Note(const XEvent& event);
// The record of that client window; null when none follows it.
X11WindowRecord* X11WindowRecord_Of(Window window);
// Has every record judge its move's answers (X11WindowRecord::Settle); after each pump.
void X11WindowRecord_SettleMoves();
