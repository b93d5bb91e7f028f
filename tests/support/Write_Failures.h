// Ways for a test to make file writes fail the way a player's machine makes them fail, without
// privileges and on any machine:
// - FileSizeCap: while it lives, no file of this process grows past the given size; a write that
//   would fails (EFBIG) as a write on a full disk fails (ENOSPC).
// - ObeyPermissions: while it lives, this thread obeys permission bits even when it runs as root
//   (the capabilities that override them are lowered, and raised again after), so a read-only
//   folder cannot be written.
// - RunOnSmallFileSystem: runs a body in a child process in which a folder is a fresh file system
//   of a given size (a private tmpfs), and of a given number of files when one is given; where the
//   machine allows no such mount, the child says so.
// - RunOnSmallBtrfs: the same with a fresh copy-on-write file system (btrfs, made by mkfs.btrfs
//   in an image file on a loop device), for root where the machine has loop devices and btrfs.
// - FillFileSystem: takes every free block of a folder's file system.
// - GiveBackRoom: gives back part of what FillFileSystem took.
#pragma once
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Past the cap the kernel sends SIGXFSZ, whose default ends the process; ignored, the write
    // fails with EFBIG instead.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }
  bool active() const { return active_; }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = SIG_DFL;
  bool active_ = false;
};

class ObeyPermissions {
 public:
  ObeyPermissions() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, saved_, sizeof saved_);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) lowered[cap / 32].effective &= ~(1u << (cap % 32));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~ObeyPermissions() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  // False when the capabilities could not be lowered (then root still writes anywhere).
  bool active() const { return lowered_ || geteuid() != 0; }
  ObeyPermissions(const ObeyPermissions&) = delete;
  ObeyPermissions& operator=(const ObeyPermissions&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

// For a process that starts programs run as root which must obey permission bits too (a forked
// child, since it cannot be undone): the capabilities that override them leave its bounding set,
// so that no program it starts gets them. False when they could not be dropped.
inline bool DropPermissionOverridesForPrograms() {
  if (geteuid() != 0) return true;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  return true;
}

constexpr int kNoSmallFileSystem = 77;

// Creates empty files in folder until its file system has no free inode left.
inline void UseEveryInode(const std::string& folder) {
  for (int i = 0;; ++i) {
    std::ofstream fill(folder + "/fill" + std::to_string(i));
    if (!fill) break;
  }
}

// The ways a save folder takes no new file beside the files it holds: its file system has no free
// inode left, or it is read-only to its owner (an ObeyPermissions must then live, so that root is
// refused too). For a body of RunOnSmallFileSystem given `inodes`, after it made its files.
struct NoNewFiles {
  const char* label;
  size_t inodes;  // for RunOnSmallFileSystem; 0: as many as the size allows
  bool readOnlyFolder;
  const char* reason;  // the system's text for a file that cannot be made
  void Make(const std::string& folder) const {
    if (inodes) UseEveryInode(folder);
    if (readOnlyFolder) chmod(folder.c_str(), 0500);
  }
};
inline constexpr NoNewFiles kNoNewFiles[] = {
    {"no free inode", 64, false, "No space left on device"},
    {"a save folder that takes no new names", 0, true, "Permission denied"},
};

namespace detail {

inline bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// A private mount namespace (in a user namespace of its own when not root) whose mounts never
// reach the rest of the machine, and a tmpfs of the size (and, unless 0, of that many inodes,
// its root folder one of them) mounted on folder.
inline bool EnterPrivateMounts() {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline bool MountSmallFileSystem(const std::string& folder, size_t bytes, size_t inodes) {
  if (!EnterPrivateMounts()) return false;
  std::string options = "size=" + std::to_string(bytes);
  if (inodes) options += ",nr_inodes=" + std::to_string(inodes);
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Runs a program, its output dropped; true when it ran and exited 0.
inline bool RunQuietly(const std::vector<const char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A loop device over the image file, detached by itself once unmounted and closed: its open
// descriptor (to be closed once mounted), its path in *device; -1 when none can be had.
inline int AttachLoop(int imageFd, std::string* device) {
  int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return -1;
  int attached = -1;
  for (int attempt = 0; attempt < 20 && attached < 0; ++attempt) {
    int n = ioctl(control, LOOP_CTL_GET_FREE);
    if (n < 0) break;
    *device = "/dev/loop" + std::to_string(n);
    int fd = open(device->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) break;
    loop_config config{};
    config.fd = static_cast<__u32>(imageFd);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) attached = fd;  // another process may take it first
    else close(fd);
  }
  close(control);
  return attached;
}

// A private mount namespace with a fresh btrfs of the size mounted on folder (root only).
inline bool MountSmallBtrfs(const std::string& folder, size_t bytes) {
  if (geteuid() != 0 || !EnterPrivateMounts()) return false;
  char image[] = "/tmp/small-btrfs-XXXXXX";
  int fd = mkstemp(image);
  if (fd < 0) return false;
  bool made = ftruncate(fd, static_cast<off_t>(bytes)) == 0 && RunQuietly({"mkfs.btrfs", "-q", "-f", image});
  std::string device;
  int loop = made ? AttachLoop(fd, &device) : -1;
  unlink(image);  // the loop device holds it
  close(fd);
  bool mounted = loop >= 0 && mount(device.c_str(), folder.c_str(), "btrfs", 0, nullptr) == 0;
  if (loop >= 0) close(loop);
  return mounted;
}

inline int RunInChild(const std::function<bool()>& mount, const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (!mount()) _exit(kNoSmallFileSystem);
    int status = body();
    std::fflush(nullptr);
    _exit(status);
  }
  if (child < 0) return kNoSmallFileSystem;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace detail

// The child's exit status: the body's (0 when it held), or kNoSmallFileSystem.
inline int RunOnSmallFileSystem(const std::string& folder, size_t bytes, const std::function<int()>& body,
                                size_t inodes = 0) {
  return detail::RunInChild([&] { return detail::MountSmallFileSystem(folder, bytes, inodes); }, body);
}

// As RunOnSmallFileSystem, on a btrfs of 128 MB (about as small as its defaults allow).
inline int RunOnSmallBtrfs(const std::string& folder, const std::function<int()>& body) {
  return detail::RunInChild([&] { return detail::MountSmallBtrfs(folder, 128u << 20); }, body);
}
inline constexpr const char* kNoBtrfs = "no btrfs can be made and mounted here (root, loop devices, mkfs.btrfs)";

// Writes into folder until its file system has no free block left, and lets a copy-on-write one
// settle (syncfs) so that it counts no room it would give back later.
inline void FillFileSystem(const std::string& folder) {
  const std::string block(64 * 1024, 'f');
  for (int round = 0; round < 3; ++round) {
    std::string path = folder + "/blocks" + std::to_string(round);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (size_t size = block.size(); size >= 512; size /= 8)
      while (write(fd, block.data(), size) > 0) {
      }
    syncfs(fd);
    close(fd);
  }
}

// Gives back up to `bytes` of the room FillFileSystem took (of its first file) and lets the file
// system settle, so that it counts the room as free.
inline void GiveBackRoom(const std::string& folder, off_t bytes) {
  const std::string blocks = folder + "/blocks0";
  struct stat st {};
  if (stat(blocks.c_str(), &st) != 0) return;
  truncate(blocks.c_str(), st.st_size > bytes ? st.st_size - bytes : 0);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

}  // namespace testsupport
