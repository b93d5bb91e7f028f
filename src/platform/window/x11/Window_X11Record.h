// The window's client size, place and frame as the X server last showed them, kept by the server's
// events: a read between two events that could change them asks the server nothing, where every
// question is a round trip (and the frame several).
//
// A change of the window made here (a move, a size, full screen in or out) is a request the window
// manager answers in its own time, matched with its answer by what the answer shows
// (X11Requests): until then the window reads as asked, for a manager's time to answer at the most;
// from then on, as the server shows it, wherever the manager put it. Through XWayland the Wayland
// compositor places every window itself and answers no move it does not make: there a move reads
// as the server shows the window from the request on.
#pragma once
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/window/x11/Window_X11Placement.h"
#include "platform/window/x11/Window_X11Requests.h"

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

  // Moves the window's client area to (x, y) and returns at once (the request goes with the pump). The request gives the corner of
  // the frame (`frame`: top, left, bottom, right) the window is to have, as a manager reads a move
  // of a framed window; the outer corner is what must end there, or, where `clientCorner` (full
  // screen placed here), the client's. Where the answer shows that the manager read the corner
  // the other way, or kept a frame of other widths around a client whose corner was wanted, the
  // window is moved once more (X11Requests::ShowPlace).
  void Move(int x, int y, const int frame[4], bool clientCorner = false);
  // Asks for the client area at width x height (fixed or not) and returns at once.
  void Resize(int width, int height, bool fixed);
  // Full screen takes over from a move still unanswered.
  void CancelMove();
  // Full screen about to be asked of the manager: until the window's state holds it (or the
  // manager's time to answer has passed), the window reads as covering the area, frameless.
  void ExpectFullscreen(int x, int y, int width, int height);
  void CancelFullscreen() { m_requests.DropFullscreenIn(); }
  // Leaving full screen, about to be asked of the manager: until it answers, the window reads as
  // the client rectangle (x, y, width, height) it is to get, in the frame it had as a window; once
  // the window's state holds full screen no more, the window is given that size (fixed or not) and
  // moved there, as any change. Changes asked meanwhile change that rectangle.
  void ExpectLeave(int x, int y, int width, int height, bool fixed, const int frame[4]);
  bool Leaving() const { return m_requests.Leaving(); }
  // Changes asked for while the manager has not answered the leaving: made once it has.
  void AimLeave(int x, int y) { m_leaveRect[0] = x, m_leaveRect[1] = y; }
  void SizeLeave(int width, int height) { m_leaveRect[2] = width, m_leaveRect[3] = height; }
  void FixLeave(bool fixed) { m_leaveFixed = fixed; }
  void CancelLeave() { m_requests.DropFullscreenOut(); }
  // Matches what the events read by the pump show with the open requests, and makes what the
  // answers call for (the leaving's changes, a move once more); `settled` is called when the window
  // has just come to read as the server shows it.
  void Settle();
  void OnSettled(std::function<void()> settled) { m_settled = std::move(settled); }

  Window Client() const { return m_window; }
  // The root window of the client's screen.
  Window Root() const { return m_root; }
  void Note(const XEvent& event);

 private:
  void FollowHolders();
  void ReadManager();
  // Reads the window's place, size and frame from the server; notes what changed since the last
  // answer was looked for.
  void Refresh();
  // Whether the server has told of a change to the window or what holds it since the request
  // numbered `from` (the events stay queued for the pump).
  bool ChangedSince(unsigned long from);
  // The times the window is read in a row while the server tells of changes meanwhile.
  static constexpr int kMostReads = 3;
  // Whether the event tells of a change to the window's place, size or frame.
  bool Changes(const XEvent& event) const;
  void LookForAnswers();
  // Matches the place an event shows to the move it answers, as the event comes.
  void NotePassingPlace(const XConfigureEvent& event);
  void SendMove();
  void Place(int x, int y, const int frame[4], int namedX, int namedY, bool clientCorner);

  Display* m_display;
  Window m_window, m_root = 0;
  Atom m_frameExtents, m_netState, m_wmState, m_supportingCheck, m_supported;
  bool m_compositorPlaces;  // the server is XWayland
  bool m_managerStale = true, m_honours = false, m_listsExtents = false;
  Window m_check = 0;  // the manager's check window, followed until it goes
  // The frame widths the window carries were written by the manager that runs now: since its
  // check window appeared, while it stood.
  bool m_extentsCurrent = true, m_checkGone = false;
  bool m_stale = true, m_holdersStale = true;
  bool m_sizeKnown = false, m_originKnown = false;
  int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
  int m_frame[4] = {0, 0, 0, 0};  // top, left, bottom, right
  std::vector<Window> m_holders;  // the windows that hold the client, up to the root's child
  // Events since answers were last looked for: of the place, of the state, a manager's notice; and
  // what the server showed changed meanwhile.
  bool m_unlooked = false, m_stateUnlooked = false, m_notice = false;
  bool m_placeChanged = false, m_sizeChanged = false;
  bool m_stateFullscreen = false;  // the window's state holds full screen, as last read

  X11Requests m_requests;
  // The move to send with the next pump: of the moves asked in one step, the manager is asked for
  // the last alone, so that no answer to one the game has already replaced is taken for its own.
  struct Unsent {
    int x = 0, y = 0;  // the corner named
  };
  std::optional<Unsent> m_unsent;
  int m_area[4] = {0, 0, 0, 0};       // full screen's: x, y, width, height
  int m_leaveRect[4] = {0, 0, 0, 0};  // out of full screen: x, y, width, height
  int m_leaveFrame[4] = {0, 0, 0, 0};
  bool m_leaveFixed = false;
  bool m_leaveAnswered = false;  // since the last Settle
  bool m_settle = false;         // the window has come to read as the server shows it
  std::function<void()> m_settled;
};

// Hands an event read from the X connection to every record.
void X11WindowRecord_Note(const XEvent& event);
// The record of that client window; null when none follows it.
X11WindowRecord* X11WindowRecord_Of(Window window);
// Has every record make what the answers read call for (X11WindowRecord::Settle); after each pump.
void X11WindowRecord_SettleMoves();
