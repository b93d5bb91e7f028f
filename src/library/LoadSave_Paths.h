// The file-path sandbox: every file name from game code is mapped into the game's folder (for
// reading) or the save area (for writing) before anything is opened. Names use "/" or "\";
// "..", absolute paths and symbolic links cannot leave the two areas. Files outside them are
// reachable only when the user picked exactly that path in a file dialog.
#pragma once
#include <string>

// The folders the mapping uses, set by the shell at start-up (and by tests). Given without or
// with a trailing separator; stored without one.
void LoadSave_SetGameDirectory(const char* folder);
void LoadSave_SetSaveDirectory(const char* folder);
void LoadSave_SetWorkingDirectory(const char* folder);  // null or empty: not known
// The save area of a game: a folder named after it in the user's data folder (the config folder
// with roaming). Separators in the name are replaced so that it stays one folder. Empty when the
// user has no home.
std::string LoadSave_SaveDirectoryFor(const char* gameName, bool roaming);
// With a trailing "/"; empty when not set.
std::string LoadSave_GetGameDirectory();
std::string LoadSave_GetSaveDirectory();

// The lists of paths chosen in open-file and save-file dialogs, newest first.
struct ChosenPathNode {
  ChosenPathNode* next;
  char* text;
};
extern ChosenPathNode* g_pReadAllowedPaths;
extern ChosenPathNode* g_pWriteAllowedPaths;
void LoadSave_AllowRead(const char* fullPath);   // pushes a copy at the head of the read list
void LoadSave_AllowWrite(const char* fullPath);  // pushes a copy at the head of the write list
void LoadSave_ClearAllowed();

// The mapped path into out (at most outSize bytes with its terminator), or the empty text when
// the name maps to nothing or the path would not fit.
void LoadSave_ReadPath(char* out, int outSize, const char* name);
void LoadSave_WritePath(char* out, int outSize, const char* name);
std::string LoadSave_ReadPath(const char* name);
std::string LoadSave_WritePath(const char* name);

// Why a name maps to no path, for the console ("a symbolic link leads out of the save area"); empty
// when it maps to one.
std::string LoadSave_WhyNoPath(const char* name, bool forWrite);

// "\" to "/", made absolute against base and with ".", ".." and repeated separators removed.
std::string LoadSave_NormalisePath(const std::string& name, const std::string& base);
