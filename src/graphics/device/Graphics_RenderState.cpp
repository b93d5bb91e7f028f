/*
 * Keeps the wanted render and sampler states beside the last applied ones, so that a flush sends
 * just the entries marked as different. Most setters store the setting in g_RenderSettings and
 * record the matching state in g_RenderStateBlock; RenderState_Flush applies the marked entries
 * later. RenderState_ApplyAll rebuilds the block from the settings and then forces out its full
 * list of states, which a device that has lost its state needs.
 */
#include "graphics/device/Graphics_RenderState.h"

#include <cstring>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_DeviceCache.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Texture_Device.h"

RenderStateBlock g_RenderStateBlock;
RenderSettings g_RenderSettings;

// Float states are kept as their raw 32 bits, so 1.0f becomes 0x3F800000; memcpy reinterprets them
// without breaking the aliasing rules.
static uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The same start values go into applied and current, so the two agree until a setter changes
// something. Ids not listed stay 0.
RenderStateBlock::RenderStateBlock() {
  std::memset(applied, 0, sizeof(applied));
  applied[1] = 0;
  applied[2] = 3;
  applied[3] = 1;
  applied[4] = 1;
  applied[5] = 0;
  applied[6] = 5;
  applied[7] = 6;
  applied[8] = 0;
  applied[10] = 1;
  applied[11] = 5;
  applied[12] = 1;
  applied[13] = 0;
  applied[15] = 0;
  applied[16] = 1;
  applied[17] = FloatBits(0.0f);
  applied[18] = FloatBits(1.0f);
  applied[20] = 0;
  applied[21] = 0;
  applied[23] = 3;
  applied[24] = 15;
  std::memcpy(current, applied, sizeof(current));
  std::memset(samplerApplied, 0, sizeof(samplerApplied));
  std::memset(samplerCurrent, 0, sizeof(samplerCurrent));
}

// Marks the state while current differs from applied. Changing state 8 from 0 to 2 marks it;
// changing it back to 0 before a flush clears the mark, so nothing is sent. Ids outside 0 to 24
// are ignored.
void RenderStateBlock::SetState(int id, uint32_t value) {
  if (id < 0 || id > 24 || current[id] == value) return;
  if (value != applied[id])
    dirty |= 1u << id;
  else
    dirty &= ~(1u << id);
  current[id] = value;
}

void RenderStateBlock::SetSamplerState(int stage, int entry, uint32_t value) {
  if (stage < 0 || stage > 7 || entry < 0 || entry > 3) return;
  // Eight stages of four entries share one set of bits: stage 2, entry 3 is index 11, and the
  // flush gets them back as 11 / 4 and 11 % 4.
  int index = stage * 4 + entry;
  if (samplerCurrent[index] == value) return;
  if (value != samplerApplied[index])
    samplerDirty |= uint64_t(1) << index;
  else
    samplerDirty &= ~(uint64_t(1) << index);
  samplerCurrent[index] = value;
}

// Also marks states whose value has not changed, which SetState would skip, and sends them at
// once. The flush works on g_RenderStateBlock.
void RenderStateBlock::MarkAllDirty() {
  static const int kStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18, 20, 21, 23, 24};
  for (int id : kStates) dirty |= 1u << id;
  // Every sampler entry of every stage: the device forgot them all in the reset.
  samplerDirty = 0xFFFFFFFFull;
  RenderState_Flush();
}

void RenderState_Flush() {
  RenderStateBlock& block = g_RenderStateBlock;
  if (block.dirty) {
    for (int id = 0; id < 25; ++id) {
      if (!(block.dirty & (1u << id))) continue;
      RenderState_ApplyEngineState(id, block.current[id]);
      // Keeping applied in step with what was sent is what lets SetState drop a change that has
      // been undone.
      block.applied[id] = block.current[id];
    }
    block.dirty = 0;
  }
  if (block.samplerDirty) {
    for (int index = 0; index < 32; ++index) {
      if (!(block.samplerDirty & (uint64_t(1) << index))) continue;
      RenderState_ApplySamplerState(index / 4, index % 4, block.samplerCurrent[index]);
      block.samplerApplied[index] = block.samplerCurrent[index];
    }
    block.samplerDirty = 0;
  }
}

void RenderState_SetBlendFactors(uint32_t source, uint32_t dest) {
  g_RenderSettings.blendSource = source;
  g_RenderSettings.blendDest = dest;
  g_RenderStateBlock.SetState(6, source);
  g_RenderStateBlock.SetState(7, dest);
}

