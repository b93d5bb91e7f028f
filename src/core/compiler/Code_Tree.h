// The code-tree interpreter ("-oldexec"): runs a compiled code object's tree directly.
#pragma once
#include "core/values/Value_Script.h"

class CCode;
class CRunInstance;

// Runs code's tree for self and other: an expression is evaluated into result, a program run.
// False after an error, recorded as a compile error of code.
bool Code_Tree_Run(CRunInstance* self, CRunInstance* other, CCode* code, ScriptValue* result);
