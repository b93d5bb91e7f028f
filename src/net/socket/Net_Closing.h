// Connections closed while bytes for them still waited in their queue. As the system does with
// its own buffer, those bytes still go out while the game goes on; then the connection is closed.
// A peer that does not take them within the queue's time is cut off. Main thread only.
#pragma once
#include <cstddef>

#include "net/socket/Net_Send_Queue.h"
#include "platform/net/Net_Platform.h"

// Takes the descriptor and what waits for it.
void NetClosing_Add(PlatformNet::Handle handle, NetSendQueue&& queue);
// Once per step: sends what the peers take now and closes the connections that are done.
void NetClosing_Send();
// At the end of the game: one last send of what the peers take now, then every one is closed.
void NetClosing_CloseAll();
// Connections still sending.
size_t NetClosing_Count();
