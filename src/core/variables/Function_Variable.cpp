// variable_global_* and variable_local_*: variables by name at run time.
#include <cstdint>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"

namespace {

// Lets scripts read, write and test variables whose names are only known at run time. A handler
// turns the name into an id with IdOf, packs one or two array indices into a single element index
// where it takes them, and goes through the variable access layer for the globals or for the
// calling instance self. Reads pass through a temporary value that Deliver hands over to result;
// the setters leave result alone. Function_Variable_Init binds the handlers to their script names
// and argument counts.
constexpr int32_t kIndexLimit = 32000;

// A name that is not a string, or a string without text, is looked up as "", so the resolver gets
// a valid pointer.
int32_t IdOf(const ScriptValue& name) { return Code_Variable_Resolve(name.IsString() && name.text ? name.text : ""); }

// The packed element index of (i) or (i, j); false after reporting an index of 32000 or more.
bool ElementIndex(const ScriptValue* i, const ScriptValue* j, int32_t* index) {
  int32_t row = Convert::RoundToInt32(i->real);
  int32_t column = j ? Convert::RoundToInt32(j->real) : 0;
  // The column must stay below kArrayRowStride, also 32000, or it would run into the next row: (0,
  // 32000) would pack to the same index as (1, 0). Only the upper bound is tested here.
  if (row >= kIndexLimit || column >= kIndexLimit) {
    Code_Error_Report("Array index >= 32000", false);
    return false;
  }
  // A lone index is already in packed form: 5 splits back into row 0, column 5, the same element
  // as (0, 5).
  if (!j) {
    *index = row;
    return true;
  }
  // For example (2, 5) gives 2 * 32000 + 5 = 64005. The largest accepted pair gives 1023999999,
  // which fits 32 bits, but a very negative row does not, hence the 64-bit product.
  int64_t packed = static_cast<int64_t>(row) * kArrayRowStride + column;
  // Negative indices go on unchanged; one too small for 32 bits stays an invalid index.
  *index = packed < INT32_MIN ? INT32_MIN : static_cast<int32_t>(packed);
  return true;
}

// A failed read leaves the result the real 0.
void Deliver(ScriptValue& result, bool ok, ScriptValue* read) {
  if (ok) {
    // A plain struct copy moves ownership of the text or array reference to result, so read must
    // not be freed on this path. What result held before is not released.
    result = *read;
  } else {
    ScriptValue_Free(read);
  }
}

void ReadGlobal(ScriptValue& result, const ScriptValue& name, int32_t index) {
  // Must start zeroed: ScriptValue_Copy looks at the destination's kind and may reuse or free the
  // text it finds there.
  ScriptValue read{};
  Deliver(result, Variable_ReadGlobal(IdOf(name), index, &read), &read);
}

void ReadLocal(ScriptValue& result, CRunInstance* self, const ScriptValue& name, int32_t index) {
  ScriptValue read{};
  Deliver(result, Variable_ReadInstance(self, IdOf(name), index, &read), &read);
}

// Whether the variable has been set: an unset one does not exist, whatever the unset option.
bool IsSet(CVariableList* list, int32_t id) {
  if (!list || !list->Find(id)) return false;
  ScriptValue read{};
  bool ok = list->GetValue(id, 0, &read);
  // The value was only fetched to see whether that succeeds; its text or array reference still has
  // to be released.
  ScriptValue_Free(&read);
  return ok;
}

void variable_global_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
  result.real = IsSet(Variable_GlobalList(), IdOf(args[0])) ? 1.0 : 0.0;
}

void variable_local_exists(ScriptValue& result, CRunInstance* self, CRunInstance*, int, ScriptValue* args) {
  int32_t id = IdOf(args[0]);
  bool exists;
  // Ids below the limit are built-ins from the table, not list entries, so existence is judged by
  // whether reading one on self succeeds.
  if (id < kVariableBuiltinLimit) {
    ScriptValue read{};
    exists = Variable_ReadInstance(self, id, 0, &read);
    ScriptValue_Free(&read);
  } else {
    IInstanceDirectory* directory = Variable_InstanceDirectory();
    exists = self && directory && IsSet(directory->VariableList(self), id);
  }
  result.real = exists ? 1.0 : 0.0;
}

