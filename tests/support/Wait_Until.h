// Waiting for what another thread or process does: poll until it holds, however long a busy
// machine takes; the bound is only reached by a hang.
#pragma once
#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds kHangBound{60};

// Whether `done` came to hold within the limit; it is asked first, then after each pause.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds pause,
               std::chrono::steady_clock::duration limit = kHangBound) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace testsupport
