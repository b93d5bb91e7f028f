// The shader family of built-ins: selection, uniforms, samplers, texture stages and texel sizes.
#include "graphics/shaders/Function_Shader.h"

#include <vector>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Texture_Slots.h"
#include "graphics/shaders/Shader_Main.h"

namespace {

using A = GraphicsArgs;

// Implements the script routines for shaders and texture stages and registers them by name. A
// routine stores a default result, checks its arguments, reports and stops on a bad call, and then
// acts. Uniform writes first flush the batch and activate a pending shader selection, so the value
// reaches the selected shader. Texture arguments pass through one lookup that tells slots, page
// entry references and mistaken sprite indices apart; the constant here is the lowest value it
// treats as a reference.
constexpr int64_t kFirstEntryReference = 2048;

// Non-fatal report; the routine then stops.
void Report(const char* message) { Code_Error_Report(message, false); }

// Checks from `from` up to but not including `to`, so callers can pass the argument count as the
// end.
bool AllReal(const A& a, int from, int to) {
  for (int i = from; i < to; ++i)
    if (!a.IsReal(i)) return false;
  return true;
}

// The shader of a handle argument; null after reporting a bad one.
CShader* ShaderArg(const A& a, int i) {
  CShader* shader = Shader_Lookup(a.Int(i));
  if (!shader) Report("Illegal shader handle");
  return shader;
}

// Shader_Select leaves the selection pending; this makes it active, and does nothing when the
// selection is unchanged.
void ApplyIfChanged() {
  if (Shader_SelectionChanged()) Shader_Apply();
}

// Flush, then make a pending selection active, before a uniform is written.
void PrepareUniformWrite() {
  // Geometry already batched must be drawn with the old shader and uniform values, so the flush
  // comes before both the switch and the write.
  Graphics_FlushBatch();
  ApplyIfChanged();
}

// The values of an array argument's first row, as many as a multiple of `unit` allows; empty
// after reporting "Illegal array count".
std::vector<double> ArrayValues(const ScriptValue& value, size_t unit) {
  std::vector<double> values;
  const ValueArray* array = value.array;
  // Guards each level before row 0 is read. An empty or missing array falls through to the report
  // below.
  if (array && array->rowCount > 0 && array->rows && array->rows[0].length > 0) {
    const ValueArrayRow& row = array->rows[0];
    // Rounds down to whole units: with a unit of 4, ten items give 8 values, and three give none
    // and so a report.
    size_t length = static_cast<size_t>(row.length) / unit * unit;
    values.reserve(length);
    // An item that is not a real becomes 0 rather than being dropped, so the values after it keep
    // their positions.
    for (size_t i = 0; i < length; ++i) values.push_back(row.items[i].IsReal() ? row.items[i].real : 0.0);
  }
  if (values.empty()) Report("Illegal array count");
  return values;
}

void F_ShaderSet(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  if (argc != 1) return Report("shader_set: Illegal argument count");
  if (!a.IsReal(0)) return Report("Illegal argument type");
  int32_t handle = a.Int(0);
  // -1 means no shader and is handled before the lookup, which would report it if it found no
  // shader for it.
  if (handle == -1) {
    Shader_Select(nullptr);
  } else {
    CShader* shader = ShaderArg(a, 0);
    // A bad handle has been reported by now, and the current selection stays as it was.
    if (!shader) return;
    Shader_Select(shader);
  }
  ApplyIfChanged();
}

void F_ShaderReset(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  Graphics_SetResult(result, -1);
  if (argc != 0) return Report("shader_set: Illegal argument count");
  // Draws what was batched under the shader before it is deselected.
  Graphics_FlushBatch();
  Shader_Select(nullptr);
  ApplyIfChanged();
}

// shader_get_uniform and shader_get_sampler_index.
template <int32_t (*Find)(const CShader*, const char*)>
void FindByName(ScriptValue& result, int argc, ScriptValue* args, const char* countMessage) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  if (argc != 2) return Report(countMessage);
  if (!a.IsReal(0) || !a.Text(1)) return Report("Illegal argument type");
  // The result stays -1 after a bad handle; otherwise it is whatever the lookup passed as the
  // template argument returns.
  if (CShader* shader = ShaderArg(a, 0)) Graphics_SetResult(result, Find(shader, a.Text(1)));
}

void F_ShaderGetUniform(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FindByName<Shader_FindUniform>(result, argc, args, "shader_get_uniform: Illegal argument count");
}

void F_ShaderGetSamplerIndex(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FindByName<Shader_FindSamplerRegister>(result, argc, args, "shader_get_sampler_index: Illegal argument count");
}

