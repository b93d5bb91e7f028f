#include "platform/shader/glslang/Shader_CompilerProcess.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace {

constexpr size_t kStackBytes = size_t{512} << 20;

using Clock = std::chrono::steady_clock;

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
  uint32_t size = static_cast<uint32_t>(message.size());
  char header[4];
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return SendAll(fd, header, 4) && SendAll(fd, message.data(), message.size());
}

// Reads exactly `size` bytes; false at the end of the stream, on an error or at the deadline
// (a zero deadline waits without end).
bool ReceiveAll(int fd, char* data, size_t size, Clock::time_point deadline, bool* late) {
  while (size > 0) {
    int wait = -1;
    if (deadline != Clock::time_point()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        *late = true;
        return false;
      }
      wait = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveMessage(int fd, std::string& message, Clock::time_point deadline, bool* late) {
  unsigned char header[4];
  if (!ReceiveAll(fd, reinterpret_cast<char*>(header), 4, deadline, late)) return false;
  uint32_t size = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
  message.assign(size, '\0');
  return ReceiveAll(fd, message.data(), size, deadline, late);
}

void ExitOnSignal(int signal) { _exit(128 + signal); }

// The child: answers requests until the parent closes its end. A crash ends it quietly; the
// parent reports it.
[[noreturn]] void Serve(ShaderProcessServe serve, int fd) {
  // Copies of the game's files and sockets would keep them open (a peer would never see a closed
  // connection) for as long as the child lives.
  if (fd != 3) {
    dup2(fd, 3);
    fd = 3;
  }
  close_range(4, ~0U, 0);
  static char signalStack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = signalStack;
  alternate.ss_size = sizeof signalStack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = ExitOnSignal;
  action.sa_flags = SA_ONSTACK;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
  std::string request;
  bool late = false;
  while (ReceiveMessage(fd, request, Clock::time_point(), &late)) {
    if (!SendMessage(fd, serve(request))) break;
  }
  _exit(0);
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
  ShaderProcessServe serve = nullptr;
};

struct StartJob {
  ShaderProcessServe serve;
  Child child;
};

// Forks from a thread with the deep stack, so that the child's only thread has it too.
void* ForkChild(void* context) {
  auto& job = *static_cast<StartJob*>(context);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Serve(job.serve, fds[1]);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return nullptr;
  }
  job.child = {pid, fds[0], job.serve};
  return nullptr;
}

Child Start(ShaderProcessServe serve) {
  StartJob job{serve, {}};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return {};
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
                 pthread_create(&thread, &attributes, ForkChild, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return job.child;
}

// Ends the child and says how it ended.
std::string Stop(Child& child) {
  close(child.fd);
  kill(child.pid, SIGKILL);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child = Child();
  int signal = WIFSIGNALED(status) ? WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) - 128 : 0;
  return "(signal " + std::to_string(signal) + ")";
}

std::mutex g_lock;
Child g_child;

}  // namespace

bool ShaderProcess_Call(ShaderProcessServe serve, const std::string& request, int seconds, std::string& answer,
                        std::string& failure) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_child.pid >= 0 && g_child.serve != serve) Stop(g_child);
  if (g_child.pid < 0) g_child = Start(serve);
  if (g_child.pid < 0) {
    failure = "the shader compiler could not be started";
    return false;
  }
  bool late = false;
  if (SendMessage(g_child.fd, request) &&
      ReceiveMessage(g_child.fd, answer, Clock::now() + std::chrono::seconds(seconds), &late))
    return true;
  std::string how = Stop(g_child);
  failure = late ? "the shader compiler took longer than " + std::to_string(seconds) + " seconds on this program"
                 : "the shader compiler stopped on this program " + how;
  return false;
}
