// Shaders made from HLSL pairs, and the shader family's built-ins called by name with the error
// and output consoles captured.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../Function_Graphics_Fixture.h"
#include "graphics/shaders/Function_Shader.h"
#include "graphics/shaders/Shader_Main.h"
#include "support/Shader_Programs.h"

// The shader family's ids, registered once per program.
inline std::pair<int32_t, int32_t> ShaderFamilyIds() {
  static const std::pair<int32_t, int32_t> ids = [] {
    int32_t first = Code_Function_Count();
    Shader_RegisterFunctions();
    return std::make_pair(first, Code_Function_Count());
  }();
  return ids;
}

// Calls the shader built-ins with both consoles captured, and leaves no shader behind.
class ShaderCalls {
 public:
  ShaderCalls() {
    ShaderFamilyIds();
    savedError = g_pConsoleError;
    savedOutput = g_pConsoleOutput;
    g_pConsoleError = &errors;
    g_pConsoleOutput = &output;
    Code_Error_ResetState();
    Shader_ResetTable();
  }
  ~ShaderCalls() {
    Shader_ResetTable();
    Code_Error_ResetState();
    g_pConsoleError = savedError;
    g_pConsoleOutput = savedOutput;
  }
  ShaderCalls(const ShaderCalls&) = delete;
  ShaderCalls& operator=(const ShaderCalls&) = delete;

  static const BuiltinFunctionEntry* Entry(const char* name) {
    auto [first, end] = ShaderFamilyIds();
    for (int32_t id = first; id < end; ++id)
      if (std::string(Code_Function_Entry(id)->name) == name) return Code_Function_Entry(id);
    return nullptr;
  }

  // name(args...) with the arguments given as values; the result as a real.
  double CallValues(const char* name, std::vector<ScriptValue> values) {
    const BuiltinFunctionEntry* entry = Entry(name);
    EXPECT_NE(entry, nullptr) << name;
    ScriptValue result = ScriptValue_Real(0);
    if (entry) entry->routine(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    for (ScriptValue& v : values) ScriptValue_Free(&v);
    double real = result.IsReal() ? result.real : -12345.0;
    ScriptValue_Free(&result);
    return real;
  }
  double Call(const char* name, std::initializer_list<FnArg> args) {
    std::vector<ScriptValue> values;
    for (const FnArg& a : args) {
      ScriptValue v{};
      ScriptValue_Copy(&v, &a.value);
      values.push_back(v);
    }
    return CallValues(name, std::move(values));
  }
  // A one-row array of reals.
  static ScriptValue Array(const std::vector<double>& items) {
    ScriptValue array = ScriptValue_Real(0);
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
      ScriptValue item = ScriptValue_Real(items[static_cast<size_t>(i)]);
      ScriptValue_WriteElement(&array, &item, i);
    }
    return array;
  }

  // The error console's text since the last call, cleared.
  std::string TakeErrors() { return std::exchange(errors.text, std::string()); }

  // A shader from a vertex and a pixel program, compiled as the reader compiles it.
  static int32_t Make(const char* name, const std::string& vertex, const std::string& pixel) {
    std::array<std::string, 8> sources;
    sources[4] = vertex;
    sources[5] = pixel;
    CShader* shader = Shader_Create(name, 1, sources, {});
    Shader_Compile(shader);
    return shader->index;
  }

  FunctionErrorConsole errors, output;

 private:
  tagIConsole* savedError = nullptr;
  tagIConsole* savedOutput = nullptr;
};
