/*
 * Implements the number, random, array-size, conversion and vector functions that scripts call by
 * name. Each routine reads its arguments, mostly through helpers that give 0 for a missing one,
 * and stores one answer in the result. Random functions share one generator, so setting the seed
 * affects them all, and the epsilon setter changes a global. Function_Math_Init puts the routines
 * into the function table, with the string family registered part way through.
 */
#include "core/Function_Math.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/code/Error_Report.h"
#include "core/text/Function_String.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/Random_Generator.h"
#include "core/text/String_UTF8.h"
#include "core/text/Text_Helpers.h"

namespace {

// Float results closer to zero than this are answered as exactly 0.
constexpr float kSnapThreshold = 0.00001f;

using Routine = void (*)(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*);

// Reads the real field without looking at the argument's kind; routines that care about strings or
// arrays must test first.
double Arg(int argc, const ScriptValue* args, int i) { return i < argc ? args[i].real : 0.0; }
// Overwrites the result without freeing it, so the result must not own anything on entry.
void SetReal(ScriptValue& result, double r) { result = ScriptValue_Real(r); }

// Float cosine of a quarter turn gives about -0.00000004, which a script would not find equal to
// 0; the snap makes it 0. NaN fails the comparison and passes through.
double FloatSnap(float r) { return std::fabs(r) < kSnapThreshold ? 0.0 : static_cast<double>(r); }

// One-argument float functions with the snap to 0.
template <float (*F)(float)>
void FloatUnary(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, FloatSnap(F(static_cast<float>(Arg(argc, args, 0)))));
}
// The standard functions are overloaded, so these wrappers give the template one plain function
// with the exact float signature.
float SinF(float x) { return std::sin(x); }
float CosF(float x) { return std::cos(x); }
float TanF(float x) { return std::tan(x); }
float AtanF(float x) { return std::atan(x); }

// The double counterpart of FloatUnary: no narrowing of the argument and no snap of the answer.
template <double (*F)(double)>
void Unary(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, F(Arg(argc, args, 0)));
}

void KindTest(ScriptValue& result, int argc, const ScriptValue* args, uint32_t kind) {
  SetReal(result, argc > 0 && args[0].Kind() == kind ? 1 : 0);
}
void is_real(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* a) { KindTest(r, argc, a, VALUE_REAL); }
void is_string(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* a) { KindTest(r, argc, a, VALUE_STRING); }
void is_array(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* a) { KindTest(r, argc, a, VALUE_ARRAY); }

// Null covers both a missing argument and one that isn't an array, so the length functions answer
// 0 for either.
const ValueArray* ArrayArg(int argc, const ScriptValue* args, int i) {
  return (i < argc && args[i].IsArray()) ? args[i].array : nullptr;
}

void array_length_1d(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const ValueArray* a = ArrayArg(argc, args, 0);
  // The length of row 0 alone; an array without rows has length 0, and rows must not be indexed
  // then.
  SetReal(result, (a && a->rowCount > 0) ? a->rows[0].length : 0);
}

void array_length_2d(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const ValueArray* a = ArrayArg(argc, args, 0);
  if (argc != 2 || !a) return SetReal(result, 0);
  // The row number is truncated, so 1.9 means row 1. The range test keeps negative or too large
  // rows from being read.
  int32_t n = Convert::TruncToInt32(args[1].real);
  SetReal(result, (n >= 0 && n < a->rowCount) ? a->rows[n].length : 0);
}

void array_height_2d(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const ValueArray* a = ArrayArg(argc, args, 0);
  SetReal(result, a ? a->rowCount : 0);
}

void random(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Random_Real(1.0) * Arg(argc, args, 0));
}

void random_range(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  double a = Arg(argc, args, 0), b = Arg(argc, args, 1);
  // Starts from the smaller bound and scales by the distance, so the order of arguments doesn't
  // matter: (5, 2) is 2 plus a share of 3.
  SetReal(result, std::min(a, b) + Random_Real(1.0) * std::fabs(b - a));
}

