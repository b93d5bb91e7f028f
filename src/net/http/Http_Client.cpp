#include "net/http/Http_Client.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/Console_Log.h"
#include "platform/http/Http_Platform.h"

namespace {

class HttpWorkerRequest : public HTTP_REQ_CONTEXT {
 public:
  HttpWorkerRequest(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* userData, bool post,
                    const char* body)
      : HTTP_REQ_CONTEXT(url, kHttpResponseSize, completion, cleanup, userData), m_post(post),
        m_body(body ? body : "") {}

  const bool m_post;
  const std::string m_body;  // sent whole, whatever its length
  // Written by the worker; read by the main thread only after it has seen m_done.
  std::string m_errorText;
  int m_exitCode = 0;
  std::atomic<bool> m_done{false};
};

struct WorkerSlot {
  std::thread thread;
  HttpWorkerRequest* request = nullptr;
};

HttpClientSettings g_settings;
WorkerSlot g_slots[kHttpMaxThreads];
int g_running = 0;
bool g_sessionOpen = false;
std::atomic<bool> g_cancel{false};

constexpr const char* kAgent = "Quarvel HTTP";

void Http_LogError(const char* function, const std::string& message) {
  if (g_pConsoleOutput) g_pConsoleOutput->Log("%s: %s\n", function, message.c_str());
}

// The response buffer rules: 131072 bytes, or Content-Length + 1 when that is longer (capped);
// the body fills all but the last byte, and a zero byte follows it.
class BufferSink : public PlatformHttp::ResponseSink {
 public:
  BufferSink(HttpWorkerRequest& request, int64_t maxLength) : m_request(request), m_maxLength(maxLength) {}
  void Headers(int32_t status, int64_t contentLength) override {
    m_request.m_status = status;
    int64_t wanted = std::min(contentLength, m_maxLength);
    if (wanted >= static_cast<int64_t>(m_request.m_response.size()))
      m_request.m_response.assign(static_cast<size_t>(wanted) + 1, 0xFF);
  }
  bool Body(const uint8_t* data, size_t size) override {
    size_t room = m_request.m_response.size() - 1 - m_length;
    size_t take = std::min(room, size);
    std::memcpy(m_request.m_response.data() + m_length, data, take);
    m_length += take;
    return take == size;  // a full buffer ends the body
  }
  size_t Length() const { return m_length; }

