// File-system services shared by the file built-ins, the path sandbox and the loaders: path
// parts, existence tests, folders, the per-run temporary folder and starting programs.
// Texts returned as char* are new memory-manager blocks that the caller frees.
#pragma once
#include <string>
#include <vector>

// Path parts. A backslash separator always wins over a slash (names come from game code).
char* File_GetDirectory(const char* path);  // before the last separator, without it; "" when none
char* File_GetName(const char* path);       // after the last separator; the whole path when none
char* File_GetDrive(const char* path);      // "X:" at the start, else ""
char* File_GetExtension(const char* path);  // from the last dot of the name part, with the dot

bool File_Exists(const char* path);       // exists and is neither a folder nor a device
bool Directory_Exists(const char* path);  // exists and is a folder
// Removes one trailing separator in place when the text is at least 2 characters long.
void File_StripTrailingBackslash(char* text);
// Creates the folder and its missing parents. A path without any separator is never created.
bool Directory_Create(const char* path);
// Creates the folders of a file path (everything before its last separator).
void File_CreateParentFolders(const char* path);
// Deletes a folder with everything in it, never following symbolic links.
bool File_DeleteTree(const char* path);

char* File_GetCurrentDirectory();
char* File_GetTempFolder();  // null when there is none

// Opens a file as the desktop's shell does, in the directory: a program (found as
// PlatformFiles::FindProgram finds it) starts with the parameters split by File_SplitArguments;
// anything else (a document, a folder, an address) goes to the desktop's opener as one argument,
// without the parameters, which an opener cannot take. Never through a shell; does not wait for
// a program. False when the program does not start, when a document or folder does not exist,
// and when the opener fails within the short time it is waited for (running the wait pump).
// Without awaitOpener the opener is not waited for (a caller that does not use the answer).
bool File_ShellOpen(const char* file, const char* parameters, const char* directory, bool awaitOpener = true);
// Starts the first word of the command line "program arguments", split by File_SplitArguments
// (found in the directory, else on the search path), with the other words as its arguments,
// never through a shell. When that word names no program but the whole program text does (a name
// with blanks, unquoted), that program starts with the arguments alone.
// With wait, returns when it has ended, running the wait pump about every 50 ms, or when the pump
// answers false (the program goes on by itself).
bool File_RunProgram(const char* program, const char* arguments, const char* directory, bool wait);
// The argument rule of File_RunProgram: arguments are separated by spaces or tabs; a double
// quote starts or ends a quoted run in which blanks are kept, and is itself dropped; a backslash
// right before a double quote makes that quote a literal character; every other character,
// backslashes included, is taken as it stands. An empty quoted run ("") is an empty argument.
std::vector<std::string> File_SplitArguments(const char* arguments);
// The shell's message pump, run while a program is waited for (none by default); it answers
// false when the program is asked to stop, which ends the wait.
void File_SetWaitPump(bool (*pump)());
// How long File_ShellOpen watches the desktop's opener for a failure (two seconds); answers the
// time it had. For tests, whose fake openers must be judged however slowly the machine runs.
int File_SetOpenerPatience(int milliseconds);

void File_Init();
void File_InitTempFolder();
bool File_CreateTempFolder(const char* root);
void File_Quit();
