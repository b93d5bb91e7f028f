// A clean particle module around each test: empty tables, a fixed random seed, the family's
// built-ins registered, and the output console captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/Console_Log.h"
#include "core/Random_Generator.h"
#include "graphics/particles/Function_Particle.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/particles/Particle_Records.h"
#include "support/Builtin_Call.h"
#include "support/Capture_Console.h"

class ParticleTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSeed = 2101988;

  void SetUp() override {
    testsupport::EnsureFamily("part_type_create", Particle_RegisterFunctions);
    // Empties the type and system tables, so indices start at 0 again; tests rely on exact index
    // numbers.
    Particle_Init();
    // Positions and lifetimes are drawn at random, and the fixed seed makes them the same on every
    // run.
    Random_SetSeed(kSeed);
    saved = g_pConsoleOutput;
    g_pConsoleOutput = &console;
  }
  void TearDown() override {
    // The capture console is a member of the fixture, so the global pointer must be put back
    // before the fixture is destroyed.
    g_pConsoleOutput = saved;
    Particle_Init();
  }

  static double Call(const char* name, const std::vector<double>& args = {}) {
    return testsupport::CallReal(name, args);
  }
  // ASSERT macros cannot be used in a function that returns a value. A missing record is reported
  // as a failure and a shared dummy returned, so the test goes on without a null reference.
  static CPartSystem& System(int32_t index) {
    CPartSystem* system = Particle_SystemRecord(index);
    EXPECT_NE(system, nullptr);
    static CPartSystem none;
    return system ? *system : none;
  }
  static CPartType& Type(int32_t index) {
    CPartType* type = Particle_TypeRecord(index);
    EXPECT_NE(type, nullptr);
    static CPartType none;
    return type ? *type : none;
  }

  CaptureConsole console;
  tagIConsole* saved = nullptr;
};
