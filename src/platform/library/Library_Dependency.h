// Our own heavier dependencies (the dialog toolkit, HTTP, the shader cross-compiler, fonts) are
// opened when their backend is first used rather than with the program: loading and relocating
// them costs start-up time that a game which never shows a dialog or fetches a URL need not pay.
// Each backend lists the functions it calls, declares a table of them with
// PLATFORM_DEPENDENCY_MEMBER and resolves it in one place through a Dependency
// (PLATFORM_DEPENDENCY_RESOLVE_ALL).
#pragma once
#include <mutex>

namespace PlatformLibrary {

class Dependency {
 public:
  // `fileName`: the library's run-time name (with its major version), found on the system's paths.
  explicit Dependency(const char* fileName) : m_fileName(fileName) {}
  // Opens the library (once opened it stays open); false, with the reason logged the first time,
  // when it cannot be loaded. A load that failed is tried again by the next call: it may have
  // failed for a passing cause, such as no free descriptor. Safe to call from several threads.
  bool Load();
  // Sets *slot to the function of that name; false (logged) when the library lacks it.
  template <typename Function>
  bool Resolve(const char* name, Function* slot) const {
    *slot = reinterpret_cast<Function>(Find(name));
    return *slot != nullptr;
  }

 private:
  void* Find(const char* name) const;
  const char* m_fileName;
  void* m_handle = nullptr;
  bool m_reported = false;
  std::mutex m_mutex;
};

}  // namespace PlatformLibrary

// One member of a backend's function table: a pointer of the declared function's own type.
#define PLATFORM_DEPENDENCY_MEMBER(name) decltype(&::name) name = nullptr;

// Resolves every function of a backend's list (an X-macro of names) from the loaded dependency
// into the table member of the same name; false when any is missing, each missing one logged.
#define PLATFORM_DEPENDENCY_RESOLVE_ALL(dependency, table, LIST)                   \
  [&platformDependency_ = (dependency), &platformTable_ = (table)] {              \
    bool platformAll_ = true;                                                     \
    LIST(PLATFORM_DEPENDENCY_RESOLVE_ONE_)                                        \
    return platformAll_;                                                          \
  }()
#define PLATFORM_DEPENDENCY_RESOLVE_ONE_(name) \
  platformAll_ = platformDependency_.Resolve(#name, &platformTable_.name) && platformAll_;