// Random_Int64 of a range that truncation turned into 0 (or NaN) has no members but 0.
double SafeRandomInt64(int64_t n) {
  // Keeps both values away from Random_Int64. INT64_MIN stands for a number that could not be
  // converted.
  if (n == 0 || n == INT64_MIN) return 0;
  return static_cast<double>(Random_Int64(n));
}

void irandom(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  double x = Arg(argc, args, 0);
  // One is added away from zero before truncation, so the range is never empty for an ordinary
  // number: 5 asks for 6, 0 for 1 and -5 for -6.
  SetReal(result, SafeRandomInt64(Convert::TruncToInt64(x < 0 ? x - 1 : x + 1)));
}

void irandom_range(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  double a = Arg(argc, args, 0), b = Arg(argc, args, 1);
  double lo = std::min(a, b), hi = std::max(a, b);
  int64_t low = Convert::TruncToInt64(lo);
  // The lower bound is tested by itself, because adding a draw to a failed conversion would give a
  // huge negative number.
  if (low == INT64_MIN) return SetReal(result, 0);
  // For (3, 7) or (7, 3) this is 3 plus a draw from a range of 7 - 3 + 1 = 5.
  SetReal(result, static_cast<double>(low) + SafeRandomInt64(Convert::TruncToInt64(hi - lo + 1)));
}

void random_set_seed(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Going through 64 bits and then unsigned keeps the low 32 bits, so seeds from 2147483648 to
  // 4294967295 are accepted: 4294967295 becomes -1.
  Random_SetSeed(static_cast<int32_t>(static_cast<uint32_t>(Convert::TruncToInt64(Arg(argc, args, 0)))));
  SetReal(result, 0);
}

void random_get_seed(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  // Read as unsigned, so a stored -1 is answered as 4294967295, the form random_set_seed accepts.
  SetReal(result, static_cast<uint32_t>(Random_GetSeed()));
}

void randomize(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  using namespace std::chrono;
  uint64_t v = static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
  uint32_t lo = static_cast<uint32_t>(v), hi = static_cast<uint32_t>(v >> 32);
  // Folds the 64-bit microsecond count into 32 bits. The shift copies the fast-changing low bits
  // into the upper half, so close moments give distant seeds: a count of 1 gives 65537 and a count
  // of 2 gives 131074.
  uint32_t seed = (hi + lo) ^ static_cast<uint32_t>((v >> 16) & 0xFFFF) ^ (lo << 16);
  Random_SetSeed(static_cast<int32_t>(seed));
  // Answered as signed, so a seed with its top bit set appears as a negative number.
  SetReal(result, static_cast<int32_t>(seed));
}

void abs_(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Works in float, so large values are rounded: -16777217 answers 16777216.
  SetReal(result, std::fabs(static_cast<float>(Arg(argc, args, 0))));
}
void round_(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  SetReal(result, Convert::RoundToInt32(Arg(argc, args, 0)));
}
void floor_(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The floor must come before the conversion, which cuts toward zero: -1.5 becomes -2, where
  // truncation alone would give -1.
  SetReal(result, Convert::TruncToInt32(std::floor(Arg(argc, args, 0))));
}
void ceil_(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Convert::TruncToInt32(std::ceil(Arg(argc, args, 0))));
}
void sign(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Math_Sign(Arg(argc, args, 0)));
}
void frac(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  double x = Arg(argc, args, 0);
  // The sign is kept: -1.25 gives -0.25.
  SetReal(result, x - std::trunc(x));
}
void sqrt_(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  double x = Arg(argc, args, 0);
  // Reports and leaves the result as it came in.
  if (x < 0) return Code_Error_Report("Cannot apply sqrt to negative number.", false);
  SetReal(result, std::sqrt(x));
}
void sqr(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  double x = Arg(argc, args, 0);
  SetReal(result, x * x);
}
// A quotient of natural logarithms, so the last digits can differ from a direct base-2 logarithm.
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double DegToRad(double x) { return x * kMathPi / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kMathPi; }

