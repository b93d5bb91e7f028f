// The shader table read from the SHDR chunk, the shader the game selects and the one the device
// draws with, the built-in uniforms sent when a shader becomes active, and the shader family of
// built-in functions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/shaders/Shader_Program.h"

class ChunkBlock;
struct ChunkPayload;

// SHDR: u32 count, count offsets (0: none) of records {name, kind, eight source texts, attribute
// count, attribute names}; texts are file offsets. False for a record that does not fit.
bool Shader_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
// Appends a shader to the table with the next index.
CShader* Shader_Create(const std::string& name, int32_t kind, const std::array<std::string, 8>& sources,
                       const std::vector<std::string>& attributes);
int32_t Shader_Count();
CShader* Shader_Lookup(int32_t index);  // null outside the table
// Forgets every shader (nothing selected afterwards).
void Shader_ResetTable();

// Selection: the pending shader chosen by the game and the active one the device uses.
void Shader_Select(CShader* shader);
bool Shader_SelectionChanged();
CShader* Shader_Active();
// Makes the pending shader active and sends the built-in uniforms.
void Shader_Apply();

// The lights as the built-in uniforms take them: per light the direction (negated, normalised,
// and 1), the position and range, the colour (red, green, blue, 1) and the enable factor; the
// ambient colour (0xBBGGRR and a top byte) and the lighting switch.
struct ShaderLights {
  float direction[8][4] = {};
  float positionRange[8][4] = {};
  float colour[8][4] = {};
  float enabled[8] = {};
  uint32_t ambient = 0;
  bool lighting = false;
};
// Installed by the lights module; without it there are no lights, the ambient colour is 0 and
// the lighting switch is the render settings' one.
void Shader_SetLightSource(void (*source)(ShaderLights* out));

// Chunk reader and matrix upload.
void Shader_InstallModule();
