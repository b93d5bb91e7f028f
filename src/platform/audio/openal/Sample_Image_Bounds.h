// The sample-file loader (freealut) reads a file held in memory by the sizes the file states,
// without holding them against the bytes it was given: a file cut short or stating too much
// makes it read past the end. These checks follow its walk through a RIFF WAVE or Sun AU file
// and tell whether every byte it would read lies in the image. A file it refuses on its own
// before reading on (another type, an unknown encoding, a header it finds wrong) passes, so that
// it says why itself.
#pragma once
#include <cstddef>
#include <cstdint>

bool SampleImage_LoaderReadsInside(const uint8_t* image, size_t size);
