#include "platform/window/x11/Window_X11ServerLoss.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/System_Exit.h"
#include "platform/window/x11/Window_X11Connection.h"

namespace {

// The memory faults of a driver that reads a reply it never got, and the signal of a write to the
// closed connection.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGPIPE};
// A server ends by closing its connections one after another: the one watched here may close a
// moment after the one that failed.
constexpr int kClosingMilliseconds = 200;

pid_t g_process = 0;    // the process that watches; a forked child has its own way
int g_socket = -1;      // the socket of the process's own connection to the server
char g_message[256];    // written before any fault: a handler may not format it
std::atomic<bool> g_said{false};
struct sigaction g_before[NSIG];  // what held each fault before

// In Xlib's words for a connection the server closed.
void Compose(const char* display) {
  std::snprintf(g_message, sizeof g_message, "X connection to %s broken (explicit kill or server shutdown).\r\n",
                display ? display : "");
}

void Say() {
  if (!g_said.exchange(true)) (void)!write(2, g_message, std::strlen(g_message));
}

[[noreturn]] void EndAsLost() {
  Say();
  std::exit(1);
}

// The server has closed the connection: it went away (or dropped this client, which ends the game
// all the same). Data waiting to be read does not end the wait.
bool ServerGone() {
  pollfd p{g_socket, POLLRDHUP, 0};
  return g_socket >= 0 && poll(&p, 1, kClosingMilliseconds) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

// Raised by what the process itself did: a fault of the processor, or a write to a closed
// connection (not a signal another process sent).
bool OwnDoing(int signal, const siginfo_t* info) {
  return signal == SIGPIPE ? info->si_code == SI_USER && info->si_pid == getpid() : info->si_code > 0;
}

void PassOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = g_before[signal];
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  } else {
    // A fault comes again on return, to that action; a broken pipe is raised again for it.
    sigaction(signal, &before, nullptr);
    if (signal == SIGPIPE) raise(signal);
  }
}

void OnSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (getpid() == g_process && OwnDoing(signal, info) && ServerGone()) {
    Say();
    PlatformSystem::ExitFromSignalHandler(1);
  }
  errno = savedErrno;
  PassOn(signal, info, context);
}

}  // namespace

void X11ServerLoss_Watch() {
  if (g_process) return;
  Display* display = X11_Connection();
  if (!display) {
    // Reached by the video layer a moment ago and not by this connection: it has gone since.
    if (X11_ServerUnreachable()) {
      Compose(XDisplayName(nullptr));
      EndAsLost();
    }
    return;
  }
  g_process = getpid();
  g_socket = ConnectionNumber(display);
  Compose(DisplayString(display));
  for (int signal : kSignals) {
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &g_before[signal]);
  }
}

void X11ServerLoss_EndIfGone() {
  if (Display* display = X11_Connection()) XSync(display, False);
  if (!X11_ServerUnreachable()) return;
  if (!g_process) Compose(XDisplayName(nullptr));
  EndAsLost();
}

void X11ServerLoss_NoteSaid() { g_said = true; }
