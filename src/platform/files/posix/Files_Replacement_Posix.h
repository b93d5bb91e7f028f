// Replacement files of the POSIX file backend: the new content of an existing file, written
// beside it where no one sees it and put in its place whole. Where the file system makes unnamed
// files (O_TMPFILE) the replacement has no name until it is put in place; elsewhere it has a
// short name of the runner's own that never depends on the target's length, is hidden from the
// game's searches, and is locked while written, so that one left by a killed process is known as
// stale and removed at the next start.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace PlatformFiles {

struct Replacement {
  int fd = -1;
  std::string target;
  std::string named;  // the replacement's own path while it has one
};

// Opens a replacement of target, readable and writable, with the permissions given and, when
// old is not null, the old file's owner and group where this process may give them. 0, or errno.
int BeginReplacement(const std::string& target, const struct stat* old, mode_t mode, Replacement* out);
// Puts the replacement in target's place and closes it; 0, or errno (then the old file stays and
// the replacement is gone).
int CommitReplacement(Replacement* r);
// Closes and drops the replacement; the old file stays.
void AbandonReplacement(Replacement* r);

// A file that exists only while a write is under way: removed by DropUnfinishedWrites until it
// is Finished.
void Unfinished(const std::string& path);
void Finished(const std::string& path);

// Whether a file name is one of the runner's named replacements.
bool IsReplacementName(const char* name);

}  // namespace PlatformFiles