// Any mode other than 1, 2 or 3 gets the pair (5, 6), which is also the block's start value.
void RenderState_SetBlendMode(int mode) {
  switch (mode) {
    case 1: RenderState_SetBlendFactors(5, 2); break;
    case 2: RenderState_SetBlendFactors(5, 4); break;
    case 3: RenderState_SetBlendFactors(1, 4); break;
    default: RenderState_SetBlendFactors(5, 6); break;
  }
}

void Draw_SetBlendModeDirect(int mode) { RenderState_SetBlendMode(mode); }

void RenderState_SetColourWrite(bool red, bool green, bool blue, bool alpha) {
  // One bit per channel: red, blue and alpha without green give 1 + 4 + 8 = 13, and all four give
  // 15.
  uint32_t mask = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
  g_RenderSettings.colourWriteMask = mask;
  g_RenderStateBlock.SetState(24, mask);
}

void RenderState_SetAlphaTest(bool flag) {
  // Without a device the stored setting stays unchanged too.
  if (!g_pGpuDevice) return;
  g_RenderSettings.alphaTest = flag;
  g_RenderStateBlock.SetState(5, flag ? 1 : 0);
}
bool RenderState_GetAlphaTest() { return g_RenderSettings.alphaTest; }

void RenderState_SetAlphaTestRef(uint32_t value) {
  g_RenderSettings.alphaRef = value;
  g_RenderStateBlock.SetState(10, value);
}
uint32_t RenderState_GetAlphaTestRef() { return g_RenderSettings.alphaRef; }

void RenderState_SetCulling(bool flag) {
  g_RenderSettings.culling = flag;
  g_RenderStateBlock.SetState(8, flag ? 2 : 0);
}

void RenderState_SetShading(bool smooth) {
  g_RenderSettings.smoothShading = smooth;
  g_RenderStateBlock.SetState(3, smooth ? 2 : 1);
}

void RenderState_SetLighting(bool flag) {
  g_RenderSettings.lighting = flag;
  g_RenderStateBlock.SetState(21, flag ? 1 : 0);
}

void RenderState_SetZWrite(bool flag) {
  g_RenderSettings.zwrite = flag;
  g_RenderStateBlock.SetState(4, flag ? 1 : 0);
}

void RenderState_SetHidden(bool flag) {
  g_RenderSettings.hidden = flag;
  // The setting keeps the request outside 3D mode, where the state is 0. The state follows a
  // change of g_Graphics3DMode only when this is called again.
  g_RenderStateBlock.SetState(1, (g_Graphics3DMode && flag) ? 1 : 0);
}

// Only stored here; the next Graphics_SetViewTransform reads it, and uses it in 3D mode.
void RenderState_SetPerspective(bool flag) { g_RenderSettings.perspective = flag; }

void RenderState_UpdateFogRange() {
  RenderSettings& s = g_RenderSettings;
  if (s.orthographic) {
    const float nearPlane = 1.0f, farPlane = 32000.0f;
    // Orthographic distances are scaled to 0 to 1 between the two planes: 1 gives 0, 16000.5 gives
    // 0.5 and 32000 gives 1. The perspective branch passes them unscaled.
    RenderState_SetDeviceFloat(GpuRS::FogStart, (s.fogStart - nearPlane) / (farPlane - nearPlane));
    RenderState_SetDeviceFloat(GpuRS::FogEnd, (s.fogEnd - nearPlane) / (farPlane - nearPlane));
  } else {
    g_RenderStateBlock.SetState(17, FloatBits(s.fogStart));
    g_RenderStateBlock.SetState(18, FloatBits(s.fogEnd));
  }
}

void RenderState_SetFog(bool enable, uint32_t colour, int32_t start, int32_t end) {
  RenderSettings& s = g_RenderSettings;
  s.fogEnabled = enable;
  s.fogColour = Colour_ToARGB(colour, 255);
  // Only the low 16 bits count, read as signed: 40000 becomes -25536 and 70000 becomes 4464.
  s.fogStart = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(start)));
  s.fogEnd = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(end)));
  if (!enable) {
    g_RenderStateBlock.SetState(13, 0);
    return;
  }
  switch (Graphics_FogCaps()) {
    case 1:
      g_RenderStateBlock.SetState(13, 1);
      g_RenderStateBlock.SetState(16, 3);
      break;
    case 2:
      g_RenderStateBlock.SetState(13, 1);
      g_RenderStateBlock.SetState(23, 3);
      g_RenderStateBlock.SetState(20, 1);
      break;
    default:
      // The device cannot fog: the setting starts again switched off.
      s.fogEnabled = false;
      g_RenderStateBlock.SetState(13, 0);
      return;
  }
  g_RenderStateBlock.SetState(15, s.fogColour);
  RenderState_UpdateFogRange();
}

