// Where the program and its game data are: read by the modules that name files beside them.
#pragma once

// The game data's folder with a closing separator; computed once from the game data path.
const char* Win32_GetGameDirectory();
const char* Win32_GetProgramPath();