void logn(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The base is the second argument: logn(8, 2) is the logarithm of 8 to base 2.
  SetReal(result, std::log(Arg(argc, args, 0)) / std::log(Arg(argc, args, 1)));
}
void power(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, std::pow(Arg(argc, args, 0), Arg(argc, args, 1)));
}

void ArcFunction(ScriptValue& result, int argc, const ScriptValue* args, float (*f)(float), const char* error) {
  float x = static_cast<float>(Arg(argc, args, 0));
  // Tested after narrowing to float, so a value a hair outside, such as 1.00000001, rounds to 1
  // and is accepted instead of reported.
  if (x < -1.0f || x > 1.0f) return Code_Error_Report(error, false);
  SetReal(result, FloatSnap(f(x)));
}
void arcsin(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* a) {
  // The lambda picks the float overload of asin and converts to the plain function pointer
  // ArcFunction takes.
  ArcFunction(r, argc, a, [](float x) { return std::asin(x); }, "Error in function arcsin().");
}
void arccos(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* a) {
  ArcFunction(r, argc, a, [](float x) { return std::acos(x); }, "Error in function arccos().");
}
void arctan2(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The vertical part comes first, as in std::atan2: (1, 0) gives a quarter turn in radians.
  float y = static_cast<float>(Arg(argc, args, 0)), x = static_cast<float>(Arg(argc, args, 1));
  SetReal(result, FloatSnap(std::atan2(y, x)));
}

// min and max: a copy of the extreme argument, the first on ties; strings are refused.
void Extreme(ScriptValue& result, int argc, const ScriptValue* args, bool wantMax, const char* error) {
  if (argc == 0) return SetReal(result, 0);
  // All arguments are searched for strings before any comparison, so a string in the last place
  // also refuses the whole call and leaves the result untouched.
  for (int i = 0; i < argc; ++i) {
    if (args[i].IsString()) return Code_Error_Report(error, false);
  }
  int best = 0;
  for (int i = 1; i < argc; ++i) {
    // The strict comparison keeps the earlier argument on a tie: for the maximum of (3, 7, 7),
    // best stops at index 1.
    if (wantMax ? args[i].real > args[best].real : args[i].real < args[best].real) best = i;
  }
  ScriptValue_Copy(&result, &args[best]);
}
constexpr const char* kMinError = "Error min(): illegal argument; strings not permitted";
constexpr const char* kMaxError = "Error max(): illegal argument; strings not permitted";
void min_(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* a) { Extreme(r, argc, a, false, kMinError); }
void max_(ScriptValue& r, CRunInstance*, CRunInstance*, int argc, ScriptValue* a) { Extreme(r, argc, a, true, kMaxError); }

void mean(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc == 0) return SetReal(result, 0);
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].real;
  SetReal(result, sum / argc);
}

void median(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc == 0) return SetReal(result, 0);
  // Sorting a copy keeps values above 2^31 in their place.
  std::vector<double> values;
  values.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) values.push_back(args[i].real);
  std::stable_sort(values.begin(), values.end());
  // With an even count this is the upper of the two middle values, not their average: (1, 2, 3, 4)
  // takes index 2 and gives 3.
  SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

void choose(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Without arguments there is nothing to pick, and the draw below needs a range above 0.
  if (argc == 0) return SetReal(result, 0);
  ScriptValue_Copy(&result, &args[Random_Int(argc)]);
}

void clamp(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  double x = Arg(argc, args, 0), lo = Arg(argc, args, 1), hi = Arg(argc, args, 2);
  if (x < lo) x = lo;
  // The upper bound is applied last, so it wins when the bounds are swapped: clamp(5, 10, 1) goes
  // to 10 and then to 1.
  if (hi < x) x = hi;
  SetReal(result, x);
}

void lerp(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc != 3) return SetReal(result, 0);
  double a = args[0].real, b = args[1].real, t = args[2].real;
  // The amount isn't limited to 0 to 1: from 0 to 10 with 1.5 gives 15.
  SetReal(result, a + (b - a) * t);
}

