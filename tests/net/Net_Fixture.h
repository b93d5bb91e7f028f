// Networking tests: a scripted Python peer on loopback, and a fixture that records every
// "Networking" event (its map keys and its buffer's bytes) as the game would see it.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Capture_Console.h"
#include "support/Source_Path.h"
#include "support/Wait_Until.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Function_Buffer.h"
#include "library/Function_Data_Structures.h"
#include "net/manager/Function_Networking.h"
#include "net/manager/Networking_Manager.h"
#include "net/socket/Net_Server.h"
#include "net/socket/Net_Wire.h"
#include "support/Builtin_Call.h"

extern char** environ;

namespace nettest {

inline std::string FixturePath(const char* name) {
  return testsupport::SourcePath(std::filesystem::path("tests/net/fixtures") / name);
}

inline int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How long a fixture may take to start or to answer: only a hang reaches it, however busy the
// machine is.
constexpr int64_t kFixtureWaitMs = 60000;

// A Python fixture process driven through its stdin and stdout. Its first line says it is ready
// (a server prints its port); every later line answers one command.
class Peer {
 public:
  explicit Peer(const char* script, std::vector<std::string> extra = {}) : m_name(script) {
    m_started = Start(script, extra);
    m_startDone = true;
  }
  ~Peer() {
    Send("quit");
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
    if (m_pid > 0 && !m_reaped) {
      int status = 0;
      for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Whether the fixture started and printed its ready line; the failure names the step that failed.
  ::testing::AssertionResult Started() const {
    if (!m_started) return ::testing::AssertionFailure() << m_failure;
    return ::testing::AssertionSuccess();
  }
  // The line the fixture printed when it was ready.
  const std::string& ReadyLine() const { return m_ready; }

  void Send(const std::string& line) {
    if (m_in < 0) return;
    std::string text = line + "\n";
    ssize_t ignored = write(m_in, text.data(), text.size());
    (void)ignored;
  }

  // The next answer line, however long it takes; pump runs between short waits. "" (and a failure
  // that says why) when the fixture ended or did not answer within the bound.
  std::string Line(const std::function<void()>& pump = {}) { return Read(pump, "a line"); }

  std::string Ask(const std::string& command, const std::function<void()>& pump = {}) {
    Send(command);
    return Read(pump, "\"" + command + "\"");
  }

  // The number after "port " in an answer.
  static int Port(const std::string& answer) {
    return answer.rfind("port ", 0) == 0 ? std::atoi(answer.c_str() + 5) : -1;
  }

 private:
  // Spawns the fixture and waits for its ready line.
  bool Start(const char* script, const std::vector<std::string>& extra) {
    // A fixture that died must fail the test, not end the test program on a write to its pipe.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0) {
      m_failure = "no pipe for " + m_name;
      return false;
    }
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      m_failure = "no pipe for " + m_name;
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string path = FixturePath(script);
    std::vector<std::string> words = {"python3", "-u", path};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (m_pid <= 0) {
      m_failure = "python3 could not be started for " + m_name;
      return false;
    }
    m_ready = Read({}, "its ready line");
    return m_failure.empty();
  }

  std::string Read(const std::function<void()>& pump, const std::string& awaited) {
    if (m_ended) return Fail(m_name + " has ended, so it gives no answer to " + awaited);
    if (m_out < 0) return Fail(m_name + " was not started, so it gives no answer to " + awaited);
    int64_t deadline = NowMs() + kFixtureWaitMs;
    for (;;) {
      size_t end = m_pending.find('\n');
      if (end != std::string::npos) {
        std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return line;
      }
      if (NowMs() > deadline)
        return Fail(m_name + " gave no answer to " + awaited + " within " + std::to_string(kFixtureWaitMs / 1000) + " s");
      if (pump) pump();
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, pump ? 1 : 50) > 0) {
        char buffer[4096];
        ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n <= 0) {
          m_ended = true;
          return Fail(m_name + " ended (" + ExitStatus() + ") before " + awaited);
        }
        m_pending.append(buffer, static_cast<size_t>(n));
      }
    }
  }

  // Records why no line came; a failed start is reported by Started(), a missing answer here.
  std::string Fail(const std::string& why) {
    if (m_failure.empty()) m_failure = why;
    if (m_startDone) ADD_FAILURE() << why;
    return "";
  }

  // How the process ended, once its output has closed.
  std::string ExitStatus() {
    int status = 0;
    pid_t done = 0;
    testsupport::WaitUntil([&] { return (done = waitpid(m_pid, &status, WNOHANG)) != 0; }, std::chrono::milliseconds(10),
                           std::chrono::milliseconds(kFixtureWaitMs));
    if (done != m_pid) return "still running with its output closed";
    m_reaped = true;
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
  }

  std::string m_name, m_ready, m_failure, m_pending;
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  bool m_started = false, m_startDone = false, m_ended = false, m_reaped = false;
};

