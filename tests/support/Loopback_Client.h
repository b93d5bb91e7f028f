// A plain TCP or UDP client on loopback for tests whose server runs in the test's own thread:
// every wait polls the server between short waits and ends on what it awaits, with a bound only a
// hang reaches.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "support/Wait_Until.h"

namespace testsupport {

class LoopbackClient {
 public:
  // Connects to the port (a datagram client only aims its socket there); poll runs the server.
  LoopbackClient(int port, std::function<void()> poll, bool datagram = false) : m_poll(std::move(poll)) {
    m_fd = ::socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    int on = 1;
    // Each write goes out as it is made.
    if (m_fd >= 0 && !datagram) ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~LoopbackClient() { Close(); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool Connected() const { return m_fd >= 0; }

  // Sends every byte (a datagram client: one datagram).
  bool Write(const std::string& bytes) {
    size_t at = 0;
    do {
      ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n < 0) return false;
      at += static_cast<size_t>(n);
    } while (at < bytes.size());
    return true;
  }

  // True once the peer's system has taken every byte written (TCP: all are acknowledged), so that
  // the server's next poll reads them.
  bool Delivered() {
    return WaitUntil(
        [&] {
          int unacknowledged = 0;
          return ::ioctl(m_fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
        },
        std::chrono::milliseconds(1));
  }

  // Exactly count bytes, the server polled meanwhile; fewer when the peer ended first or the
  // bound was reached.
  std::string Read(size_t count) {
    std::string data;
    WaitUntil(
        [&] {
          if (m_poll) m_poll();
          char piece[65536];
          while (data.size() < count) {
            ssize_t n = ::recv(m_fd, piece, std::min(sizeof piece, count - data.size()), MSG_DONTWAIT);
            if (n <= 0) return n == 0;
            data.append(piece, static_cast<size_t>(n));
          }
          return true;
        },
        std::chrono::milliseconds(1));
    return data;
  }

  // True once the peer has ended the connection (any byte that comes first is dropped).
  bool Ended() {
    return WaitUntil(
        [&] {
          if (m_poll) m_poll();
          char piece[256];
          ssize_t n = ::recv(m_fd, piece, sizeof piece, MSG_DONTWAIT);
          return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        },
        std::chrono::milliseconds(1));
  }

  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  std::function<void()> m_poll;
  int m_fd = -1;
};

}  // namespace testsupport
