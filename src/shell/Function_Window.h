// The window built-ins: thin routines over the main window's operations.
#pragma once

// Registers the 38 window built-ins in their place of the graphics family's order.
void Function_Window_Register();
