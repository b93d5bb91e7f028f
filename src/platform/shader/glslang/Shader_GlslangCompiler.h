// The HLSL compiler over glslang's HLSL front end (DirectX 9 compatibility mode, to SPIR-V) and
// SPIRV-Cross (SPIR-V to GLSL 330 core, with reflection for the constant table).
//
// The code it gives is what the OpenGL device expects of a program (see Gpu_GLDevice.h): GLSL
// 330 core text without the version line whose entry function is qv_main; a vertex program
// reads its inputs at the device's attribute locations by semantic (POSITION 0, NORMAL 1, COLOR0
// 2, TEXCOORD0 3, others from 4) and leaves the clip position, in the classic device's
// conventions, in gl_Position; values pass between the programs in variables named qv_v_ and the
// semantic; a pixel program leaves its colour in qv_FragColour. The constants live in one std140
// uniform block, qv_VertexConstants or qv_PixelConstants.
#pragma once
#include "platform/shader/Shader_Compiler.h"
#include "platform/shader/glslang/Shader_CompilerProcess.h"

IShaderCompiler* ShaderCompiler_Glslang();

// The bounds of each compile in the child process (processor time, memory, time waited; their
// `stopping` is ignored). A test of one bound puts the others out of its reach. Null restores the
// usual bounds.
void ShaderGlslang_SetLimits(const ShaderProcessLimits* limits);

// Compiles in the calling process: the source bounds hold, but a program that crashes the compiler
// or takes all the memory there is takes the caller with it. For the fuzz target, which must see
// the compiler's own code and whose fork mode outlives its crashes.
bool ShaderGlslang_CompileInProcess(ShaderStage stage, const char* source, size_t length, const char* entryPoint,
                                    ShaderCompileResult& out);
