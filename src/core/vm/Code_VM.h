// The bytecode virtual machine: runs a code object's bytecode for a self and an other instance.
#pragma once
#include <cstdint>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/vm/Code_Bytecode.h"
#include "core/values/Value_Script.h"

class CRunInstance;
class CVariableList;
struct VariableNode;

// Aligned so that a frame's size is a power of two: frames are found by their depth at every call.
struct alignas(64) VMCallFrame {
  VMCallFrame() {}  // filled field by field at each call: no clearing
  int32_t pc;
  int32_t argCount;
  // In the order of VMExecState's fields of the same names: saved and put back as blocks.
  CRunInstance* self;
  CRunInstance* other;
  VMBuffer* code;
  const char* name;
  VMBuffer* debug;
  const char* text;
  // The caller's stack position past the call's arguments as a distance from the top of the
  // area; the arguments stay below it, where the callee reads them, until the call returns.
  size_t stackDistance;
  CVariableList* locals;
  ScriptArgumentBlock arguments;  // the caller's
  // Where the caller's pre-decoded form goes on (null for a call from the general loop), valid
  // while the fast generation is returnGeneration.
  const struct VMFastInsn* returnRecord;
  struct VMTranslation* returnForm;
  uint32_t returnGeneration;
  int32_t argumentBytes;  // what the call's arguments take on the stack
};

// A with environment's instance array, kept so that leaving code early still frees it.
struct VMEnvArray {
  CRunInstance** instances;
  int32_t depth;
};

struct VMExecState {
  uint8_t* stackArea = nullptr;
  CVariableList* locals = nullptr;
  CRunInstance* self = nullptr;
  CRunInstance* other = nullptr;
  std::vector<VMCallFrame> frames;  // the first `depth` are the live calls; the rest wait for reuse
  // self and other, and code to text, are each saved into a call frame and back as one block.
  VMBuffer* code = nullptr;
  const char* name = "";
  VMBuffer* debug = nullptr;
  const char* text = nullptr;
  int32_t line = 0;
  size_t stackSize = 0;
  int32_t operandSize = 0;
  int32_t pc = 0;
  int32_t depth = 0;
  uint8_t* sp = nullptr;
  uint8_t* initialSp = nullptr;
  bool aborted = false;
  bool resultReady = false;  // a ret at depth 0 left the result on top
  std::vector<VMEnvArray> envArrays;
  // Recently used nodes of the current local list by id (its pooled cache, emptied whenever the
  // list is cleared, so it outlives the calls the code makes).
  VariableNode** localCache = nullptr;
  uint32_t branchCount = 0;
  // The frames a call may take without growing the list or passing the depth limit: the smaller
  // of frames.size() and that limit, so that the threaded loop's calls test both at once.
  int32_t frameLimit = 0;
  // Where an aborted run stopped, so that what its value stack still owns can be freed: the end of
  // the instruction that failed (its operands already gone, the stack pointer where it found them),
  // or, when stopBefore, the start of an instruction not run yet. -1 until the run stops.
  int32_t stopPc = -1;
  bool stopBefore = false;
};

// The running code's size and bytes, read from its buffer (0 and null when none): a call switches
// the code by its buffer alone.
inline int32_t VM_CodeSize(const VMExecState* s) { return s->code != nullptr ? s->code->m_size : 0; }
inline const uint8_t* VM_CodeBytes(const VMExecState* s) { return s->code != nullptr ? s->code->m_data : nullptr; }

// The state of the innermost active run (null when none).
extern VMExecState* g_pCurrentExec;
extern int32_t g_ArgumentCount;

void VM_Run(const char* name, CRunInstance* self, CRunInstance* other, VMBuffer* code, ScriptValue* result,
            VMBuffer* debug, const char* text);
void VM_Init();
// Installs the virtual machine, the compiler and the code-tree interpreter into the code objects
// and the error reporter.
void VM_InstallHooks();

// Decodes and performs one instruction whose word was just read (the program counter is past the
// word): advances over its operand first. Returns the new stack pointer, null after an error.
uint8_t* VM_Step(uint32_t word, uint8_t* sp, VMExecState* state);
uint8_t* VM_ExecuteInstruction(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state);

// Calls of extension functions: the native one (null result: the real 0) and the full one used by
// the code-tree interpreter. Installed by the extension module.
struct VMExtensionHooks {
  void (*callDLL)(int32_t index, int argc, ScriptValue* args, ScriptValue* result) = nullptr;
  bool (*callFunction)(int32_t index, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args,
                       ScriptValue* result) = nullptr;
};
void VM_SetExtensionHooks(const VMExtensionHooks& hooks);
const VMExtensionHooks& VM_ExtensionHooks();

// Local variable lists pooled by nesting depth: taking one clears it.
CVariableList* VM_TakeLocalList();
void VM_GiveBackLocalList(CVariableList* list);

// "-trace": writes script, built-in and script call names to the output console.
void VM_SetTrace(bool on);

// The text of the last run-time error raised by the virtual machine (empty when none). The error
// itself is fatal; this copy serves the debugger's evaluation and tests.
const char* VM_LastErrorText();
void VM_ClearLastError();

// Message pumping every 4096 branches, installed by the shell.
void VM_SetMessagePump(void (*pump)());

// Nested runs deeper than this end with the "Stack overflow..." report.
constexpr int32_t kVMMaxNestedRuns = 256;
// The value stack never grows beyond this many bytes.
constexpr size_t kVMMaxStackBytes = 64u * 1024u * 1024u;
