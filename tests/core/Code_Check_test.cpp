/*
 * Tests how the compiler checks parsed code: number literals, constant folding, variable targets,
 * name look-up and the wording of errors. The tests compile short sources through the CodeTest
 * fixture and then look at the folded constant, the tree nodes or the error text. Where only
 * behaviour matters, they run the code and compare its answer.
 */
#include <string>

#include "Code_VM_fixture.h"
#include "core/compiler/Code_Check.h"
#include "core/compiler/Code_Parse.h"
#include "core/variables/Variable_Names.h"

namespace {

class CodeCheck : public CodeTest {
 protected:
  // Compiles an expression and answers its folded constant, or the compile error text.
  std::string Fold(const char* source) {
    // The three outcomes come back as distinct texts, so one string comparison tells a folded
    // value from code left for run time and from a compile error.
    CCode* code = Compile(source, true, true);
    if (code == nullptr) return "error: " + lastError;
    if (code->m_kind != CODE_CONSTANT) return "not folded";
    return ValueText(code->m_constant);
  }
};

TEST_F(CodeCheck, NumberLiteralsConvertDigitByDigit) {
  EXPECT_EQ(Code_Phase2_NumberValue("$ff"), 255.0);
  EXPECT_EQ(Code_Phase2_NumberValue("$1A"), 26.0);
  EXPECT_EQ(Code_Phase2_NumberValue("$"), 0.0);
  EXPECT_EQ(Code_Phase2_NumberValue("12.5"), 12.5);
  // The digit 3 is multiplied by 0.1, which gives 0.30000000000000004, one step above the double
  // written 0.3.
  EXPECT_EQ(Code_Phase2_NumberValue(".3"), 3 * 0.1);  // not the nearest double to 0.3
  EXPECT_NE(Code_Phase2_NumberValue("0.3"), 0.3);
}

TEST_F(CodeCheck, ConstantFolding) {
  EXPECT_EQ(Fold("2 * 3 + 1"), "7");
  EXPECT_EQ(Fold("'a' + 'b'"), "ab");
  // The order matters: a number times a string repeats the string, while 'x' * 3 below is an
  // error.
  EXPECT_EQ(Fold("3 * 'ab'"), "ababab");
  EXPECT_EQ(Fold("-(4)"), "-4");
  EXPECT_EQ(Fold("true + 1"), "2");
  EXPECT_EQ(Fold("x + 1"), "not folded");
  const struct {
    const char* source;
    const char* error;
  } failures[] = {
      {"1/0", "Division by 0."},
      {"1 == 'a'", "Cannot compare arguments."},
      {"'x' * 3", "Wrong type of arguments to *."},
  };
  for (const auto& f : failures) {
    std::string answer = Fold(f.source);
    // Searches within the answer, because the full error also carries the line, the source and the
    // position.
    EXPECT_NE(answer.find(f.error), std::string::npos) << f.source << " -> " << answer;
  }
}

TEST_F(CodeCheck, VariableTargets) {
  // 'var' applies to what follows it in text order.
  EXPECT_EQ(Run("var i; i = 1; return local.i + self.i;", true), "1");
  // The assignment stands before the 'var', so it still writes to self, where the return finds 1.
  EXPECT_EQ(Run("i = 1; var i; return self.i;", true), "1");
  // Constant targets become direct references; 1.5 rounds to the object index 2.
  CCode* code = Compile("x = (1.5).y; z = (100005).w; other.q = 1;", true);
  ASSERT_NE(code, nullptr);
  const CodeTreeNode* block = code->m_tree;
  // Each statement is an assignment with its target in children[0] and its value in children[1];
  // hence other.q, a target, is checked through children[0] below.
  EXPECT_EQ(block->children[0].children[1].kind, TREE_VARIABLE_CONST);
  EXPECT_EQ(block->children[0].children[1].target, 2);
  EXPECT_EQ(block->children[1].children[1].target, 100005);
  EXPECT_EQ(block->children[2].children[0].target, kTargetOther);
  // An indexed access keeps its computed target.
  code = Compile("x = other.a[2];", true);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->m_tree->children[0].children[1].kind, TREE_VARIABLE);
}

TEST_F(CodeCheck, NameResolution) {
  FakeBuiltins_Register();
  CCode* code = Compile("x = fake_x;", true);
  ASSERT_NE(code, nullptr);
  // A resolved variable node carries the variable's id in op: the built-in index for fake_x, the
  // user id for x.
  EXPECT_EQ(code->m_tree->children[0].children[1].op, static_cast<uint32_t>(Variable_BuiltInIndex("fake_x")));
  EXPECT_EQ(code->m_tree->children[0].children[0].op, static_cast<uint32_t>(Code_Variable_IndexOf("x")));
}

TEST_F(CodeCheck, CompileErrorsNamePositions) {
  EXPECT_EQ(Run("'s'.x = 1;", true),
            "compile: Error in code at line 1:\n   's'.x = 1;\n\nat position 2: Left hand side must be a real value.");
  // Lines count line feeds only; carriage returns do not count as characters of the column.
  EXPECT_EQ(Run("a = 1;\r\nb = # 1;", true),
            "compile: Error in code at line 2:\n   b = # 1;\n\nat position 5: Unexpected symbol.");
  // Positions count from 1, so 7 is the third index, the first one too many.
  EXPECT_EQ(Run("a[1,2,3] = 0", true),
            "compile: Error in code at line 1:\n   a[1,2,3] = 0\n\nat position 7: Only 1- and 2-dimensional arrays are "
            "supported.");
  EXPECT_EQ(Run("return;", true),
            "compile: Error in code at line 1:\n   return;\n\nat position 7: Unexpected symbol in expression.");
}

}  // namespace
