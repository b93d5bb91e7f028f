/*
 * Applies the script language's operators to values in place: the result replaces the operand of a
 * unary operator or the left operand of a binary one, and the right operand is only read. Each
 * operator checks the kinds of its operands first; a mismatch goes through Fail, which reports the
 * position and returns false with the operands unchanged. Truth is a real of at least 0.5, and the
 * bit operators work on rounded 32-bit integers.
 */
#include "core/values/Value_Operators.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"

namespace {

using namespace OperatorCode;

bool IsTrue(double r) { return r >= 0.5; }

void SetReal(ScriptValue* value, double r) {
  ScriptValue_Free(value);
  *value = ScriptValue_Real(r);
}

// The old value is freed before the new one is made, so text must be a string of its own and not
// rest on the value's characters.
void SetText(ScriptValue* value, const std::string& text) {
  ScriptValue_Free(value);
  *value = ScriptValue_String(text.c_str());
}

// Returns false in every case, so that an operator can report and leave in one statement.
bool Fail(const CCode* code, int position, const char* message) {
  Code_Error_Compile(code, position, message);
  return false;
}

const char* TextOf(const ScriptValue* value) { return value->text ? value->text : ""; }

// The sign of left - right for two values of one kind. Strings compare by unsigned bytes.
// Arrays are equal only to themselves and are never ordered (nan).
double Difference(const ScriptValue* left, const ScriptValue* right) {
  if (left->IsString()) {
    int c = std::strcmp(TextOf(left), TextOf(right));
    return c < 0 ? -1.0 : (c > 0 ? 1.0 : 0.0);
  }
  if (left->IsArray()) return left->array == right->array ? 0.0 : __builtin_nan("");
  return left->real - right->real;
}

// With nan every test but kNotEqual fails, so two different arrays are unequal, yet neither is
// less or greater than the other.
bool Compare(int op, double d) {
  switch (op) {
    case kAssign:
    case kEqual:
      return d == 0;
    case kNotEqual:
      return !(d == 0);
    case kLess:
      return d < 0;
    case kLessEqual:
      return d <= 0;
    case kGreaterEqual:
      return d >= 0;
    default:  // kGreater
      return d > 0;
  }
}

}  // namespace

bool Code_Operator_Unary(const CCode* code, int position, int op, ScriptValue* value) {
  if (!value->IsReal()) return Fail(code, position, "Wrong type of arguments to unary operator.");
  switch (op) {
    case kNot:
      value->real = value->real < 0.5 ? 1.0 : 0.0;
      return true;
    case kPlus:
      return true;
    case kMinus:
      value->real = -value->real;
      return true;
    case kBitNot:
      // The operand is rounded, not truncated, with halves going to the even neighbour: 2.5
      // becomes 2 and gives -3.
      value->real = static_cast<double>(~Convert::RoundToInt32(value->real));
      return true;
    default:
      return Fail(code, position, "Internal error: unknown unary operator.");
  }
}

