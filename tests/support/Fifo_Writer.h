// A named pipe that sends bytes to whoever reads it, from a thread of its own, as a program
// feeding a game's file does: a file whose size cannot be known before it is read. The pipe
// stays open between readers, so a reader that only looks (opens and closes it) takes nothing
// from the next one; the reader that takes every byte then reads the end of the file. While it
// lives the pipe is there; at its end whatever no one read is drained and the pipe removed.
// The bytes must not be empty: the sender knows a reader has come only once its bytes are gone.
#pragma once
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class FifoWriter {
 public:
  FifoWriter(std::string path, std::string bytes) : path_(std::move(path)) {
    mkfifo(path_.c_str(), 0644);
    // Read-write: the open waits for no reader, and the bytes wait in the pipe across readers.
    fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) thread_ = std::thread([this, bytes = std::move(bytes)] { Send(bytes); });
  }
  ~FifoWriter() {
    if (thread_.joinable()) {
      Drain();
      thread_.join();
    }
    unlink(path_.c_str());
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  void Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // A pipe closed by its last holder drops what it still holds: it is closed once read whole.
    int left = 0;
    while (ioctl(fd_, FIONREAD, &left) == 0 && left > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    close(fd_);
  }

  // Reads what no one read until the sender has closed the pipe (bounded only against a hang).
  void Drain() {
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char block[4096];
    while (std::chrono::steady_clock::now() < end) {
      ssize_t n = read(fd, block, sizeof block);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
  }

  std::string path_;
  int fd_ = -1;
  std::thread thread_;
};

}  // namespace testsupport
