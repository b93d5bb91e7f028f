// A display of the test's own in front of a test's X server: each client's bytes pass through it
// unchanged, and it can stop a client's requests right after one the test picks until the test
// lets them go on, so that a change the test makes falls between two requests of that client (as
// another client's change may fall there on a busy machine, but every time). Requests are read in
// the order they are sent; a client using big requests is followed too. Little-endian clients
// only (the byte order of the machines the tests run on).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class XRequestGate {
 public:
  // One request a client sent: its bytes, header included.
  struct Request {
    std::vector<uint8_t> bytes;
    uint8_t Opcode() const { return bytes.empty() ? 0 : bytes[0]; }
    // The 32-bit value at that byte offset; 0 past the end.
    uint32_t Word(size_t offset) const {
      uint32_t value = 0;
      if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
      return value;
    }
  };
  // Picks the request after which a client is held, from the client's last two requests (the
  // earlier is empty for its first).
  using Pick = std::function<bool(const Request& earlier, const Request& request)>;

  // In front of the server named (":N"), on a free display number of its own.
  explicit XRequestGate(const std::string& server) : m_server(std::stoi(server.substr(1))) {
    for (int number = 700; number < 1000 && m_listener < 0; ++number) Listen(number);
    if (m_listener >= 0) m_thread = std::thread([this] { Run(); });
  }
  ~XRequestGate() {
    m_stop = true;
    Release();
    if (m_thread.joinable()) m_thread.join();
    for (Link& link : m_links) close(link.client), close(link.server);
    if (m_listener >= 0) close(m_listener);
    if (!m_name.empty()) {
      unlink(SocketPath(m_number).c_str());
      unlink(LockPath(m_number).c_str());
    }
  }
  XRequestGate(const XRequestGate&) = delete;
  XRequestGate& operator=(const XRequestGate&) = delete;

  // The display's name (":N"); empty where none could be made.
  const std::string& Name() const { return m_name; }

  // From now on, the first request any client sends that `pick` picks is passed on and that
  // client's next requests are held until Release (a client held before goes on).
  void HoldAfter(Pick pick) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pick = std::move(pick);
    m_held = false;
  }
  // Whether a client is held, waited for up to `limit`.
  bool Held(std::chrono::steady_clock::duration limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_held; });
  }
  // The held client's requests go on.
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = false;
    m_pick = nullptr;
  }
  // The bytes of each request passed on that Count's picks can read.
  static constexpr size_t kCountedBytes = 64;
  // How many requests passed on so far `count` picks (from their first kCountedBytes bytes).
  size_t Count(const std::function<bool(const Request&)>& count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Request& request : m_passed) n += count(request) ? 1 : 0;
    return n;
  }

 private:
  // One client's connection and the server's for it; the client's bytes not yet passed on.
  struct Link {
    int client = -1, server = -1;
    std::vector<uint8_t> pending;
    bool setUp = false;  // its connection setup has passed
    Request last;
    bool held = false;
  };

  static std::string SocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
  static std::string LockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

  // A number no server has taken, whose lock file keeps servers from taking it.
  void Listen(int number) {
    const int lock = open(LockPath(number).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (lock < 0) return;
    const std::string pid = std::to_string(getpid()) + "\n";
    const bool written = write(lock, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    close(lock);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath(number).c_str(), sizeof address.sun_path - 1);
    if (!written || listener < 0 || access(address.sun_path, F_OK) == 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
      if (listener >= 0) close(listener);
      unlink(LockPath(number).c_str());
      return;
    }
    m_listener = listener;
    m_number = number;
    m_name = ":" + std::to_string(number);
  }

  int ConnectToServer() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath(m_server).c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }

  static bool SendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent, size -= static_cast<size_t>(sent);
    }
    return true;
  }

  // The length of the setup or request at the start of the pending bytes; nullopt until enough of
  // it has come to tell.
  static std::optional<size_t> NextLength(const Link& link) {
    const std::vector<uint8_t>& p = link.pending;
    auto u16 = [&](size_t at) { return static_cast<size_t>(p[at] | (p[at + 1] << 8)); };
    if (!link.setUp) {
      if (p.size() < 12) return std::nullopt;
      auto padded = [](size_t n) { return (n + 3) & ~size_t{3}; };
      return 12 + padded(u16(6)) + padded(u16(8));
    }
    if (p.size() < 4) return std::nullopt;
    if (const size_t units = u16(2); units != 0) return units * 4;
    if (p.size() < 8) return std::nullopt;
    uint32_t units = 0;
    std::memcpy(&units, p.data() + 4, 4);
    return static_cast<size_t>(units) * 4;
  }

  // Passes on each whole request pending, up to one the test picks.
  bool PassRequests(Link& link) {
    while (!link.held) {
      const auto length = NextLength(link);
      if (!length || link.pending.size() < *length) return true;
      if (*length < 4) return false;
      Request request;
      request.bytes.assign(link.pending.begin(), link.pending.begin() + static_cast<std::ptrdiff_t>(*length));
      link.pending.erase(link.pending.begin(), link.pending.begin() + static_cast<std::ptrdiff_t>(*length));
      if (!SendAll(link.server, request.bytes.data(), request.bytes.size())) return false;
      if (!link.setUp) {
        link.setUp = true;
        continue;
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      // Only each request's start is kept to be counted: a client's image requests would otherwise
      // grow the log by their pixels with every frame.
      Request kept;
      kept.bytes.assign(request.bytes.begin(), request.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(request.bytes.size(), kCountedBytes)));
      m_passed.push_back(std::move(kept));
      if (m_pick && !m_held && m_pick(link.last, request)) {
        m_pick = nullptr;
        m_held = link.held = true;
        m_changed.notify_all();
      }
      link.last = std::move(request);
    }
    return true;
  }

  void Accept() {
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = client >= 0 ? ConnectToServer() : -1;
    if (server < 0) {
      if (client >= 0) close(client);
      return;
    }
    Link link;
    link.client = client, link.server = server;
    m_links.push_back(std::move(link));
  }

  // Passes on what the server sent the client, and the client's whole requests up to one held.
  // False when either side has gone.
  bool Forward(Link& link, const pollfd& from, const pollfd& back) {
    uint8_t buffer[65536];
    if (back.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = recv(link.server, buffer, sizeof buffer, 0);
      if (got <= 0 || !SendAll(link.client, buffer, static_cast<size_t>(got))) return false;
    }
    if (from.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = recv(link.client, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      link.pending.insert(link.pending.end(), buffer, buffer + got);
    }
    return PassRequests(link);
  }

  void Run() {
    while (!m_stop) {
      {
        // A client held until Release goes on.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_held)
          for (Link& link : m_links) link.held = false;
      }
      std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
      for (const Link& link : m_links) {
        fds.push_back({link.client, static_cast<short>(link.held ? 0 : POLLIN), 0});
        fds.push_back({link.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 5) <= 0) {
        for (Link& link : m_links) PassRequests(link);
        continue;
      }
      // A client accepted now is polled from the next round on.
      const size_t polled = m_links.size();
      if (fds[0].revents & POLLIN) Accept();
      std::vector<size_t> gone;
      for (size_t i = 0; i < polled; ++i)
        if (!Forward(m_links[i], fds[1 + 2 * i], fds[2 + 2 * i])) gone.push_back(i);
      for (size_t i = gone.size(); i-- > 0;) {
        close(m_links[gone[i]].client), close(m_links[gone[i]].server);
        m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(gone[i]));
      }
    }
  }

  const int m_server;
  int m_listener = -1, m_number = 0;
  std::string m_name;
  std::vector<Link> m_links;  // the gate thread's
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Pick m_pick;
  bool m_held = false;
  std::vector<Request> m_passed;
  std::thread m_thread;
};

}  // namespace testsupport
