// The interface through which the game's natively compiled routines reach the engine: built-ins by
// table index, strings, a string builder and the compound-assignment operators on values.
#pragma once
#include <cstdint>

#include "core/code/Code_Compiled.h"
#include "core/values/Value_Script.h"

class CRunInstance;

// Calls built-in `index` with private copies of the arguments; the caller zero-fills result
// beforehand and frees it afterwards. Returns result.
ScriptValue* VM_CallBuiltinIndex(int32_t index, CRunInstance* self, CRunInstance* other, ScriptValue* result,
                                 int argc, ScriptValue** args);

char* VM_DuplicateString(const char* text);          // null stays null
char* VM_ConcatStrings(const char* a, const char* b); // null counts as empty; both null gives null

struct CStringBuilder {
  char* text = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

  static void Append(CStringBuilder* builder, const char* text);
};
void CStringBuilder_Free(CStringBuilder* builder);

// Compound assignments; the answer goes into result (zero-filled first), operands untouched.
void Operator_ValueTimesReal(ScriptValue* result, const ScriptValue* value, double real);
void Operator_ValueDivReal(ScriptValue* result, const ScriptValue* value, double real);
void Operator_ValueMinusReal(ScriptValue* result, const ScriptValue* value, double real);
void Operator_RealMinusValue(ScriptValue* result, double real, const ScriptValue* value);
void Operator_RealPlusValue(ScriptValue* result, double real, const ScriptValue* value);
void Operator_RealDivValue(ScriptValue* result, double real, const ScriptValue* value);

// Link-up of the compiled game's reference tables (null-terminated arrays of pointers), after the
// built-ins are registered. Variable names resolve to built-in indices or user ids. A function
// name must resolve to a built-in function; otherwise false with the load error in *error
// (a memory-manager text the caller frees).
void Code_Bridge_LinkVariables(VariableRef* const* table);
bool Code_Bridge_LinkFunctions(BuiltinFunctionRef* const* table, char** error);
