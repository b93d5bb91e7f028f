// Double-to-integer conversions with the results the engine relies on. A plain cast of an
// out-of-range double is undefined in C++; these give the x86 answer (0x80000000) instead.
#pragma once
#include <cmath>
#include <cstdint>

namespace Convert {

constexpr int32_t kIntegerIndefinite = INT32_MIN;  // x86 result for NaN and out-of-range values
constexpr int64_t kInteger64Indefinite = INT64_MIN;

// Round to nearest, halves to even (the processor's default rounding).
inline int32_t RoundToInt32(double value) {
  if (!(value > -2147483648.5 && value < 2147483647.5)) return kIntegerIndefinite;
  double r = std::nearbyint(value);
  if (r < -2147483648.0 || r > 2147483647.0) return kIntegerIndefinite;
  return static_cast<int32_t>(r);
}

// Truncate toward zero.
inline int32_t TruncToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return kIntegerIndefinite;
  return static_cast<int32_t>(value);
}

inline int64_t RoundToInt64(double value) {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return kInteger64Indefinite;
  return static_cast<int64_t>(std::nearbyint(value));
}

inline int64_t TruncToInt64(double value) {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return kInteger64Indefinite;
  return static_cast<int64_t>(value);
}

// Truncate, then keep the low 32 bits (unsigned 32-bit buffer items).
inline uint32_t TruncToUInt32Low(double value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(value)));
}

inline int32_t FloorToInt32(double value) { return TruncToInt32(std::floor(value)); }

// The nearest 32-bit integer: a sum of two 32-bit integers taken in 64 bits comes back without
// overflow.
inline int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

// Narrow to a 32-bit float the way the engine's float fields store reals.
inline float ToFloat(double value) { return static_cast<float>(value); }

}  // namespace Convert
