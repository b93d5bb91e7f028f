// The engine's one random-number generator (WELL512), behind every random built-in and every
// random choice of the engine. Seeded with 0 at program start.
#pragma once
#include <cstdint>

// Fills the state from the seed with a 15-bit linear congruential recurrence; returns the seed.
int32_t Random_SetSeed(int32_t seed);
// The seed last given to Random_SetSeed.
int32_t Random_GetSeed();
uint32_t Random_NextU32();
// A real in [0, x).
double Random_Real(double x);
// 0 .. abs(n) - 1; 0 for n = 0.
int32_t Random_Int(int32_t n);
// sign(n) × (a 63-bit random number modulo abs(n)); 0 for n = 0.
int64_t Random_Int64(int64_t n);
