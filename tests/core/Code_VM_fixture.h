// Helpers for the compiler and executor tests: compile and run source text on the virtual
// machine or on the code-tree interpreter, scripts from a small SCPT chunk, and a few built-ins.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Script_Arguments_fake.h"
#include "Variable_Access_fake.h"
#include "core/compiler/Code_Check.h"
#include "core/code/Code_Object.h"
#include "core/vm/Code_Debug.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/code/Script_Main.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"

inline std::string ValueText(const ScriptValue& v) {
  if (v.IsString()) return v.text != nullptr ? v.text : "<null>";
  if (v.IsArray()) return "<array>";
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.15g", v.real);
  return buffer;
}

// What vmt_log was given, in order.
inline std::string g_CodeTestLog;
// The calls vmt_pick's short form made and those its routine made.
inline int g_CodeTestPickShort = 0;
inline int g_CodeTestPickRoutine = 0;
// The sum of every answer the vmt_pick built-ins gave, by either path (vmt_picked()
// reads it): it shows what calls whose result is dropped were given.
inline double g_CodeTestPicked = 0;
// What vmt_keep kept.
inline ScriptValue g_CodeTestKept{};
inline double CodeTest_Picked(double answer) {
  g_CodeTestPicked += answer;
  return answer;
}

// Registers the tests' built-ins and argument variables once per process.
inline void CodeTest_RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  Code_Function_Register(
      "vmt_sum",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
        double sum = 0;
        for (int i = 0; i < argc; ++i) sum += args[i].real;
        result = ScriptValue_Real(sum);
      },
      -1);
  Code_Function_Register(
      "vmt_log",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        g_CodeTestLog += args[0].IsString() && args[0].text != nullptr ? args[0].text : "?";
        result = ScriptValue_Real(args[1].real);
      },
      2);
  // vmt_mark(id, flag): marks the instance as destroyed or not.
  Code_Function_Register(
      "vmt_mark",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        if (CRunInstance* i = Variable_InstanceDirectory()->FindInstance(static_cast<int32_t>(args[0].real)))
          FakeWorld::Of(i)->marked = args[1].real != 0;
        result = ScriptValue_Real(0);
      },
      2);
  // vmt_run(a, b): the script add run from a built-in.
  Code_Function_Register(
      "vmt_run",
      [](ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args) {
        ScriptValue answer = ScriptValue_Real(-1);
        if (Script_Call(Script_IndexOf("add"), self, other, argc, &answer, args)) {
          ScriptValue_Free(&result);
          result = answer;
        }
      },
      2);
  // vmt_text(t): t followed by "!", a text the caller owns.
  Code_Function_Register(
      "vmt_text",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        std::string text = args[0].IsString() && args[0].text != nullptr ? args[0].text : "?";
        text += "!";
        ScriptValue_Free(&result);
        result = ScriptValue_String(text.c_str());
      },
      1);
  // vmt_step(): asks the debugger for a single step (the run goes on in the general loop) and
  // gives "s".
  Code_Function_Register(
      "vmt_step",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
        VM_RequestSingleStep();
        ScriptValue_Free(&result);
        result = ScriptValue_String("s");
      },
      0);
  // vmt_fail(flag): a run-time error raised by a built-in when flag is set.
  Code_Function_Register(
      "vmt_fail",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        if (args[0].real != 0) VM_Error(g_pCurrentExec, "vmt_fail stopped the run");
        result = ScriptValue_Real(0);
      },
      1);
  // vmt_pick(a, b): a + 10 * b (a text counts as -100). Its short form declines a negative a.
  Code_Function_Register(
      "vmt_pick",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        ++g_CodeTestPickRoutine;
        auto real = [](const ScriptValue& v) { return v.IsReal() ? v.real : -100.0; };
        result = ScriptValue_Real(CodeTest_Picked(real(args[0]) + 10 * real(args[1])));
      },
      2,
      [](double a, double b, double, double) {
        if (a < 0) return BuiltinRealAnswer{0, false};
        ++g_CodeTestPickShort;
        return BuiltinRealAnswer{CodeTest_Picked(a + 10 * b), true};
      });
  // vmt_pick1(a) = 3a, vmt_pick3(a, b, c) = a + 10b + 100c and vmt_pick4(a, b, c, d) = a + 10b +
  // 100c + 1000d: short forms of other argument counts, declining a negative a as vmt_pick does.
  Code_Function_Register(
      "vmt_pick1",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        result = ScriptValue_Real(CodeTest_Picked(3 * args[0].real));
      },
      1,
      [](double a, double, double, double) {
        return a < 0 ? BuiltinRealAnswer{0, false} : BuiltinRealAnswer{CodeTest_Picked(3 * a), true};
      });
  Code_Function_Register(
      "vmt_pick3",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        result = ScriptValue_Real(CodeTest_Picked(args[0].real + 10 * args[1].real + 100 * args[2].real));
      },
      3,
      [](double a, double b, double c, double) {
        return a < 0 ? BuiltinRealAnswer{0, false} : BuiltinRealAnswer{CodeTest_Picked(a + 10 * b + 100 * c), true};
      });
  Code_Function_Register(
      "vmt_pick4",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        result = ScriptValue_Real(CodeTest_Picked(args[0].real + 10 * args[1].real + 100 * args[2].real + 1000 * args[3].real));
      },
      4,
      [](double a, double b, double c, double d) {
        return a < 0 ? BuiltinRealAnswer{0, false} : BuiltinRealAnswer{CodeTest_Picked(a + 10 * b + 100 * c + 1000 * d), true};
      });
  // vmt_keep(v): keeps a copy of v, as a data structure would, and gives "k"; vmt_kept() gives
  // the copy kept last. vmt_keep(0) lets go of it.
  Code_Function_Register(
      "vmt_keep",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue* args) {
        ScriptValue_Free(&g_CodeTestKept);
        g_CodeTestKept = ScriptValue_Real(0);
        ScriptValue_Copy(&g_CodeTestKept, &args[0]);
        ScriptValue_Free(&result);
        result = ScriptValue_String("k");
      },
      1);
  Code_Function_Register(
      "vmt_kept",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
        ScriptValue_Free(&result);
        result = ScriptValue_Real(0);
        ScriptValue_Copy(&result, &g_CodeTestKept);
      },
      0);
  Code_Function_Register(
      "vmt_picked",
      [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
        result = ScriptValue_Real(g_CodeTestPicked);
      },
      0);
  CodeTest_RegisterArgumentVariables();
}

