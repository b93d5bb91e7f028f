/*
 * Checks the bytecode the compiler emits by searching the text of its disassembly, and checks what
 * that code does by running it. Listing compiles a source and disassembles the result, while the
 * run tests compare returned values and the order of logged calls.
 */
#include <string>

#include "Code_VM_fixture.h"
#include "core/vm/Code_Bytecode.h"
#include "core/variables/Variable_Names.h"

namespace {

class CodeGen : public CodeTest {
 protected:
  std::string Listing(const char* source) {
    CCode* code = Compile(source, true);
    if (code == nullptr) return "compile: " + lastError;
    return VM_Disassemble(code->m_bytecode);
  }
};

TEST_F(CodeGen, ConstantForms) {
  EXPECT_EQ(Listing("x = 5"), "0: push.e 5\n4: pop.v.i var " + std::to_string(Code_Variable_Resolve("x")) +
                                  " target -6\n");
  // 100000 is too big for the 16-bit immediate and takes push.i, while 10000000000 exceeds 32 bits
  // and needs push.l.
  EXPECT_NE(Listing("x = 100000").find("push.i 100000"), std::string::npos);
  EXPECT_NE(Listing("x = 0.5").find("push.d 0.5"), std::string::npos);
  EXPECT_NE(Listing("x = 10000000000").find("push.l 10000000000"), std::string::npos);
  EXPECT_NE(Listing("x = 'hi'").find("push.s \"hi\""), std::string::npos);
}

TEST_F(CodeGen, LargeConstantTargetsUseTheStack) {
  // 40000 does not fit the 16-bit immediate.
  std::string listing = Listing("(40000).y = 1; z = (100007).y;");
  EXPECT_NE(listing.find("push.i 40000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("target stack"), std::string::npos) << listing;
  EXPECT_NE(listing.find("target 100007"), std::string::npos) << listing;
}

TEST_F(CodeGen, StoreEvaluatesValueBeforeIndex) {
  // a[f()] = g(): the value is computed first, then the index.
  for (bool vm : {true, false}) {
    g_CodeTestLog.clear();
    EXPECT_EQ(Run("a[vmt_log('i', 1)] = vmt_log('v', 2); return a[1];", vm), "2");
    EXPECT_EQ(g_CodeTestLog, vm ? "vi" : "iv");
  }
}

TEST_F(CodeGen, WithBreakLeavesThroughPopEnvBreak) {
  // The break is conditional, so the loop can end normally or early. The second listing has no
  // break and must not contain the early form.
  std::string listing = Listing("with (all) { if a break; }");
  EXPECT_NE(listing.find("popenv break"), std::string::npos) << listing;
  EXPECT_EQ(Listing("with (all) { a = 1; }").find("popenv break"), std::string::npos);
}

TEST_F(CodeGen, SwitchKeepsTheStackBalanced) {
  // Every way out of a switch drops the switched value: run it many times in a loop.
  EXPECT_EQ(Run("n = 0; repeat (3000) { switch (n mod 4) { case 1: n += 1; break; case 2: } n += 1; } return n;",
                true),
            "4000");
}

}  // namespace