void real(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return SetReal(result, 0);
  // Anything but a string is answered with its real field, without parsing.
  if (!args[0].IsString()) return SetReal(result, args[0].real);
  if (!args[0].text || !*args[0].text) return SetReal(result, 0);
  char* ascii = UTF8_StripToAscii(args[0].text);
  char* trimmed = nullptr;
  VCL_Trim(&trimmed, ascii);
  // strtod reads the leading number and ignores the rest, so "12abc" gives 12 and "abc" gives 0.
  // The pointer is tested because the trim can leave it null.
  SetReal(result, trimmed ? std::strtod(trimmed, nullptr) : 0.0);
  // Both buffers belong to this routine and are freed only after the number has been read from
  // them.
  MemoryManager::Free(trimmed);
  MemoryManager::Free(ascii);
}

void string_(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int capacity = 256;
  char* start = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(capacity), false));
  char* cursor = start;
  *cursor = '\0';
  // The addresses of the cursor, start and capacity are passed so that the buffer can be moved
  // when it grows. After the call, use start again and not an older copy of it. Without an
  // argument the text stays empty.
  if (argc > 0) ScriptValue_AppendAsText(&cursor, &start, &capacity, &args[0]);
  result = ScriptValue_String(start);  // cut to size
  MemoryManager::Free(start);
}

float FloatDistance(float dx, float dy, float dz) { return std::sqrt(dx * dx + dy * dy + dz * dz); }
// Takes args before argc, the reverse of Arg. Coordinates are narrowed to float before they are
// subtracted, so distances have float precision.
float F(const ScriptValue* args, int argc, int i) { return static_cast<float>(Arg(argc, args, i)); }

void point_distance(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // A flat distance is the 3D one with no depth: (0, 0, 3, 4) gives 5.
  SetReal(result, FloatDistance(F(args, argc, 2) - F(args, argc, 0), F(args, argc, 3) - F(args, argc, 1), 0.0f));
}
void point_distance_3d(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, FloatDistance(F(args, argc, 3) - F(args, argc, 0), F(args, argc, 4) - F(args, argc, 1),
                                F(args, argc, 5) - F(args, argc, 2)));
}
void point_direction(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Math_PointDirection(Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3)));
}
void lengthdir_x(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Math_LengthDirX(Arg(argc, args, 0), Arg(argc, args, 1)));
}
void lengthdir_y(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Math_LengthDirY(Arg(argc, args, 0), Arg(argc, args, 1)));
}
void dot_product(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Arguments are x1, y1, x2, y2, so the products pair 0 with 2 and 1 with 3; the 3D form pairs 0
  // with 3 and so on.
  SetReal(result, Arg(argc, args, 0) * Arg(argc, args, 2) + Arg(argc, args, 1) * Arg(argc, args, 3));
}
void dot_product_3d(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Arg(argc, args, 0) * Arg(argc, args, 3) + Arg(argc, args, 1) * Arg(argc, args, 4) +
                      Arg(argc, args, 2) * Arg(argc, args, 5));
}
void dot_product_normalised(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  float x1 = F(args, argc, 0), y1 = F(args, argc, 1), x2 = F(args, argc, 2), y2 = F(args, argc, 3);
  // Divides by both lengths, so vectors must not have length zero: 0 / 0 gives NaN. For (3, 4) and
  // (4, 3) the answer is 24 / 25 = 0.96.
  SetReal(result, (x1 * x2 + y1 * y2) / (FloatDistance(x1, y1, 0) * FloatDistance(x2, y2, 0)));
}
void dot_product_3d_normalised(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  float x1 = F(args, argc, 0), y1 = F(args, argc, 1), z1 = F(args, argc, 2);
  float x2 = F(args, argc, 3), y2 = F(args, argc, 4), z2 = F(args, argc, 5);
  SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / (FloatDistance(x1, y1, z1) * FloatDistance(x2, y2, z2)));
}

