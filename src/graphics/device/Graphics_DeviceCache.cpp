/*
 * Filters render-state and sampler-state changes through a table of the last values, so the GPU
 * device hears only of differences. Engine state numbers are translated to device states and
 * values, then go through RenderState_SetDeviceState, which compares, records and sends. Sampler
 * states follow the same pattern in their own table. The tables are only right while they match
 * the device, so RenderState_ResetDeviceCache has to run when the device loses its states.
 */
#include "graphics/device/Graphics_DeviceCache.h"

#include <cstring>

#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"

DeviceStateCache g_DeviceStateCache;
bool g_LastZEnable = false;
uint32_t g_LastCullMode = 0;
bool g_LastFogEnable = false;
bool g_LastLighting = false;

static void (*s_overlayFontMaker)() = nullptr;

void Graphics_SetOverlayFontMaker(void (*maker)()) { s_overlayFontMaker = maker; }

void Graphics_InitCaches() {
  g_Display.sceneNesting = 0;
  // The font maker runs before the tables are cleared, so whatever it records in them is forgotten
  // again.
  if (s_overlayFontMaker) s_overlayFontMaker();
  std::memset(&g_DeviceStateCache, 0, sizeof(g_DeviceStateCache));
}

void RenderState_SetDeviceState(uint32_t deviceState, uint32_t value) {
  // The table has 210 entries, so 209 is the last valid index.
  if (deviceState > 209) return;
  if (g_DeviceStateCache.renderStates[deviceState] == value) return;
  g_DeviceStateCache.renderStates[deviceState] = value;
  // The value is recorded even when there is no device to receive it; a device made later learns
  // it only after the cache is reset and the state set again.
  if (g_pGpuDevice) g_pGpuDevice->SetRenderState(deviceState, value);
}

// The device takes floats as raw bits in a 32-bit value, so 1.0f is sent as 0x3F800000 and not as
// the integer 1.
void RenderState_SetDeviceFloat(uint32_t deviceState, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  RenderState_SetDeviceState(deviceState, bits);
}

// Values 2 to 17 pass unchanged; anything else, such as 0 or 18, becomes 1.
static uint32_t MapBlend(uint32_t v) { return v >= 2 && v <= 17 ? v : 1; }
// Values 1 to 7 pass unchanged; the rest become 8, the same value the reset table gives AlphaFunc.
static uint32_t MapCompare(uint32_t v) { return v >= 1 && v <= 7 ? v : 8; }
// Engine and device numbering differ by one: 1 becomes 2, 2 becomes 3, and any other value becomes
// 1, the reset default.
static uint32_t MapCull(uint32_t v) { return v == 1 ? 2 : v == 2 ? 3 : 1; }
static uint32_t MapFill(uint32_t v) { return v == 1 ? 1 : v == 2 ? 2 : 3; }
static uint32_t MapShade(uint32_t v) { return v == 1 ? 1 : 2; }
static uint32_t MapFogMode(uint32_t v) { return v <= 2 ? v : 3; }

void RenderState_ApplyEngineState(int engineState, uint32_t value) {
  switch (engineState) {
    case 1:
      g_LastZEnable = value != 0;
      RenderState_SetDeviceState(GpuRS::ZEnable, value);
      break;
    case 2: RenderState_SetDeviceState(GpuRS::FillMode, MapFill(value)); break;
    case 3: RenderState_SetDeviceState(GpuRS::ShadeMode, MapShade(value)); break;
    case 4: RenderState_SetDeviceState(GpuRS::ZWriteEnable, value); break;
    case 5: RenderState_SetDeviceState(GpuRS::AlphaTestEnable, value); break;
    case 6: RenderState_SetDeviceState(GpuRS::SrcBlend, MapBlend(value)); break;
    case 7: RenderState_SetDeviceState(GpuRS::DestBlend, MapBlend(value)); break;
    case 8:
      // The engine's number is kept, not the mapped one: for a value of 2 this holds 2 while the
      // device gets 3. Restoring through this function therefore maps it correctly again.
      g_LastCullMode = value;
      RenderState_SetDeviceState(GpuRS::CullMode, MapCull(value));
      break;
    case 10: RenderState_SetDeviceState(GpuRS::AlphaRef, value); break;
    case 11: RenderState_SetDeviceState(GpuRS::AlphaFunc, MapCompare(value)); break;
    case 12: RenderState_SetDeviceState(GpuRS::AlphaBlendEnable, value); break;
    case 13:
      g_LastFogEnable = value != 0;
      RenderState_SetDeviceState(GpuRS::FogEnable, value);
      break;
    case 15: RenderState_SetDeviceState(GpuRS::FogColor, value); break;
    case 16: RenderState_SetDeviceState(GpuRS::FogTableMode, MapFogMode(value)); break;
    case 17: RenderState_SetDeviceState(GpuRS::FogStart, value); break;
    case 18: RenderState_SetDeviceState(GpuRS::FogEnd, value); break;
    case 20: RenderState_SetDeviceState(GpuRS::RangeFogEnable, value); break;
    case 21:
      g_LastLighting = value != 0;
      RenderState_SetDeviceState(GpuRS::Lighting, value);
      break;
    case 23: RenderState_SetDeviceState(GpuRS::FogVertexMode, MapFogMode(value)); break;
    // Only the low four bits are passed on, so 0xFF becomes 15, the reset default.
    case 24: RenderState_SetDeviceState(GpuRS::ColorWriteEnable, value & 0xF); break;
    default: break;  // no device state behind it
  }
}

