// Named constants of the script language: the built-ins, the game's user constants and those
// other modules add, plus the compiler's name-to-value resolution (resources first).
#pragma once
#include "core/values/Value_Script.h"

// Resource tables searched by Code_Constant_Resolve, in this order.
enum class ConstantResource { Object, Sprite, Sound, Audio, Background, Path, Font, TimeLine, Script, Room, Count };
using ResourceFinder = int (*)(const char* name);  // index or -1
void Code_Constant_SetResourceFinder(ConstantResource kind, ResourceFinder finder);

void Code_Constant_Insert(const char* name, const ScriptValue* value);
void Code_Constant_InsertReal(const char* name, double real);
bool Code_Constant_IsValidName(const char* text);
bool Code_Constant_Resolve(const char* name, ScriptValue* out);
const ScriptValue* Code_Constant_LookupNoCase(const char* name);

// A user constant from the game's options: the trimmed name, and its value text read as a number
// when it is one, else kept as a string. False (with the message box) for an invalid name.
bool Code_Constant_DefineUser(const char* name, const char* valueText);
// Defines every user constant in order; false at the first failure.
struct UserConstant {
  const char* name;
  const char* value;
};
bool Code_Constant_Prepare(const UserConstant* constants, int count);

// Defines the built-in constants. In Steam mode the DLL call kinds are left out.
void Code_Constant_InitBuiltIns(bool steamMode = false);
// The platform services add theirs after the built-ins.
void Code_Constant_SetServicesRegistrar(void (*registrar)());
void Code_Constant_Free();
int Code_Constant_Count();
