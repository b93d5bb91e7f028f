/*
 * Looks up every GL entry point in the shared list through the caller's lookup function. A missing
 * one is logged and the rest are still tried, so one run names all the gaps.
 */
#include "platform/gpu/gl/Gpu_GLFunctions.h"

#include "core/Console_Log.h"

bool GpuGLFunctions::Load(void* (*lookup)(const char* name, void* context), void* context) {
  bool ok = true;
#define GPU_GL_LOAD(type, name)                                           \
  name = reinterpret_cast<type>(lookup("gl" #name, context));             \
  if (!name) {                                                            \
    g_pConsoleError->Log("OpenGL entry point gl%s is missing\n", #name); \
    ok = false;                                                           \
  }
  GPU_GL_FUNCTIONS(GPU_GL_LOAD)
#undef GPU_GL_LOAD
  return ok;
}