// shader_set_uniform_i and shader_set_uniform_f: a handle and one to four values.
bool FourValues(const A& a, int argc, const char* countMessage, double values[4]) {
  // The count includes the handle, so 2 to 5 arguments mean one to four values.
  if (argc < 2 || argc > 5) {
    Report(countMessage);
    return false;
  }
  if (!AllReal(a, 0, argc)) {
    Report("Illegal argument type");
    return false;
  }
  // Unused places are filled with 0. With three arguments, values 0 and 1 come from the call and 2
  // and 3 are 0.
  for (int i = 0; i < 4; ++i) values[i] = i + 1 < argc ? a.Real(i + 1) : 0.0;
  return true;
}

void F_ShaderSetUniformI(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  double v[4];
  if (!FourValues(a, argc, "shader_set_uniform_i: Illegal argument count", v)) return;
  // Runs after the argument checks, so a rejected call neither flushes the batch nor switches the
  // shader.
  PrepareUniformWrite();
  // Passing argc - 1 tells the setter how many of the four values the script gave. The fractions
  // are cut off, so 2.9 is sent as 2.
  Shader_SetUniformI(a.Int(0), argc - 1, Convert::TruncToInt32(v[0]), Convert::TruncToInt32(v[1]),
                     Convert::TruncToInt32(v[2]), Convert::TruncToInt32(v[3]));
}

void F_ShaderSetUniformF(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  double v[4];
  if (!FourValues(a, argc, "shader_set_uniform_f: Illegal argument count", v)) return;
  // As in the integer form, the flush must come before the new value is written, or batched
  // geometry would be drawn with it.
  PrepareUniformWrite();
  Shader_SetUniformF(a.Int(0), argc - 1, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3]));
}

// The array forms: a handle and an array; false after reporting.
bool ArrayArguments(const A& a, int argc, const ScriptValue* args, const char* countMessage) {
  // The count is tested first because args[1] is read right after it.
  if (argc != 2) {
    Report(countMessage);
    return false;
  }
  if (!a.IsReal(0) || !args[1].IsArray()) {
    Report("Illegal argument type");
    return false;
  }
  return true;
}

void F_ShaderSetUniformIArray(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  if (!ArrayArguments(a, argc, args, "shader_set_uniform_i_array: Illegal argument count")) return;
  std::vector<double> values = ArrayValues(args[1], 4);
  // ArrayValues has already reported the bad array, so this just stops.
  if (values.empty()) return;
  std::vector<int32_t> ints;
  for (double v : values) ints.push_back(Convert::TruncToInt32(v));
  PrepareUniformWrite();
  // The size passed is the number of integers, a multiple of 4, not the number of groups.
  Shader_SetUniformIArray(a.Int(0), ints.data(), ints.size());
}

void F_ShaderSetUniformFArray(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  if (!ArrayArguments(a, argc, args, "shader_set_uniform_f_array: Illegal argument count")) return;
  std::vector<double> values = ArrayValues(args[1], 4);
  if (values.empty()) return;
  // The values are narrowed from the script's doubles to floats, as the setter takes floats.
  std::vector<float> floats(values.begin(), values.end());
  PrepareUniformWrite();
  Shader_SetUniformFArray(a.Int(0), floats.data(), floats.size());
}

// Gives -1 when no shader is active. Callers must ask after PrepareUniformWrite, since that call
// can change which shader is active.
int32_t ActiveMatricesUniform() {
  CShader* shader = Shader_Active();
  return shader ? shader->builtinUniforms[SHADER_MATRICES] : -1;
}

void F_ShaderSetUniformMatrix(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  if (argc != 1) return Report("shader_set_uniform_matrix: Illegal argument count");
  if (!a.IsReal(0)) return Report("Illegal argument type");
  PrepareUniformWrite();
  // Sends a single matrix, the current world matrix, starting from its first element.
  Shader_SetUniformMatrices(ActiveMatricesUniform(), 1, &g_Matrices[MATRIX_WORLD].m[0][0]);
}

void F_ShaderSetUniformMatrixArray(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  if (!ArrayArguments(a, argc, args, "shader_set_uniform_matrix: Illegal argument count")) return;
  // Units of 16 keep whole 4x4 matrices: 40 items give 32 values, which are sent as 2 matrices.
  std::vector<double> values = ArrayValues(args[1], 16);
  if (values.empty()) return;
  std::vector<float> floats(values.begin(), values.end());
  PrepareUniformWrite();
  Shader_SetUniformMatrices(ActiveMatricesUniform(), static_cast<int>(floats.size() / 16), floats.data());
}

void F_ShaderIsCompiled(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  // The default is 0 here rather than -1, so a bad call or an unknown handle reads as not
  // compiled.
  Graphics_SetResult(result, 0);
  if (argc != 1) return Report("shader_set: Illegal argument count");
  if (!a.IsReal(0)) return Report("Illegal argument type");
  if (CShader* shader = ShaderArg(a, 0)) Graphics_SetResult(result, shader->hasError ? 0 : 1);
}

