/*
 * Runs the first three compiler phases on short sources and compares the tree, or the error, with
 * expected text. Parse chains tokenizing, resolving and parsing, then hands the tree to Print,
 * which writes it as nested lists of kind numbers. The tables cover accepted syntax and error
 * messages, and the last test covers the limit on depth.
 */
#include <string>

#include "Code_VM_fixture.h"
#include "core/compiler/Code_Check.h"
#include "core/compiler/Code_Lex.h"
#include "core/compiler/Code_Parse.h"

namespace {

// The tree as nested lists: (kind op children...), constants as their value.
std::string Print(const CodeTreeNode& n) {
  // A constant with a nonzero op prints as "name" instead of its value, so var a b c gives three
  // times "name" whatever values the names resolve to.
  if (n.kind == TREE_CONSTANT && n.count == 0) {
    if (n.op != 0) return "name";
    return ValueText(n.value);
  }
  std::string out = "(" + std::to_string(n.kind);
  // Only these kinds show their operator: -a*b prints as (1011 212 (1010 211 ...) ...), the minus
  // being applied before the product.
  if (n.kind == TREE_BINARY || n.kind == TREE_UNARY || n.kind == TREE_ASSIGN) out += " " + std::to_string(n.op);
  if (n.kind == TREE_VARIABLE || n.kind == TREE_VARIABLE_CONST) out += " v";
  if (n.kind == TREE_VARIABLE_CONST) out += " @" + std::to_string(n.target);
  for (int32_t i = 0; i < n.count; ++i) out += " " + Print(n.children[i]);
  return out + ")";
}

class CodeParse : public CodeTest {
 protected:
  // Parses (phases 1 to 3, no checks) and prints the tree, or the error message.
  std::string Parse(const char* source, bool expression = false) {
    CCode code(source, expression);
    Code_Error_ResetState();
    CodeTokenList tokens;
    ResolvedTokenList resolved;
    CodeTreeNode root;
    // The root is set up before any phase runs, because it is cleared below even if the first
    // phase fails.
    CodeTree_Init(&root, 0);
    std::string out;
    // The && stops at the first phase that fails, so no phase works on the incomplete output of
    // the one before it.
    bool ok = Code_Phase1_Tokenize(&code, &tokens) && Code_Phase2_Resolve(&code, &tokens, &resolved) &&
              (expression ? Code_Phase3_ParseExpression(&code, &resolved, &root)
                          : Code_Phase3_ParseProgram(&code, &resolved, &root));
    if (ok) {
      out = Print(root);
    } else {
      std::string error = Code_Error_LastText() != nullptr ? Code_Error_LastText() : "";
      // Drops everything up to the ": " that follows the last "position ", so the tables hold the
      // bare message without line or position.
      size_t at = error.find(": ", error.rfind("position "));
      out = "error: " + error.substr(at + 2);
    }
    CodeTree_Clear(&root);
    CodeTokenList_Free(&tokens);
    ResolvedTokenList_Free(&resolved);
    return out;
  }
};

TEST_F(CodeParse, Trees) {
  // In (101 101 ...) the first number is the node kind and the second the operator. In a = b = c
  // the first = assigns and the second compares, giving a 1011 node. The & in a & b == c groups
  // before the ==, unlike in C.
  const struct {
    const char* source;
    const char* tree;
  } cases[] = {
      {"", "(-2)"},
      {"x = -a*b", "(1000 (101 101 (7 v -6) (1011 212 (1010 211 (7 v -6)) (7 v -6))))"},
      {"x = !a == b", "(1000 (101 101 (7 v -6) (1011 206 (1010 203 (7 v -6)) (7 v -6))))"},
      {"x = a & b == c", "(1000 (101 101 (7 v -6) (1011 206 (1011 218 (7 v -6) (7 v -6)) (7 v -6))))"},
      {"a = b = c", "(1000 (101 101 (7 v -6) (1011 101 (7 v -6) (7 v -6))))"},
      {"x = a.b.c", "(1000 (101 101 (7 v -6) (7 v (7 v (7 v -6)))))"},
      {"x = 1 y = 2", "(1000 (101 101 (7 v -6) 1) (101 101 (7 v -6) 2))"},
      {"var a b c;", "(1000 (29 name name name))"},
      {"var a, b, c", "(1000 (29 name name name))"},
      {"x = vmt_sum(1,)", "(1000 (101 101 (7 v -6) (6 1)))"},
      {"x = a[1,]", "(1000 (101 101 (7 v -6) (7 v -6 1)))"},
      {"x = a[1, 2]", "(1000 (101 101 (7 v -6) (7 v -6 1 2)))"},
      {"for (i = 0 i < 3 i += 1) x += i",
       "(1000 (18 (101 101 (7 v -6) 0) (1011 204 (7 v -6) 3) (101 102 (7 v -6) 1) (101 102 (7 v -6) (7 v -6))))"},
      {"switch (x) begin case 1: y = 2; end", "(1000 (26 (7 v -6) (27 1) (101 101 (7 v -6) 2)))"},
      {"{ a = 1 }", "(1000 (101 101 (7 v -6) 1))"},
      {"with (all) do exit", "(1000 (24 -3 (21)))"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.source), c.tree) << c.source;
  // The word then is optional, so both spellings must give the same tree.
  EXPECT_EQ(Parse("if a b = 1"), Parse("if a then b = 1"));
}

TEST_F(CodeParse, ExpressionEntry) {
  // An expression ends where it can go no further, and the stray bracket after it is not an error.
  // Empty text gives the constant 0.
  EXPECT_EQ(Parse("1 + 2 )", true), "(1011 210 1 2)");
  EXPECT_EQ(Parse("", true), "0");
}

TEST_F(CodeParse, Errors) {
  std::string seventeen = "x = vmt_sum(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)";
  ScriptChunk chunk;
  // The script must be loaded before parsing, or its name would be reported as unknown before its
  // arguments are counted.
  chunk.Add("scr", "");
  ASSERT_TRUE(chunk.Load());
  std::string seventeenScript = "scr(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)";
  const struct {
    std::string source;
    const char* error;
  } cases[] = {
      {"a[1,2,3] = 0", "Only 1- and 2-dimensional arrays are supported."},
      {"return;", "Unexpected symbol in expression."},
      {"{ a = 1 } b = 2", "Program ends before end of the code."},
      {seventeen, "Wrong number of arguments to function or script."},
      {seventeenScript, "Wrong number of arguments to function or script."},
      {"x = (1", "Symbol ) expected."},
      {"x = vmt_sum(1 2)", "Symbol , or ) expected."},
      {"x = a[1 2]", "Symbol , or ] expected."},
      {"{ x = 1", "Symbol  } expected."},
      {"do x = 1", "Keyword until expected."},
      {"for i = 0", "Symbol ( expected."},
      {"switch x case", "Symbol {  expected."},
      {"switch (x) { case 1 x = 1 }", "Symbol : expected."},
      {"x 1", "Assignment operator expected."},
      {"1 = 2", "Variable name expected."},
      {"if", "Unexpected symbol in expression."},
      {"while (1)", "Unexpected end of code reached."},
      {"var fake_x;", "Cannot redeclare a builtin variable."},
      {"x = nosuch(1)", "Unknown function or script: nosuch"},
  };
  // Registered before the loop because the var fake_x case needs that name to be a builtin
  // variable.
  FakeBuiltins_Register();
  for (const auto& c : cases) EXPECT_EQ(Parse(c.source.c_str()), std::string("error: ") + c.error) << c.source;
}

TEST_F(CodeParse, DeepNestingIsRefused) {
  std::string deep = "x = " + std::string(3000, '(') + "1" + std::string(3000, ')');
  EXPECT_EQ(Parse(deep.c_str()), "error: Stack overflow...");
  // There are no brackets here, but each + adds another binary node, so a long chain reaches the
  // limit too. 5000 terms are refused and 500 are accepted.
  std::string chain = "x = 1";
  for (int i = 0; i < 5000; ++i) chain += " + a";
  EXPECT_EQ(Parse(chain.c_str()), "error: Stack overflow...");
  std::string fine = "x = 1";
  for (int i = 0; i < 500; ++i) fine += " + a";
  // Checking that the text begins with the program node is enough to tell a tree from an error.
  EXPECT_EQ(Parse(fine.c_str()).substr(0, 5), "(1000");
}

}  // namespace
