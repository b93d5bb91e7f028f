// Whole-file reads and writes through the path sandbox, and LoadSaveFile: a read-only file held
// whole in memory. Blocks returned are memory-manager blocks that the caller frees; they hold at
// least one byte and are zero-filled past the data.
#pragma once
#include <cstdint>
#include <string>

#include "platform/files/Platform_Files.h"

// The file at exactly that path, read whole; null when it does not open (folders never do).
uint8_t* LoadSave_ReadFromDisk(const char* path, int32_t* outSize);
uint8_t* LoadSave_ReadFromBundle(const char* name, int32_t* outSize);
uint8_t* LoadSave_ReadFromSaveArea(const char* name, int32_t* outSize);
// The reading order of every loader: the save area first, then the game's folder.
uint8_t* LoadSave_ReadFromEither(const char* name, int32_t* outSize);
bool LoadSave_ExistsInBundle(const char* name);
bool LoadSave_ExistsInSaveArea(const char* name);
int32_t LoadSave_SizeInBundle(const char* name);    // -1 when it does not open
int32_t LoadSave_SizeInSaveArea(const char* name);  // -1 when it does not open

// Every file the runner writes over goes through a replacement put in its place whole. Where an
// existing file can get none (no free inode, a folder that takes no new names), the writers below
// write the file itself instead, and the console says so once per file in a run:
//   "File <path> is written in place: no replacement can be made (<reason>)".
// A whole file is written in place only where the file system shows room for its new content;
// otherwise the old file is kept and the failure's reason says so.

// True the first time it is asked about what in this run: for console lines said once per file.
bool LoadSave_FirstInRun(const std::string& what);

// Writes the bytes as the whole file at the name's save-area path, creating its folders. The
// old file stays untouched unless every byte was written (or it was written in place), and a
// read-only file is never replaced. False on any failure, which the console tells:
//   "Error writing file <path>: <reason>".
bool LoadSave_WriteFile(const char* name, const void* bytes, int32_t length);
// The same at exactly the given path, no mapping and no folders made (callers map it); a
// failure prints the system's reason after "_WriteFile" on standard error.
bool _WriteFile(const char* path, const void* bytes, int32_t length);
// The whole file at exactly path from what fill writes (at most length bytes), as _WriteFile
// writes it; false with why set (nothing printed).
bool LoadSave_WriteFileFrom(const std::string& path, size_t length, const PlatformFiles::FillFile& fill,
                            std::string* why);
// A stream writing the file at path (PlatformFiles::OpenWriteStream), written in place where an
// existing file can get no replacement (emptied at the open). Null when nothing opens, why then
// holding the reason.
PlatformFiles::WriteStream* LoadSave_OpenWriteStream(const std::string& path, PlatformFiles::WriteKind kind, bool text,
                                                     std::string* why);

struct LoadSaveFile {
  uint8_t* data;
  int32_t size;
  int32_t position;
};

// The game's folder first, then the save area. A mode holding "t" skips a UTF-8 byte-order mark.
LoadSaveFile* LoadSave_FOpen(const char* name, const char* mode);
// A file over a copy of the bytes (text slots opened from a string).
LoadSaveFile* LoadSave_FOpenMemory(const void* bytes, int32_t length);
void LoadSave_FClose(LoadSaveFile* file);
int32_t LoadSave_FTell(const LoadSaveFile* file);
// whence 0: from the start; 1: from the position; 2: size - offset. Returns the old position.
// Positions are not clamped; reads at a position outside the data read nothing.
int32_t LoadSave_FSeek(LoadSaveFile* file, int32_t offset, int whence);
bool LoadSave_FEof(const LoadSaveFile* file);
bool LoadSave_FEoln(const LoadSaveFile* file);
int LoadSave_FGetC(LoadSaveFile* file);  // 0-255, or -1 at the end; the position advances anyway
// Skips white space, parses a number as strtod does; the characters it took (0 and 0.0: none).
int LoadSave_FReadReal(LoadSaveFile* file, double* out);
int32_t LoadSave_FRead(void* destination, int32_t elementSize, int32_t count, LoadSaveFile* file);
