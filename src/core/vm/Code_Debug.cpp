/*
 * Plants break words in bytecode, turns step requests into stops, and writes a run's state into a
 * buffer. A code buffer must be registered first: its number and a byte offset form the location
 * that the breakpoint table, the resolver and the dump share. Adding a breakpoint only records the
 * location and the word found there; arming writes the break words, and disarming writes the
 * recorded words back. When the run loop meets a break word, or swaps one in for a single step,
 * VM_Break calls the handler, disarms, runs the real instruction and arms again. The dump carries
 * no field names, so the order of its writes is its format.
 */
#include "core/vm/Code_Debug.h"

#include <cstring>
#include <vector>

#include "core/vm/Code_VM_Stack.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "library/Buffer_Interface.h"

bool g_VMStepPending = false;
bool g_VMBreakpointsArmed = false;

namespace {

// One table slot: word is the instruction that arming overwrites. The location is 64 bits wide so
// that a 32-bit one, even 0xFFF00000, stays positive and cannot be mistaken for the -1 of a free
// slot.
struct Breakpoint {
  uint32_t word;
  int64_t location;  // -1: free
};

Breakpoint s_breakpoints[kBreakpointSlots];
bool s_breakpointsCleared = false;
// Code number - 1 -> buffer (null once unregistered). Never destroyed: buffers released during
// shutdown still unregister themselves.
std::vector<VMBuffer*>& s_codes = *new std::vector<VMBuffer*>();

// Step-line mode waits for the source line to change; a single step stops at the next instruction.
// The first turns into the second in VM_CheckStepLine.
bool s_stepLineMode = false;
bool s_singleStep = false;
int s_stepLine = -1;
const char* s_stepText = nullptr;
void (*s_breakHandler)(VMExecState*) = nullptr;
bool (*s_physicsSource)(CRunInstance*, VMPhysicsState*) = nullptr;

// Must follow each change to either step flag: the run loop tests only the combined one before an
// instruction.
void UpdatePending() { g_VMStepPending = s_stepLineMode || s_singleStep; }

// Static storage starts as zeros, and location 0 would read as a taken slot, so functions that use
// the table call this first.
void EnsureCleared() {
  if (s_breakpointsCleared) return;
  for (Breakpoint& b : s_breakpoints) b = Breakpoint{0, -1};
  s_breakpointsCleared = true;
}

// Whether offset starts an instruction of code.
bool IsInstructionStart(const VMBuffer* code, int32_t offset) {
  // Instructions differ in length, so the only way to know is to walk from the start. Opcode bit
  // 0x40 marks an operand: a push of a double takes 4 + 8 bytes, so after one at offset 0 the next
  // start is 12, and 4 or 8 is refused.
  int32_t at = 0;
  while (at < offset && at <= code->m_size - 4) {
    uint32_t word = code->WordAt(at);
    at += 4;
    if ((VM_Opcode(word) & 0x40) != 0) at += VM_OperandSize(VM_FirstType(word));
  }
  return at == offset && offset <= code->m_size - 4;
}

// Leaves the buffer's pre-decoded form alone: while break words are in place g_VMBreakpointsArmed
// keeps runs on the general loop, and disarming restores the bytes that form was made from.
void WriteWordAt(VMBuffer* code, int32_t offset, uint32_t word) { memcpy(code->m_data + offset, &word, 4); }

int CurrentLine(const VMExecState* s, int32_t pc) {
  VMDebugEntry storage;
  return VM_LineOfEntry(VM_FindDebugEntry(s->debug, pc, &storage), s->text);
}

void WriteF32(IBuffer* buffer, double value) {
  ScriptValue v = ScriptValue_Real(static_cast<float>(value));
  buffer->Write(BUFFER_F32, v);
}

void WriteF64(IBuffer* buffer, double value) { buffer->Write(BUFFER_F64, ScriptValue_Real(value)); }

// Answers 0 for an unknown name, no instance, a refused read or a value that is not a real, so a
// dump keeps its layout whatever the instance lacks. The value is freed because a getter may hand
// back one that owns something.
double ReadBuiltin(CRunInstance* instance, const char* name, int index = -1) {
  int32_t id = Variable_BuiltInIndex(name);
  if (id < 0 || instance == nullptr) return 0;
  ScriptValue out = ScriptValue_Real(0);
  double real = 0;
  if (Variable_ReadInstance(instance, id, index, &out) && out.IsReal()) real = out.real;
  ScriptValue_Free(&out);
  return real;
}

// The detour through a signed integer keeps negative numbers defined: -1 becomes 0xFFFFFFFF, while
// converting a negative double straight to unsigned is undefined in C++.
void WriteU32Of(IBuffer* buffer, CRunInstance* instance, const char* name, int index = -1) {
  IBuffer_WriteU32(buffer, static_cast<uint32_t>(static_cast<int64_t>(ReadBuiltin(instance, name, index))));
}

void WriteF32Of(IBuffer* buffer, CRunInstance* instance, const char* name) {
  WriteF32(buffer, ReadBuiltin(instance, name));
}

}  // namespace

