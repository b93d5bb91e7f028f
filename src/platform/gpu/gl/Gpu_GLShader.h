// The shader that stands in for the fixed-function stages the engine uses: transform, stage-0
// modulate or select, alpha test, fog, flat or Gouraud shading.
#pragma once

extern const char* const kGpuGLVertexShader;
extern const char* const kGpuGLFragmentShader;

// Attribute locations.
enum { GPU_GL_ATTR_POSITION = 0, GPU_GL_ATTR_NORMAL = 1, GPU_GL_ATTR_COLOUR = 2, GPU_GL_ATTR_TEXCOORD = 3 };
