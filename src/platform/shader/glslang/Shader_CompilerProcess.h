// Runs the compiles in a child process. The front end and the translator are not ours, and some
// programs make them crash, run on without end or take all the memory there is: a child that dies
// or passes one of its bounds takes only that program's compile with it, and the next compile
// starts a new child.
//
// The child belongs to the runner: it dies with the thread that started it (the runner's main
// thread), starts with default signal handling, keeps none of the runner's files (its standard
// output and error included; its answers come back over its own socket) and shows nothing. It
// serves one request at a time on a thread whose stack holds the deepest program within the
// source bounds (its pages are only taken as they are touched).
#pragma once
#include <cstddef>
#include <string>

// What the child does with one request; runs only in the child.
using ShaderProcessServe = std::string (*)(const std::string& request);

// The bounds of one request.
struct ShaderProcessLimits {
  int seconds = 60;                       // waited for the answer: the last guard
  int cpuSeconds = 20;                    // processor time the child may spend on it
  size_t memoryBytes = size_t{1} << 30;   // memory the child may take on for it
  bool (*stopping)() = nullptr;           // asked while waiting: true gives the request up
};

enum class ShaderProcessOutcome {
  Answered,
  Failed,   // `failure` says why
  Stopped,  // `stopping` said so: the child was ended, or none was started
};

// Sends the request to the child serving `serve` (started on first use) and gives back its
// answer. A child found dead is replaced first; a request whose child was killed from outside
// (a signal the program itself cannot raise) is sent once more to a new child.
ShaderProcessOutcome ShaderProcess_Call(ShaderProcessServe serve, const std::string& request,
                                        const ShaderProcessLimits& limits, std::string& answer,
                                        std::string& failure);