 private:
  HttpWorkerRequest& m_request;
  int64_t m_maxLength;
  size_t m_length = 0;
};

void Worker(HttpWorkerRequest* request, PlatformHttp::Settings settings, int64_t maxLength) {
  BufferSink sink(*request, maxLength);
  PlatformHttp::Outcome outcome =
      PlatformHttp::Perform(settings, request->m_pURL ? request->m_pURL : "", request->m_post, request->m_body, sink,
                            &g_cancel);
  request->m_bytesReceived = static_cast<int32_t>(sink.Length());
  if (!request->m_response.empty()) request->m_response[sink.Length()] = 0;
  switch (outcome.failed) {
    case PlatformHttp::Stage::None:
      request->m_exitCode = 0;
      break;
    case PlatformHttp::Stage::Read:
      // What arrived is kept and delivered; the failure is logged.
      request->m_errorText = "InternetReadFile: " + outcome.message + "\n";
      request->m_exitCode = 0;
      break;
    case PlatformHttp::Stage::Connect:
      request->m_status = 0;
      request->m_errorText = "InternetConnect: " + outcome.message + "\n";
      request->m_exitCode = -1;
      break;
    case PlatformHttp::Stage::Send:
      request->m_status = 0;
      request->m_errorText = "HttpSendRequest: " + outcome.message + "\n";
      request->m_exitCode = -1;
      break;
  }
  request->m_done.store(true, std::memory_order_release);
}

PlatformHttp::Settings PlatformSettings() {
  PlatformHttp::Settings s;
  s.agent = kAgent;
  s.connectTimeoutSeconds = g_settings.connectTimeoutSeconds;
  s.lowSpeedSeconds = g_settings.lowSpeedSeconds;
  s.maxRedirects = g_settings.maxRedirects;
  s.caFile = g_settings.caFile;
  return s;
}

// A request that ends without an event still lets its owner free what it handed over.
void RemoveWithoutEvent(HTTP_REQ_CONTEXT* request) {
  if (request->m_cleanup) request->m_cleanup(request);
  Http_RemoveRequest(request);
}

// False when eight run (the request waits).
bool StartWorker(HttpWorkerRequest* request) {
  if (g_running >= kHttpMaxThreads) {
    request->m_state = request->m_post ? kRequestStateWaitPost : kRequestStateWaitGet;
    return false;
  }
  request->m_state = kRequestStateSent;
  try {
    g_slots[g_running].thread = std::thread(Worker, request, PlatformSettings(), g_settings.maxContentLength);
  } catch (const std::system_error& e) {
    Http_LogError("Create Http Thread", e.what());
    RemoveWithoutEvent(request);
    return true;
  }
  g_slots[g_running].request = request;
  ++g_running;
  return true;
}

bool OpenSession() {
  if (!g_sessionOpen) {
    g_sessionOpen = PlatformHttp::Startup();
    if (!g_sessionOpen) Http_LogError("InternetOpen", "the HTTP session could not be opened");
  }
  return g_sessionOpen;
}

bool Start(const char* url, bool post, const char* body, HttpCompletion completion, HttpCleanup cleanup,
           void* userData, int32_t* outId) {
  if (outId) *outId = -1;
  if (!OpenSession()) return false;
  auto* request = new HttpWorkerRequest(url, completion, cleanup, userData, post, body);
  if (outId) *outId = request->m_id;
  return StartWorker(request);
}

// The waiting request that has waited longest: the one farthest from the list head.
HttpWorkerRequest* OldestWaiting() {
  HttpWorkerRequest* oldest = nullptr;
  for (HTTP_REQ_CONTEXT* r = Http_FirstRequest(); r; r = r->m_pNext) {
    if (r->m_active && (r->m_state == kRequestStateWaitGet || r->m_state == kRequestStateWaitPost))
      if (auto* w = dynamic_cast<HttpWorkerRequest*>(r)) oldest = w;
  }
  return oldest;
}

}  // namespace

void Http_SetSettings(const HttpClientSettings& settings) { g_settings = settings; }
const HttpClientSettings& Http_Settings() { return g_settings; }

bool HTTP_Get(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* userData, int32_t* outId) {
  return Start(url, false, nullptr, completion, cleanup, userData, outId);
}

bool HTTP_Post(const char* url, const char* postData, HttpCompletion completion, HttpCleanup cleanup,
               void* userData, int32_t* outId) {
  return Start(url, true, postData, completion, cleanup, userData, outId);
}

int HTTP_Poll() {
  for (int i = 0; i < g_running;) {
    HttpWorkerRequest* request = g_slots[i].request;
    if (!request->m_done.load(std::memory_order_acquire)) {
      ++i;
      continue;
    }
    g_slots[i].thread.join();
    if (!request->m_errorText.empty() && g_pConsoleOutput)
      g_pConsoleOutput->Log("HttpError:%s\n", request->m_errorText.c_str());
    if (request->m_exitCode == 0)
      request->m_state = kRequestStateComplete;
    else
      RemoveWithoutEvent(request);
    // The last slot moves into this one, which is looked at again.
    --g_running;
    if (i != g_running) {
      g_slots[i].thread = std::move(g_slots[g_running].thread);
      g_slots[i].request = g_slots[g_running].request;
    }
    g_slots[g_running].request = nullptr;
  }
  while (g_running < kHttpMaxThreads) {
    HttpWorkerRequest* waiting = OldestWaiting();
    if (!waiting) break;
    waiting->m_state = kRequestStateNew;
    StartWorker(waiting);
  }
  return g_running;
}

void Http_Shutdown() {
  g_cancel.store(true);
  for (int i = 0; i < g_running; ++i) {
    g_slots[i].thread.join();
    RemoveWithoutEvent(g_slots[i].request);
    g_slots[i].request = nullptr;
  }
  g_running = 0;
  g_cancel.store(false);
  for (;;) {
    HttpWorkerRequest* request = nullptr;
    for (HTTP_REQ_CONTEXT* r = Http_FirstRequest(); r && !request; r = r->m_pNext)
      request = dynamic_cast<HttpWorkerRequest*>(r);
    if (!request) break;
    RemoveWithoutEvent(request);
  }
}
