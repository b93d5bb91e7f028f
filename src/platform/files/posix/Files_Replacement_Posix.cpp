// Replacement files: unnamed where the file system allows, else named and locked while written.
#include "platform/files/posix/Files_Replacement_Posix.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files/Platform_Files.h"

namespace PlatformFiles {

namespace {

constexpr char kNamePrefix[] = ".unfinished-";
constexpr size_t kPrefixLength = sizeof kNamePrefix - 1;
constexpr size_t kRandomLength = 8;
constexpr char kNameAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameTries = 100;

std::atomic<bool> g_forceNamed{false};

// The files of the writes under way, for a process that ends before they are done.
std::mutex g_unfinishedLock;
std::vector<std::string> g_unfinished;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A name of the runner's own, of one length whatever the target's, so that every name the file
// system takes can still be replaced.
std::string ReplacementName() {
  unsigned char bytes[kRandomLength];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  std::string name = kNamePrefix;
  for (size_t i = 0; i < kRandomLength; ++i) name += kNameAlphabet[bytes[i] % (sizeof kNameAlphabet - 1)];
  return name;
}

// Unnamed files are put in place through their /proc descriptor link.
bool UnnamedFilesUsable() {
  static const bool usable = access("/proc/self/fd", X_OK) == 0;
  return usable && !g_forceNamed;
}

// The error a file system or kernel without unnamed files answers O_TMPFILE with.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A new named file in folder, listed as unfinished; -1 with errno.
int CreateNamed(const std::string& folder, mode_t mode, std::string* path) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string candidate = folder + "/" + ReplacementName();
    std::lock_guard<std::mutex> guard(g_unfinishedLock);
    int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      g_unfinished.push_back(candidate);
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Gives the unnamed file at fd a name of its own in folder, listed as unfinished; 0 or errno.
int LinkNamed(int fd, const std::string& folder, std::string* path) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string candidate = folder + "/" + ReplacementName();
    std::lock_guard<std::mutex> guard(g_unfinishedLock);
    if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      g_unfinished.push_back(candidate);
      *path = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The old file's owner and group, as far as this process may give them (root gives both; a user
// gives a group of its own), then its permissions, which a change of owner may have cut.
void KeepOwnerAndMode(int fd, const struct stat* old, mode_t mode) {
  struct stat now {};
  if (old && fstat(fd, &now) == 0 && (now.st_uid != old->st_uid || now.st_gid != old->st_gid)) {
    if (fchown(fd, old->st_uid, old->st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old->st_gid);
  }
  fchmod(fd, mode);
}

int RemoveIfStale(const char* path, const struct stat*, int type, struct FTW* at) {
  if (type != FTW_F || !IsReplacementName(path + at->base)) return 0;
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  // A replacement that another running process still writes is locked.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path);
  close(fd);
  return 0;
}

}  // namespace

int BeginReplacement(const std::string& target, const struct stat* old, mode_t mode, Replacement* out) {
  std::string folder = FolderOf(target);
  Replacement r;
  r.target = target;
  if (UnnamedFilesUsable()) {
    r.fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (r.fd < 0 && !NoUnnamedFiles(errno)) return errno;
  }
  if (r.fd < 0) {
    r.fd = CreateNamed(folder, mode, &r.named);
    if (r.fd < 0) return errno;
  }
  // Held until the replacement is closed: the next start's clean-up leaves a locked one alone.
  flock(r.fd, LOCK_EX | LOCK_NB);
  KeepOwnerAndMode(r.fd, old, mode);
  *out = std::move(r);
  return 0;
}

int CommitReplacement(Replacement* r) {
  int error = 0;
  if (r->named.empty()) error = LinkNamed(r->fd, FolderOf(r->target), &r->named);
  // Removed from the list only once renamed: a signal in between removes a name that is gone.
  if (error == 0 && rename(r->named.c_str(), r->target.c_str()) != 0) error = errno;
  if (error != 0 && !r->named.empty()) unlink(r->named.c_str());
  if (!r->named.empty()) Finished(r->named);
  r->named.clear();
  if (close(r->fd) != 0 && error == 0) error = errno;
  r->fd = -1;
  return error;
}

void AbandonReplacement(Replacement* r) {
  if (!r->named.empty()) {
    unlink(r->named.c_str());
    Finished(r->named);
    r->named.clear();
  }
  if (r->fd >= 0) close(r->fd);
  r->fd = -1;
}

void Unfinished(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_unfinishedLock);
  g_unfinished.push_back(path);
}

void Finished(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_unfinishedLock);
  for (size_t i = 0; i < g_unfinished.size(); ++i) {
    if (g_unfinished[i] != path) continue;
    g_unfinished.erase(g_unfinished.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

bool IsReplacementName(const char* name) {
  if (std::strncmp(name, kNamePrefix, kPrefixLength) != 0 || std::strlen(name) != kPrefixLength + kRandomLength)
    return false;
  for (const char* c = name + kPrefixLength; *c; ++c)
    if (!std::strchr(kNameAlphabet, *c)) return false;
  return true;
}

void DropUnfinishedWrites() {
  // The thread a signal stopped may hold the list: then nothing is dropped rather than waiting.
  std::unique_lock<std::mutex> guard(g_unfinishedLock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  for (const std::string& path : g_unfinished) unlink(path.c_str());
  g_unfinished.clear();
}

void RemoveStaleWrites(const std::string& folder) {
  if (!folder.empty()) nftw(folder.c_str(), RemoveIfStale, 16, FTW_PHYS);
}

void UseNamedReplacements(bool named) { g_forceNamed = named; }

}  // namespace PlatformFiles
