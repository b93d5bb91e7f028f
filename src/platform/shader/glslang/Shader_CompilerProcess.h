// Runs the compiles in a child process. The front end and the translator are not ours, and some
// programs make them crash or run on without end: a child that dies or overruns its time takes
// only that program's compile with it, and the next compile starts a new child. The child serves
// one request at a time on a thread whose stack holds the deepest program within the source
// bounds (its pages are only taken as they are touched).
#pragma once
#include <string>

// What the child does with one request; runs only in the child.
using ShaderProcessServe = std::string (*)(const std::string& request);

// Sends the request to the child serving `serve` (started on first use) and gives back its answer. False, with
// `failure` saying why, when the child could not be started, died or ran past `seconds`.
bool ShaderProcess_Call(ShaderProcessServe serve, const std::string& request, int seconds, std::string& answer,
                        std::string& failure);
