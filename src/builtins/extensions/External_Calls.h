// Calls into functions of native libraries: a function is defined once (library, export name,
// argument kinds, result kind) and gets an entry index; calls pass reals as doubles and strings
// as text pointers and turn the answer back into a script value.
//
// Libraries load only from the game's own folder, by a plain file name: a name with a folder
// part, "..", an absolute name, or a file that resolves into the save area is refused. A name
// "x.dll" is looked for as "x.so", then "libx.so".
#pragma once
#include <cstdint>
#include <string>

#include "core/values/Value_Script.h"

constexpr int kExternalMaxArguments = 16;
constexpr int kExternalMaxStringArguments = 4;  // calls with more arguments take reals only

// The new entry's index, or -1. kinds[i] is 1 for a string argument, 0 for a real; convention
// 1 is stdcall, 0 cdecl (both are the platform's C convention here).
int32_t DLL_Define(const char* library, const char* name, int32_t convention, int32_t argumentCount,
                   const int32_t* kinds, bool returnsString);
// Calls the entry with the arguments; the result is the real 0 when the call cannot be made (an
// unknown index, a different argument count, a freed library, or external calls disabled).
void DLL_Call(int32_t index, int32_t argumentCount, const ScriptValue* arguments, ScriptValue* result);
// Unloads the library of that name; calls to its entries then do nothing.
void DLL_Free(const char* library);

// "-ext" switches every call off.
void DLL_SetCallsDisabled(bool disabled);
// The library file a name stands for, checked against the rules above; empty when refused or
// not found.
std::string DLL_ResolveLibrary(const char* library);
// Forgets every entry and unloads the libraries (shutdown and tests).
void DLL_FreeAll();