bool Code_Operator_Binary(const CCode* code, int position, int op, ScriptValue* left, const ScriptValue* right) {
  bool reals = left->IsReal() && right->IsReal();
  // Both reals are read before the kinds are known; a branch may use them only after its own
  // check.
  double a = left->real;
  double b = right->real;
  switch (op) {
    case kAssign:
    case kEqual:
    case kLess:
    case kLessEqual:
    case kNotEqual:
    case kGreaterEqual:
    case kGreater:
      // Even a test for equality fails on mixed kinds; a real and a string do not simply compare
      // as unequal.
      if (left->Kind() != right->Kind()) return Fail(code, position, "Cannot compare arguments.");
      // The difference is worked out before SetReal frees left, whose text or array it still
      // needs.
      SetReal(left, Compare(op, Difference(left, right)) ? 1.0 : 0.0);
      return true;
    case kAnd:
      if (!reals) return Fail(code, position, "Wrong type of arguments for &&.");
      // Both operands arrive already evaluated, so nothing is skipped here when the left one is
      // false.
      left->real = IsTrue(a) && IsTrue(b) ? 1.0 : 0.0;
      return true;
    case kOr:
      if (!reals) return Fail(code, position, "Wrong type of arguments for ||.");
      left->real = IsTrue(a) || IsTrue(b) ? 1.0 : 0.0;
      return true;
    case kXorLogical:
      if (!reals) return Fail(code, position, "Wrong type of arguments for ^^.");
      left->real = IsTrue(a) != IsTrue(b) ? 1.0 : 0.0;
      return true;
    case kPlus:
      if (reals) {
        left->real = a + b;
        return true;
      }
      if (left->IsString() && right->IsString()) {
        // The joined text is complete in a string of its own before SetText frees the left text it
        // was made from.
        SetText(left, std::string(TextOf(left)) + TextOf(right));
        return true;
      }
      return Fail(code, position, "Wrong type of arguments to +.");
    case kMinus:
      if (!reals) return Fail(code, position, "Wrong type of arguments to -.");
      left->real = a - b;
      return true;
    case kTimes:
      if (reals) {
        left->real = a * b;
        return true;
      }
      // Only a real on the left repeats a string; the other order is an error. The count is
      // rounded, so 2.5 * "ab" gives "abab", and a count of zero or less gives an empty text.
      if (left->IsReal() && right->IsString()) {
        int32_t times = Convert::RoundToInt32(a);
        std::string repeated;
        const char* text = TextOf(right);
        // The size is worked out in 64 bits because 32 would wrap: 70000 copies of a 70000-byte
        // text take 4.9 billion bytes.
        if (times > 0 && static_cast<int64_t>(times) * static_cast<int64_t>(std::strlen(text)) > INT32_MAX)
          MemoryManager::OutOfMemory();
        for (int32_t i = 0; i < times; ++i) repeated += text;
        SetText(left, repeated);
        return true;
      }
      return Fail(code, position, "Wrong type of arguments to *.");
    case kDivide:
      if (!reals) return Fail(code, position, "Wrong type of arguments to /.");
      if (b == 0) return Fail(code, position, "Division by 0.");
      left->real = a / b;
      return true;
    case kDiv: {
      if (!reals) return Fail(code, position, "Wrong type of arguments to div.");
      // The divisor is truncated before the test for zero, so dividing by 0.5 is reported as a
      // division by 0. Both operands lose their fractions first: 7.9 div 2.9 is 7 / 2, which gives
      // 3.
      int64_t divisor = Convert::TruncToInt32(b);
      if (b == 0 || divisor == 0) return Fail(code, position, "Division by 0.");
      // 64 bits, so the smallest integer divided by -1 does not overflow.
      left->real = static_cast<double>(static_cast<int64_t>(Convert::TruncToInt32(a)) / divisor);
      return true;
    }
    case kMod: {
      if (!reals) return Fail(code, position, "Wrong type of arguments to mod.");
      if (b == 0) return Fail(code, position, "Modulo by 0.");
      // The quotient is cut toward zero, so the result takes the sign of the left operand, and
      // fractions are kept: -7 mod 3 has q = -2 and gives -1, and 5.5 mod 2 gives 1.5.
      double q = static_cast<double>(Convert::TruncToInt32(a / b));
      left->real = a - b * q;
      return true;
    }
    case kBitOr:
      if (!reals) return Fail(code, position, "Wrong type of arguments for |.");
      left->real = static_cast<double>(Convert::RoundToInt32(a) | Convert::RoundToInt32(b));
      return true;
    case kBitAnd:
      if (!reals) return Fail(code, position, "Wrong type of arguments for &.");
      left->real = static_cast<double>(Convert::RoundToInt32(a) & Convert::RoundToInt32(b));
      return true;
    case kBitXor:
      if (!reals) return Fail(code, position, "Wrong type of arguments for ^.");
      left->real = static_cast<double>(Convert::RoundToInt32(a) ^ Convert::RoundToInt32(b));
      return true;
    case kShiftLeft: {
      if (!reals) return Fail(code, position, "Wrong type of arguments for <<.");
      // The count keeps its low five bits, so a shift by 33 moves one place. The shift is made on
      // an unsigned value, where bits may pass through the sign place; 1 << 31 then reads back as
      // -2147483648.
      uint32_t shifted = static_cast<uint32_t>(Convert::RoundToInt32(a)) << (Convert::RoundToInt32(b) & 31);
      left->real = static_cast<double>(static_cast<int32_t>(shifted));
      return true;
    }
    case kShiftRight:
      if (!reals) return Fail(code, position, "Wrong type of arguments for >>.");
      // The left operand stays signed here, so the sign is carried down: -8 >> 1 gives -4.
      left->real = static_cast<double>(Convert::RoundToInt32(a) >> (Convert::RoundToInt32(b) & 31));
      return true;
    default:
      return Fail(code, position, "Internal error: unknown binary operator.");
  }
}
