// The HTTP client against a Python HTTP (and HTTPS) server on loopback, reached through the data
// library's built-ins and image loads, collected as the asynchronous stage does.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "Net_Fixture.h"
#include "graphics/Sprite_Fixture.h"
#include "library/Function_File.h"
#include "net/http/Http_Client.h"
#include "net/http/Http_Hooks.h"

using namespace nettest;
using testsupport::CallBuiltin;

namespace {

struct HttpEvent {
  int number = 0;
  std::map<std::string, std::string> text;
  std::map<std::string, double> real;
};

// Collects finished requests the way the step's asynchronous stage does.
class Collector {
 public:
  Collector() { s_self = this; }
  ~Collector() { s_self = nullptr; }

  void Poll() {
    HTTP_Poll();
    HttpCollectHooks hooks;
    hooks.setAsyncLoad = [](int32_t map) { s_self->m_map = map; };
    hooks.performAsyncEvent = [](int32_t number) { s_self->Record(number); };
    Http_CollectComplete(hooks);
  }
  // Polls until `count` events arrived (the bound is only reached when something is wrong).
  bool Until(size_t count) {
    return testsupport::WaitUntil([&] { return Poll(), events.size() >= count; }, std::chrono::milliseconds(2),
                                  std::chrono::milliseconds(kFixtureWaitMs));
  }
  // Polls until the request has gone (finished with or without an event).
  bool Gone(int32_t id) {
    return testsupport::WaitUntil([&] { return Poll(), !Http_FindRequest(id); }, std::chrono::milliseconds(2),
                                  std::chrono::milliseconds(kFixtureWaitMs));
  }

  std::vector<HttpEvent> events;

 private:
  void Record(int number) {
    HttpEvent e;
    e.number = number;
    if (CDS_HashMap* map = g_DSMaps.Get(m_map)) {
      map->ForEach([&](const DSMapEntry& entry) {
        std::string key = entry.key.text ? entry.key.text : "";
        if (entry.value.IsString())
          e.text[key] = entry.value.text ? entry.value.text : "";
        else
          e.real[key] = entry.value.real;
      });
    }
    events.push_back(e);
  }
  int32_t m_map = -1;
  static inline Collector* s_self = nullptr;
};

// The started server's base URL; the failure says which step of the start failed.
::testing::AssertionResult Base(const Peer& server, std::string* base, const char* scheme = "http") {
  if (::testing::AssertionResult started = server.Started(); !started) return started;
  int port = Peer::Port(server.ReadyLine());
  if (port <= 0) return ::testing::AssertionFailure() << "the server's ready line names no port: " << server.ReadyLine();
  *base = std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
  return ::testing::AssertionSuccess();
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFamily("ds_map_create", Function_Data_Structures_Init);
    testsupport::EnsureFamily("http_get", Function_File_Init);
    Http_InstallRequestHooks();
    // The client's time limits are reached only by a hang, however busy the machine: a request
    // that is to meet one sets it short itself.
    HttpClientSettings settings;
    settings.connectTimeoutSeconds = static_cast<int>(kFixtureWaitMs / 1000);
    settings.lowSpeedSeconds = static_cast<int>(kFixtureWaitMs / 1000);
    Http_SetSettings(settings);
    oldOutput = g_pConsoleOutput;
    oldError = g_pConsoleError;
    g_pConsoleOutput = &output;
    g_pConsoleError = &errors;
  }
  void TearDown() override {
    Http_Shutdown();
    Http_SetSettings(HttpClientSettings{});
    g_pConsoleOutput = oldOutput;
    g_pConsoleError = oldError;
  }
  int Get(const std::string& url) { return static_cast<int>(CallBuiltin("http_get", {url.c_str()}).real()); }

  Capture output, errors;
  tagIConsole* oldOutput = nullptr;
  tagIConsole* oldError = nullptr;
};

