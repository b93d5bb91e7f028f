// The eight lights of the fixed-function 3D pipeline: the engine's own copy of their settings
// (what shaders receive), the ambient colour, the material, and the device calls behind them.
#pragma once
#include <cstdint>

struct LightState {
  float colour[8][4] = {};     // red, green, blue / 255 and 1
  float direction[8][4] = {};  // directional: the direction towards the light and 1; point: 0
  float posRange[8][4] = {};   // point: x, y, z, range; directional: 0
  float enabled[8] = {};       // 1 or 0
  int32_t ambient = -1;
  uint8_t lighting = 0;
  // The last direction sent for each directional slot (a zero vector keeps it).
  float deviceDirection[8][3] = {};
};
extern LightState g_Lights;

void Lights_SetAmbient(uint32_t colour);
void Lights_SetDirectional(int slot, float dx, float dy, float dz, uint32_t colour);
void Lights_SetPoint(int slot, float x, float y, float z, float range, uint32_t colour);
void Lights_Enable(int slot, bool on);
// The d3d_light_* built-ins after their index check: engine copy, then the device.
void Lights_DefineDirection(int slot, float dx, float dy, float dz, uint32_t colour);
void Lights_DefinePoint(int slot, float x, float y, float z, float range, uint32_t colour);
// A light's colour as shaders receive it: its colour times its enabled value.
void Lights_ShaderColour(int slot, float out[4]);
// Back to the start-up state (tests).
void Lights_Reset();
