// What the remote debugger needs of the virtual machine: breakpoints planted in bytecode, single
// stepping by source line, and binary dumps of a run's state.
#pragma once
#include <cstdint>

#include "core/vm/Code_VM.h"

class IBuffer;
class CVariableList;
class CRunInstance;

// Code locations handed to the debugger are stable numbers of our own: the code number (given by
// VM_RegisterCode) times 2^20 plus the byte offset of an instruction.
constexpr uint32_t kCodeLocationShift = 20;
constexpr uint32_t kCodeLocationOffsetMask = (1u << kCodeLocationShift) - 1;

// Registers a code buffer and returns its code number (from 1); the same buffer keeps its number.
uint32_t VM_RegisterCode(VMBuffer* code);
void VM_UnregisterCode(VMBuffer* code);
// The code number of a registered buffer, 0 when it has none.
uint32_t VM_CodeNumber(const VMBuffer* code);
// The buffer and byte offset of a location: false for a foreign number (no such code, an offset
// beyond the code, or not the start of an instruction).
bool VM_ResolveLocation(uint32_t location, VMBuffer** code, int32_t* offset);

constexpr int kBreakpointSlots = 255;
constexpr uint32_t kBreakWord = 0xFFFF0000u;

void VM_AddBreakpoint(uint32_t location);
void VM_RemoveBreakpoint(uint32_t location);
void VM_ClearBreakpoints();
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
int VM_BreakpointCount();
// True from arming breakpoints until they are disarmed: the code then holds break words, which only
// the general run loop meets.
extern bool g_VMBreakpointsArmed;

// Called when a breakpoint or a single step is reached (the debugger marks the game paused).
void VM_SetBreakHandler(void (*handler)(VMExecState* state));

// Step state, set by the debugger's step and pause commands.
void VM_StepLine(const VMExecState* state);  // records the current line and text, step-line mode
void VM_RequestSingleStep();
// Step-line mode off, no recorded line or text; a single-step request stays.
void VM_ResetStepLine();
bool VM_StepLineMode();
bool VM_SingleStepRequested();
// True while step-line mode or a single-step request is set (read before every instruction).
extern bool g_VMStepPending;
// Applied before each instruction by the run loop.
void VM_CheckStepLine(VMExecState* state);
bool VM_TakeSingleStep();

// The break instruction; returns the new stack pointer (null after an error).
uint8_t* VM_Break(uint32_t word, uint8_t* sp, VMExecState* state);

void IBuffer_WriteU32(IBuffer* buffer, uint32_t number);
// A text as the debugger sends every text: u32 L (its length plus one), its bytes and a zero.
void IBuffer_WriteText(IBuffer* buffer, const char* text);
void VM_WriteDebugState(IBuffer* buffer);
void VM_WriteVariableList(IBuffer* buffer, const CVariableList* list);
void VM_WriteInstanceState(IBuffer* buffer, CRunInstance* instance);

// The physics state of an instance for the dump: false when it has no body. Installed by physics.
struct VMPhysicsState {
  bool active, fixedRotation;
  float angularVelocity, linearVelocityX, linearVelocityY, speedX, speedY, positionX, positionY, angle;
  bool bullet;
  float comX, comY;
  bool dynamic, kinematic;
  float inertia, mass;
  bool sleeping;
};
void VM_SetPhysicsStateSource(bool (*source)(CRunInstance* instance, VMPhysicsState* out));
