// The program's life: preparing the command line and the working folder, module initialisation,
// the start-up stages that load the game and open the window, the main loop, and shutdown.
#pragma once

// The whole run of the program; the process's exit status.
int Main_Run(int argc, char** argv);
// The run before the main loop: the command line, the log files, module initialisation and
// start-up, whose success goes to `started`. False when the modules could not be initialised.
bool Main_Open(int argc, char** argv, bool* started);
// The run after the main loop: the game ends, then input, sound and the modules shut down.
void Main_Close();
// However the process ends from now on (an orderly end, a fatal error's exit, running out of
// memory, a fatal signal), the display's mode is put back and the run's temporary folder removed.
// The system's first request to terminate (SIGTERM, SIGINT) ends the main loop; a second ends a
// game that does not get there. Main_Open starts with it.
void Main_InstallExitCleanup();

bool Main_Init();
// False when a stage failed (its message is logged); the program then shuts down and exits 1.
bool Main_StartUp();
bool PrepareGame();
void InitQVSFunctions();
void Main_StopInputAndSound();
void Main_Shutdown();
// Moves every plain file whose name holds "@" in the program's folder to the path that reads each
// "@" as a folder separator, creating the folders. Links, read-only files, names with an empty,
// "." or ".." part are left alone, and an existing file is never replaced.
void Main_ExpandAtFiles();

// The save area: the user data folder, the game's name and a closing separator; null when there is
// no such folder. Computed once.
const char* Win32_GetSaveDirectory();

// Builds the runner's command-line text from the program's arguments (quoting those with blanks).
void Main_BuildCommandLine(int argc, char** argv, char* out, unsigned capacity);
