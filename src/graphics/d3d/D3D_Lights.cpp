/*
 * Sends lights to the device and keeps the shaders' copy of them in g_Lights. The Define functions
 * update that copy first and then hand the same light to the Set functions, which fill a GpuLight
 * and send it. Without a device nothing is sent, but the copy is still updated.
 */
#include "graphics/d3d/D3D_Lights.h"

#include <cmath>

#include "graphics/device/Graphics_Device.h"

LightState g_Lights;

namespace {

// Red is the lowest byte, so 0x0000FF gives 1, 0, 0. The fourth element is left alone, which is
// why the Define functions set it themselves.
void Rgb(uint32_t colour, float out[4]) {
  out[0] = (colour & 0xFF) / 255.0f;
  out[1] = ((colour >> 8) & 0xFF) / 255.0f;
  out[2] = ((colour >> 16) & 0xFF) / 255.0f;
}

}  // namespace

void Lights_SetAmbient(uint32_t colour) {
  if (!g_pGpuDevice) return;
  GpuMaterial material;
  for (int i = 0; i < 4; ++i) material.diffuse[i] = material.ambient[i] = material.specular[i] = 1.0f;
  material.power = 1.0f;
  g_pGpuDevice->SetMaterial(material);
  // Swaps red and blue and keeps the other two bytes: 0x00112233 becomes 0x00332211.
  uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  g_pGpuDevice->SetRenderState(GpuRS::Ambient, argb);
}

void Lights_SetDirectional(int slot, float dx, float dy, float dz, uint32_t colour) {
  if (!g_pGpuDevice) return;
  GpuLight light;
  light.type = 3;
  Rgb(colour, light.diffuse);
  light.direction[0] = dx, light.direction[1] = dy, light.direction[2] = dz;
  g_pGpuDevice->SetLight(static_cast<uint32_t>(slot) % 8, light);
}

void Lights_SetPoint(int slot, float x, float y, float z, float range, uint32_t colour) {
  if (!g_pGpuDevice) return;
  GpuLight light;
  light.type = 1;
  Rgb(colour, light.diffuse);
  light.position[0] = x, light.position[1] = y, light.position[2] = z;
  light.range = range;
  light.attenuation[0] = 1.0f;
  // A range of 200 gives 0.005; zero or less gives 0 instead of a division by zero.
  light.attenuation[1] = range > 0.0f ? 1.0f / range : 0.0f;
  g_pGpuDevice->SetLight(static_cast<uint32_t>(slot) % 8, light);
}

void Lights_Enable(int slot, bool on) {
  if (g_pGpuDevice) g_pGpuDevice->LightEnable(static_cast<uint32_t>(slot) % 8, on);
}

void Lights_DefineDirection(int slot, float dx, float dy, float dz, uint32_t colour) {
  float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The slot indexes arrays of eight directly, so it must be 0 to 7 here; the modulo in the Set
  // functions protects the device call alone.
  float* kept = g_Lights.deviceDirection[slot];
  if (length > 0.0f) {
    float g = 1.0f / length;
    kept[0] = dx * g, kept[1] = dy * g, kept[2] = dz * g;
  }
  // A zero vector has no direction: the light keeps the one it had.
  float* copy = g_Lights.colour[slot];
  Rgb(colour, copy);
  copy[3] = 1.0f;
  float* direction = g_Lights.direction[slot];
  // Shaders get the reverse of the device's direction: a light shining along 0, 0, -1 is stored as
  // 0, 0, 1.
  direction[0] = -kept[0], direction[1] = -kept[1], direction[2] = -kept[2], direction[3] = 1.0f;
  for (float& p : g_Lights.posRange[slot]) p = 0.0f;
  Lights_SetDirectional(slot, kept[0], kept[1], kept[2], colour | 0xFF000000u);
}

void Lights_DefinePoint(int slot, float x, float y, float z, float range, uint32_t colour) {
  for (float& d : g_Lights.direction[slot]) d = 0.0f;
  float* posRange = g_Lights.posRange[slot];
  posRange[0] = x, posRange[1] = y, posRange[2] = z, posRange[3] = range;
  Rgb(colour, g_Lights.colour[slot]);
  g_Lights.colour[slot][3] = 1.0f;
  Lights_SetPoint(slot, x, y, z, range, colour & 0x00FFFFFFu);
}

void Lights_ShaderColour(int slot, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = g_Lights.colour[slot][i] * g_Lights.enabled[slot];
}

void Lights_Reset() { g_Lights = LightState(); }
