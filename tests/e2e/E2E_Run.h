// Runs the real runner as a child process in a temporary folder and collects its output.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Test_Programs.h"

extern char** environ;

struct RunResult {
  int exitCode = -1;
  bool signalled = false;
  int signal = 0;  // the signal that ended it, when signalled
  std::string output;
};

class RunnerProcess {
 public:
  // Starts the runner (or another copy of it) in `folder` with its output going to folder/runner.log;
  // with `errorsApart`, its error output goes to folder/runner-errors.log instead (ErrorOutput).
  RunnerProcess(const std::string& folder, const std::vector<std::string>& args,
                const std::string& program = testsupport::kRunnerProgram, bool errorsApart = false)
      : m_log(folder + "/runner.log"), m_errorLog(errorsApart ? folder + "/runner-errors.log" : m_log) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errorsApart) posix_spawn_file_actions_addopen(&actions, 2, m_errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The runner is given no descriptor of the test's beyond its output.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  // A runner the test did not wait for (an assertion ended it early) is stopped, not left behind.
  ~RunnerProcess() {
    if (Exited()) return;
    Terminate();
    Wait(std::chrono::seconds(30));
  }
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  std::string Output() const { return Read(m_log); }
  std::string ErrorOutput() const { return Read(m_errorLog); }

  // Waits until the output holds `text`, or the time runs out.
  bool WaitForOutput(const std::string& text, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(text) != std::string::npos) return true;
      if (Exited()) return Output().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Terminate() { Signal(SIGTERM); }
  void Signal(int signal) {
    if (m_pid > 0 && !m_done) kill(m_pid, signal);
  }
  pid_t Pid() const { return m_pid; }

  // Waits for the process (killing it after the limit) and returns how it ended.
  RunResult Wait(std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!Exited() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!m_done && m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &m_status, 0);
      m_done = true;
    }
    RunResult result;
    result.signalled = WIFSIGNALED(m_status);
    result.signal = result.signalled ? WTERMSIG(m_status) : 0;
    result.exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    result.output = Output();
    return result;
  }

 private:
  bool Exited() {
    if (m_done || m_pid <= 0) return true;
    if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_done = true;
    return m_done;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string m_log, m_errorLog;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_done = false;
};
