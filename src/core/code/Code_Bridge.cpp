/*
 * Gives native routines their way into the engine: calling built-ins, joining and growing text,
 * and doing arithmetic between a value and a real. The link functions run first, turning the names
 * in the game's reference tables into the indices and ids that the routines use afterwards. Each
 * arithmetic operator builds its answer in a temporary and hands it to Deliver, which alone writes
 * the result.
 */
#include "core/code/Code_Bridge.h"

#include <cstdio>
#include <cstring>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/variables/Variable_Names.h"

namespace {

constexpr int kInlineArguments = 16;

// Builds the answer in a temporary, then zero-fills result and copies the answer into it. A result
// that is also the operand is released first, so nothing it held is lost.
void Deliver(ScriptValue* result, const ScriptValue* operand, ScriptValue* answer) {
  // A result other than the operand is overwritten without being freed, so it must own nothing on
  // entry.
  if (result == operand) ScriptValue_Free(result);
  *result = ScriptValue{};
  ScriptValue_Copy(result, answer);
  ScriptValue_Free(answer);
}

void CopyOf(ScriptValue* out, const ScriptValue* value) {
  *out = ScriptValue{};
  ScriptValue_Copy(out, value);
}

double RealPart(const ScriptValue* value) { return value->IsReal() ? value->real : 0.0; }

}  // namespace

ScriptValue* VM_CallBuiltinIndex(int32_t index, CRunInstance* self, CRunInstance* other, ScriptValue* result,
                                 int argc, ScriptValue** args) {
  const BuiltinFunctionEntry* entry = Code_Function_Entry(index);
  if (!entry || !entry->routine) {
    // VM_NativeError returns only during a debugger evaluation; result is then handed back as the
    // caller prepared it.
    VM_NativeError("invalid built-in function index %d", index);
    return result;
  }
  if (argc < 0) argc = 0;
  ScriptValue inlineCopies[kInlineArguments];
  ScriptValue* copies = argc <= kInlineArguments
                            ? inlineCopies
                            : static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * static_cast<size_t>(argc), true));
  // The routine works on copies, so replacing the value in an argument slot does not alter the
  // caller's. Up to 16 copies fit on the stack; 17 or more take a heap block.
  for (int i = 0; i < argc; ++i) CopyOf(&copies[i], args[i]);
  entry->routine(*result, self, other, argc, copies);
  for (int i = 0; i < argc; ++i) ScriptValue_Free(&copies[i]);
  if (copies != inlineCopies) MemoryManager::Free(copies);
  return result;
}

char* VM_DuplicateString(const char* text) { return MemoryManager_StrDup(text); }

char* VM_ConcatStrings(const char* a, const char* b) {
  if (!a && !b) return nullptr;
  size_t lengthA = a ? std::strlen(a) : 0;
  size_t lengthB = b ? std::strlen(b) : 0;
  char* joined = Code_AllocText(static_cast<int>(lengthA + lengthB + 1));
  if (lengthA) std::memcpy(joined, a, lengthA);
  if (lengthB) std::memcpy(joined + lengthA, b, lengthB);
  joined[lengthA + lengthB] = '\0';
  return joined;
}

void CStringBuilder::Append(CStringBuilder* builder, const char* text) {
  if (!text) return;
  int32_t textLength = static_cast<int32_t>(std::strlen(text));
  // Spare room is counted one byte stricter than the terminator needs. Appending "hello" to an
  // empty builder asks for 6, so capacity becomes 6 * 3 / 2 = 9; a second "hello" finds 9 - 5 - 1
  // = 3 and grows it to 13.
  if (builder->capacity - builder->length - 1 < textLength + 1) {
    int32_t capacity = builder->capacity == 0 ? (textLength + 1) * 3 / 2 : builder->capacity * 3 / 2;
    // Growing by half may still be too little for a long text, so the size is then taken from the
    // joined length.
    if (capacity - builder->length - 1 < textLength + 1) capacity = (builder->length + textLength + 1) * 3 / 2;
    char* grown = Code_AllocText(capacity);
    if (builder->text) std::memcpy(grown, builder->text, static_cast<size_t>(builder->length) + 1);
    Code_FreeText(builder->text);
    builder->text = grown;
    builder->capacity = capacity;
  }
  std::memcpy(builder->text + builder->length, text, static_cast<size_t>(textLength) + 1);
  builder->length += textLength;
}

void CStringBuilder_Free(CStringBuilder* builder) {
  Code_FreeText(builder->text);
  *builder = CStringBuilder{};
}

void Operator_ValueTimesReal(ScriptValue* result, const ScriptValue* value, double real) {
  ScriptValue answer{};
  if (value->IsReal()) {
    answer.real = value->real * real;
  } else {
    // When this returns, during a debugger evaluation, the zero-filled answer is still delivered.
    VM_NativeError("invalid type for *=");
  }
  Deliver(result, value, &answer);
}

void Operator_ValueDivReal(ScriptValue* result, const ScriptValue* value, double real) {
  ScriptValue answer{};
  if (value->IsReal()) {
    answer.real = value->real / real;
  } else {
    VM_NativeError("invalid type for /=");
  }
  Deliver(result, value, &answer);
}

void Operator_ValueMinusReal(ScriptValue* result, const ScriptValue* value, double real) {
  ScriptValue answer{};
  if (value->IsReal()) {
    answer.real = value->real - real;
  } else {
    // Subtracting from a non-real value gives that value unchanged, unlike * and /, which raise an
    // error.
    CopyOf(&answer, value);
  }
  Deliver(result, value, &answer);
}

void Operator_RealMinusValue(ScriptValue* result, double real, const ScriptValue* value) {
  // A non-real value counts as 0 here: 5 minus a non-real gives 5.
  ScriptValue answer = ScriptValue_Real(value->IsReal() ? real - value->real : real);
  Deliver(result, value, &answer);
}

void Operator_RealPlusValue(ScriptValue* result, double real, const ScriptValue* value) {
  ScriptValue answer = ScriptValue_Real(real + RealPart(value));
  Deliver(result, value, &answer);
}

void Operator_RealDivValue(ScriptValue* result, double real, const ScriptValue* value) {
  ScriptValue answer = ScriptValue_Real(real / RealPart(value));
  Deliver(result, value, &answer);
}

void Code_Bridge_LinkVariables(VariableRef* const* table) {
  for (; table && *table; ++table) (*table)->id = Code_Variable_Resolve((*table)->name);
}

bool Code_Bridge_LinkFunctions(BuiltinFunctionRef* const* table, char** error) {
  if (error) *error = nullptr;
  for (; table && *table; ++table) {
    BuiltinFunctionRef* ref = *table;
    int32_t id = -1;
    // Compiled code calls by built-in table index only: a script or extension function of the
    // same name cannot be called that way.
    if (!Code_Function_Lookup(ref->name, &id) || id < 0 || id >= Code_Function_Count()) {
      // Linking stops at the first unresolved name; the entries after it keep whatever index they
      // had.
      ref->index = -1;
      if (error) {
        const char* name = ref->name ? ref->name : "";
        // The first call writes nothing and only measures the text, so the block fits it with its
        // terminator.
        int size = std::snprintf(nullptr, 0, "Error on load\nUnable to find function %s\n", name);
        *error = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(size) + 1, false));
        std::snprintf(*error, static_cast<size_t>(size) + 1, "Error on load\nUnable to find function %s\n", name);
      }
      return false;
    }
    ref->index = id;
  }
  return true;
}