uint32_t VM_RegisterCode(VMBuffer* code) {
  uint32_t number = VM_CodeNumber(code);
  if (number != 0 || code == nullptr) return number;
  // Numbers of unregistered buffers are used again, lowest first, before the table grows.
  for (size_t i = 0; i < s_codes.size(); ++i) {
    if (s_codes[i] == nullptr) {
      s_codes[i] = code;
      return static_cast<uint32_t>(i + 1);
    }
  }
  // A location leaves 12 bits for the number, so 4095 is the highest given; 4096 shifted by 20
  // would wrap to 0. A caller gets 0 when the numbers run out.
  if (s_codes.size() + 1 >= (1u << (32 - kCodeLocationShift))) return 0;
  s_codes.push_back(code);
  return static_cast<uint32_t>(s_codes.size());
}

void VM_UnregisterCode(VMBuffer* code) {
  if (s_codes.empty()) return;
  uint32_t number = VM_CodeNumber(code);
  if (number == 0) return;
  EnsureCleared();
  // Breakpoints go with their code; otherwise the next buffer given this number would inherit
  // them.
  for (Breakpoint& b : s_breakpoints) {
    if (b.location >= 0 && (static_cast<uint32_t>(b.location) >> kCodeLocationShift) == number) b = Breakpoint{0, -1};
  }
  // Emptied, not erased: erasing would shift the numbers of the buffers after it.
  s_codes[number - 1] = nullptr;
}

uint32_t VM_CodeNumber(const VMBuffer* code) {
  if (code == nullptr) return 0;
  for (size_t i = 0; i < s_codes.size(); ++i)
    if (s_codes[i] == code) return static_cast<uint32_t>(i + 1);
  return 0;
}

// Location 0x00200010 is code 2, offset 16. The outputs are written only on success.
bool VM_ResolveLocation(uint32_t location, VMBuffer** code, int32_t* offset) {
  uint32_t number = location >> kCodeLocationShift;
  int32_t at = static_cast<int32_t>(location & kCodeLocationOffsetMask);
  if (number == 0 || number > s_codes.size() || s_codes[number - 1] == nullptr) return false;
  VMBuffer* buffer = s_codes[number - 1];
  if (buffer->m_data == nullptr || !IsInstructionStart(buffer, at)) return false;
  *code = buffer;
  *offset = at;
  return true;
}

// Resets the breakpoint table and step flags only; code numbers and the installed callbacks stay.
void VM_Init() {
  s_breakpointsCleared = false;
  EnsureCleared();
  s_stepLineMode = false;
  s_singleStep = false;
  UpdatePending();
}

