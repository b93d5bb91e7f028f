/*
 * Carries out the socket calls of the networking layer on Linux. Addresses are in host order for
 * callers and are turned to network order only at the system calls. A failing socket call saves
 * errno through Fail in a variable of the calling thread, so LastError must be asked on the same
 * thread. Receives and sends start again after a signal interrupts them. Stream sends never block
 * in the system call: SendWithin waits with poll between attempts and keeps the time limits
 * itself.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/net/Net_Platform.h"

namespace PlatformNet {

namespace {

// Success does not clear it, so it means something only right after a call that reported failure.
thread_local int t_lastError = 0;

// How often a waiting send tries again whether or not the wait saw room.
constexpr int64_t kSendRetryMs = 100;

// Must run directly after the failed call, before anything else can change errno.
int Fail() {
  t_lastError = errno;
  return -1;
}

sockaddr_in ToSockaddr(const Address& address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  in.sin_addr.s_addr = htonl(address.ip);
  return in;
}

Address FromSockaddr(const sockaddr_in& in) { return Address{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)}; }

int64_t NowMs() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set, so deadlines built on it hold.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True means that poll reported something, which may be an error or a hang-up, so the next call on
// the socket has to find out which. False covers both a timeout and a failed poll, and LastError
// is not set for either.
bool WaitFor(Handle handle, short events, int timeoutMs) {
  pollfd p{handle, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, timeoutMs);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// 1500 ms becomes 1 second and 500000 microseconds. Negative values become 0, which the socket
// timeout options take as no timeout.
timeval ToTimeval(int ms) {
  if (ms < 0) ms = 0;
  return timeval{ms / 1000, static_cast<suseconds_t>((ms % 1000) * 1000)};
}

}  // namespace

void Startup() {
  static std::once_flag once;
  // Every send passes MSG_NOSIGNAL; ignoring SIGPIPE also covers anything else that writes.
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

Handle Open(Kind kind) {
  // SOCK_CLOEXEC keeps the descriptor from being inherited by programs the process starts.
  Handle h = kind == Kind::Stream ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                                  : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (h < 0) {
    Fail();
    return kNoSocket;
  }
  return h;
}

void Close(Handle& handle) {
  if (handle < 0) return;
  ::shutdown(handle, SHUT_RDWR);
  ::close(handle);
  // The system may give the same number to the next socket, so clearing the caller's copy keeps a
  // second Close from ending a stranger's connection.
  handle = kNoSocket;
}

void CloseOnly(Handle& handle) {
  if (handle < 0) return;
  ::close(handle);
  handle = kNoSocket;
}

void Shutdown(Handle handle) {
  if (handle >= 0) ::shutdown(handle, SHUT_RDWR);
}

int SetNoDelay(Handle handle, bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : Fail();
}

int SetLingerOff(Handle handle) {
  // With lingering off, close returns at once and the system goes on sending what is still
  // buffered.
  linger value{0, 0};
  return ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : Fail();
}

int SetNonBlocking(Handle handle, bool on) {
  // The present flags are read first so that only the blocking bit changes.
  int flags = ::fcntl(handle, F_GETFL, 0);
  if (flags < 0) return Fail();
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(handle, F_SETFL, flags) == 0 ? 0 : Fail();
}

int SetTimeouts(Handle handle, int readMs, int writeMs) {
  timeval read = ToTimeval(readMs);
  if (::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &read, sizeof read) != 0) return Fail();
  timeval write = ToTimeval(writeMs);
  return ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &write, sizeof write) == 0 ? 0 : Fail();
}

int SetBroadcast(Handle handle) {
  int value = 1;
  return ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0 : Fail();
}

int SetReuseAddress(Handle handle) {
  // Lets a port be bound again while old connections on it are still timing out. It has to be set
  // before Bind.
  int value = 1;
  return ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : Fail();
}

int Bind(Handle handle, const Address& address) {
  sockaddr_in in = ToSockaddr(address);
  return ::bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : Fail();
}

int Listen(Handle handle, int backlog) { return ::listen(handle, backlog) == 0 ? 0 : Fail(); }

Handle Accept(Handle handle, Address* peer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  // On Linux the new socket does not take over the listener's non-blocking mode, so it starts out
  // blocking.
  Handle h = ::accept4(handle, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC);
  if (h < 0) {
    Fail();
    return kNoSocket;
  }
  if (peer) *peer = FromSockaddr(in);
  return h;
}

int Connect(Handle handle, const Address& address, int timeoutMs) {
  int flags = ::fcntl(handle, F_GETFL, 0);
  if (flags < 0) return Fail();
  bool wasBlocking = !(flags & O_NONBLOCK);
  // A blocking connect would wait as long as the system likes, so the socket is made non-blocking
  // for the attempt and the wait is done by poll.
  if (wasBlocking && ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) return Fail();
  sockaddr_in in = ToSockaddr(address);
  int result = ::connect(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in);
  if (result != 0 && errno == EINPROGRESS) {
    if (!WaitFor(handle, POLLOUT, timeoutMs)) {
      // Set by hand, because a poll that times out leaves no errno for Fail to save.
      errno = ETIMEDOUT;
      result = -1;
    } else {
      // Becoming writable only says that the attempt has ended. SO_ERROR tells how: 0 when
      // connected, or for example ECONNREFUSED.
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
      errno = error;
      result = error == 0 ? 0 : -1;
    }
  }
  // The error is saved before the flags are restored, since that fcntl could overwrite errno.
  if (result != 0) Fail();
  if (wasBlocking) ::fcntl(handle, F_SETFL, flags);
  return result == 0 ? 0 : -1;
}

bool PeerAddress(Handle handle, Address* peer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (::getpeername(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return Fail(), false;
  *peer = FromSockaddr(in);
  return true;
}

bool LocalAddress(Handle handle, Address* local) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (::getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return Fail(), false;
  *local = FromSockaddr(in);
  return true;
}

// When a read timeout set by SetTimeouts runs out, this gives -1 with EAGAIN in LastError, which
// is no broken connection.
int64_t Receive(Handle handle, void* data, size_t size) {
  for (;;) {
    ssize_t n = ::recv(handle, data, size, 0);
    if (n >= 0) return n;
    if (errno != EINTR) return Fail();
  }
}

int64_t ReceiveFrom(Handle handle, void* data, size_t size, Address* from) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  for (;;) {
    ssize_t n = ::recvfrom(handle, data, size, 0, reinterpret_cast<sockaddr*>(&in), &length);
    if (n >= 0) {
      if (from) *from = FromSockaddr(in);
      return n;
    }
    if (errno != EINTR) return Fail();
  }
}

namespace {

// The runs from `skip` bytes on, as the system's gather list (at most kMaxRuns runs).
constexpr size_t kMaxRuns = 8;
// Runs wholly covered by skip are passed over, and the first one partly covered starts inside its
// data. With runs of 10 and 100 bytes and a skip of 30, the first is dropped and the second gives
// 80 bytes from offset 20. Empty runs are dropped as well. The caller's out must hold kMaxRuns
// entries.
size_t GatherFrom(const Bytes* runs, size_t count, size_t skip, iovec* out) {
  size_t used = 0;
  for (size_t i = 0; i < count && used < kMaxRuns; ++i) {
    if (skip >= runs[i].size) {
      skip -= runs[i].size;
      continue;
    }
    out[used].iov_base = const_cast<uint8_t*>(static_cast<const uint8_t*>(runs[i].data) + skip);
    out[used].iov_len = runs[i].size - skip;
    skip = 0;
    ++used;
  }
  return used;
}

size_t TotalSize(const Bytes* runs, size_t count) {
  size_t size = 0;
  for (size_t i = 0; i < count; ++i) size += runs[i].size;
  return size;
}

}  // namespace

int64_t SendWithin(Handle handle, const Bytes* runs, size_t count, int stallMs, int limitMs) {
  const size_t size = TotalSize(runs, count);
  size_t sent = 0;
  // Here -1 stands for no overall limit, and in deadline for no wait begun yet.
  const int64_t end = limitMs >= 0 ? NowMs() + limitMs : -1;
  int64_t deadline = -1;  // read from the clock only once a wait is needed
  while (sent < size) {
    iovec parts[kMaxRuns];
    msghdr message{};
    message.msg_iov = parts;
    // Built afresh from sent on each round, because a send may stop in the middle of a run. Runs
    // beyond kMaxRuns are picked up by later rounds.
    message.msg_iovlen = GatherFrom(runs, count, sent, parts);
    // MSG_DONTWAIT returns at once even on a blocking socket; otherwise the limits below could not
    // be kept.
    ssize_t n = ::sendmsg(handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      deadline = -1;  // the peer took something: its time starts again
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A failed socket gives -1 even when earlier rounds sent something.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail();
    int64_t now = NowMs();
    if (deadline < 0) deadline = now + (stallMs > 0 ? stallMs : 0);
    // The nearer limit counts. With a stall of 5000 and a limit of 8000, a peer that last took
    // bytes at 6000 has until 11000 by the stall, but only 2000 ms are left in all. A limit of 0
    // ends the loop as soon as the system takes no more.
    int64_t left = end >= 0 ? std::min(deadline, end) - now : deadline - now;
    if (left <= 0) {
      t_lastError = ETIMEDOUT;
      break;
    }
    // The wait wakes only once much room is free; a peer reading a trickle frees less, so the
    // send is tried again every short while, and the peer's time runs from what it last took.
    WaitFor(handle, POLLOUT, static_cast<int>(std::min<int64_t>(left, kSendRetryMs)));
  }
  return static_cast<int64_t>(sent);
}

int64_t SendAll(Handle handle, const Bytes* runs, size_t count, int stallMs, int limitMs) {
  int64_t sent = SendWithin(handle, runs, count, stallMs, limitMs);
  // After -1 part of the data may already be on its way, so repeating the call would send those
  // bytes twice. Nothing to send gives 0, which is success.
  return sent == static_cast<int64_t>(TotalSize(runs, count)) ? sent : -1;
}

int64_t SendTo(Handle handle, const Bytes* runs, size_t count, const Address& to) {
  sockaddr_in in = ToSockaddr(to);
  iovec parts[kMaxRuns];
  msghdr message{};
  message.msg_name = &in;
  message.msg_namelen = sizeof in;
  message.msg_iov = parts;
  message.msg_iovlen = GatherFrom(runs, count, 0, parts);
  // A datagram goes out as one message, so there is no partial send to continue as on a stream.
  for (;;) {
    ssize_t n = ::sendmsg(handle, &message, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno != EINTR) return Fail();
  }
}

int64_t ReceiveDatagram(Handle handle, void* data, size_t size, size_t* whole) {
  for (;;) {
    // MSG_TRUNC makes the call give the datagram's whole length, however much of it fitted.
    ssize_t n = ::recv(handle, data, size, MSG_TRUNC | MSG_DONTWAIT);
    if (n >= 0) {
      *whole = static_cast<size_t>(n);
      // A datagram of 1500 bytes read into 512 sets whole to 1500 and gives 512. The rest of it is
      // lost.
      return static_cast<int64_t>(std::min(static_cast<size_t>(n), size));
    }
    if (errno != EINTR) return Fail();
  }
}

int64_t BytesWaiting(Handle handle) {
  int count = 0;
  if (::ioctl(handle, FIONREAD, &count) != 0) return Fail();
  return count;
}

int64_t BytesUnacknowledged(Handle handle) {
  int count = 0;
  if (::ioctl(handle, SIOCOUTQ, &count) != 0) return Fail();
  return count;
}

bool DiscardReceived(Handle handle) {
  // A bounded amount per call, so that a peer that floods cannot hold the caller.
  thread_local char scratch[65536];
  // At most 64 reads of 65536 bytes, 4 MiB in all. Reaching that bound also gives true, so more
  // may still be waiting.
  for (int i = 0; i < 64; ++i) {
    ssize_t n = ::recv(handle, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return true;  // the peer sends no more; it may still read
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    Fail();
    return false;
  }
  return true;
}

size_t DescriptorLimit() {
  rlimit limit{};
  // A missing or unlimited answer is replaced by 1048576, so callers get a finite number.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
  return static_cast<size_t>(limit.rlim_cur);
}

int PollReadable(const Handle* handles, size_t count, bool* ready, int timeoutMs) {
  std::vector<pollfd> fds(count);
  // poll skips negative descriptors, so a kNoSocket entry is reported as not ready.
  for (size_t i = 0; i < count; ++i) fds[i] = pollfd{handles[i], POLLIN, 0};
  int n;
  do {
    n = ::poll(fds.data(), fds.size(), timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail();
  // A hang-up or an error counts as readable, because the next receive then reports it without
  // waiting.
  for (size_t i = 0; i < count; ++i) ready[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return n;
}

bool WaitReadable(Handle handle, int timeoutMs) { return WaitFor(handle, POLLIN, timeoutMs); }

void WaitWritable(const Handle* handles, size_t count, int timeoutMs) {
  std::vector<pollfd> fds(count);
  // The outcome of the poll is dropped and a signal may end it early, so callers must try their
  // sends again rather than rely on room.
  for (size_t i = 0; i < count; ++i) fds[i] = pollfd{handles[i], POLLOUT, 0};
  ::poll(fds.data(), fds.size(), timeoutMs);
}

int LastError() { return t_lastError; }

bool ErrorText(int code, const char** name, const char** text) {
  struct Entry {
    int code;
    const char* name;
    const char* text;
  };
  static const Entry kEntries[] = {
      {EINTR, "WSAEINTR", "interrupted system call"},
      {EBADF, "WSAEBADF", "bad file number"},
      {EACCES, "WSAEACCES", "permission denied"},
      {EFAULT, "WSAEFAULT", "bad address"},
      {EINVAL, "WSAEINVAL", "invalid argument"},
      {EMFILE, "WSAEMFILE", "too many open files"},
      {EWOULDBLOCK, "WSAEWOULDBLOCK", "operation would block"},
      {EINPROGRESS, "WSAEINPROGRESS", "operation now in progress"},
      {EALREADY, "WSAEALREADY", "operation already in progress"},
      {ENOTSOCK, "WSAENOTSOCK", "socket operation on non-socket"},
      {EDESTADDRREQ, "WSAEDESTADDRREQ", "destination address required"},
      {EMSGSIZE, "WSAEMSGSIZE", "message too long"},
      {EPROTOTYPE, "WSAEPROTOTYPE", "protocol wrong type for socket"},
      {ENOPROTOOPT, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
      {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT", "protocol not suppported"},
      {EOPNOTSUPP, "WSAEOPNOTSUPP", "operation not supported on socket"},
      {ETIMEDOUT, "WSAETIMEDOUT", "Connection timed out."},
      {ECONNREFUSED, "WSAECONNREFUSED", "Connection refused."},
  };
  // EAGAIN has the same value as EWOULDBLOCK on Linux and is found under that entry. For a code
  // not in the table, name and text are left untouched.
  for (const Entry& e : kEntries) {
    if (e.code == code) {
      *name = e.name;
      *text = e.text;
      return true;
    }
  }
  return false;
}

int Resolve(const char* host, uint32_t* ip) {
  if (!host) return EAI_NONAME;
  // Replaced by the number, so it does not depend on the machine's name look-up.
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  in_addr parsed{};
  if (::inet_pton(AF_INET, host, &parsed) == 1) {
    *ip = ntohl(parsed.s_addr);
    return 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  int code = ::getaddrinfo(host, nullptr, &hints, &found);
  if (code != 0 || !found) {
    if (found) ::freeaddrinfo(found);
    // getaddrinfo's codes are negative here; callers expect a positive look-up code.
    int failure = code != 0 ? code : EAI_NONAME;
    // The C library's EAI_NONAME is -2, for example, and comes out as 2.
    return failure < 0 ? -failure : failure;
  }
  sockaddr_in in{};
  // The first address found is used. It is copied before the list that holds it is freed.
  std::memcpy(&in, found->ai_addr, sizeof in);
  *ip = ntohl(in.sin_addr.s_addr);
  ::freeaddrinfo(found);
  return 0;
}

void FormatIPv4(uint32_t ip, char* text) {
  std::snprintf(text, 16, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

}  // namespace PlatformNet
