// Libraries of our own dependencies opened when first needed: their functions are found by name,
// and a missing library or function is reported once and never called.
#include <gtest/gtest.h>

#include "platform/library/Library_Dependency.h"
#include "support/Capture_Console.h"

namespace {

// Points the global error console at a capture for the length of one test. TearDown must put the
// old one back, because the capture dies with the fixture.
class DependencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_pConsoleError;
    g_pConsoleError = &errors;
  }
  void TearDown() override { g_pConsoleError = saved; }
  CaptureConsole errors;
  tagIConsole* saved = nullptr;
};

TEST_F(DependencyTest, FunctionsAreFoundByNameAndMissingOnesReported) {
  PlatformLibrary::Dependency maths("libm.so.6");
  ASSERT_TRUE(maths.Load());
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(maths.Resolve("cos", &cosine));
  EXPECT_EQ(cosine(0.0), 1.0);
  // Starts as a non-null pointer, so the null check below proves that Resolve cleared it and did
  // not just leave it alone.
  void (*missing)() = reinterpret_cast<void (*)()>(1);
  EXPECT_FALSE(maths.Resolve("no_such_function_here", &missing));
  EXPECT_EQ(missing, nullptr);
  EXPECT_NE(errors.text.find("libm.so.6 has no function no_such_function_here"), std::string::npos) << errors.text;
}

TEST_F(DependencyTest, AMissingLibraryIsReportedOnceAndResolvesNothing) {
  PlatformLibrary::Dependency absent("libno_such_library_here.so.1");
  EXPECT_FALSE(absent.Load());
  EXPECT_FALSE(absent.Load());
  EXPECT_NE(errors.text.find("The library libno_such_library_here.so.1 could not be loaded"), std::string::npos);
  // The first and the last match are at the same place, so the message was written once although
  // Load ran twice.
  EXPECT_EQ(errors.text.find("could not be loaded"), errors.text.rfind("could not be loaded"));
  double (*cosine)(double) = nullptr;
  EXPECT_FALSE(absent.Resolve("cos", &cosine));
  EXPECT_EQ(cosine, nullptr);
}

}  // namespace
