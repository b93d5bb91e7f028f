// The device over OpenGL 3.3 core, drawing through the window's GL context.
//
// Programs are the code of the glslang shader compiler (platform/shader/glslang): GLSL 330 core
// without the version line, entry function qv_main, constants in the uniform blocks
// qv_VertexConstants and qv_PixelConstants, the pixel colour in qv_FragColour. The device adds
// its own main, which turns the classic device's clip space and pixel centres into GL's and
// applies the alpha test.
#pragma once
#include "platform/gpu/Gpu_Device.h"

class IPlatformWindow;

// Null when the window cannot give a usable context. The window must outlive the device.
IGpuDevice* Gpu_CreateGLDevice(IPlatformWindow* window, int backBufferWidth, int backBufferHeight, bool vsync);

// The same triangle list of 24-byte vertices (position, ARGB colour, texture pair) drawn with a
// bare hand-written GL loop: one buffer upload, one draw, no state tracking; then waits for the
// pixels. Benchmarks measure the engine's batch against it. False on another device.
bool Gpu_GLDrawReferenceList(IGpuDevice* device, const void* vertices, uint32_t vertexCount, GpuTextureId texture,
                             int targetWidth, int targetHeight);
// The same, from a static GL buffer that is filled once and drawn again while the vertices
// stay the same: what a hand-written program does with geometry that never changes.
bool Gpu_GLDrawReferenceStatic(IGpuDevice* device, const void* vertices, uint32_t vertexCount, GpuTextureId texture,
                               int targetWidth, int targetHeight);
// Quads of six such vertices drawn one draw each, the simplest way: for quad i the texture
// textures[i % 2] is bound, its vertices are written into one small buffer (glBufferSubData) and
// drawn (glDrawArrays); then waits for the pixels.
bool Gpu_GLDrawReferenceQuads(IGpuDevice* device, const void* vertices, uint32_t quadCount,
                              const GpuTextureId textures[2], int targetWidth, int targetHeight);
// Waits until every draw so far has reached the target.
void Gpu_GLFinish(IGpuDevice* device);
