// The exit cleanup over the C library's exit handlers and POSIX signals. A signal handler does
// nothing a handler may not do: the cleanup itself runs on a thread that waits for the request
// (only when that thread cannot be started does the handler run it, as the best left to do).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/system/System_Exit.h"

namespace PlatformSystem {
namespace {

enum : int { kIdle, kRunning, kDone };

// A cleanup stuck on a lock that the signalled thread holds (the allocator's, say) must not keep
// the process alive: it then ends without the rest of the cleanup.
constexpr long kCleanupWaitMilliseconds = 5000;

std::atomic<void (*)()> g_cleanup{nullptr};
std::atomic<pid_t> g_process{0};  // the process that installed the cleanup
std::atomic<int> g_state{kIdle};
bool g_cleanupThread = false;
int g_request[2] = {-1, -1};  // a byte written here asks the cleanup thread to run the cleanup
int g_done[2] = {-1, -1};     // the write end is closed once the cleanup has run
volatile sig_atomic_t g_terminationRequested = 0;
int g_notice[2] = {-1, -1};  // a byte written here wakes the waits that watch for a termination request
bool g_atExitRegistered = false;
// For the main thread's handlers: a stack overflow leaves no room on the thread's own stack.
alignas(16) char g_signalStack[64 * 1024];

// Runs the cleanup unless it ran or runs already. Signals wait on this thread meanwhile, so that
// no handler here waits for the cleanup it interrupted, nor ends the process half-way through it;
// a fault in the cleanup still ends the process at once (the kernel does not hold it back).
void RunOnce() {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  int idle = kIdle;
  if (g_state.compare_exchange_strong(idle, kRunning)) {
    if (void (*cleanup)() = g_cleanup.load()) cleanup();
    g_state = kDone;
    close(g_done[1]);  // every waiter sees the end of the pipe
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void AtExit() {
  if (getpid() == g_process) RunOnce();
}

void* ServeRequest(void*) {
  char byte;
  ssize_t n;
  do n = read(g_request[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) RunOnce();
  return nullptr;
}

// Until the cleanup has run, or the wait is over.
void WaitForCleanup() {
  timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (true) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= kCleanupWaitMilliseconds) return;
    pollfd done{g_done[0], POLLIN, 0};
    if (poll(&done, 1, static_cast<int>(kCleanupWaitMilliseconds - elapsed)) >= 0 || errno != EINTR) return;
  }
}

// Ends the process by the signal as if no handler had been there.
[[noreturn]] void EndBy(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  tgkill(getpid(), gettid(), signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the signal, pending while blocked in here, ends the process
  _exit(128 + signal);
}

// From a handler: the cleanup thread is asked to run the cleanup and waited for.
void CleanUpFromHandler() {
  if (!g_cleanupThread) {
    RunOnce();  // the thread could not be started: the handler does what it can itself
    return;
  }
  if (g_state == kIdle) {
    const char byte = 0;
    (void)!write(g_request[1], &byte, 1);
  }
  WaitForCleanup();
}

void OnSignal(int signal, siginfo_t*, void*) {
  const int savedErrno = errno;
  if (getpid() != g_process) EndBy(signal);  // a forked child that kept the handler has nothing to clean up
  if ((signal == SIGTERM || signal == SIGINT) && !g_terminationRequested) {
    g_terminationRequested = 1;
    const char byte = 0;
    if (g_notice[1] >= 0) (void)!write(g_notice[1], &byte, 1);
    errno = savedErrno;
    return;
  }
  CleanUpFromHandler();
  EndBy(signal);
}

bool EndsTheProcess(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return false;
    default:
      return true;
  }
}

// Only a signal left at its default: one the process was started with ignored (nohup) stays
// ignored, and one another handler holds (a sanitizer's) stays with it.
void TakeOver(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return;  // kept by the C library for itself
  if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void UseSignalStack() {
  stack_t current {};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // one is set already
  stack_t stack {};
  stack.ss_sp = g_signalStack;
  stack.ss_size = sizeof g_signalStack;
  sigaltstack(&stack, nullptr);
}

void StartCleanupThread() {
  g_cleanupThread = false;
  if (pipe2(g_request, O_CLOEXEC) != 0 || pipe2(g_done, O_CLOEXEC) != 0) return;
  // The thread starts with every signal blocked: a handler never runs there waiting for itself.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  g_cleanupThread = pthread_create(&thread, &attributes, ServeRequest, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void InstallExitCleanup(void (*cleanup)()) {
  g_cleanup = cleanup;
  if (g_process == getpid()) return;
  // This process has installed nothing yet: a forked child keeps its parent's state but not its
  // cleanup thread.
  for (int* fd : {&g_request[0], &g_request[1], &g_done[0], &g_done[1], &g_notice[0], &g_notice[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  g_state = kIdle;
  g_terminationRequested = 0;
  g_process = getpid();
  // Never blocks a handler: the one byte ever written fits.
  if (pipe2(g_notice, O_CLOEXEC | O_NONBLOCK) != 0) g_notice[0] = g_notice[1] = -1;
  StartCleanupThread();
  UseSignalStack();
  if (!g_atExitRegistered) g_atExitRegistered = std::atexit(AtExit) == 0;
  for (int signal = 1; signal < NSIG; ++signal)
    if (EndsTheProcess(signal)) TakeOver(signal);
}

void RunExitCleanup() {
  if (getpid() == g_process) RunOnce();
}

void ExitFromSignalHandler(int code) {
  if (getpid() == g_process) CleanUpFromHandler();
  _exit(code);
}

bool TerminationRequested() { return g_terminationRequested != 0; }

int TerminationNotice() { return g_notice[0]; }

}  // namespace PlatformSystem
