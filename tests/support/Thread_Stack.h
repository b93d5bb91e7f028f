// Work run on a thread of its own with a small stack, for code that must not need the thread's
// stack in proportion to what it is given.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace testsupport {

// A thread's stack far smaller than the main thread's default.
inline constexpr size_t kSmallStackBytes = size_t{2} << 20;

// Runs work on a thread of its own whose stack holds `bytes`, and waits for it.
inline void OnThreadWithStack(const std::function<void()>& work, size_t bytes = kSmallStackBytes) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto run = [](void* given) -> void* {
    (*static_cast<const std::function<void()>*>(given))();
    return nullptr;
  };
  int error = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(error, 0);
  pthread_join(thread, nullptr);
}

}  // namespace testsupport