// The instance selectors and truth values, as the constants module names them.
inline bool CodeTest_Constant(const char* name, ScriptValue* out) {
  static const struct {
    const char* name;
    double value;
  } kConstants[] = {{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5},
                    {"local", -7}, {"true", 1}, {"false", 0}};
  for (const auto& c : kConstants) {
    if (strcmp(c.name, name) == 0) {
      *out = ScriptValue_Real(c.value);
      return true;
    }
  }
  return false;
}

class CodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CodeTest_RegisterOnce();
    VM_InstallHooks();
    Code_Compile_SetConstantResolver(CodeTest_Constant);
    Variable_CreateGlobals();
    FunctionLookupHooks hooks;
    hooks.scriptIndexOf = Script_IndexOf;
    Code_Function_SetLookupHooks(hooks);
    Code_Error_ResetState();
    Code_Error_SetDialogOn(false);
    VM_ClearLastError();
    self = &world.Add(100001, 0);
  }
  void TearDown() override {
    Code_SetVirtualMachineOn(true);
    Code_Error_SetDebuggerEvaluating(false);
    Script_FreeAll();
    Code_Function_SetLookupHooks({});
  }

  // Compiles text as a program for the chosen executor; null with the error in lastError.
  CCode* Compile(const char* text, bool vm, bool isExpression = false) {
    Code_SetVirtualMachineOn(vm);
    auto* code = new CCode(text, isExpression);
    codes.emplace_back(code);
    if (!code->Compile("test")) {
      const char* error = Code_Error_LastText();
      lastError = error != nullptr ? error : "";
      return nullptr;
    }
    return code;
  }

  // Runs a program and answers what it returned, or "compile: ..."/"run: ..." on a failure.
  std::string Run(const char* text, bool vm) {
    CCode* code = Compile(text, vm);
    if (code == nullptr) return "compile: " + lastError;
    ScriptValue result = ScriptValue_Real(0);
    bool ok = Code_Exec_Run(self->Handle(), self->Handle(), code, &result);
    std::string answer = ValueText(result);
    ScriptValue_Free(&result);
    if (!ok) {
      const char* error = Code_Error_LastText();
      return std::string("run: ") + (error != nullptr ? error : "");
    }
    if (vm && VM_LastErrorText()[0] != '\0') return std::string("run: ") + VM_LastErrorText();
    return answer;
  }

  // A run whose run-time error is expected: the virtual machine then stops the run instead of
  // ending the process, as during a debugger evaluation.
  std::string RunExpectingError(const char* text) {
    Code_Error_SetDebuggerEvaluating(true);
    std::string answer = Run(text, true);
    Code_Error_SetDebuggerEvaluating(false);
    return answer;
  }

  FakeWorld world;
  FakeInstance* self = nullptr;
  std::vector<std::unique_ptr<CCode>> codes;
  std::string lastError;
};
