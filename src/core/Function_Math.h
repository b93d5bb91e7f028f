// The math and array built-ins, and the helpers that compiled game code calls directly.
#pragma once
#include "core/Function_Table.h"

// Tolerance of number comparisons in the virtual machine and in compiled code.
extern double g_MathEpsilon;

// Single-precision pi, as the script constant has it.
constexpr double kMathPi = 3.1415927410125732;

// Registers the 79 math and string built-ins in their fixed order.
void Function_Math_Init();

double Math_FAbs(double x);
double Math_Abs(double x);
double Math_Sign(double x);
double Math_CosSnap(double x);
double Math_Mod(double a, double b);
double Math_LengthDirX(double length, double direction);
double Math_LengthDirY(double length, double direction);
double Math_PointDirection(double x1, double y1, double x2, double y2);
// The choose operation over argument pointers (compiled scripts pass arguments this way).
void Math_ChooseValue(ScriptValue& result, int argc, ScriptValue** args);
