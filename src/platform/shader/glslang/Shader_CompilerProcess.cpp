#include "platform/shader/glslang/Shader_CompilerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr size_t kStackBytes = size_t{512} << 20;
// How often a waiting parent looks at the clock, the quit request and the child's memory.
constexpr int kTickMilliseconds = 100;
// The child's exit status when the program needed more memory than it may take.
constexpr int kOutOfMemoryStatus = 3;
// A request carries its bounds first: processor seconds (4 bytes) and memory bytes (8 bytes).
constexpr size_t kBoundsBytes = 12;

// Under AddressSanitizer the heap lies in space reserved when the program started, so a bound on
// the address space would not bound it: the parent watches the child's resident memory instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBoundAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBoundAddressSpace = false;
#else
constexpr bool kBoundAddressSpace = true;
#endif
#else
constexpr bool kBoundAddressSpace = true;
#endif

using Clock = std::chrono::steady_clock;

void PutNumber(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetNumber(const std::string& in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return value;
}

// The n-th field of /proc/<pid>/statm in bytes (0 the size of the address space, 1 the resident
// part); 0 when it cannot be read.
size_t MemoryField(pid_t pid, int field) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  char* at = text;
  for (int i = 0; i < field; ++i) strtoull(at, &at, 10);
  return static_cast<size_t>(strtoull(at, nullptr, 10)) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A message is its length (4 bytes, little-endian) and its bytes.
bool SendMessage(int fd, const std::string& message) {
  std::string header;
  PutNumber(header, message.size(), 4);
  return SendAll(fd, header.data(), 4) && SendAll(fd, message.data(), message.size());
}

// What ends a wait for the child's answer before it comes.
enum class Interruption { None, Closed, Late, OverMemory, Stopping };

// The parent's checks while it waits for an answer.
class Watch {
 public:
  Watch(const ShaderProcessLimits& limits, pid_t pid)
      : m_limits(limits),
        m_pid(pid),
        m_deadline(Clock::now() + std::chrono::seconds(limits.seconds)),
        m_baseline(kBoundAddressSpace ? 0 : MemoryField(pid, 1)) {}

  Interruption Check() const {
    if (m_limits.stopping && m_limits.stopping()) return Interruption::Stopping;
    if (Clock::now() >= m_deadline) return Interruption::Late;
    if (!kBoundAddressSpace && MemoryField(m_pid, 1) > m_baseline + m_limits.memoryBytes)
      return Interruption::OverMemory;
    return Interruption::None;
  }

 private:
  const ShaderProcessLimits& m_limits;
  pid_t m_pid;
  Clock::time_point m_deadline;
  size_t m_baseline;
};

// Reads exactly `size` bytes; without a watch it waits for them without end.
Interruption ReceiveAll(int fd, char* data, size_t size, const Watch* watch) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, watch ? kTickMilliseconds : -1);
    if (ready < 0 && errno != EINTR) return Interruption::Closed;
    if (ready <= 0) {  // a tick passed, or a signal came (a quit request among them)
      Interruption why = watch ? watch->Check() : Interruption::None;
      if (why != Interruption::None) return why;
      continue;
    }
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Interruption::Closed;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Interruption::None;
}

Interruption ReceiveMessage(int fd, std::string& message, const Watch* watch) {
  char header[4];
  Interruption why = ReceiveAll(fd, header, 4, watch);
  if (why != Interruption::None) return why;
  message.assign(GetNumber(std::string(header, 4), 0, 4), '\0');
  return ReceiveAll(fd, message.data(), message.size(), watch);
}

// The child's processor time may grow by `seconds` from now; past that the system ends it
// (SIGXCPU).
void BoundProcessorTime(uint32_t seconds) {
  rusage use{};
  rlimit limit{};
  if (getrusage(RUSAGE_SELF, &use) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0) return;
  rlim_t used = static_cast<rlim_t>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + 1;
  limit.rlim_cur = std::min<rlim_t>(used + seconds, limit.rlim_max);
  setrlimit(RLIMIT_CPU, &limit);
}

// The child's address space may grow by `bytes` from now; past that allocations fail.
void BoundAddressSpace(uint64_t bytes) {
  rlimit limit{};
  size_t size = MemoryField(getpid(), 0);
  if (!kBoundAddressSpace || size == 0 || getrlimit(RLIMIT_AS, &limit) != 0) return;
  limit.rlim_cur = std::min<rlim_t>(size + bytes, limit.rlim_max);
  setrlimit(RLIMIT_AS, &limit);
}

struct ServeJob {
  ShaderProcessServe serve;
  int fd;
};

// The child's requests, one at a time, until the parent closes its end.
void* ServeRequests(void* context) {
  const auto& job = *static_cast<const ServeJob*>(context);
  std::string message;
  while (ReceiveMessage(job.fd, message, nullptr) == Interruption::None && message.size() >= kBoundsBytes) {
    BoundProcessorTime(static_cast<uint32_t>(GetNumber(message, 0, 4)));
    BoundAddressSpace(GetNumber(message, 4, 8));
    std::string answer;
    try {
      answer = job.serve(message.substr(kBoundsBytes));
    } catch (const std::bad_alloc&) {
      _exit(kOutOfMemoryStatus);
    }
    if (!SendMessage(job.fd, answer)) break;
  }
  _exit(0);
}

void ResetSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void RunChild(ShaderProcessServe serve, int fd, pid_t parent) {
  // It dies with the thread that started it, which may have ended before this line.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
  ResetSignals();
  // Copies of the runner's files, sockets and standard output would keep them open (a reader of
  // the output or a peer would not see the end) for as long as the child lives.
  if (fd != 3) {
    dup2(fd, 3);
    fd = 3;
  }
  int null = open("/dev/null", O_RDWR);
  for (int standard = 0; standard < 3; ++standard) dup2(null, standard);
  close_range(4, ~0U, 0);
  // Running out of memory is the program's failure, told by the exit status, not the runner's.
  std::set_new_handler(nullptr);
  // A crash leaves no core file, nor a report by a dump handler the system pipes cores to.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_DUMPABLE, 0);
  ServeJob job{serve, fd};
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) == 0 && pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
      pthread_create(&thread, &attributes, ServeRequests, &job) == 0)
    pthread_join(thread, nullptr);
  ServeRequests(&job);  // without the deep stack when no thread could have it
  _exit(0);
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
  ShaderProcessServe serve = nullptr;
  pid_t owner = -1;  // the process that started it
};

// Forks from the calling thread: the child's parent-death signal follows that thread.
Child Start(ShaderProcessServe serve) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    RunChild(serve, fds[1], parent);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  return {pid, fds[0], serve, parent};
}

// Ends the child and gives its wait status: how it ended if it already had.
int Stop(Child& child) {
  close(child.fd);
  kill(child.pid, SIGKILL);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child = Child();
  return status;
}

// Reaps a child that ended while idle.
bool ReapedIdle(Child& child) {
  int status = 0;
  if (waitpid(child.pid, &status, WNOHANG) != child.pid) return false;
  close(child.fd);
  child = Child();
  return true;
}

// Signals a compile can bring on itself; any other came from outside.
bool KilledFromOutside(int status) {
  if (!WIFSIGNALED(status)) return false;
  for (int own : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
    if (WTERMSIG(status) == own) return false;
  return true;
}

std::string MemoryFailure(const ShaderProcessLimits& limits) {
  return "the shader compiler needed more than the " + std::to_string(limits.memoryBytes >> 20) +
         " MB of memory it may take for one program";
}

std::string Failure(int status, const ShaderProcessLimits& limits) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
    return "the shader compiler used more than the " + std::to_string(limits.cpuSeconds) +
           " seconds of processor time it may spend on one program";
  if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) return MemoryFailure(limits);
  std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "exit status " + std::to_string(WEXITSTATUS(status));
  return "the shader compiler stopped on this program (" + how + ")";
}

std::mutex g_lock;
Child g_child;

}  // namespace

ShaderProcessOutcome ShaderProcess_Call(ShaderProcessServe serve, const std::string& request,
                                        const ShaderProcessLimits& limits, std::string& answer,
                                        std::string& failure) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::string message;
  PutNumber(message, static_cast<uint32_t>(std::max(limits.cpuSeconds, 1)), 4);
  PutNumber(message, limits.memoryBytes, 8);
  message += request;
  for (int attempt = 0;; ++attempt) {
    if (limits.stopping && limits.stopping()) return ShaderProcessOutcome::Stopped;
    // A copy of the runner made by fork shares its child's socket but cannot wait for it.
    if (g_child.pid >= 0 && g_child.owner != getpid()) {
      close(g_child.fd);
      g_child = Child();
    }
    if (g_child.pid >= 0 && g_child.serve != serve) Stop(g_child);
    if (g_child.pid >= 0) ReapedIdle(g_child);
    if (g_child.pid < 0) g_child = Start(serve);
    if (g_child.pid < 0) {
      failure = "the shader compiler could not be started";
      return ShaderProcessOutcome::Failed;
    }
    Watch watch(limits, g_child.pid);
    Interruption why = SendMessage(g_child.fd, message) ? ReceiveMessage(g_child.fd, answer, &watch)
                                                        : Interruption::Closed;
    if (why == Interruption::None) return ShaderProcessOutcome::Answered;
    int status = Stop(g_child);
    switch (why) {
      case Interruption::Stopping:
        return ShaderProcessOutcome::Stopped;
      case Interruption::Late:
        failure = "the shader compiler took longer than " + std::to_string(limits.seconds) +
                  " seconds on this program";
        return ShaderProcessOutcome::Failed;
      case Interruption::OverMemory:
        failure = MemoryFailure(limits);
        return ShaderProcessOutcome::Failed;
      default:
        break;
    }
    if (attempt == 0 && KilledFromOutside(status)) continue;
    failure = Failure(status, limits);
    return ShaderProcessOutcome::Failed;
  }
}
