// Phases 2 and 4 of the script compiler: name resolution of tokens, and the checks and constant
// folding of the finished code tree. Also the compiler's shared error flag.
#pragma once
#include <cstdint>

#include "core/compiler/Code_Lex.h"
#include "core/values/Value_Script.h"

class CCode;
struct CodeTreeNode;

// Records a compile error of code at a text position (only the first of a run is kept by the
// error reporter) and sets the compiler's error flag.
void Code_Compile_Error(CCode* code, int32_t position, const char* message);
bool Code_Compile_HasError();

// Recursion over code trees (compiling, tree checks, the code-tree interpreter and the runs they
// nest) stops with an error rather than overflowing the native stack. The outermost scope marks
// where the budget starts.
class CodeStackScope {
 public:
  CodeStackScope();
  ~CodeStackScope();
  CodeStackScope(const CodeStackScope&) = delete;
  CodeStackScope& operator=(const CodeStackScope&) = delete;

 private:
  bool m_outermost;
};
bool Code_NativeStackExhausted();
void Code_Compile_ClearError();

// Names of resources and constants. The constants module installs the resolver at start-up;
// without one no name is a constant.
using ConstantResolver = bool (*)(const char* name, ScriptValue* out);
void Code_Compile_SetConstantResolver(ConstantResolver resolver);

struct ResolvedToken {
  int32_t kind;  // 5 constant, 6 function, 7 variable, -1 failed, else the lexer's kind
  int32_t id;
  ScriptValue value;
  int32_t position;
};

struct ResolvedTokenList {
  int32_t count = 0;
  ResolvedToken* tokens = nullptr;
};

bool Code_Phase2_Resolve(CCode* code, const CodeTokenList* tokens, ResolvedTokenList* resolved);
void ResolvedTokenList_Free(ResolvedTokenList* list);
// The value of a number token's text, digit by digit ("$" hexadecimal, "." fraction).
double Code_Phase2_NumberValue(const char* text);

bool Code_Phase4_Check(CCode* code, CodeTreeNode* root);
void Code_LocalVars_Reset();
void Code_LocalVars_Add(const CodeTreeNode* varNode);
bool Code_LocalVars_Contains(int32_t id);