void VM_AddBreakpoint(uint32_t location) {
  EnsureCleared();
  VMBuffer* code = nullptr;
  int32_t offset = 0;
  if (!VM_ResolveLocation(location, &code, &offset)) return;
  // A second slot for the same place could record the break word itself as the original if
  // breakpoints are armed.
  for (const Breakpoint& b : s_breakpoints)
    if (b.location == location) return;
  // With all slots taken the request is dropped silently.
  for (Breakpoint& b : s_breakpoints) {
    if (b.location < 0) {
      b.location = location;
      b.word = code->WordAt(offset);
      return;
    }
  }
}

// Frees the slot without touching the code. Disarm first, while the slot still holds the word to
// put back.
void VM_RemoveBreakpoint(uint32_t location) {
  EnsureCleared();
  for (Breakpoint& b : s_breakpoints)
    if (b.location == location) b = Breakpoint{0, -1};
}

void VM_ClearBreakpoints() {
  s_breakpointsCleared = false;
  EnsureCleared();
}

// Safe to repeat, since the original words were recorded when the breakpoints were added. The
// armed flag is raised only if a word was really planted.
void VM_ArmBreakpoints() {
  EnsureCleared();
  for (const Breakpoint& b : s_breakpoints) {
    VMBuffer* code = nullptr;
    int32_t offset = 0;
    if (b.location >= 0 && VM_ResolveLocation(static_cast<uint32_t>(b.location), &code, &offset)) {
      WriteWordAt(code, offset, kBreakWord);
      g_VMBreakpointsArmed = true;
    }
  }
}

void VM_DisarmBreakpoints() {
  EnsureCleared();
  for (const Breakpoint& b : s_breakpoints) {
    VMBuffer* code = nullptr;
    int32_t offset = 0;
    if (b.location >= 0 && VM_ResolveLocation(static_cast<uint32_t>(b.location), &code, &offset))
      WriteWordAt(code, offset, b.word);
  }
  g_VMBreakpointsArmed = false;
}

int VM_BreakpointCount() {
  EnsureCleared();
  int count = 0;
  for (const Breakpoint& b : s_breakpoints) count += b.location >= 0 ? 1 : 0;
  return count;
}

void VM_SetBreakHandler(void (*handler)(VMExecState* state)) { s_breakHandler = handler; }

void VM_StepLine(const VMExecState* state) {
  s_stepLineMode = true;
  s_stepText = state != nullptr ? state->text : nullptr;
  s_stepLine = state != nullptr ? CurrentLine(state, state->pc) : -1;
  UpdatePending();
}

void VM_RequestSingleStep() {
  s_singleStep = true;
  UpdatePending();
}
void VM_ResetStepLine() {
  s_stepLineMode = false;
  s_stepLine = -1;
  s_stepText = nullptr;
  UpdatePending();
}

bool VM_StepLineMode() { return s_stepLineMode; }
bool VM_SingleStepRequested() { return s_singleStep; }

void VM_CheckStepLine(VMExecState* state) {
  if (!s_stepLineMode) return;
  // The text is compared by pointer, so entering another script counts as a change even on the
  // same line number. The run loop takes the resulting single step at once and stops before the
  // new line's first instruction.
  if (CurrentLine(state, state->pc) != s_stepLine || state->text != s_stepText) {
    s_singleStep = true;
    s_stepLineMode = false;
    UpdatePending();
  }
}

bool VM_TakeSingleStep() {
  if (!s_singleStep) return false;
  s_singleStep = false;
  UpdatePending();
  return true;
}

