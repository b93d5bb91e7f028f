// Names of user variables: each gets an id from 100000 upward, for the life of the process.
#pragma once
#include <cstdint>

int32_t Code_Variable_AddName(const char* name);
int32_t Code_Variable_IndexOf(const char* name);  // -1 when absent
// A built-in variable's index when one has the name, else the user id (added when new).
int32_t Code_Variable_Resolve(const char* name);
const char* Code_Variable_NameOf(int32_t id);
int32_t Code_Variable_Count();
void Code_Variable_Free();

// Registers the variable_global_* and variable_local_* built-ins.
void Function_Variable_Init();
