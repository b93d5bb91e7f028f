/*
 * Gives scripts access to the external-call layer. The define functions check their arguments,
 * turn kind numbers into flags and return the index from DLL_Define as the id; the call functions
 * hand that id and the remaining values to DLL_Call. The templates produce the fixed-count forms,
 * whose argument layout depends on N. Function_External_Register makes them all known by name.
 */
#include "builtins/extensions/Function_External.h"

#include <string>
#include <vector>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "builtins/extensions/External_Calls.h"

namespace {

// One more than an entry can have: a call with 17 values passes the test below, but matches no
// entry and gives 0.
constexpr int kMaxCallArguments = 17;  // after the id

#define BUILTIN(name)                                                                                  \
  void name([[maybe_unused]] ScriptValue& result, [[maybe_unused]] CRunInstance* self,                  \
            [[maybe_unused]] CRunInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] ScriptValue* args)

int32_t Round(const ScriptValue& v) { return Convert::RoundToInt32(v.real); }
// Kind 1 is a string; any other number counts as a real.
bool IsStringKind(const ScriptValue& v) { return Round(v) == 1; }
const char* TextOf(const ScriptValue& v) { return v.IsString() && v.text ? v.text : ""; }

void Report(const char* message) { Code_Error_Report(message, false); }

// (library, function, call type, result kind, argument count, kinds...)
BUILTIN(external_define) {
  result = ScriptValue_Real(0);
  // The size test comes first so that args[4] exists. Two kinds need args[4] to be 2 and argc to
  // be 7; a match also means the count cannot be negative.
  if (argc < 5 || Round(args[4]) + 5 != argc) {
    Report("Wrong number of arguments to external_define()");
    return;
  }
  int32_t count = Round(args[4]);
  // This must precede the loop, which writes to an array of 16.
  if (count > kExternalMaxArguments) {
    Report("DLL functions can have at most 16 arguments");
    return;
  }
  int32_t kinds[kExternalMaxArguments] = {};
  for (int32_t i = 0; i < count; ++i) {
    // Above four arguments each kind must be exactly 0, so a 2, taken as a real in shorter lists,
    // is refused here.
    if (count > kExternalMaxStringArguments && Round(args[5 + i]) != 0) {
      Report("DLL functions with more than 4 arguments cannot have string arguments");
      return;
    }
    kinds[i] = IsStringKind(args[5 + i]) ? 1 : 0;
  }
  int32_t id = DLL_Define(TextOf(args[0]), TextOf(args[1]), Round(args[2]), count, kinds, IsStringKind(args[3]));
  if (id == -1) Report("Error defining an external function.");
  result = ScriptValue_Real(id);
}

// The caller's own values go to the call: no copies are made.
BUILTIN(external_call) {
  if (argc < 1 || argc - 1 > kMaxCallArguments) {
    result = ScriptValue_Real(0);
    return;
  }
  // The id is skipped, so DLL_Call sees only the routine's own arguments.
  DLL_Call(Round(args[0]), argc - 1, args + 1, &result);
}

BUILTIN(external_free) {
  if (argc > 0) DLL_Free(TextOf(args[0]));
  result = ScriptValue_Real(0);
}

// external_defineN: (library, function, kind 1 ... kind K, result kind) for N of at most 4
// arguments with K = N kinds; N of 5 to 8 take reals only and have no kind arguments.
template <int N>
BUILTIN(external_defineN) {
  // For N = 2 the kinds are args[2] and args[3] and the result kind is args[4], five arguments in
  // all. For N = 6 the result kind is args[2], three in all.
  constexpr int kKindArguments = N <= 4 ? N : 0;
  // A wrong argument count gives -1 without a report, whereas external_define reports it and gives
  // 0.
  result = ScriptValue_Real(-1);
  if (argc != 3 + kKindArguments) return;
  int32_t kinds[kExternalMaxArguments] = {};
  for (int i = 0; i < kKindArguments; ++i) kinds[i] = IsStringKind(args[2 + i]) ? 1 : 0;
  int32_t id = DLL_Define(TextOf(args[0]), TextOf(args[1]), 0, N, kinds, IsStringKind(args[2 + kKindArguments]));
  if (id == -1) Report("Error defining an external function.");
  result = ScriptValue_Real(id);
}

// external_callN: (id, N arguments), passed as copies of their own.
template <int N>
BUILTIN(external_callN) {
  if (argc != N + 1) {
    result = ScriptValue_Real(0);
    return;
  }
  // An array cannot have length 0, so N = 0 keeps one unused element. The values start zeroed
  // before they are copied into.
  ScriptValue copies[N > 0 ? N : 1] = {};
  for (int i = 0; i < N; ++i) ScriptValue_Copy(&copies[i], &args[1 + i]);
  DLL_Call(Round(args[0]), N, copies, &result);
  // The copies are freed only after the call, since the native routine reads text through pointers
  // into them.
  for (int i = 0; i < N; ++i) ScriptValue_Free(&copies[i]);
}

#undef BUILTIN

}  // namespace

// The last number is the argument count, with -1 for the two that check argc themselves.
// external_define3 takes 3 + 3 = 6 and external_call3 takes 3 + 1 = 4, while external_define5 has
// no kinds and takes 3.
void Function_External_Register() {
  Code_Function_Register("external_define", external_define, -1);
  Code_Function_Register("external_call", external_call, -1);
  Code_Function_Register("external_free", external_free, 1);
  Code_Function_Register("external_define0", external_defineN<0>, 3);
  Code_Function_Register("external_call0", external_callN<0>, 1);
  Code_Function_Register("external_define1", external_defineN<1>, 4);
  Code_Function_Register("external_call1", external_callN<1>, 2);
  Code_Function_Register("external_define2", external_defineN<2>, 5);
  Code_Function_Register("external_call2", external_callN<2>, 3);
  Code_Function_Register("external_define3", external_defineN<3>, 6);
  Code_Function_Register("external_call3", external_callN<3>, 4);
  Code_Function_Register("external_define4", external_defineN<4>, 7);
  Code_Function_Register("external_call4", external_callN<4>, 5);
  Code_Function_Register("external_define5", external_defineN<5>, 3);
  Code_Function_Register("external_call5", external_callN<5>, 6);
  Code_Function_Register("external_define6", external_defineN<6>, 3);
  Code_Function_Register("external_call6", external_callN<6>, 7);
  Code_Function_Register("external_define7", external_defineN<7>, 3);
  Code_Function_Register("external_call7", external_callN<7>, 8);
  Code_Function_Register("external_define8", external_defineN<8>, 3);
  Code_Function_Register("external_call8", external_callN<8>, 9);
}
