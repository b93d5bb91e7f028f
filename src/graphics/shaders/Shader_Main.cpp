/*
 * Turns the SHDR chunk into a table of compiled shaders and tracks which one is asked for and
 * which one the device draws with. Shader_Select only records a request. Shader_Apply carries it
 * out and then sends the matrices and lights to the uniforms that the shader has. Both work on the
 * single State() object, whose raw pointers refer to shaders owned by its table.
 * Shader_InstallModule connects the chunk reader and the hook that sends matrices again.
 */
#include "graphics/shaders/Shader_Main.h"

#include <memory>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Matrix_Transform.h"
#include "world/gamedata/Chunk_Readers.h"

namespace {

struct ShaderState {
  std::vector<std::unique_ptr<CShader>> table;
  CShader* pending = nullptr;
  CShader* active = nullptr;
  bool changed = false;
  void (*lightSource)(ShaderLights*) = nullptr;
};

// Never destroyed: the programs belong to the device, which may be gone when the process exits.
ShaderState& State() {
  static ShaderState* state = new ShaderState;
  return *state;
}

// One record; false when a field leaves the file or the attribute count cannot be right.
bool ReadRecord(const ChunkBlock& block, uint32_t offset) {
  ChunkCursor cursor(block, offset);
  std::string name = cursor.Text();
  int32_t kind = cursor.I32();
  std::array<std::string, 8> sources;
  for (std::string& source : sources) source = cursor.Text();
  int32_t count = cursor.I32();
  // Each attribute name takes a four-byte offset in the record, so 12 remaining bytes allow at
  // most 3 names. Checking this first keeps a bad count from reserving a huge vector.
  if (!cursor.Ok() || count < 0 || static_cast<uint32_t>(count) > cursor.Remaining() / 4) return false;
  std::vector<std::string> attributes;
  attributes.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) attributes.push_back(cursor.Text());
  if (!cursor.Ok()) return false;
  // The compile result is not tested here: a shader that fails keeps its table entry, so the
  // indices after it do not shift.
  Shader_Compile(Shader_Create(name, kind, sources, attributes));
  return true;
}

void Upload(int32_t uniform, const float* values, size_t count) {
  if (uniform >= 0) Shader_SetUniformFArray(uniform, values, count);
}

void UploadBuiltins(const CShader& shader) {
  const auto& u = shader.builtinUniforms;
  if (u[SHADER_MATRICES] >= 0) Shader_SetUniformMatrices(u[SHADER_MATRICES], 5, &g_Matrices[0].m[0][0]);
  ShaderLights lights;
  if (State().lightSource)
    State().lightSource(&lights);
  else
    lights.lighting = g_RenderSettings.lighting;
  // Unpacks the lowest byte first: 0xFF8000 gives 0, 128/255 (about 0.5), 1, and 0 from the top
  // byte.
  const float ambient[4] = {static_cast<float>(lights.ambient & 0xFF) / 255.0f,
                            static_cast<float>((lights.ambient >> 8) & 0xFF) / 255.0f,
                            static_cast<float>((lights.ambient >> 16) & 0xFF) / 255.0f,
                            static_cast<float>((lights.ambient >> 24) & 0xFF) / 255.0f};
  Upload(u[SHADER_AMBIENT_COLOUR], ambient, 4);
  Upload(u[SHADER_LIGHTS_DIRECTION], &lights.direction[0][0], 32);
  // A light whose enable factor is 0 is sent with colour 0, so the program needs no separate
  // enable flag.
  float colours[8][4];
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 4; ++c) colours[i][c] = lights.colour[i][c] * lights.enabled[i];
  Upload(u[SHADER_LIGHTS_COLOUR], &colours[0][0], 32);
  Upload(u[SHADER_LIGHTS_POSRANGE], &lights.positionRange[0][0], 32);
  if (u[SHADER_LIGHTING_ENABLED] >= 0)
    Shader_SetUniformB(u[SHADER_LIGHTING_ENABLED], 1, lights.lighting ? 1 : 0, 0, 0, 0);
}

// The uniform writers act on the device's current shader, so an index taken from the active one is
// valid only while the two are the same.
void UploadMatrices(const Matrix4* matrices) {
  CShader* shader = State().active;
  if (shader && shader == Shader_GetCurrent() && shader->builtinUniforms[SHADER_MATRICES] >= 0)
    Shader_SetUniformMatrices(shader->builtinUniforms[SHADER_MATRICES], 5, &matrices[0].m[0][0]);
}

}  // namespace

bool Shader_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  Shader_ResetTable();
  for (uint32_t offset : chunk.list) {
    if (offset != 0 && !ReadRecord(block, offset)) return false;
  }
  return true;
}

// The table owns the shader. The returned pointer survives later growth, because the vector moves
// only the unique_ptrs.
CShader* Shader_Create(const std::string& name, int32_t kind, const std::array<std::string, 8>& sources,
                       const std::vector<std::string>& attributes) {
  auto shader = std::make_unique<CShader>();
  shader->index = static_cast<int32_t>(State().table.size());
  shader->name = name;
  shader->kind = kind;
  shader->sources = sources;
  shader->attributes = attributes;
  State().table.push_back(std::move(shader));
  return State().table.back().get();
}

int32_t Shader_Count() { return static_cast<int32_t>(State().table.size()); }

CShader* Shader_Lookup(int32_t index) {
  return index >= 0 && index < Shader_Count() ? State().table[static_cast<size_t>(index)].get() : nullptr;
}

void Shader_ResetTable() {
  ShaderState& s = State();
  // The device must let go of the program before clearing the table destroys the shaders and
  // releases their programs.
  if (s.active || Shader_GetCurrent()) Shader_SetCurrent(nullptr);
  s.pending = s.active = nullptr;
  s.changed = false;
  g_BaseTextureStage = 0;
  s.table.clear();
}

void Shader_Select(CShader* shader) {
  ShaderState& s = State();
  if (shader == s.pending) return;
  s.pending = shader;
  // Compared with the active shader, not the previous request: with A active, selecting B and then
  // A again leaves nothing to apply.
  s.changed = shader != s.active;
}

bool Shader_SelectionChanged() { return State().changed; }
CShader* Shader_Active() { return State().active; }

void Shader_Apply() {
  ShaderState& s = State();
  // Flushed before the switch, so that vertices already batched do not get drawn with the new
  // program.
  Graphics_FlushBatch();
  s.active = s.pending;
  s.changed = false;
  Shader_SetCurrent(s.active);
  // A shader without a base-texture sampler, or without programs, draws its texture on stage 0.
  g_BaseTextureStage = s.active && s.active->baseTextureSampler >= 0 ? s.active->baseTextureSampler : 0;
  if (s.active && s.active->compiled && !s.active->hasError) UploadBuiltins(*s.active);
}

void Shader_SetLightSource(void (*source)(ShaderLights* out)) { State().lightSource = source; }

void Shader_InstallModule() {
  Chunk_SetReader("SHDR", Shader_LoadChunk);
  Graphics_SetShaderMatrixHook(UploadMatrices);
}
