// Shared libraries of the host: loading one by path, finding an exported function, and calling a
// function of a signature known only at run time (C calling convention; doubles and text
// pointers in, a double or a text pointer out).
#pragma once
#include <string>

namespace PlatformLibrary {

// Loads the library at exactly that path (no search path is used); null when it does not load.
void* Open(const std::string& path);
void Close(void* library);
// The exported function of that name, or null.
void* Find(void* library, const char* name);

struct Argument {
  bool isText = false;
  double real = 0;
  const char* text = "";
};
struct Answer {
  double real = 0;
  const char* text = nullptr;  // owned by the callee
};

// Calls routine(arguments...) returning a double, or a const char* when returnsText. False when
// the call could not be prepared (nothing is called then).
bool Call(void* routine, const Argument* arguments, int count, bool returnsText, Answer* answer);

}  // namespace PlatformLibrary
