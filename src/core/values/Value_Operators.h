// Unary and binary operators on values outside the virtual machine: constant folding and the
// code-tree interpreter. Comparisons here are exact.
#pragma once
#include "core/values/Value_Script.h"

class CCode;

// Operator codes (the token kinds of the lexer).
namespace OperatorCode {
constexpr int kAssign = 101;
constexpr int kAnd = 201;
constexpr int kOr = 202;
constexpr int kNot = 203;
constexpr int kLess = 204;
constexpr int kLessEqual = 205;
constexpr int kEqual = 206;
constexpr int kNotEqual = 207;
constexpr int kGreaterEqual = 208;
constexpr int kGreater = 209;
constexpr int kPlus = 210;
constexpr int kMinus = 211;
constexpr int kTimes = 212;
constexpr int kDivide = 213;
constexpr int kDiv = 214;
constexpr int kMod = 215;
constexpr int kXorLogical = 216;
constexpr int kBitOr = 217;
constexpr int kBitAnd = 218;
constexpr int kBitXor = 219;
constexpr int kBitNot = 220;
constexpr int kShiftLeft = 221;
constexpr int kShiftRight = 222;
}  // namespace OperatorCode

// In place; false with the error recorded through Code_Error_Compile at position.
bool Code_Operator_Unary(const CCode* code, int position, int op, ScriptValue* value);
// Result in left; right unchanged.
bool Code_Operator_Binary(const CCode* code, int position, int op, ScriptValue* left, const ScriptValue* right);
