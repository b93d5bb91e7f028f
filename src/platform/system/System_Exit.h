// The work that must be done however the process ends (the display's mode put back, the run's
// temporary folder removed), and the system's requests to terminate.
#pragma once

namespace PlatformSystem {

// Makes `cleanup` run once when the process ends in any way it can catch:
// - exit(), from the end of main or from anywhere else (a fatal error): at exit, on that thread;
// - a signal whose default action ends the process, unless the process started with it ignored
//   or another handler already holds it: the cleanup runs, then the signal is raised again with
//   its default action, so the process still ends by that signal (exit status, core dump);
// - SIGTERM and SIGINT: the first only sets the termination request (TerminationRequested); a
//   second one ends the process like the signals above, for a program that does not stop.
// After a signal the cleanup runs on a thread of its own, not inside the handler, so it may do
// what a handler may not (allocate, take locks); the signalled thread waits for it a few seconds
// at most. The cleanup runs at most once, and never in a child forked from the process.
// Installing again replaces the cleanup; a forked child installs anew for itself.
void InstallExitCleanup(void (*cleanup)());

// Runs the cleanup now unless it ran already, for a way out that skips the exit handlers.
void RunExitCleanup();

// For a signal handler that has found why the process is ending: the cleanup runs as for a signal
// that ends the process, then the process ends with `code` (the exit handlers do not run).
[[noreturn]] void ExitFromSignalHandler(int code);

// Whether SIGTERM or SIGINT has come since the cleanup was installed.
bool TerminationRequested();

// A descriptor that becomes readable when SIGTERM or SIGINT has come and then stays so, for a
// wait that must end on the request (poll it, never read it); -1 when none could be made.
int TerminationNotice();

}  // namespace PlatformSystem
