// Connections the game closed while bytes it had sent were still on their way: those still queued
// and those still in the system's buffer. As the system would with its own buffer, they go on to
// the peer while the game goes on, under the rule of the game's connections: a peer that keeps
// taking bytes is served, one that has taken nothing for the time-out is given up. Meanwhile what
// the peer sends is read and dropped, so that the close never resets the connection under bytes
// it still owes. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "net/socket/Net_Send_Queue.h"
#include "platform/net/Net_Platform.h"

// Lingering closes hold at most this share of the process's descriptors (1 / share), and never
// fewer than the least: past it the oldest is given up, with its line.
constexpr size_t kNetClosingShare = 4;
constexpr size_t kNetClosingLeast = 8;
size_t NetClosing_Limit();

// Takes the descriptor and what waits for it; ip names the peer in a line about bytes given up,
// one line per connection given up whose queue still held bytes. The line counts those bytes only:
// what the system holds goes on to the peer after the close.
void NetClosing_Add(PlatformNet::Handle handle, NetSendQueue&& queue, const char* ip);
// Once per step: sends what the peers take now and closes the connections that are done.
void NetClosing_Send();
// At the end of the game: goes on sending until every connection is done or given up, at most
// waitMs in all; then every one is closed. Gives the bytes of the queues given up.
uint64_t NetClosing_Finish(int64_t waitMs);
// Connections still sending.
size_t NetClosing_Count();