TEST_F(HttpTest, GetDeliversTheResultMapAsAnHttpEvent) {
  Peer server("http_server.py");
  std::string base;
  ASSERT_TRUE(Base(server, &base));
  int next = Http_NextRequestId();
  int id = Get(base + "/hello");
  EXPECT_EQ(id, next);
  EXPECT_EQ(Get(base + "/agent"), next + 1);
  Collector c;
  ASSERT_TRUE(c.Until(2));
  for (const HttpEvent& e : c.events) {
    EXPECT_EQ(e.number, 62);
    EXPECT_EQ(e.real.at("http_status"), 200);
    EXPECT_EQ(e.real.at("status"), 0);
    bool hello = e.real.at("id") == id;
    EXPECT_EQ(e.text.at("url"), base + (hello ? "/hello" : "/agent"));
    EXPECT_EQ(e.text.at("result"), hello ? "hello world" : "Quarvel HTTP");
  }
  EXPECT_EQ(Get("ftp://127.0.0.1/x"), -1);
}

TEST_F(HttpTest, PostSendsItsWholeBodyAsAForm) {
  Peer server("http_server.py");
  std::string base;
  ASSERT_TRUE(Base(server, &base));
  std::string body(200000, 'p');
  CallBuiltin("http_post_string", {(base + "/echo").c_str(), body.c_str()});
  CallBuiltin("http_post_string", {(base + "/kind").c_str(), "a=1"});
  Collector c;
  ASSERT_TRUE(c.Until(2));
  std::set<std::string> results;
  for (const HttpEvent& e : c.events) results.insert(e.text.at("result"));
  EXPECT_TRUE(results.count(body)) << "the body is sent whole and a long answer read whole";
  EXPECT_TRUE(results.count("application/x-www-form-urlencoded"));
}

