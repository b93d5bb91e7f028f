// The engine's own render settings: 25 engine states and 32 sampler entries (8 stages x 4),
// each with the value wanted and the value the device has, and dirty masks. Dirty states reach
// the device only between batches (RenderState_Flush, run by every batch flush).
#pragma once
#include <cstdint>

struct RenderStateBlock {
  uint32_t dirty = 0;
  uint32_t applied[25];
  uint32_t current[25];
  uint64_t samplerDirty = 0;
  uint32_t samplerApplied[32];
  uint32_t samplerCurrent[32];

  RenderStateBlock();
  void SetState(int id, uint32_t value);
  void SetSamplerState(int stage, int entry, uint32_t value);
  // Marks every engine state with a device state and every sampler entry dirty, then flushes.
  void MarkAllDirty();
};
extern RenderStateBlock g_RenderStateBlock;

// The stored settings behind the engine states.
struct RenderSettings {
  uint32_t blendSource = 5, blendDest = 6;
  uint8_t interpolation[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t repeat[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool textureBlending = true;
  bool perspective = true;
  bool hidden = true;
  bool zwrite = true;
  bool smoothShading = true;
  bool culling = false;
  bool lighting = false;
  bool fogEnabled = false;
  uint32_t fogColour = 0;
  float fogStart = 0.0f, fogEnd = 1.0f;
  uint32_t colourWriteMask = 15;
  bool alphaTest = false;
  uint32_t alphaRef = 0;
  uint32_t alphaFunc = 5;
  int screenWidth = 640, screenHeight = 480;
  int viewport[4] = {0, 0, 640, 480};
  float view[5] = {0, 0, 640, 480, 0};
  float nearPlane = 1.0f, farPlane = 32000.0f;
  bool orthographic = true;
  int64_t lastPresentMicros = 0;
};
extern RenderSettings g_RenderSettings;

void RenderState_Flush();
void RenderState_ApplyAll();
void RenderState_SetBlendFactors(uint32_t source, uint32_t dest);
void RenderState_SetBlendMode(int mode);
void RenderState_SetColourWrite(bool red, bool green, bool blue, bool alpha);
void RenderState_SetAlphaTest(bool flag);
bool RenderState_GetAlphaTest();
void RenderState_SetAlphaTestRef(uint32_t value);
uint32_t RenderState_GetAlphaTestRef();
void RenderState_SetCulling(bool flag);
void RenderState_SetShading(bool smooth);
void RenderState_SetLighting(bool flag);
void RenderState_SetZWrite(bool flag);
void RenderState_SetHidden(bool flag);
void RenderState_SetPerspective(bool flag);
void RenderState_SetFog(bool enable, uint32_t colour, int32_t start, int32_t end);
// Brings the device's fog range up to date after a projection change.
void RenderState_UpdateFogRange();
void RenderState_SetInterpolation(bool flag);
void RenderState_SetStageInterpolation(int stage, bool flag);
void RenderState_SetRepeat(bool flag);
void RenderState_SetStageRepeat(int stage, bool flag);
bool RenderState_GetInterpolation();
bool RenderState_GetRepeat();
void RenderState_SetTextureBlending(bool flag);

// Direct entries of the compiled game.
void Draw_SetBlendModeDirect(int mode);
