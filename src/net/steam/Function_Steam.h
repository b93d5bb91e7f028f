// The 39 steam_* built-ins, thin calls into the Steam layer and its leaderboards.
#pragma once

// Registers the built-ins in their fixed order, then starts the Steam layer (which stays off
// without an application id or without the client library; the built-ins are there anyway).
void Function_Steam_Init();
