/*
 * Gates image sizes, bounding each side first so the product cannot overflow.
 */
#include "graphics/images/Image_Limits.h"

bool Image_SizeAllowed(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return false;
  if (width > kImageMaxDimension || height > kImageMaxDimension) return false;
  return width * height <= kImageMaxPixels;
}