uint8_t* VM_Break(uint32_t word, uint8_t* sp, VMExecState* s) {
  int32_t immediate = VM_Immediate(word);
  if (immediate == 0) {
    // The loop has already moved past the word; stepping back lets the handler and the dump see
    // the instruction about to run.
    s->pc -= 4;
    const int32_t at = s->pc;
    if (s_breakHandler != nullptr) s_breakHandler(s);
    if (s->aborted) {
      // A handler that stops the run stops it before the instruction.
      vm::NoteStop(s, at, true);
      return sp;
    }
    // Must come before the read below, which would otherwise fetch the planted word. For a single
    // step nothing was planted here and the read finds the real instruction anyway.
    VM_DisarmBreakpoints();
    uint32_t saved = s->code->WordAt(s->pc);
    s->pc += 4;
    // A word that is still a break is skipped, as stepping it would lead back into this function.
    uint8_t* next = VM_Opcode(saved) == OP_BREAK ? sp : VM_Step(saved, sp, s);
    // Armed only after the step, so the same breakpoint does not hit again at once but does on the
    // next pass. A script call merely enters its frame in that step, so breakpoints in the callee
    // are back before its first instruction.
    VM_ArmBreakpoints();
    return next;
  }
  // A range check on the index on top of the stack, which stays there: 0 to 31999 pass, 32000
  // stops the run. Other immediates do nothing.
  if (immediate == -1) {
    if (!vm::CanPop(s, sp, vm::kSlot)) return nullptr;
    int32_t index = vm::Load<int32_t>(sp);
    if (index < 0) {
      vm::Error(s, "Array index must be +'ve");
      return nullptr;
    }
    if (index > 31999) {
      vm::Error(s, "Array index must be < %d", 32000);
      return nullptr;
    }
  }
  return sp;
}

void IBuffer_WriteU32(IBuffer* buffer, uint32_t number) {
  // A double holds any 32-bit integer exactly, so nothing is lost on the way.
  buffer->Write(BUFFER_U32, ScriptValue_Real(static_cast<double>(number)));
}

void IBuffer_WriteText(IBuffer* buffer, const char* text) {
  // Null is sent as an empty text: length 1, then the zero. "ab" gives 3, its two bytes and the
  // zero.
  if (text == nullptr) text = "";
  size_t length = strlen(text);
  IBuffer_WriteU32(buffer, static_cast<uint32_t>(length + 1));
  // A string item is the text and its zero, copied at once; the value only borrows the text.
  if (buffer->Write(BUFFER_STRING, ScriptValue_StringTake(const_cast<char*>(text))) == kBufferOk) return;
  // When the buffer refuses the string item, the same bytes go out singly, the final zero
  // included. The cast keeps bytes above 127 from turning negative.
  for (size_t i = 0; i <= length; ++i) buffer->Write(BUFFER_U8, ScriptValue_Real(static_cast<uint8_t>(text[i])));
}

void VM_WriteVariableList(IBuffer* buffer, const CVariableList* list) {
  // The count is known only after the walk, so a 0 holds its place. One real variable with id 7
  // and value 2.5 gives 1, 7, kind 0, then 2.5 as a 64-bit real.
  int32_t placeholder = buffer->GetPosition();
  IBuffer_WriteU32(buffer, 0);
  uint32_t count = 0;
  if (list != nullptr) {
    list->ForEachInBucketOrder([&](const VariableNode& node) {
      IBuffer_WriteU32(buffer, static_cast<uint32_t>(node.id));
      IBuffer_WriteU32(buffer, node.value.kind);
      if (node.value.IsString()) {
        IBuffer_WriteText(buffer, node.value.text);
      } else {
        WriteF64(buffer, node.value.real);
      }
      ++count;
    });
  }
  // Written in place: seeking back to the end stops one byte short when the buffer is full.
  buffer->Poke(placeholder, BUFFER_U32, ScriptValue_Real(static_cast<double>(count)));
}

