// The images of the particle shapes, drawn by code: 64 x 64 white pixels with the shape in the
// alpha channel (0xAARRGGBB), one per shape constant.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kParticleShapeSize = 64;

// The pixels of a shape 0-13, row 0 at the top; empty for any other value.
std::vector<uint32_t> ParticleShape_MakePixels(int shape);
