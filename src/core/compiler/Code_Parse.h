// Phase 3 of the script compiler: recursive descent over the resolved tokens into a code tree.
#pragma once
#include <cstdint>

#include "core/code/Code_Object.h"
#include "core/variables/Variable_Access.h"

class CCode;
struct ResolvedTokenList;

enum CodeTreeKind : int32_t {
  TREE_EMPTY_PROGRAM = -2,
  TREE_EMPTY_STATEMENT = -1,
  TREE_CONSTANT = 5,
  TREE_CALL = 6,
  TREE_VARIABLE = 7,
  TREE_VARIABLE_CONST = 8,  // variable whose target is a constant (made by phase 4)
  TREE_CASE_CONST = 31,     // case with a constant expression (made by phase 4)
  TREE_ASSIGN = 101,
  TREE_BLOCK = 1000,
  TREE_UNARY = 1010,
  TREE_BINARY = 1011,
};

constexpr int32_t kMaxCallArguments = 16;

bool Code_Phase3_ParseProgram(CCode* code, const ResolvedTokenList* tokens, CodeTreeNode* root);
bool Code_Phase3_ParseExpression(CCode* code, const ResolvedTokenList* tokens, CodeTreeNode* root);

// Tree helpers of the compiler: a fresh node, a deep copy, and freeing a node's contents
// (its value and every child) while keeping the node itself.
void CodeTree_Init(CodeTreeNode* node, int32_t position);
void CodeTreeNode_Copy(CodeTreeNode* dest, const CodeTreeNode* source);
void CodeTree_Clear(CodeTreeNode* node);
// Appends a fresh child and returns it (the child array may move).
CodeTreeNode* CodeTree_AddChild(CodeTreeNode* node, int32_t position);
