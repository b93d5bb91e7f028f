// Reading and writing built-in variables through the variable table, by id, as the executors do.
#pragma once
#include "World_Fixture.h"
#include "core/variables/Variable_Access.h"
#include "world/run/Run_Hooks.h"
#include "world/variables/Variable_BuiltIn.h"

class BuiltinVariableTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Variable_BuiltIn_Init();
  }
  void TearDown() override {
    // Empty hook sets replace whatever a test installed, so its callbacks can't be reached from
    // the next test.
    Variable_SetBuiltInHooks(BuiltinVariableHooks{});
    Variable_SetPhysicsHooks(PhysicsVariableHooks{});
    Run_SetHooks(RunHooks{});
    ScriptValue_Free(&out);
    WorldTest::TearDown();
  }

  static int32_t Id(const char* name) {
    // A value-returning function can't use ASSERT_GE, so a negative id is reported and still
    // handed to the caller.
    int32_t id = Variable_BuiltInIndex(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // The real read, or NaN when the read failed.
  double Real(CRunInstance* self, const char* name, int index = -1) {
    if (!Variable_ReadInstance(self, Id(name), index, &out)) return std::nan("");
    EXPECT_TRUE(out.IsReal()) << name;
    return out.real;
  }
  std::string Text(CRunInstance* self, const char* name, int index = -1) {
    if (!Variable_ReadInstance(self, Id(name), index, &out)) return "<failed>";
    // A string value may hold a null pointer, which is returned as empty text; "<failed>" is kept
    // for a read that did not succeed.
    EXPECT_TRUE(out.IsString()) << name;
    return out.text ? out.text : "";
  }
  static bool Write(CRunInstance* self, const char* name, double value, int index = -1) {
    ScriptValue v = ScriptValue_Real(value);
    return Variable_WriteInstance(self, Id(name), index, &v);
  }
  static bool WriteText(CRunInstance* self, const char* name, const char* text, int index = -1) {
    ScriptValue v = ScriptValue_String(text);
    bool done = Variable_WriteInstance(self, Id(name), index, &v);
    // The string value belongs to this helper and is freed whether or not the write succeeded.
    ScriptValue_Free(&v);
    return done;
  }

  // Shared by Real and Text, so each read replaces the last result; TearDown frees what remains.
  ScriptValue out{};
};