void RenderState_SetInterpolation(bool flag) {
  for (int stage = 0; stage < 8; ++stage) {
    g_RenderSettings.interpolation[stage] = flag ? 1 : 0;
    // The sampler value runs against the flag: 0 is on and 1 is off. Repeat does the same in
    // entries 2 and 3.
    g_RenderStateBlock.SetSamplerState(stage, 0, flag ? 0 : 1);
    g_RenderStateBlock.SetSamplerState(stage, 1, flag ? 0 : 1);
  }
}

void RenderState_SetStageInterpolation(int stage, bool flag) {
  if (stage < 0 || stage > 7) return;
  g_RenderSettings.interpolation[stage] = flag ? 1 : 0;
  g_RenderStateBlock.SetSamplerState(stage, 0, flag ? 0 : 1);
  g_RenderStateBlock.SetSamplerState(stage, 1, flag ? 0 : 1);
}

void RenderState_SetRepeat(bool flag) {
  for (int stage = 0; stage < 8; ++stage) {
    g_RenderSettings.repeat[stage] = flag ? 1 : 0;
    g_RenderStateBlock.SetSamplerState(stage, 2, flag ? 0 : 1);
    g_RenderStateBlock.SetSamplerState(stage, 3, flag ? 0 : 1);
  }
}

void RenderState_SetStageRepeat(int stage, bool flag) {
  if (stage < 0 || stage > 7) return;
  g_RenderSettings.repeat[stage] = flag ? 1 : 0;
  g_RenderStateBlock.SetSamplerState(stage, 2, flag ? 0 : 1);
  g_RenderStateBlock.SetSamplerState(stage, 3, flag ? 0 : 1);
}

// This getter and the next report stage 0 only, so a change to a single later stage does not show.
bool RenderState_GetInterpolation() { return g_RenderSettings.interpolation[0] != 0; }
bool RenderState_GetRepeat() { return g_RenderSettings.repeat[0] != 0; }

void RenderState_SetTextureBlending(bool flag) {
  g_RenderSettings.textureBlending = flag;
  // The blending setting does not go through the state block, so queued drawing is finished under
  // the old setting first.
  Graphics_FlushBatch();
  DeviceTexture_SetBlending(flag);
}

void RenderState_ApplyAll() {
  if (!g_pGpuDevice) return;
  RenderSettings& s = g_RenderSettings;
  // Remembered device state is dropped first, so that the calls below are not judged against
  // values the device may no longer hold.
  DeviceTexture_ForgetStage0();
  RenderState_ResetDeviceCache();
  g_RenderStateBlock.SetState(12, 1);
  RenderState_SetCulling(s.culling);
  RenderState_SetBlendFactors(s.blendSource, s.blendDest);
  RenderState_SetLighting(s.lighting);
  RenderState_SetShading(s.smoothShading);
  RenderState_SetHidden(s.hidden);
  // The stored colour is ARGB while RenderState_SetFog takes an engine colour, so it is converted
  // back before the call.
  RenderState_SetFog(s.fogEnabled, Colour_FromARGB(s.fogColour), static_cast<int32_t>(s.fogStart),
                     static_cast<int32_t>(s.fogEnd));
  DeviceTexture_Bind(0, nullptr);
  // Interpolation restarts from the display's start-up choice, and repeat below from stage 0, in
  // both cases for all eight stages.
  RenderState_SetInterpolation(g_Display.startupInterpolation != 0);
  Graphics_FlushBatch();
  DeviceTexture_SetBlending(s.textureBlending);
  RenderState_SetRepeat(s.repeat[0] != 0);
  g_RenderStateBlock.SetState(24, s.colourWriteMask);
  RenderState_SetAlphaTest(s.alphaTest);
  RenderState_SetAlphaTestRef(s.alphaRef);
  g_RenderStateBlock.SetState(11, s.alphaFunc);
  // Has to come last: the setters above skip values equal to current, so without this step
  // unchanged states would not be sent again.
  g_RenderStateBlock.MarkAllDirty();
}