void math_set_epsilon(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Set first so that each way out answers 0, including a string argument, which is ignored
  // without a report.
  SetReal(result, 0);
  if (argc < 1 || args[0].IsString()) return;
  double e = args[0].real;
  // Zero is allowed and 1 is not. NaN fails both comparisons and is reported, leaving the old
  // epsilon in place.
  if (e >= 0 && e < 1) {
    g_MathEpsilon = e;
    return;
  }
  Code_Error_Report("math_set_epsilon :: value should be between 0 and 1", true);
}

}  // namespace

// The counterpart of choose for a list of pointers to values rather than an array of values; the
// picked pointer goes straight to the copy.
void Math_ChooseValue(ScriptValue& result, int argc, ScriptValue** args) {
  if (argc <= 0) {
    result = ScriptValue_Real(0);
    return;
  }
  ScriptValue_Copy(&result, args[Random_Int(argc)]);
}

void Function_Math_Init() {
  struct Entry {
    const char* name;
    Routine routine;
    // The argument count given to the function table; -1 marks routines that take a varying
    // number, such as min and mean.
    int argc;
  };
  static const Entry kBefore[] = {
      {"is_real", is_real, 1}, {"is_string", is_string, 1}, {"is_array", is_array, 1},
      {"array_length_1d", array_length_1d, 1}, {"array_length_2d", array_length_2d, 2},
      {"array_height_2d", array_height_2d, 1}, {"random", random, 1}, {"random_range", random_range, 2},
      {"irandom", irandom, 1}, {"irandom_range", irandom_range, 2}, {"random_set_seed", random_set_seed, 1},
      {"random_get_seed", random_get_seed, 0}, {"randomize", randomize, 0}, {"abs", abs_, 1},
      {"round", round_, 1}, {"floor", floor_, 1}, {"ceil", ceil_, 1}, {"sign", sign, 1}, {"frac", frac, 1},
      {"sqrt", sqrt_, 1}, {"sqr", sqr, 1}, {"exp", Unary<Exp>, 1}, {"ln", Unary<Ln>, 1},
      {"log2", Unary<Log2>, 1}, {"log10", Unary<Log10>, 1}, {"sin", FloatUnary<SinF>, 1},
      {"cos", FloatUnary<CosF>, 1}, {"tan", FloatUnary<TanF>, 1}, {"arcsin", arcsin, 1},
      {"arccos", arccos, 1}, {"arctan", FloatUnary<AtanF>, 1}, {"arctan2", arctan2, 2},
      {"degtorad", Unary<DegToRad>, 1}, {"radtodeg", Unary<RadToDeg>, 1}, {"power", power, 2},
      {"logn", logn, 2}, {"min", min_, -1}, {"max", max_, -1}, {"min3", min_, 3}, {"max3", max_, 3},
      {"mean", mean, -1}, {"median", median, -1}, {"choose", choose, -1}, {"clamp", clamp, 3},
      {"lerp", lerp, 3}, {"real", real, 1}, {"string", string_, 1},
  };
  static const Entry kAfter[] = {
      {"point_distance", point_distance, 4}, {"point_direction", point_direction, 4},
      {"lengthdir_x", lengthdir_x, 2}, {"lengthdir_y", lengthdir_y, 2},
      {"point_distance_3d", point_distance_3d, 6}, {"dot_product", dot_product, 4},
      {"dot_product_normalised", dot_product_normalised, 4}, {"dot_product_3d", dot_product_3d, 6},
      {"dot_product_3d_normalised", dot_product_3d_normalised, 6}, {"math_set_epsilon", math_set_epsilon, 1},
  };
  // The order is fixed: the first table, then the string functions, then the second. Merging the
  // tables would change the order in which names are registered.
  for (const Entry& e : kBefore) Code_Function_Register(e.name, e.routine, e.argc);
  Function_String_Register();
  for (const Entry& e : kAfter) Code_Function_Register(e.name, e.routine, e.argc);
}
