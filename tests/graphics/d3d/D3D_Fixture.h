// The vertex-format, vertex-buffer and 3D families called by name on the recording device, with
// their module state reset and the error console captured for each test.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "../Function_Graphics_Fixture.h"
#include "../Graphics_Fixture.h"
#include "graphics/d3d/D3D_Lights.h"
#include "graphics/d3d/D3D_Model.h"
#include "graphics/d3d/D3D_Primitive.h"
#include "graphics/d3d/Function_D3D.h"
#include "graphics/vertex/Vertex_Buffer.h"
#include "graphics/vertex/Vertex_Format.h"

// The three families' ids, registered once per program: the table is never refilled.
inline std::pair<int32_t, int32_t> D3DFamilyIds() {
  static const std::pair<int32_t, int32_t> ids = [] {
    int32_t first = Code_Function_Count();
    D3D_RegisterFunctions();
    VertexBuffer_RegisterFunctions();
    VertexFormat_RegisterFunctions();
    return std::make_pair(first, Code_Function_Count());
  }();
  return ids;
}

inline void ResetD3DModules() {
  VertexBuffer_DeleteAll();
  VertexFormat_Reset();
  Model_DestroyAll();
  Prim3D_Reset();
  Lights_Reset();
}

// Calls by name with the error console captured.
class D3DCalls {
 public:
  D3DCalls() {
    D3DFamilyIds();
    saved = g_pConsoleError;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
  }
  ~D3DCalls() {
    Code_Error_ResetState();
    g_pConsoleError = saved;
  }
  D3DCalls(const D3DCalls&) = delete;
  D3DCalls& operator=(const D3DCalls&) = delete;

  double operator()(const char* name, std::initializer_list<FnArg> args = {}) {
    auto [first, end] = D3DFamilyIds();
    const BuiltinFunctionEntry* entry = nullptr;
    for (int32_t id = first; id < end && !entry; ++id)
      if (std::string(Code_Function_Entry(id)->name) == name) entry = Code_Function_Entry(id);
    EXPECT_NE(entry, nullptr) << name;
    if (!entry) return -12345;
    std::vector<ScriptValue> values;
    for (const FnArg& a : args) {
      ScriptValue v{};
      ScriptValue_Copy(&v, &a.value);
      values.push_back(v);
    }
    ScriptValue result = ScriptValue_Real(0);
    entry->routine(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    for (ScriptValue& v : values) ScriptValue_Free(&v);
    double out = result.IsReal() ? result.real : -12345;
    ScriptValue_Free(&result);
    return out;
  }

  // The error text since the last take; a fatal report no longer blocks the next one.
  std::string TakeErrors() {
    std::string out = errors.text;
    errors.text.clear();
    Code_Error_ResetState();
    return out;
  }

  FunctionErrorConsole errors;

 private:
  tagIConsole* saved = nullptr;
};

class D3DNullTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    ResetD3DModules();
  }
  void TearDown() override {
    ResetD3DModules();
    NullDeviceTest::TearDown();
  }

  // The vertices of a recorded draw.
  template <typename V>
  static std::vector<V> VerticesOf(const GpuNullCall* draw) {
    std::vector<V> out(draw->vertices.size() / sizeof(V));
    if (!out.empty()) std::memcpy(out.data(), draw->vertices.data(), out.size() * sizeof(V));
    return out;
  }

  D3DCalls call;
};
