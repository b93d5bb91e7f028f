#include "net/http/Http_Client.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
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

// The response buffer rules: 131072 bytes at first; the body fills all but the last byte, and a
// zero byte follows it. A body with a Content-Length is read whole, the buffer growing as the
// body arrives (never on the header's word alone); one without stops at 131071 bytes.
class BufferSink : public PlatformHttp::ResponseSink {
 public:
  enum class Failure { None, TooLong, NoMemory };

  // The byte count of a body is kept in 32 bits.
  BufferSink(HttpWorkerRequest& request, int64_t maxLength)
      : m_request(request), m_maxLength(std::min<int64_t>(maxLength, INT32_MAX - 1)) {}
  void Headers(int32_t status, int64_t contentLength) override {
    m_request.m_status = status;
    m_announced = contentLength;
    if (contentLength > m_maxLength) m_failure = Failure::TooLong;
    m_room = contentLength >= 0 ? static_cast<uint64_t>(contentLength) : m_request.m_response.size() - 1;
  }
  bool Body(const uint8_t* data, size_t size) override {
    if (m_failure != Failure::None) return false;
    size_t take = static_cast<size_t>(std::min<uint64_t>(size, m_room - m_length));
    if (!Reserve(m_length + take + 1)) {
      m_failure = Failure::NoMemory;
      return false;
    }
    std::memcpy(m_request.m_response.data() + m_length, data, take);
    m_length += take;
    return take == size;  // a full buffer ends the body
  }
  size_t Length() const { return m_length; }
  Failure Failed() const { return m_failure; }
  int64_t Announced() const { return m_announced; }
  int64_t MaxLength() const { return m_maxLength; }
  // The bytes already held, given back when the request fails.
  void Release() {
    HttpResponseBytes().swap(m_request.m_response);
    m_length = 0;
  }

 private:
  // Makes room for `size` bytes, doubling (to at most the whole body) so that a long body is
  // copied few times. False when the memory cannot be had.
  bool Reserve(size_t size) {
    HttpResponseBytes& buffer = m_request.m_response;
    if (size <= buffer.size()) return true;
    size_t grown = std::max(size, static_cast<size_t>(std::min<uint64_t>(buffer.size() * 2, m_room + 1)));
    try {
      buffer.resize(grown);
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    return true;
  }

  HttpWorkerRequest& m_request;
  int64_t m_maxLength;
  int64_t m_announced = -1;
  uint64_t m_room = 0;
  size_t m_length = 0;
  Failure m_failure = Failure::None;
};

// A body that could not be held fails its request: what arrived is dropped, and the event says
// so (no bytes, status below 0).
void FailBody(HttpWorkerRequest* request, BufferSink& sink) {
  char text[160];
  if (sink.Failed() == BufferSink::Failure::TooLong)
    std::snprintf(text, sizeof text, "the response of %lld bytes is longer than the %lld bytes a request may take",
                  static_cast<long long>(sink.Announced()), static_cast<long long>(sink.MaxLength()));
  else
    std::snprintf(text, sizeof text, "not enough memory for the response body after %zu bytes", sink.Length());
  sink.Release();
  request->m_errorText = std::string("InternetReadFile: ") + text + "\n";
}

void Worker(HttpWorkerRequest* request, PlatformHttp::Settings settings, int64_t maxLength) {
  BufferSink sink(*request, maxLength);
  PlatformHttp::Outcome outcome =
      PlatformHttp::Perform(settings, request->m_pURL ? request->m_pURL : "", request->m_post, request->m_body, sink,
                            &g_cancel);
  if (sink.Failed() != BufferSink::Failure::None) FailBody(request, sink);
  request->m_bytesReceived = static_cast<int32_t>(sink.Length());
  if (!request->m_response.empty()) request->m_response[sink.Length()] = 0;
  switch (sink.Failed() != BufferSink::Failure::None ? PlatformHttp::Stage::None : outcome.failed) {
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
