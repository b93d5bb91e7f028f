// Size limits for decoded and working images. Every width and height that comes from outside
// (image files, BMP headers, script arguments) is checked here before anything is allocated.
#pragma once
#include <cstdint>

// Largest width or height accepted for one image.
constexpr int64_t kImageMaxDimension = 16384;
// Largest pixel count accepted for one image (128 MB of 32-bit pixels).
constexpr int64_t kImageMaxPixels = int64_t{1} << 25;

// True when an image of width x height (both at least 1) is within the limits.
bool Image_SizeAllowed(int64_t width, int64_t height);
