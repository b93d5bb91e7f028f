// The code generator: turns a checked code tree into bytecode for the virtual machine.
#pragma once
#include <cstdint>
#include <vector>

#include "core/vm/Code_Bytecode.h"
#include "core/compiler/Code_Parse.h"

struct CodeLabel {
  CodeLabel* previous = nullptr;
  const char* name = "";
  int32_t offset = 0;
  std::vector<int32_t> fixups;
  bool placed = false;
  int32_t uses = 0;
};

class CodeGenerator {
 public:
  void Init(int32_t codeSize, int32_t debugSize);
  ~CodeGenerator();
  void GenProgram(const CodeTreeNode* root);
  void GenExpressionValue(const CodeTreeNode* node);
  // Hands both buffers to the caller; a buffer with nothing in it comes back null.
  void TakeBuffers(VMBuffer** code, VMBuffer** debug);

  void EmitOp(uint8_t opcode, int type);
  void EmitOp2(uint8_t opcode, int lowType, int highType);
  void EmitWithOperand(uint8_t opcode, int type, uint64_t value, int32_t immediate = 0);
  void EmitBranch(uint8_t opcode, CodeLabel* label, uint8_t types = 0);
  void PlaceLabel(CodeLabel* label);

 private:
  void PushType(int type);
  int PopType();
  int TopType() const;
  void ConvertTo(int wanted);
  void Expression(const CodeTreeNode* node);
  void Constant(const CodeTreeNode* node);
  void VariableRead(const CodeTreeNode* node);
  void TargetAndIndex(const CodeTreeNode* node, uint32_t* operand, int32_t* immediate);
  void Call(const CodeTreeNode* node);
  void Unary(const CodeTreeNode* node);
  void Binary(const CodeTreeNode* node);
  void Statement(const CodeTreeNode* node);
  void Assignment(const CodeTreeNode* node);
  void Store(const CodeTreeNode* variable, int valueType);
  void If(const CodeTreeNode* node);
  void While(const CodeTreeNode* node);
  void DoUntil(const CodeTreeNode* node);
  void For(const CodeTreeNode* node);
  void Repeat(const CodeTreeNode* node);
  void With(const CodeTreeNode* node);
  void Switch(const CodeTreeNode* node);
  void Continue();

  VMWriteBuffer* m_code = nullptr;
  VMWriteBuffer* m_debug = nullptr;
  std::vector<int> m_types;
  int32_t m_maxDepth = 0;
  CodeLabel* m_continueLabel = nullptr;
  CodeLabel* m_breakLabel = nullptr;
  // Types of the switched values on the stack since the innermost continue target.
  std::vector<int> m_switchTypes;
  // Types of every switched value on the stack, however deep the loops between them, and
  // kOpenWith for each with entered since the first of them (its record lies over them).
  std::vector<int> m_openSwitchTypes;
  void DropSwitchedValues();
  bool LeavingCrossesWith() const;
  void Return(const CodeTreeNode* node);
};

// The generate step of a compiled code object (installed as the code objects' hook).
void Code_Gen_Generate(CCode* code, VMBuffer** bytecode, VMBuffer** debugEntries);
