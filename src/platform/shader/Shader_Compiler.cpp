/*
 * Holds two process-wide pointers, the installed compiler and the quit check; while no compiler is
 * installed, the getter falls back to the glslang backend.
 */
#include "platform/shader/Shader_Compiler.h"

#include "platform/shader/glslang/Shader_GlslangCompiler.h"

namespace {
IShaderCompiler* g_compiler = nullptr;
bool (*g_stopping)() = nullptr;
}  // namespace

IShaderCompiler* ShaderCompiler_Get() { return g_compiler ? g_compiler : ShaderCompiler_Glslang(); }
void ShaderCompiler_Set(IShaderCompiler* compiler) { g_compiler = compiler; }

void ShaderCompiler_SetStopCheck(bool (*stopping)()) { g_stopping = stopping; }
bool (*ShaderCompiler_StopCheck())() { return g_stopping; }