// A reader must take the items in exactly this order and width. A null instance still yields the
// full sequence, with zeros for its variables and physics.
void VM_WriteInstanceState(IBuffer* buffer, CRunInstance* instance) {
  WriteU32Of(buffer, instance, "id");
  WriteU32Of(buffer, instance, "object_index");
  for (const char* name : {"x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed",
                           "speed", "xprevious", "yprevious"})
    WriteF32Of(buffer, instance, name);
  WriteU32Of(buffer, instance, "sprite_index");
  WriteF32Of(buffer, instance, "image_alpha");
  WriteF32Of(buffer, instance, "image_angle");
  WriteU32Of(buffer, instance, "image_blend");
  WriteF32Of(buffer, instance, "image_index");
  WriteU32Of(buffer, instance, "image_number");
  for (const char* name : {"image_speed", "image_xscale", "image_yscale"}) WriteF32Of(buffer, instance, name);
  for (int i = 0; i < 12; ++i) WriteU32Of(buffer, instance, "alarm", i);
  WriteU32Of(buffer, instance, "path_index");
  WriteF32Of(buffer, instance, "path_position");
  WriteF32Of(buffer, instance, "path_positionprevious");
  WriteU32Of(buffer, instance, "path_endaction");
  for (const char* name : {"path_scale", "path_speed", "path_orientation"}) WriteF32Of(buffer, instance, name);
  VMPhysicsState p{};
  bool body = s_physicsSource != nullptr && instance != nullptr && s_physicsSource(instance, &p);
  // A source that answers false may have filled part of the state already.
  if (!body) p = VMPhysicsState{};
  IBuffer_WriteU32(buffer, p.active ? 1 : 0);
  IBuffer_WriteU32(buffer, p.fixedRotation ? 1 : 0);
  for (float f : {p.angularVelocity, p.linearVelocityX, p.linearVelocityY, p.speedX, p.speedY, p.positionX,
                  p.positionY, p.angle})
    WriteF32(buffer, f);
  IBuffer_WriteU32(buffer, p.bullet ? 1 : 0);
  WriteF32(buffer, p.comX);
  WriteF32(buffer, p.comY);
  IBuffer_WriteU32(buffer, p.dynamic ? 1 : 0);
  IBuffer_WriteU32(buffer, p.kinematic ? 1 : 0);
  WriteF32(buffer, p.inertia);
  WriteF32(buffer, p.mass);
  // Without a body the last item is written as a real, as the debugger expects.
  if (body) IBuffer_WriteU32(buffer, p.sleeping ? 1 : 0);
  else WriteF32(buffer, 0);
  WriteU32Of(buffer, instance, "timeline_index");
  IBuffer_WriteU32(buffer, ReadBuiltin(instance, "timeline_running") != 0 ? 1 : 0);
  WriteF32Of(buffer, instance, "timeline_speed");
  WriteF32Of(buffer, instance, "timeline_position");
  IBuffer_WriteU32(buffer, ReadBuiltin(instance, "timeline_loop") != 0 ? 1 : 0);
}

void VM_WriteDebugState(IBuffer* buffer) {
  VMExecState* s = g_pCurrentExec;
  if (s != nullptr) {
    // Only the code number is in this item, the offset bits being 0; the position follows
    // separately. Unregistered code gives 0.
    IBuffer_WriteU32(buffer, VM_CodeNumber(s->code) << kCodeLocationShift);
    IBuffer_WriteU32(buffer, static_cast<uint32_t>(s->pc));
    IBuffer_WriteU32(buffer, static_cast<uint32_t>(static_cast<int64_t>(ReadBuiltin(s->self, "id"))));
    IBuffer_WriteU32(buffer, static_cast<uint32_t>(static_cast<int64_t>(ReadBuiltin(s->other, "id"))));
    VM_WriteVariableList(buffer, s->locals);
    VM_WriteInstanceState(buffer, s->self);
  } else {
    // Stands in for the whole run section, so the globals follow directly. No code number can
    // produce it: the highest gives 0xFFF00000.
    IBuffer_WriteU32(buffer, 0xFFFFFFFFu);
  }
  VM_WriteVariableList(buffer, Variable_GlobalList());
}

void VM_SetPhysicsStateSource(bool (*source)(CRunInstance* instance, VMPhysicsState* out)) {
  s_physicsSource = source;
}
