// The mplay_* built-ins of the session-based multiplayer layer. The layer has no transport:
// opening, finding, joining and sending report failure or nothing, and the state the queries
// read is never filled. They exist so that games using them load and run.
#pragma once

// Registers the 28 built-ins in their fixed order.
void Function_DPlay_Init();
// Frees the player table (program exit).
void DPlay_Free();