void RenderState_ApplySamplerState(int stage, int entry, uint32_t flag) {
  // These limits keep the lookup in kStates and the eight-stage table in range; other requests are
  // dropped silently.
  if (stage < 0 || stage > 7 || entry < 0 || entry > 3) return;
  static const uint32_t kStates[4] = {GpuSamp::MagFilter, GpuSamp::MinFilter, GpuSamp::AddressU, GpuSamp::AddressV};
  uint32_t value;
  // Entries 0 and 1 are the filters, 2 and 3 the address modes. A non-zero flag picks point
  // filtering or clamping, zero picks linear filtering or wrapping.
  if (entry < 2)
    value = flag ? GpuSamp::FilterPoint : GpuSamp::FilterLinear;
  else
    value = flag ? GpuSamp::Clamp : GpuSamp::Wrap;
  uint32_t type = kStates[entry];
  if (g_DeviceStateCache.samplerStates[stage][type] == value) return;
  g_DeviceStateCache.samplerStates[stage][type] = value;
  if (g_pGpuDevice) g_pGpuDevice->SetSamplerState(static_cast<uint32_t>(stage), type, value);
}

void RenderState_ResetDeviceCache() {
  // Filling with 0xFF makes each entry 0xFFFFFFFF, which differs from every default below, so all
  // of them reach the device. A zero fill would swallow the defaults that are 0.
  std::memset(&g_DeviceStateCache, 0xFF, sizeof(g_DeviceStateCache));
  static const uint32_t kDefaults[][2] = {
      {GpuRS::Lighting, 1},        {GpuRS::ZEnable, 1},          {GpuRS::FillMode, 3},
      {GpuRS::ShadeMode, 2},       {GpuRS::ZWriteEnable, 1},     {GpuRS::AlphaTestEnable, 0},
      {GpuRS::LastPixel, 1},       {GpuRS::SrcBlend, 2},         {GpuRS::DestBlend, 1},
      {GpuRS::CullMode, 1},        {GpuRS::ZFunc, 4},            {GpuRS::AlphaRef, 128},
      {GpuRS::AlphaFunc, 8},       {GpuRS::DitherEnable, 1},     {GpuRS::AlphaBlendEnable, 0},
      {GpuRS::FogEnable, 0},       {GpuRS::SpecularEnable, 0},   {GpuRS::FogColor, 0},
      {GpuRS::FogTableMode, 0},    {GpuRS::FogStart, 0},         {GpuRS::FogEnd, 1},
      {GpuRS::StencilEnable, 0},   {GpuRS::StencilZFail, 1},     {GpuRS::ColorWriteEnable, 15},
      {GpuRS::BlendOp, 1},         {GpuRS::NormalizeNormals, 1},
  };
  for (const auto& entry : kDefaults) RenderState_SetDeviceState(entry[0], entry[1]);
}

int Graphics_FogCaps() {
  if (!g_pGpuDevice) return 0;
  const GpuCaps& caps = g_pGpuDevice->Caps();
  // Table fog wins when the device offers both kinds.
  if (caps.tableFog) return 1;
  if (caps.vertexFog) return 2;
  return 0;
}