void variable_global_get(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
  // In ScriptValue_ReadElement index 0 gives a plain value whole and an array's first element,
  // where -1 would give the entire array.
  ReadGlobal(result, args[0], 0);
}

void variable_global_array_get(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  // With a rejected index nothing is read and result stays as it came in.
  if (ElementIndex(&args[1], nullptr, &index)) ReadGlobal(result, args[0], index);
}

void variable_global_array2_get(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  if (ElementIndex(&args[1], &args[2], &index)) ReadGlobal(result, args[0], index);
}

void variable_local_get(ScriptValue& result, CRunInstance* self, CRunInstance*, int, ScriptValue* args) {
  ReadLocal(result, self, args[0], 0);
}

void variable_local_array_get(ScriptValue& result, CRunInstance* self, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  if (ElementIndex(&args[1], nullptr, &index)) ReadLocal(result, self, args[0], index);
}

void variable_local_array2_get(ScriptValue& result, CRunInstance* self, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  if (ElementIndex(&args[1], &args[2], &index)) ReadLocal(result, self, args[0], index);
}

// The plain setters replace the whole value, so that the variable read without an index is the
// value that was set.
void variable_global_set(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
  // In ScriptValue_WriteElement index 0 would instead turn a plain value into an array, or change
  // just the first element of an existing one.
  Variable_WriteGlobal(IdOf(args[0]), -1, &args[1]);
}

void variable_global_array_set(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  if (ElementIndex(&args[1], nullptr, &index)) Variable_WriteGlobal(IdOf(args[0]), index, &args[2]);
}

void variable_global_array2_set(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  if (ElementIndex(&args[1], &args[2], &index)) Variable_WriteGlobal(IdOf(args[0]), index, &args[3]);
}

void variable_local_set(ScriptValue&, CRunInstance* self, CRunInstance*, int, ScriptValue* args) {
  Variable_WriteInstance(self, IdOf(args[0]), -1, &args[1]);
}

void variable_local_array_set(ScriptValue&, CRunInstance* self, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  if (ElementIndex(&args[1], nullptr, &index)) Variable_WriteInstance(self, IdOf(args[0]), index, &args[2]);
}

void variable_local_array2_set(ScriptValue&, CRunInstance* self, CRunInstance*, int, ScriptValue* args) {
  int32_t index;
  if (ElementIndex(&args[1], &args[2], &index)) Variable_WriteInstance(self, IdOf(args[0]), index, &args[3]);
}

}  // namespace

// The handlers ignore the argument count passed to them, so the number given here must cover the
// highest args entry they read: variable_global_array2_set reads args[3] and needs 4.
void Function_Variable_Init() {
  Code_Function_Register("variable_global_exists", variable_global_exists, 1);
  Code_Function_Register("variable_local_exists", variable_local_exists, 1);
  Code_Function_Register("variable_global_get", variable_global_get, 1);
  Code_Function_Register("variable_global_array_get", variable_global_array_get, 2);
  Code_Function_Register("variable_global_array2_get", variable_global_array2_get, 3);
  Code_Function_Register("variable_local_get", variable_local_get, 1);
  Code_Function_Register("variable_local_array_get", variable_local_array_get, 2);
  Code_Function_Register("variable_local_array2_get", variable_local_array2_get, 3);
  Code_Function_Register("variable_global_set", variable_global_set, 2);
  Code_Function_Register("variable_global_array_set", variable_global_array_set, 3);
  Code_Function_Register("variable_global_array2_set", variable_global_array2_set, 4);
  Code_Function_Register("variable_local_set", variable_local_set, 2);
  Code_Function_Register("variable_local_array_set", variable_local_array_set, 3);
  Code_Function_Register("variable_local_array2_set", variable_local_array2_set, 4);
}
