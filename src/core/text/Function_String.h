// The string built-ins of the script language.
#pragma once
#include "core/Function_Table.h"

// Registers the string built-ins, in their order within the math family's list.
void Function_String_Register();