void F_ShadersAreSupported(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue*) {
  // The -1 remains only after a wrong argument count; a proper call answers 0 or 1.
  Graphics_SetResult(result, -1);
  if (argc != 0) return Report("shaders_are_supported: Illegal argument count");
  Graphics_SetResult(result, Display_ShadersSupported() ? 1 : 0);
}

// The device texture of a texture value: a slot, or a page entry reference's page. `sprite` is
// set for a value below 2048 that is no slot (a sprite or background index given by mistake).
DeviceTexture* TextureOfValue(int64_t value, bool* sprite) {
  *sprite = false;
  // Slots are tested first, so a small number that is a live slot is taken as a texture and not as
  // a mistaken sprite index.
  if (Texture_Exists(value)) return Texture_GetDeviceTexture(value);
  if (value < kFirstEntryReference) {
    *sprite = true;
    return nullptr;
  }
  const TexturePageEntry* entry = TexturePage_FromReference(value);
  // A reference without an entry gives null with `sprite` still false, and callers then do nothing
  // and report nothing.
  return entry ? Texture_GetDeviceTexture(entry->texturePage) : nullptr;
}

void F_TextureSetStage(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  Graphics_SetResult(result, -1);
  if (argc != 2) return Report("texture_set_stage: Illegal argument count");
  if (!AllReal(a, 0, 2)) return Report("Illegal argument type");
  int32_t stage = a.Int(0);
  // A stage outside 0..8 is ignored without a report, and before the batch is flushed.
  if (stage < 0 || stage > 8) return;
  // Batched geometry must be drawn with the textures bound so far, so it is flushed before the
  // stage changes.
  Graphics_FlushBatch();
  int64_t value = a.Texture(1);
  // -1 unbinds the stage. It has to be caught before TextureOfValue, where a low value that is no
  // slot counts as a sprite index.
  if (value == -1) return DeviceTexture_Bind(stage, nullptr);
  bool sprite = false;
  DeviceTexture* texture = TextureOfValue(value, &sprite);
  if (sprite) return Report("texture_set_stage: illegal texture provided, This looks like a sprite or background ID.");
  if (texture) DeviceTexture_Bind(stage, texture);
}

// texture_get_texel_width and texture_get_texel_height.
void TexelSize(ScriptValue& result, int argc, ScriptValue* args, bool width, const char* countMessage,
               const char* spriteMessage) {
  A a(argc, args);
  // A texel size of 1 is what callers get for -1, for a texture that cannot be found and after a
  // reported error.
  Graphics_SetResult(result, 1);
  if (argc != 1) return Report(countMessage);
  int64_t value = a.Texture(0);
  if (value == -1) return;
  bool sprite = false;
  DeviceTexture* texture = TextureOfValue(value, &sprite);
  if (sprite) return Report(spriteMessage);
  // The size is a fraction of the whole device texture: a width of 256 gives 0.00390625.
  if (texture) Graphics_SetResult(result, 1.0 / (width ? texture->Width() : texture->Height()));
}

void F_TextureGetTexelWidth(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TexelSize(result, argc, args, true, "texture_get_texel_width: Illegal argument count",
            "texture_get_texel_width: illegal texture provided, This looks like a sprite or background ID.");
}

void F_TextureGetTexelHeight(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TexelSize(result, argc, args, false, "texture_get_texel_height: Illegal argument count",
            "texture_get_texel_height: illegal texture provided, This looks like a sprite or background ID.");
}

}  // namespace

// Adding a routine to this file takes a row in the table below; the loop registers the rows in
// order. The names are string literals and the table is static, so both last as long as the
// program.
void Shader_RegisterFunctions() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
  };
  // Every routine checks its own argument count.
  static const Entry kEntries[] = {
      {"shader_set", F_ShaderSet},
      {"shader_reset", F_ShaderReset},
      {"shader_get_uniform", F_ShaderGetUniform},
      {"shader_get_sampler_index", F_ShaderGetSamplerIndex},
      {"shader_set_uniform_i", F_ShaderSetUniformI},
      {"shader_set_uniform_i_array", F_ShaderSetUniformIArray},
      {"shader_set_uniform_f", F_ShaderSetUniformF},
      {"shader_set_uniform_f_array", F_ShaderSetUniformFArray},
      {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix},
      {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray},
      {"shader_is_compiled", F_ShaderIsCompiled},
      {"shaders_are_supported", F_ShadersAreSupported},
      {"texture_set_stage", F_TextureSetStage},
      {"texture_get_texel_width", F_TextureGetTexelWidth},
      {"texture_get_texel_height", F_TextureGetTexelHeight},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, -1);
}
