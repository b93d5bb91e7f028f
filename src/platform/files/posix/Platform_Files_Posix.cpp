// POSIX backend of the file-system and process services.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/files/Platform_Files.h"
#include "platform/files/posix/Files_Replacement_Posix.h"

extern char** environ;

namespace PlatformFiles {

namespace {

std::vector<pid_t> g_unwaitedChildren;

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Removes every entry of the open folder, then nothing else; the caller removes the folder.
bool DeleteFolderContent(int folderFd) {
  struct stat folderStat;
  // A folder without write or search permission for us cannot be emptied; grant it first.
  if (fstat(folderFd, &folderStat) == 0 && (folderStat.st_mode & S_IRWXU) != S_IRWXU)
    fchmod(folderFd, folderStat.st_mode | S_IRWXU);
  int listFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) return false;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return false;
  }
  bool ok = true;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st;
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      int childFd = openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (childFd < 0) {
        ok = false;
        break;
      }
      bool childOk = DeleteFolderContent(childFd);
      close(childFd);
      if (!childOk || unlinkat(folderFd, name, AT_REMOVEDIR) != 0) {
        ok = false;
        break;
      }
    } else if (unlinkat(folderFd, name, 0) != 0) {
      ok = false;
      break;
    }
  }
  closedir(dir);
  return ok;
}

struct TextStream {
  FILE* file;
  bool pendingCR;
  bool stopped;  // the 0x1A end mark was read
};

ssize_t TextRead(void* cookie, char* buffer, size_t size) {
  auto* s = static_cast<TextStream*>(cookie);
  size_t n = 0;
  while (n < size && !s->stopped) {
    int c = getc(s->file);
    if (c == EOF || c == 0x1A) {
      if (c == 0x1A) s->stopped = true;
      if (s->pendingCR) {
        buffer[n++] = '\r';
        s->pendingCR = false;
      }
      break;
    }
    if (s->pendingCR) {
      s->pendingCR = false;
      if (c == '\n') {
        buffer[n++] = '\n';
        continue;
      }
      buffer[n++] = '\r';
      if (n == size) {
        ungetc(c, s->file);
        break;
      }
    }
    if (c == '\r') {
      s->pendingCR = true;
      continue;
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (n == 0 && ferror(s->file)) return -1;
  return static_cast<ssize_t>(n);
}

int TextClose(void* cookie) {
  auto* s = static_cast<TextStream*>(cookie);
  int rc = fclose(s->file);
  delete s;
  return rc == 0 ? 0 : EOF;
}

// The user's home as the system records it, for processes started without HOME (services, some
// launchers); empty when the user has no entry or no absolute home.
std::string PasswordDatabaseHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found || !found->pw_dir || found->pw_dir[0] != '/') return std::string();
  return std::string(found->pw_dir);
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file a write of path meets, as WriteRefusal saw it.
struct Existing {
  bool exists = false;  // a regular file is there
  struct stat st {};
  // The permissions a replacement takes: the old file's, else the usual ones.
  mode_t Mode() const { return exists ? st.st_mode & 0777 : CreationMode(); }
  const struct stat* Old() const { return exists ? &st : nullptr; }
};

// Why the file at path, whose status is st, must not be written (0: it may). A file without its
// owner's write permission is read-only to every writer, whoever runs the program, as a
// read-only attribute is; one that does not open for writing is not ours to replace. found
// receives what is there.
int Refusal(const std::string& path, const struct stat& st, Existing* found) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return 0;
  if (!(st.st_mode & S_IWUSR)) return EACCES;
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  found->exists = true;
  found->st = st;
  return 0;
}

// As Refusal, for whatever is at path now (nothing there: 0).
int WriteRefusal(const std::string& path, Existing* found) {
  found->exists = false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? Refusal(path, st, found) : 0;
}

