// The platform-service family: the services a platform may or may not offer (virtual keys,
// achievements, cloud saving, web links, advertising, social networks, device queries, digests,
// network state, analytics, phone tiles, haptics). This platform answers the ones Linux can give
// and gives the neutral value for the rest. Also the platform constants, the GUI size, the
// per-step tick and the pause event raised when the window loses activation.
#pragma once
#include <cstdint>

// Sets up the achievement cache (loading its file), reports the achievement service's login
// state and registers the family's built-ins, the win8_ ones last.
void Services_Init();
void Services_RegisterBuiltins();  // the main list, in its order
void Services_Win8Init();          // the win8_ built-ins, all on one routine
void Services_RegisterConstants();

// Once per step: the achievement queue, then the pause event.
void Services_Tick();
void Services_RaisePauseEvent();
bool Services_Paused();  // true during the one step after the pause event
void Services_RunScriptCallbacks();
// Writes the achievement cache, always (shutdown begins with it).
void Services_Shutdown();

// The size the GUI layer is laid out in; -1 (unset) at start. With an unset part the back
// buffer's size stands in.
void Services_SetGuiSize(int32_t width, int32_t height);
void Services_GuiSize(int32_t* width, int32_t* height);  // as stored, -1 when unset
int32_t Services_GuiWidth();
int32_t Services_GuiHeight();

// os_version: the kernel's major version × 65536 + its minor version; -1 when unknown.
int32_t Services_OsVersion();

// Back to the start-up state (tests).
void Services_Reset();
