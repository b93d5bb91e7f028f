// Sockets of the host: IPv4 TCP and UDP descriptors, their options, waits with poll, and name
// look-up. The networking subsystem reaches the operating system only through these.
#pragma once
#include <cstddef>
#include <cstdint>

namespace PlatformNet {

using Handle = int;
constexpr Handle kNoSocket = -1;

enum class Kind { Stream, Datagram };

// An IPv4 address and port, both in host order.
struct Address {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// Once per process: writes to a closed peer must fail, never raise a signal.
void Startup();

// A new descriptor, or kNoSocket.
Handle Open(Kind kind);
// Shuts both directions down, closes and sets the handle to kNoSocket. Nothing for kNoSocket.
void Close(Handle& handle);
// Closes without the shutdown (sockets that were never connected).
void CloseOnly(Handle& handle);
// Ends the connection in both directions but keeps the descriptor: it reads as ended.
void Shutdown(Handle handle);

// Options: 0 on success, -1 on failure (the error stays in LastError).
int SetNoDelay(Handle handle, bool on);
int SetLingerOff(Handle handle);
int SetNonBlocking(Handle handle, bool on);
int SetTimeouts(Handle handle, int readMs, int writeMs);  // the read one first; the write one only after it worked
int SetBroadcast(Handle handle);
int SetReuseAddress(Handle handle);

int Bind(Handle handle, const Address& address);
int Listen(Handle handle, int backlog);
// The new descriptor and the peer's address, or kNoSocket.
Handle Accept(Handle handle, Address* peer);
// Connects, waiting at most timeoutMs; the socket's blocking mode is kept. 0 or -1.
int Connect(Handle handle, const Address& address, int timeoutMs);
bool PeerAddress(Handle handle, Address* peer);
bool LocalAddress(Handle handle, Address* local);

// One receive: the byte count, 0 at the end of the stream, -1 on failure.
int64_t Receive(Handle handle, void* data, size_t size);
int64_t ReceiveFrom(Handle handle, void* data, size_t size, Address* from);
// One datagram: its bytes (at most size) and, in *whole, its whole length, which is larger than
// size when the datagram did not fit and was cut. -1 on failure, also when none is waiting.
int64_t ReceiveDatagram(Handle handle, void* data, size_t size, size_t* whole);
// A run of bytes to send; the runs of one send go out in order as one stream of bytes (a frame's
// header and its payload, without copying them together).
struct Bytes {
  const void* data;
  size_t size;
};

// Sends as many bytes as the peer takes while the send may wait: it waits for room as long as the
// peer takes some within stallMs of the last it took and, when limitMs is 0 or more, no longer
// than limitMs in all (0: it never waits). The bytes sent, fewer than asked when the wait ran out
// (LastError then ETIMEDOUT), or -1 when the socket failed.
int64_t SendWithin(Handle handle, const Bytes* runs, size_t count, int stallMs, int limitMs);
// The same for every byte: the byte count, or -1 when the socket failed or the wait ran out.
int64_t SendAll(Handle handle, const Bytes* runs, size_t count, int stallMs, int limitMs = -1);
inline int64_t SendAll(Handle handle, const void* data, size_t size, int stallMs, int limitMs = -1) {
  Bytes run{data, size};
  return SendAll(handle, &run, 1, stallMs, limitMs);
}
// One datagram of the runs: the byte count or -1.
int64_t SendTo(Handle handle, const Bytes* runs, size_t count, const Address& to);
// Bytes waiting to be read (the next datagram's size for UDP), or -1 when the query failed.
int64_t BytesWaiting(Handle handle);

// Bytes sent on a stream that the peer has not yet acknowledged (those still in the system's
// buffer), or -1 when that cannot be asked (not a connected stream).
int64_t BytesUnacknowledged(Handle handle);
// Reads and drops what waits to be read, a bounded amount at a time, without waiting. False when
// the connection failed (the peer reset it).
bool DiscardReceived(Handle handle);

// How many descriptors the process may hold open at once (its soft limit).
size_t DescriptorLimit();

// Readiness of a set of descriptors: ready[i] is set for those that can be read (data, a
// pending connection, the end of the stream or an error). Gives the number ready, -1 on failure.
int PollReadable(const Handle* handles, size_t count, bool* ready, int timeoutMs);
bool WaitReadable(Handle handle, int timeoutMs);
// Waits until one of the descriptors has room to send, at most timeoutMs (with none: the time).
void WaitWritable(const Handle* handles, size_t count, int timeoutMs);

// The last failure of a socket call (an errno value).
int LastError();
// The Winsock-style name and text of a failure, or false for codes that are not reported.
bool ErrorText(int code, const char** name, const char** text);

// "localhost" is 127.0.0.1, a dotted address is taken as it stands, anything else is looked up
// (IPv4). 0 with the address, or the look-up's positive error code.
int Resolve(const char* host, uint32_t* ip);
// "%d.%d.%d.%d" of an address in host order; text holds at least 16 bytes.
void FormatIPv4(uint32_t ip, char* text);

constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;
constexpr uint32_t kLoopbackAddress = 0x7F000001u;

}  // namespace PlatformNet