class Capture : public CaptureConsole {
 public:
  bool Take(const std::string& what) {
    size_t at = text.find(what);
    if (at == std::string::npos) return false;
    text.erase(at, what.size());
    return true;
  }
};

// One "Networking" event as the game saw it.
struct NetEvent {
  int type = 0, id = -1, socket = -1, buffer = -1, size = -1;
  std::string ip, bytes;
  std::vector<std::string> keys;  // in iteration order
};

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The bytes of one frame of the protocol.
inline std::string Frame(const std::string& payload) {
  uint8_t header[NetWire::kFrameHeaderSize];
  NetWire::WriteFrameHeader(header, static_cast<uint32_t>(payload.size()));
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + payload;
}

// A debugger command block of the given size: magic, 44, the number, and the size in its fourth
// word (where an evaluate block says it); the rest zero.
inline std::string DebugCommand(uint32_t number, uint32_t size = NetWire::kDebugCommandSize) {
  std::string block(size, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(block.data());
  NetWire::WriteU32(p, NetWire::kDebugMagic);
  NetWire::WriteU32(p + 4, NetWire::kDebugCommandSize);
  NetWire::WriteU32(p + 8, number);
  NetWire::WriteU32(p + 12, size);
  return block;
}

// A buffer holding the bytes; the caller deletes it.
inline int BufferOf(const std::string& bytes) {
  int index = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
  if (!bytes.empty()) std::memcpy(Buffer_Get(index)->GetData(), bytes.data(), bytes.size());
  return index;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFamily("buffer_create", Function_Buffer_Init);
    testsupport::EnsureFamily("ds_map_create", Function_Data_Structures_Init);
    testsupport::EnsureFamily("network_create_socket", Function_Networking_Init);
    Networking_Init();
    Networking_SetServerBindAddress(0x7F000001u);
    oldOutput = g_pConsoleOutput;
    oldError = g_pConsoleError;
    g_pConsoleOutput = &output;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
    s_self = this;
    NetworkingHooks hooks;
    hooks.setAsyncLoad = [](int32_t map) { s_self->asyncLoad = map; };
    hooks.performEvent = [] { s_self->Record(); };
    Networking_SetHooks(hooks);
  }
  void TearDown() override {
    Networking_Shutdown();
    Networking_SetHooks(NetworkingHooks{});
    g_pConsoleOutput = oldOutput;
    g_pConsoleError = oldError;
    s_self = nullptr;
  }

  void Record() {
    NetEvent e;
    CDS_HashMap* map = g_DSMaps.Get(asyncLoad);
    ASSERT_NE(map, nullptr);
    map->ForEach([&](const DSMapEntry& entry) {
      std::string key = entry.key.text ? entry.key.text : "";
      e.keys.push_back(key);
      if (key == "ip") e.ip = entry.value.text ? entry.value.text : "";
      int value = static_cast<int>(entry.value.real);
      if (key == "type") e.type = value;
      if (key == "id") e.id = value;
      if (key == "socket") e.socket = value;
      if (key == "buffer") e.buffer = value;
      if (key == "size") e.size = value;
    });
    if (IBuffer* b = Buffer_Get(e.buffer)) e.bytes.assign(reinterpret_cast<const char*>(b->GetData()), b->GetSize());
    events.push_back(e);
    if (onEvent) onEvent(e);
  }

  static void Pump() { Networking_Update(); }

  // Polls until the predicate holds (the bound is only reached when something is wrong).
  bool PumpUntil(const std::function<bool()>& done) {
    return testsupport::WaitUntil([&] { return Networking_Update(), done(); }, std::chrono::milliseconds(1),
                                  std::chrono::milliseconds(kFixtureWaitMs));
  }
  bool PumpUntilEvents(size_t count) {
    return PumpUntil([&] { return events.size() >= count; });
  }

  // A TCP server of the game on a free loopback port; gives its socket id and sets port.
  int MakeServer(int maxClients, int* port, int type = 0) {
    int id = static_cast<int>(testsupport::CallReal("network_create_server", {double(type), 0, double(maxClients)}));
    const NetSocketEntry* entry = Networking_Entry(id);
    *port = entry && entry->server ? entry->server->LocalPort() : -1;
    return id;
  }

  std::vector<NetEvent> events;
  std::function<void(const NetEvent&)> onEvent;
  int32_t asyncLoad = -1;
  Capture output, errors;
  tagIConsole* oldOutput = nullptr;
  tagIConsole* oldError = nullptr;
  static inline NetTest* s_self = nullptr;
};

}  // namespace nettest