TEST_F(HttpTest, ResponsesEndWithTheirStatusOrWithoutAnEvent) {
  Peer server("http_server.py");
  std::string base;
  ASSERT_TRUE(Base(server, &base));
  // A port that refuses: bound once by this test's own socket and closed again.
  int refused = 0;
  {
    Peer probe("net_peer.py");
    ASSERT_TRUE(probe.Started());
    refused = Peer::Port(probe.Ask("listen"));
    ASSERT_GT(refused, 0);
  }
  struct Case {
    const char* name;
    std::string url;
    bool event;
    double httpStatus;
    size_t resultLength;
    std::string resultStart;
    const char* log;
    int lowSpeedSeconds = static_cast<int>(kFixtureWaitMs / 1000);
  };
  const Case cases[] = {
      {"redirect", base + "/redirect", true, 200, 11, "hello world", ""},
      {"not found", base + "/missing", true, 404, 8, "not here", ""},
      {"long with a length", base + "/big?n=200000", true, 200, 200000, "ABCDEFG", ""},
      {"long without a length", base + "/big-nolength?n=200000", true, 200, 131071, "ABCDEFG", ""},
      {"refused", "http://127.0.0.1:" + std::to_string(refused) + "/", false, 0, 0, "", "HttpError:InternetConnect: "},
      // Answered only when the server stops: the client's own time limit always ends it first.
      {"slow", base + "/slow", false, 0, 0, "", "HttpError:HttpSendRequest: ", 1},
      {"redirect off http", base + "/redirect-ftp", false, 0, 0, "", "HttpError:"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Collector c;
    HttpClientSettings settings = Http_Settings();
    settings.lowSpeedSeconds = k.lowSpeedSeconds;
    Http_SetSettings(settings);
    int id = Get(k.url);
    ASSERT_TRUE(c.Gone(id));
    ASSERT_EQ(c.events.size(), k.event ? 1u : 0u);
    if (k.event) {
      EXPECT_EQ(c.events[0].real.at("http_status"), k.httpStatus);
      const std::string& result = c.events[0].text.at("result");
      EXPECT_EQ(result.size(), k.resultLength);
      EXPECT_EQ(result.substr(0, k.resultStart.size()), k.resultStart);
    } else {
      EXPECT_TRUE(output.Take(k.log)) << output.text;
    }
    output.text.clear();
  }
}

TEST_F(HttpTest, ABodyPastTheCapFailsItsRequestWithALineNamingTheCap) {
  Peer server("http_server.py");
  std::string base;
  ASSERT_TRUE(Base(server, &base));
  HttpClientSettings settings = Http_Settings();
  settings.maxContentLength = 150000;
  Http_SetSettings(settings);
  struct Case {
    int64_t length;
    double status;
    size_t resultLength;
    const char* log;
  };
  const Case cases[] = {
      {150000, 0, 150000, ""},
      {150001, -1, 0, "HttpError:InternetReadFile: the response of 150001 bytes is longer than the 150000 bytes a "
                      "request may take\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    Collector c;
    ASSERT_TRUE(c.Gone(Get(base + "/big?n=" + std::to_string(k.length))));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].real.at("http_status"), 200);
    EXPECT_EQ(c.events[0].real.at("status"), k.status);
    EXPECT_EQ(c.events[0].text.at("result").size(), k.resultLength);
    EXPECT_TRUE(output.Take(k.log)) << output.text;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// The address space the process holds now.
uint64_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Under an address-space limit: responses that announce far more than they send, one body longer
// than the memory left, then an ordinary request. Gives "" when each ended as it should, else
// what went wrong.
std::string RequestsUnderALimit(const std::function<int(const std::string&)>& get, const Capture& output,
                                const std::string& base) {
  mallopt(M_ARENA_MAX, 1);
  const rlimit limit{AddressSpaceInUse() + (320ull << 20), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return "no limit could be set";
  std::string wrong;
  Collector liars;
  for (int i = 0; i < 8; ++i) get(base + "/liar?n=62914560&hold=1000");
  if (!liars.Until(8)) return "the announced lengths gave no events";
  // Each delivers the ten bytes that came (the connection ended short of the announced length).
  for (const HttpEvent& e : liars.events)
    if (e.text.at("result") != "0123456789" || e.real.at("status") != 0)
      wrong += "a lying length gave " + e.text.at("result") + "; ";
  HttpClientSettings settings = Http_Settings();
  settings.maxContentLength = 1000000000;
  Http_SetSettings(settings);
  Collector huge;
  if (!huge.Gone(get(base + "/stream?n=1000000000"))) return wrong + "the long body did not end";
  if (huge.events.size() != 1 || huge.events[0].real.at("status") != -1 || !huge.events[0].text.at("result").empty())
    wrong += "the body longer than the memory did not fail its request; ";
  if (output.text.find("HttpError:InternetReadFile: not enough memory for the response body after ") ==
      std::string::npos)
    wrong += "no line says the memory ran out; ";
  Collector after;
  if (!after.Gone(get(base + "/hello")) || after.events.size() != 1 ||
      after.events[0].text.at("result") != "hello world")
    wrong += "a request after them failed; ";
  return wrong;
}
#endif

// A server's word decides no memory, and a body the memory cannot hold fails its request alone.
TEST_F(HttpTest, ResponseSizesFromTheServerCannotEndTheGame) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than a limit allows";
#else
  Peer server("http_server.py");
  std::string base;
  ASSERT_TRUE(Base(server, &base));
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string wrong = RequestsUnderALimit([&](const std::string& url) { return Get(url); }, output, base);
    ssize_t ignored = write(report[1], wrong.data(), wrong.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  std::string wrong;
  char piece[256];
  for (ssize_t n; (n = read(report[0], piece, sizeof piece)) > 0;) wrong.append(piece, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the requests ended the process: " << status;
  EXPECT_EQ(wrong, "");
#endif
}

// With every descriptor taken, a request cannot open the HTTP session; then, with descriptors
// free again, one more. Gives "" when the first failed as it should and the second was served,
// else what went wrong.
std::string RequestsBeforeAndAfterDescriptorsRunOut(const std::function<int(const std::string&)>& get, Capture& output) {
  Peer server("http_server.py");
  std::string base;
  if (::testing::AssertionResult started = Base(server, &base); !started) return started.message();
  // The undefined-behaviour sanitizer checks the first virtual call on an object's type through a
  // pipe, which cannot be made while no descriptor is free: the consoles are called once before.
  g_pConsoleOutput->Log("%s", "");
  g_pConsoleError->Log("%s", "");
  rlimit old{};
  if (getrlimit(RLIMIT_NOFILE, &old) != 0) return "the descriptor limit could not be read";
  rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);  // quick to fill
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) return "the descriptor limit could not be lowered";
  std::vector<int> taken;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  int first = get(base + "/hello");
  for (int fd : taken) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  std::string wrong;
  if (first != -1) wrong += "the request without descriptors gave " + std::to_string(first) + "; ";
  if (!output.Take("InternetOpen: the HTTP session could not be opened\n"))
    wrong += "no InternetOpen line (" + output.text + "); ";
  output.text.clear();
  int second = get(base + "/hello");
  Collector c;
  if (second < 0) return wrong + "the request after gave " + std::to_string(second) + " (" + output.text + ")";
  if (!c.Until(1)) return wrong + "the request after gave no event";
  if (c.events[0].text.at("result") != "hello world") wrong += "the request after read " + c.events[0].text.at("result");
  return wrong;
}

// A request that could not open the session made none, so the next request opens it. Run in a
// process of its own, where the HTTP library has not been loaded yet.
TEST_F(HttpTest, ARequestAfterOneThatCouldNotOpenTheSessionOpensIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string wrong = RequestsBeforeAndAfterDescriptorsRunOut([&](const std::string& url) { return Get(url); }, output);
        std::fprintf(stderr, "%s", wrong.c_str());
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(HttpTest, NinthRequestWaitsAndRequestsStartOldestFirst) {
  Peer server("http_server.py");
  std::string base;
  ASSERT_TRUE(Base(server, &base));
  std::vector<int> ids;
  for (int i = 0; i < 10; ++i) {
    ids.push_back(Get(base + "/hold?n=300"));
    ASSERT_NE(Http_FindRequest(ids[i]), nullptr) << i;
  }
  for (int i = 1; i < 10; ++i) EXPECT_EQ(ids[i], ids[0] + i);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Http_FindRequest(ids[i])->m_state, kRequestStateSent) << i;
  EXPECT_EQ(Http_FindRequest(ids[8])->m_state, kRequestStateWaitGet);
  EXPECT_EQ(Http_FindRequest(ids[9])->m_state, kRequestStateWaitGet);
  Collector c;
  // As soon as one finishes the oldest waiting one starts, before the youngest.
  while (Http_FindRequest(ids[8])->m_state == kRequestStateWaitGet && c.Until(c.events.size() + 1)) {
  }
  EXPECT_EQ(Http_FindRequest(ids[8])->m_state, kRequestStateSent);
  ASSERT_TRUE(c.Until(10));
  for (const HttpEvent& e : c.events) EXPECT_EQ(e.text.at("result"), "held");
}

TEST_F(HttpTest, HttpsVerifiesTheServerAgainstTheTrustedAuthority) {
  Peer server("http_server.py", {"--tls"});
  std::string base;
  ASSERT_TRUE(Base(server, &base, "https"));
  std::string ca = server.Line();
  ASSERT_EQ(ca.rfind("ca ", 0), 0u);

  // Not trusted by the system: the request fails without an event.
  Collector untrusted;
  ASSERT_TRUE(untrusted.Gone(Get(base + "/hello")));
  EXPECT_TRUE(untrusted.events.empty());
  EXPECT_TRUE(output.Take("HttpError:")) << output.text;

  HttpClientSettings settings = Http_Settings();
  settings.caFile = ca.substr(3);
  Http_SetSettings(settings);
  Collector trusted;
  ASSERT_TRUE(trusted.Gone(Get(base + "/hello")));
  ASSERT_EQ(trusted.events.size(), 1u);
  EXPECT_EQ(trusted.events[0].text.at("result"), "hello world");
}

class HttpImageTest : public SpriteGameTest {
 protected:
  void TearDown() override {
    Http_Shutdown();
    Image_SetRequestStarter(nullptr);
    SpriteGameTest::TearDown();
  }
};

TEST_F(HttpImageTest, ImageUrlFillsItsSpriteSlotAndRaisesTheImageEvent) {
  testsupport::EnsureFamily("ds_map_create", Function_Data_Structures_Init);
  Http_InstallRequestHooks();
  Peer server("http_server.py");
  std::string base;
  ASSERT_TRUE(Base(server, &base));
  std::string url = base + "/pic.png";
  int32_t index = Sprite_AddFromFile(url.c_str(), 1, false, false, false, true, 0, 0);
  ASSERT_TRUE(Sprite_IndexValid(index));
  EXPECT_EQ(Sprite_Lookup(index)->frameCount, 0);
  Collector c;
  ASSERT_TRUE(c.Until(1));
  EXPECT_EQ(c.events[0].number, 60);
  EXPECT_EQ(c.events[0].real.at("id"), index);
  EXPECT_EQ(c.events[0].text.at("filename"), url);
  EXPECT_EQ(Sprite_Lookup(index)->frameCount, 1);
  EXPECT_EQ(Sprite_Lookup(index)->width, 2);
}

}  // namespace
