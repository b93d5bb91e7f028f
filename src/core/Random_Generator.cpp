/*
 * Draws from one shared sixteen-word state: a real or 32-bit integer takes one step, a 64-bit
 * integer takes two, and an integer request for 0 takes none, so the order and kind of calls
 * decide what later callers get.
 */
#include "core/Random_Generator.h"

namespace {

struct RandomState {
  uint32_t words[16];
  uint32_t index;
  int32_t seed;
};

RandomState MakeSeeded(int32_t seed) {
  RandomState state{};
  state.seed = seed;
  uint32_t x = static_cast<uint32_t>(seed);
  for (uint32_t& word : state.words) {
    // Each word is the 15-bit output, fed back in as the next input: seed 0 gives 38, then 162.
    x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
    word = x;
  }
  return state;
}

RandomState g_Random = MakeSeeded(0);

}  // namespace

int32_t Random_SetSeed(int32_t seed) {
  g_Random = MakeSeeded(seed);
  return seed;
}

int32_t Random_GetSeed() { return g_Random.seed; }

uint32_t Random_NextU32() {
  uint32_t* s = g_Random.words;
  uint32_t& i = g_Random.index;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  uint32_t b = a ^ (a << 16) ^ c ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = s[i] = b ^ c;
  uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  // Adding 15 modulo 16 steps the index back by one, from 0 round to 15.
  i = (i + 15) & 15;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return s[i];
}

double Random_Real(double x) {
  double r = Random_NextU32() / 4294967296.0;
  return x == 1.0 ? r : r * x;
}

int32_t Random_Int(int32_t n) {
  if (n == 0) return 0;
  // Negating as unsigned keeps the lowest int32_t defined: its magnitude is 2147483648.
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return static_cast<int32_t>(Random_NextU32() % magnitude);
}

int64_t Random_Int64(int64_t n) {
  if (n == 0) return 0;
  uint64_t low = Random_NextU32();
  uint64_t high = Random_NextU32() & 0x7FFFFFFFu;
  uint64_t r = (high << 32) | low;
  uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  int64_t value = static_cast<int64_t>(r % magnitude);
  return n < 0 ? -value : value;
}
