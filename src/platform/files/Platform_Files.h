// File-system and process services of the host: folders, whole-file writes, searches, program
// starts and text-mode streams. The library reaches the file system only through these and stdio.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace PlatformFiles {

// The process's current directory without a trailing separator; empty when it cannot be read.
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);

// Per-user roots the save area is made in: the data home ($XDG_DATA_HOME or ~/.local/share), or
// with roaming the config home ($XDG_CONFIG_HOME or ~/.config). The home is $HOME, or when that is
// unset or empty the user's entry in the password database. Empty when no home is known.
std::string UserDataRoot(bool roaming);
// Where per-run temporary folders go: $TMPDIR, else "/tmp".
std::string TempRoot();
// mkdtemp of root + "/" + prefix + "XXXXXX"; the new folder's path, or empty.
std::string MakeUniqueDirectory(const std::string& root, const std::string& prefix);

enum class PathKind { Missing, File, Directory, Other };
PathKind KindOf(const std::string& path);  // follows symbolic links
bool MakeDirectory(const std::string& path);
// True when path is a folder already, or when the nearest existing folder above it is one that
// this process may create entries in; makes nothing.
bool DirectoryCanBeMade(const std::string& path);
// Deletes a folder and everything in it. Symbolic links are removed, never followed.
bool DeleteTree(const std::string& path);

// The path with every symbolic link of its existing part resolved; the missing tail (which may
// not hold links yet) is appended as it stands. Empty when the path is not absolute.
std::string ResolveLinks(const std::string& path);
bool SameFile(const std::string& a, const std::string& b);
// For reads from folders shipped for a case-insensitive file system: the existing path under
// base whose components match relative without regard to case, or empty.
std::string FindIgnoringCase(const std::string& base, const std::string& relative);

// Where an existing file can get no replacement beside it (no free inode, a folder that takes no
// new names), a writer given inPlace writes the file itself instead, and inPlace receives why no
// replacement could be made (empty when the write needs no such fallback). A file written in
// place is not whole-or-nothing: a failure or a process killed meanwhile leaves it part-written.

// What a whole-file write did where an existing file could get no replacement beside it.
struct InPlaceWrite {
  std::string why;      // why no replacement could be made; empty when the write needed no fallback
  bool oldKept = true;  // after a failure: the old content is as it was
};

// Writes the bytes as the whole file through a replacement beside it, put in place whole, so the
// old content (or no file) stays when anything fails. False on any failure (short write, failed
// close, a read-only file in the way); errorText then holds the system's reason. The new file
// keeps the old one's permissions, owner and group; a symbolic link is written through, not
// replaced. The disk is not waited for: a process killed at any moment leaves the old file or
// the new one, whole (only a system that stops before its cache is written may lose the new).
// Written in place, the bytes go over the old ones from the start and the file is cut to their
// length, but only once the file system has shown room for the new content: where it overwrites
// in place, room for the new length is taken (fallocate); where an overwrite needs fresh room
// (copy-on-write file systems, FUSE, overlay and network file systems, whose store is unknown),
// room for twice the new content is taken past the file's end and given back just before the
// write (room given back may be free again only later). Where the
// file system takes no reservation, its free room must hold what is needed. Otherwise the old
// content stays and errorText gives why (ENOSPC).
bool WriteWholeFile(const std::string& path, const void* bytes, size_t length, std::string* errorText,
                    InPlaceWrite* inPlace = nullptr);
// The same with the content written by fill, which puts at most length bytes at fd's position
// (0, or errno when it could not); the file is what it put, room being shown for length.
using FillFile = std::function<int(int fd)>;
bool WriteWholeFileFrom(const std::string& path, size_t length, const FillFile& fill, std::string* errorText,
                        InPlaceWrite* inPlace = nullptr);
// Writes every byte to fd: 0, or errno.
int WriteBytes(int fd, const void* bytes, size_t length);

// Streams for files written piece by piece; "\n" is written as CR LF by text streams.
// - Replace ("w"): a file that does not exist is created at the open and written in place; one
//   that exists gets a replacement, put in its place when the stream is closed whole (until then
//   readers see the old file).
// - Whole: a replacement even when no file exists yet, so the file appears only whole.
// - Update ("r+", else "w+"): the file itself, created when missing.
// - Append: the end of the file itself.
// A file that the stream created and that did not get a whole content is removed at its close.
// Replacements never show in FindEntries. A read-only file is refused, as WriteWholeFile
// refuses it. An existing file that gets no replacement (Replace, Whole) is, with inPlace,
// opened itself and emptied at the open, as "w" empties it.
enum class WriteKind { Replace, Whole, Update, Append };
struct WriteStream;
// Null on failure, errorText then holding the reason.
WriteStream* OpenWriteStream(const std::string& path, WriteKind kind, bool text, std::string* errorText,
                             std::string* inPlace = nullptr);
