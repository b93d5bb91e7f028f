// Connects the modules to one another at start-up: the run loop's, loader's, window's, input's
// and error reporter's hooks, each filled with the module that serves it.
#pragma once

void Main_WireModules();
