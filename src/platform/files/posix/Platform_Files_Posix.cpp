// POSIX backend of the file-system and process services.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/files/Platform_Files.h"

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

// The file a write of path changes: a symbolic link's target, so that the link stays a link.
std::string WriteTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Why the file at path must not be replaced (0: it may, or it does not exist). A file without
// its owner's write permission is read-only to every writer, whoever runs the program, as a
// read-only attribute is; one that does not open for writing is not ours to replace. keptMode
// receives the permissions the new file takes: the old file's, else the usual ones.
int WriteRefusal(const std::string& path, mode_t* keptMode) {
  *keptMode = CreationMode();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return 0;
  if (!(st.st_mode & S_IWUSR)) return EACCES;
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  *keptMode = st.st_mode & 0777;
  return 0;
}

// The temporary files of the writes under way, for a process that ends before they are done.
std::mutex g_unfinishedLock;
std::vector<std::string> g_unfinished;

// A new empty file beside path, named after it with six random characters; -1 with errno. It is
// listed as unfinished until Finished.
int CreateBeside(const std::string& path, mode_t mode, std::string* temporary) {
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  std::lock_guard<std::mutex> guard(g_unfinishedLock);
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  fchmod(fd, mode);
  *temporary = name.data();
  g_unfinished.push_back(*temporary);
  return fd;
}

// The temporary file leaves the list before it is renamed or removed.
void Finished(const std::string& temporary) {
  std::lock_guard<std::mutex> guard(g_unfinishedLock);
  for (size_t i = 0; i < g_unfinished.size(); ++i) {
    if (g_unfinished[i] != temporary) continue;
    g_unfinished.erase(g_unfinished.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// False with errno set when not every byte reached the file.
bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the file at path into fd and rewinds fd; a missing file copies as empty. False with errno.
bool CopyContent(const std::string& path, int fd) {
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT;
  char block[65536];
  bool ok = true;
  while (ok) {
    ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteAll(fd, block, static_cast<size_t>(n));
  }
  int error = errno;
  close(in);
  errno = error;
  return ok && lseek(fd, 0, SEEK_SET) == 0;
}

}  // namespace

struct WriteStream {
  FILE* stream = nullptr;
  int fd = -1;
  bool text = false;
  int error = 0;          // the reason of the first write that failed
  std::string path;       // where the file ends up
  std::string temporary;  // the file being written; empty when appending to the file itself
};

namespace {

ssize_t StreamWrite(void* cookie, const char* buffer, size_t size) {
  auto* w = static_cast<WriteStream*>(cookie);
  if (w->error != 0) return -1;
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
    return -1;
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

bool WriteWholeFile(const std::string& path, const void* bytes, size_t length, std::string* errorText) {
  auto fail = [&](int error) {
    if (errorText) *errorText = std::strerror(error);
    return false;
  };
  std::string target = WriteTarget(path);
  mode_t mode;
  if (int refusal = WriteRefusal(target, &mode)) return fail(refusal);
  std::string temporary;
  int fd = CreateBeside(target, mode, &temporary);
  if (fd < 0) return fail(errno);
  if (!WriteAll(fd, static_cast<const char*>(bytes), length) || fsync(fd) != 0) {
    int error = errno;
    close(fd);
    Finished(temporary);
    unlink(temporary.c_str());
    return fail(error);
  }
  Finished(temporary);
  if (close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    return fail(error);
  }
  return true;
}

WriteStream* OpenWriteStream(const std::string& path, WriteKind kind, bool text, std::string* errorText) {
  auto fail = [&](int error) -> WriteStream* {
    if (errorText) *errorText = std::strerror(error);
    return nullptr;
  };
  if (path.empty()) return fail(ENOENT);
  std::string target = WriteTarget(path);
  mode_t mode;
  if (int refusal = WriteRefusal(target, &mode)) return fail(refusal);
  auto* writer = new WriteStream;
  writer->text = text;
  writer->path = target;
  if (kind == WriteKind::Append) {
    writer->fd = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } else {
    writer->fd = CreateBeside(target, mode, &writer->temporary);
    if (writer->fd >= 0 && kind == WriteKind::Update && !CopyContent(target, writer->fd)) {
      int error = errno;
      close(writer->fd);
      Finished(writer->temporary);
      unlink(writer->temporary.c_str());
      delete writer;
      return fail(error);
    }
  }
  if (writer->fd < 0) {
    int error = errno;
    delete writer;
    return fail(error);
  }
  cookie_io_functions_t io{};
  io.write = StreamWrite;
  io.read = StreamRead;
  io.seek = StreamSeek;
  io.close = StreamClose;
  // Replaced files read back what was written so far, as a file opened "w+" does.
  writer->stream = fopencookie(writer, kind == WriteKind::Append ? "a" : "w+", io);
  if (!writer->stream) {
    int error = errno;
    close(writer->fd);
    if (!writer->temporary.empty()) {
      Finished(writer->temporary);
      unlink(writer->temporary.c_str());
    }
    delete writer;
    return fail(error);
  }
  return writer;
}

void DropUnfinishedWrites() {
  // The thread a signal stopped may hold the list: then nothing is dropped rather than waiting.
  std::unique_lock<std::mutex> guard(g_unfinishedLock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  for (const std::string& temporary : g_unfinished) unlink(temporary.c_str());
  g_unfinished.clear();
}

FILE* StreamOf(WriteStream* writer) { return writer ? writer->stream : nullptr; }

bool CloseWriteStream(WriteStream* writer, bool keep, std::string* errorText) {
  if (!writer) return false;
  // Flushing what the stream still holds goes through StreamWrite, which notes a failure.
  if (std::fclose(writer->stream) != 0 && writer->error == 0) writer->error = EIO;
  bool replacing = !writer->temporary.empty();
  int error = writer->error;
  // Only a replacing stream is made durable before it takes the old file's place.
  if (error == 0 && replacing && keep && fsync(writer->fd) != 0) error = errno;
  if (close(writer->fd) != 0 && error == 0) error = errno;
  if (replacing) {
    Finished(writer->temporary);
    if (error == 0 && keep && rename(writer->temporary.c_str(), writer->path.c_str()) != 0) error = errno;
    if (error != 0 || !keep) unlink(writer->temporary.c_str());
    if (!keep) error = 0;  // nothing was to be written
  }
  delete writer;
  if (error == 0) return true;
  if (errorText) *errorText = std::strerror(error);
  return false;
}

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
    if (fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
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