// The file a write of path changes into target: a symbolic link's target, so that the link stays
// a link. Returns WriteRefusal's answer for it.
int LookAtTarget(const std::string& path, std::string* target, Existing* found) {
  found->exists = false;
  *target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  if (!S_ISLNK(st.st_mode)) return Refusal(path, st, found);
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) *target = resolved;
  return WriteRefusal(*target, found);
}

// False with errno set when not every byte reached the file.
bool WriteAll(int fd, const char* bytes, size_t length) {
  size_t written = 0;
  while (written < length) {
    ssize_t n = write(fd, bytes + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// File systems on which writing over a file's bytes may need fresh room: copy-on-write ones
// (btrfs, bcachefs, ZFS, and the log-structured F2FS and NILFS), and those whose store is not
// known here (FUSE, overlays, network file systems), which may be copy-on-write underneath.
bool OverwritesNeedFreshRoom(int fd) {
  struct statfs fsInfo {};
  if (fstatfs(fd, &fsInfo) != 0) return true;
  switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0x9123683EUL:  // btrfs
    case 0xCA451A4EUL:  // bcachefs
    case 0x2FC12FC1UL:  // ZFS
    case 0xF2F52010UL:  // F2FS
    case 0x3434UL:      // NILFS
    case 0x65735546UL:  // FUSE
    case 0x794C7630UL:  // overlay
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9p
      return true;
    default:
      return false;
  }
}

bool NoReservations(int error) { return error == EOPNOTSUPP || error == ENOSYS; }

int Reserve(int fd, int mode, off_t at, size_t length) {
  int r;
  do r = fallocate(fd, mode, at, static_cast<off_t>(length));
  while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

// Where the file system takes no reservation: its free room must hold the bytes needed.
int FreeRoomHolds(int fd, size_t needed) {
  struct statvfs room {};
  if (fstatvfs(fd, &room) != 0) return errno;
  unsigned long long free = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
  return free >= needed ? 0 : ENOSPC;
}

// Makes sure the file at fd (whose status is st) has room for length bytes written over it from
// its start, changing nothing of its content or size: 0, or errno (ENOSPC: no room shown).
int TakeRoom(int fd, const struct stat& st, size_t length) {
  if (length == 0) return 0;
  // A reservation kept beside the file's size need not obey the file-size limit (ext4, btrfs);
  // the write does.
  struct rlimit cap {};
  if (getrlimit(RLIMIT_FSIZE, &cap) == 0 && cap.rlim_cur != RLIM_INFINITY && length > cap.rlim_cur) return EFBIG;
  if (!OverwritesNeedFreshRoom(fd)) {
    int error = Reserve(fd, FALLOC_FL_KEEP_SIZE, 0, length);
    if (!NoReservations(error)) return error;
    // Bytes that go where the file's own blocks lie need no more room.
    size_t held = static_cast<size_t>(st.st_blocks) * 512;
    return FreeRoomHolds(fd, length > held ? length - held : 0);
  }
  // Room for a whole new copy, past the file's end where nothing of it lies; given back before
  // the write, so that the write finds it free. Twice the content: room given back is free
  // again only once the file system's current transaction has ended (btrfs), and the write
  // must find room beside it.
  const size_t wanted = length > SIZE_MAX / 2 ? length : 2 * length;
  const off_t align = 1 << 20;
  off_t scratch = (std::max<off_t>(st.st_size, static_cast<off_t>(st.st_blocks) * 512) / align + 1) * align;
  int error = Reserve(fd, FALLOC_FL_KEEP_SIZE, scratch, wanted);
  if (NoReservations(error)) return FreeRoomHolds(fd, wanted);
  if (error != 0) return error;
  if (Reserve(fd, FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE, scratch, wanted) != 0 &&
      ftruncate(fd, st.st_size) != 0)
    return errno;
  return 0;
}

// The content written over the existing file at target from its start, the file then cut to
// its length; for where no replacement can be made beside it. 0, or errno: the file is untouched
// when no room was shown, else it keeps what was written (cut there, as "w" would leave it).
// *touched tells whether the old content was changed.
int OverwriteItself(const std::string& target, size_t length, const FillFile& fill, bool* touched) {
  *touched = false;
  int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int error = fstat(fd, &st) == 0 ? TakeRoom(fd, st, length) : errno;
  if (error == 0) {
    error = fill(fd);
    off_t done = std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0);
    // A fill that failed before its first byte changed nothing: the file keeps its length.
    *touched = error == 0 || done != 0;
    if (ftruncate(fd, *touched ? done : st.st_size) != 0 && error == 0) error = errno;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

struct WriteStream {
  FILE* stream = nullptr;
  int fd = -1;  // the file written: the replacement's, else the file's own
  bool text = false;
  int error = 0;             // the reason of the first write that failed
  std::string path;          // where the file ends up
  Replacement replacement;   // in use when replacing
  bool replacing = false;
  bool created = false;      // the stream made the file at path and writes it in place
  bool emptied = false;      // the stream emptied the existing file at its open, getting no replacement
};

namespace {

// A failed write answers 0, never a negative count: the C library takes the count as unsigned
// and would read past the caller's bytes.
ssize_t StreamWrite(void* cookie, const char* buffer, size_t size) {
  auto* w = static_cast<WriteStream*>(cookie);
  if (w->error != 0) return 0;
  bool ok;
  if (w->text) {
    std::string out;
    out.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i) {
      if (buffer[i] == '\n') out += '\r';
      out += buffer[i];
    }
    ok = WriteAll(w->fd, out.data(), out.size());
  } else {
    ok = WriteAll(w->fd, buffer, size);
  }
  if (!ok) {
    w->error = errno;
    return 0;
  }
  return static_cast<ssize_t>(size);
}

ssize_t StreamRead(void* cookie, char* buffer, size_t size) {
  auto* w = static_cast<WriteStream*>(cookie);
  ssize_t n;
  do n = read(w->fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
  auto* w = static_cast<WriteStream*>(cookie);
  off_t at = lseek(w->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// The descriptor outlives the stream: CloseWriteStream decides what becomes of the file.
int StreamClose(void*) { return 0; }

}  // namespace

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return std::string();
  return std::string(buffer);
}

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string UserDataRoot(bool roaming) {
  std::string xdg = EnvOrEmpty(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg;  // relative values are ignored, as the XDG rules ask
  std::string home = EnvOrEmpty("HOME");
  if (home.empty()) home = PasswordDatabaseHome();
  if (home.empty()) return std::string();
  return home + (roaming ? "/.config" : "/.local/share");
}

std::string TempRoot() {
  std::string root = EnvOrEmpty("TMPDIR");
  return root.empty() ? std::string("/tmp") : root;
}

std::string MakeUniqueDirectory(const std::string& root, const std::string& prefix) {
  std::string pattern = root + "/" + prefix + "XXXXXX";
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  if (!mkdtemp(text.data())) return std::string();
  return std::string(text.data());
}

PathKind KindOf(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  return PathKind::Other;
}

bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool DirectoryCanBeMade(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::string folder = path;
  bool existing = true;  // path itself, not a parent
  while (true) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      return existing || access(folder.c_str(), W_OK | X_OK) == 0;
    }
    if (errno != ENOENT || folder == "/") return false;  // ENOTDIR: a file stands in the way
    folder.erase(folder.find_last_of('/') + 1);
    existing = false;
  }
}

bool DeleteTree(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = DeleteFolderContent(fd);
  close(fd);
  return ok && rmdir(path.c_str()) == 0;
}

std::string ResolveLinks(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::string();
  std::string head = path;
  std::string tail;
  while (true) {
    char resolved[PATH_MAX];
    if (realpath(head.c_str(), resolved)) {
      std::string result(resolved);
      if (!tail.empty()) result += (result == "/" ? "" : "/") + tail;
      return result;
    }
    // Something that exists but does not resolve (a dangling link, a loop) could lead anywhere
    // once it is created through: refuse it.
    struct stat st;
    if (lstat(head.c_str(), &st) == 0 || errno != ENOENT) return std::string();
    size_t slash = head.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    std::string last = head.substr(slash + 1);
    tail = tail.empty() ? last : last + "/" + tail;
    head = slash == 0 ? std::string("/") : head.substr(0, slash);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string FindIgnoringCase(const std::string& base, const std::string& relative) {
  std::string current = base;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string exact = current + "/" + part;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
      current = exact;
      continue;
    }
    DIR* dir = opendir(current.c_str());
    if (!dir) return std::string();
    std::string match;
    while (struct dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, part.c_str()) == 0) {
        match = entry->d_name;
        break;
      }
    }
    closedir(dir);
    if (match.empty()) return std::string();
    current += "/" + match;
  }
  return current;
}

int WriteBytes(int fd, const void* bytes, size_t length) {
  return WriteAll(fd, static_cast<const char*>(bytes), length) ? 0 : errno;
}

bool WriteWholeFile(const std::string& path, const void* bytes, size_t length, std::string* errorText,
                    InPlaceWrite* inPlace) {
  return WriteWholeFileFrom(path, length, [&](int fd) { return WriteBytes(fd, bytes, length); }, errorText, inPlace);
}

bool WriteWholeFileFrom(const std::string& path, size_t length, const FillFile& fill, std::string* errorText,
                        InPlaceWrite* inPlace) {
  auto fail = [&](int error) {
    if (errorText) *errorText = std::strerror(error);
    return false;
  };
  if (inPlace) *inPlace = InPlaceWrite{};
  std::string target;
  Existing old;
  if (int refusal = LookAtTarget(path, &target, &old)) return fail(refusal);
  Replacement r;
  if (int error = BeginReplacement(target, old.Old(), old.Mode(), &r)) {
    if (!inPlace || !old.exists) return fail(error);
    inPlace->why = std::strerror(error);
    bool touched = false;
    int itself = OverwriteItself(target, length, fill, &touched);
    inPlace->oldKept = !touched;
    return itself == 0 || fail(itself);
  }
  if (int error = fill(r.fd)) {
    AbandonReplacement(&r);
    return fail(error);
  }
  if (int error = CommitReplacement(&r)) return fail(error);
  return true;
}

namespace {

// Opens the file at target itself for the stream: a missing one is created (and listed as
// unfinished until the stream is closed). 0 or errno.
int OpenInPlace(WriteStream* w, WriteKind kind) {
  if (kind == WriteKind::Append) {
    w->fd = open(w->path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return w->fd < 0 ? errno : 0;
  }
  if (kind == WriteKind::Update) {
    w->fd = open(w->path.c_str(), O_RDWR | O_CLOEXEC);
    if (w->fd >= 0 || errno != ENOENT) return w->fd < 0 ? errno : 0;
  }
  w->fd = open(w->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (w->fd < 0) return errno;
  w->created = true;
  Unfinished(w->path);
  return 0;
}

// Removes the file the stream created, unless another has taken its name since.
void RemoveCreated(WriteStream* w) {
  struct stat mine {};
  struct stat there {};
  if (fstat(w->fd, &mine) == 0 && lstat(w->path.c_str(), &there) == 0 && mine.st_ino == there.st_ino &&
      mine.st_dev == there.st_dev)
    unlink(w->path.c_str());
}

}  // namespace

WriteStream* OpenWriteStream(const std::string& path, WriteKind kind, bool text, std::string* errorText,
                             std::string* inPlace) {
  auto fail = [&](int error) -> WriteStream* {
    if (errorText) *errorText = std::strerror(error);
    return nullptr;
  };
  if (inPlace) inPlace->clear();
  if (path.empty()) return fail(ENOENT);
  std::string target;
  Existing old;
  if (int refusal = LookAtTarget(path, &target, &old)) return fail(refusal);
  auto* writer = new WriteStream;
  writer->text = text;
  writer->path = target;
  bool replace = kind == WriteKind::Whole || (kind == WriteKind::Replace && old.exists);
  int error = replace ? 0 : OpenInPlace(writer, kind);
  // Made by another between the look and the open: replaced as an existing file is.
  if (error == EEXIST && kind == WriteKind::Replace) {
    error = WriteRefusal(target, &old);
    if (error == 0 && !old.exists) error = EEXIST;  // not a file (a dangling link)
    replace = error == 0;
  }
  if (replace) {
    error = BeginReplacement(target, old.Old(), old.Mode(), &writer->replacement);
    writer->fd = writer->replacement.fd;
    writer->replacing = error == 0;
    if (error != 0 && inPlace && old.exists) {
      writer->fd = open(target.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
      if (writer->fd >= 0) {
        *inPlace = std::strerror(error);
        writer->emptied = true;
        error = 0;
      }
    }
  }
  if (error != 0) {
    delete writer;
    return fail(error);
  }
  cookie_io_functions_t io{};
  io.write = StreamWrite;
  io.read = StreamRead;
  io.seek = StreamSeek;
  io.close = StreamClose;
  // Written files read back what was written so far, as a file opened "w+" does.
  writer->stream = fopencookie(writer, kind == WriteKind::Append ? "a" : "w+", io);
  if (!writer->stream) {
    error = errno;
    CloseWriteStream(writer, false, nullptr);
    return fail(error);
  }
  return writer;
}

FILE* StreamOf(WriteStream* writer) { return writer ? writer->stream : nullptr; }

namespace {

// Cuts the file the stream writes to nothing and puts the stream at its start; errno when the
// file cannot be cut.
int Restart(WriteStream* writer) {
  std::fflush(writer->stream);  // what it held is dropped with the rest
  std::clearerr(writer->stream);
  writer->error = ftruncate(writer->fd, 0) == 0 ? 0 : errno;
  std::fseek(writer->stream, 0, SEEK_SET);
  return writer->error;
}

}  // namespace

bool EmptyWriteStream(WriteStream* writer) {
  if (!writer || (!writer->replacing && !writer->created && !writer->emptied)) return false;
  Restart(writer);
  return true;
}

bool EmptyFileItself(WriteStream* writer, std::string* errorText) {
  if (!writer) return false;
  int error = Restart(writer);
  if (error != 0 && errorText) *errorText = std::strerror(error);
  // Its content is now the stream's own, so a later rewrite starts it again.
  if (error == 0) writer->emptied = true;
  return error == 0;
}

bool CloseWriteStream(WriteStream* writer, bool keep, std::string* errorText) {
  if (!writer) return false;
  // Flushing what the stream still holds goes through StreamWrite, which notes a failure.
  if (writer->stream && std::fclose(writer->stream) != 0 && writer->error == 0) writer->error = EIO;
  int error = writer->error;
  if (writer->replacing) {
    if (error == 0 && keep) error = CommitReplacement(&writer->replacement);
    else AbandonReplacement(&writer->replacement);
  } else {
    // A file the stream made holds no whole content unless every write reached it.
    if (writer->created && (error != 0 || !keep)) RemoveCreated(writer);
    if (writer->created) Finished(writer->path);
    if (writer->fd >= 0 && close(writer->fd) != 0 && error == 0) error = errno;
  }
  if (!keep) error = 0;  // nothing was to be written
  delete writer;
  if (error == 0) return true;
  if (errorText) *errorText = std::strerror(error);
  return false;
}

void FailWritesPastSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

int Attributes(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return -1;
  int bits = 0;
  if (S_ISDIR(st.st_mode)) bits |= kAttrDirectory;
  else bits |= kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) bits |= kAttrReadOnly;
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 1 && name[0] == '.' && name != "..") bits |= kAttrHidden;
  return bits;
}

std::vector<FoundEntry> FindEntries(const std::string& folder, const std::string& mask) {
  std::vector<FoundEntry> found;
  std::string pattern = mask == "*.*" ? std::string("*") : mask;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  while (struct dirent* entry = readdir(dir)) {
    if (fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0 || IsReplacementName(entry->d_name)) continue;
    int attributes = Attributes(folder + "/" + entry->d_name);
    if (attributes < 0) continue;  // a dangling link
    found.push_back({entry->d_name, attributes});
  }
  closedir(dir);
  return found;
}

namespace {

bool IsProgramFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& name, const std::string& folder) {
  if (name.empty()) return std::string();
  std::string path = name;
  if (path[0] != '/') {
    std::string base = folder.empty() || folder[0] != '/' ? CurrentDirectory() : std::string();
    if (!folder.empty()) base += base.empty() ? folder : "/" + folder;
    path = base + "/" + name;
  }
  if (IsProgramFile(path)) return path;
  if (name.find('/') != std::string::npos) return std::string();
  // Only absolute entries: an empty or relative one would name a folder relative to wherever the
  // program is started, and the folder given was looked at already.
  std::string search = EnvOrEmpty("PATH");
  for (size_t start = 0; start <= search.size();) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string entry = search.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/' && IsProgramFile(entry + "/" + name)) return entry + "/" + name;
    start = end + 1;
  }
  return std::string();
}

namespace {

// Starts the program as Spawn describes; -1 when it does not start. The runner's own descriptors
// are close-on-exec, but those it was itself given when it started are not: every descriptor
// past the standard three is closed in the child.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder) {
  if (argv.empty() || argv[0].empty()) return -1;
  ReapFinishedPrograms();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Signals the runner ignores (SIGPIPE once it has used networking) or blocks would otherwise
  // stay so in the program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t every, none;
  // Every signal, the C library's own two included: sigfillset leaves those out, and the program
  // would then start with them ignored, which no program started from a shell has.
  std::memset(&every, 0xff, sizeof every);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

bool Spawn(const std::vector<std::string>& argv, const std::string& workingFolder, bool wait, bool (*pump)()) {
  pid_t pid = StartProgram(argv, workingFolder);
  if (pid < 0) return false;
  while (wait) {
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (pump && !pump()) break;
    usleep(50000);
  }
  g_unwaitedChildren.push_back(pid);
  return true;
}

bool OpenWithDesktop(const std::string& target, const std::string& workingFolder, std::chrono::milliseconds patience,
                     bool (*pump)()) {
  if (target.empty()) return false;
  // A target that starts with "-" would be read as an option of the opener.
  std::string operand = target[0] == '-' ? "./" + target : target;
  pid_t pid = StartProgram({"xdg-open", operand}, workingFolder);
  if (pid < 0) return false;
  const auto end = std::chrono::steady_clock::now() + patience;
  while (true) {
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return true;  // not ours to wait for any more
    if (std::chrono::steady_clock::now() >= end || (pump && !pump())) break;
    usleep(10000);
  }
  g_unwaitedChildren.push_back(pid);
  return true;
}

void ReapFinishedPrograms() {
  for (size_t i = 0; i < g_unwaitedChildren.size();) {
    int status;
    pid_t done = waitpid(g_unwaitedChildren[i], &status, WNOHANG);
    if (done == 0) {
      ++i;
      continue;
    }
    g_unwaitedChildren.erase(g_unwaitedChildren.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::vector<std::string> CommandLine() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return args;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

FILE* OpenTextReader(const std::string& path) {
  if (path.empty()) return nullptr;
  FILE* raw = fopen(path.c_str(), "rbe");
  if (!raw) return nullptr;
  auto* state = new TextStream{raw, false, false};
  cookie_io_functions_t io{};
  io.read = TextRead;
  io.close = TextClose;
  FILE* stream = fopencookie(state, "r", io);
  if (!stream) {
    fclose(raw);
    delete state;
  }
  return stream;
}

}  // namespace PlatformFiles
