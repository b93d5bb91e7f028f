// The shader that stands in for the fixed-function stages the engine uses: transform, stage-0
// modulate or select, alpha test, fog, flat or Gouraud shading, per-vertex lighting.
#pragma once

extern const char* const kGpuGLVertexShader;
extern const char* const kGpuGLFragmentShader;

// Feature bits of one compiled variant.
enum : unsigned {
  GPU_GL_FEATURE_MODULATE = 1,
  GPU_GL_FEATURE_SELECT = 2,
  GPU_GL_FEATURE_ALPHA_TEST = 4,
  GPU_GL_FEATURE_FOG_VERTEX = 8,
  GPU_GL_FEATURE_FOG_TABLE = 16,
  GPU_GL_FEATURE_FLAT = 32,
  GPU_GL_FEATURE_LIGHTING = 64
};

// Attribute locations.
enum { GPU_GL_ATTR_POSITION = 0, GPU_GL_ATTR_NORMAL = 1, GPU_GL_ATTR_COLOUR = 2, GPU_GL_ATTR_TEXCOORD = 3 };
