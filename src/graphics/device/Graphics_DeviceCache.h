// The last value sent to the device for every render state and sampler state, so that an
// unchanged value is never sent twice; the engine-state to device-state mapping; the defaults
// sent after device creation or reset.
#pragma once
#include <cstdint>

struct DeviceStateCache {
  uint32_t renderStates[210];
  uint32_t samplerStates[8][16];
};
extern DeviceStateCache g_DeviceStateCache;

// Last-applied copies kept for the screen overlay, which saves and restores them.
extern bool g_LastZEnable;
extern uint32_t g_LastCullMode;
extern bool g_LastFogEnable;
extern bool g_LastLighting;

// Zero-fills both tables, resets the scene nesting count, makes the overlay font texture.
void Graphics_InitCaches();
void RenderState_ApplyEngineState(int engineState, uint32_t value);
void RenderState_ApplySamplerState(int stage, int entry, uint32_t flag);
// A cached set by device render-state id (ids above 209 are ignored).
void RenderState_SetDeviceState(uint32_t deviceState, uint32_t value);
void RenderState_SetDeviceFloat(uint32_t deviceState, float value);
// Forgets every value sent (so all are sent again) and sends the device defaults.
void RenderState_ResetDeviceCache();
// 1 table fog, 2 vertex fog, 0 none.
int Graphics_FogCaps();

// Called by Graphics_InitCaches to make the overlay's font texture when it does not exist yet;
// the debug overlay installs it.
void Graphics_SetOverlayFontMaker(void (*maker)());