FILE* StreamOf(WriteStream* writer);
// Starts a stream that writes a replacement, a file it created or a file it emptied at its open,
// again from empty at position 0, what was written so far being dropped. False, changing nothing,
// for a stream that writes an existing file's content itself (Update, Append), whose writes
// cannot be taken back.
bool EmptyWriteStream(WriteStream* writer);
// Empties the file a stream writes itself (Update) and starts it again at position 0, as a file
// opened "w+" starts: its old content is gone at once. For where no replacement can be made.
// False, errorText then holding why, when the file cannot be cut.
bool EmptyFileItself(WriteStream* writer, std::string* errorText);
// Removes the files of the writes still under way (replacements not yet in place, files created
// by streams not yet closed), so a process that ends without finishing them leaves the old files
// as they were and nothing half-written beside them; such a write can no longer take its file's
// place. For the way out of a process that ends by a signal: it touches no stream, and drops
// nothing when another thread is opening or closing a write at that moment.
void DropUnfinishedWrites();
// Closes the stream and frees the writer. With keep, a replacement is put in place when every
// write succeeded; without it the replacement (or a file the stream created) is dropped and the
// old file stays. False when a write failed or the file could not be put in place; errorText then
// holds why. The disk is not waited for, as in WriteWholeFile.
bool CloseWriteStream(WriteStream* writer, bool keep, std::string* errorText);
// Removes, in folder and the folders below it, the replacements that processes ended before they
// finished (on file systems where replacements have names); those of running processes stay.
void RemoveStaleWrites(const std::string& folder);
// For tests: replacements take names, as on file systems without unnamed files.
void UseNamedReplacements(bool named);
// A write past the process's file-size limit fails (EFBIG), as on a full disk, instead of ending
// the process.
void FailWritesPastSizeLimit();

// Attribute bits in the engine's numbering (1 read-only, 2 hidden, 16 folder, 32 archive);
// -1 when the path does not exist.
constexpr int kAttrReadOnly = 1;
constexpr int kAttrHidden = 2;
constexpr int kAttrDirectory = 16;
constexpr int kAttrArchive = 32;
int Attributes(const std::string& path);

struct FoundEntry {
  std::string name;
  int attributes;
};
// The entries of folder whose names match the wildcard mask ("*", "?"); "*.*" matches every name.
std::vector<FoundEntry> FindEntries(const std::string& folder, const std::string& mask);

// The program a name starts, as the desktop's shell finds it: the name taken relative to the
// folder (empty: the current one), else, for a name without a separator, the first match on PATH.
// Only a regular file with execute permission counts. Its absolute path, or empty.
std::string FindProgram(const std::string& name, const std::string& folder);
// Starts argv[0] (searched on PATH) with the argument vector, never through a shell, in the
// working folder (empty: the current one). With wait, returns when the program has ended,
// calling pump about every 50 ms meanwhile; a pump that answers false ends the wait there, the
// program going on by itself (it is reaped later). False when it does not start.
// The program inherits none of the runner's state: every signal has its default action and none
// is blocked, and it is given no descriptor but the standard input, output and error.
bool Spawn(const std::vector<std::string>& argv, const std::string& workingFolder, bool wait, bool (*pump)());
// Opens a document, folder or URL with the desktop's handler (xdg-open, target as one argument),
// started as Spawn starts programs, and waits for it for at most `patience`, calling pump
// meanwhile (as Spawn does: false ends the wait). False when it does not start, or ends within
// that time with a failure (a status other than 0, or a signal). An opener still running then
// counts as having opened the target (it may be running the application itself); it is reaped
// later.
bool OpenWithDesktop(const std::string& target, const std::string& workingFolder, std::chrono::milliseconds patience,
                     bool (*pump)());
// Reaps programs started without waiting that have ended since.
void ReapFinishedPrograms();

// This process's command line as started; empty when it cannot be read.
std::vector<std::string> CommandLine();

// A text file read as the game's files expect: CR LF reads as "\n", and the byte 0x1A ends the
// text (text written goes through OpenWriteStream). Null on failure.
FILE* OpenTextReader(const std::string& path);

}  // namespace PlatformFiles
