/*
 * Runs one blocking HTTP request through a libcurl that is opened at run time. LoadCurl fills a
 * table of function pointers, and macros then send the usual curl names through it. Perform sets
 * up a handle and a Transfer on its own stack; while curl_easy_perform blocks, libcurl hands that
 * Transfer to the callbacks, which feed the sink and poll for cancellation. The result code
 * finally becomes an Outcome. Startup does the process-wide set-up and has to succeed before
 * workers call Perform.
 */
#include <curl/curl.h>

#include <mutex>

#include "platform/http/Http_Platform.h"
#include "platform/library/Library_Dependency.h"

namespace PlatformHttp {

namespace {

// One list drives both the table's members and their resolving. A newly used curl function needs
// an entry here and a redirecting macro below.
#define HTTP_CURL_FUNCTIONS(X)                                                                          \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_perform) \
  X(curl_easy_strerror) X(curl_easy_cleanup) X(curl_slist_append) X(curl_slist_free_all)

struct CurlFunctions {
  // Must be expanded before the redirecting macros exist, since they would rewrite the member
  // names.
  HTTP_CURL_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
};

CurlFunctions g_curl;

// Opens libcurl on the first transfer; false when it or one of its functions is missing. A load
// that failed is tried again by the next transfer (it may have lacked a free descriptor).
bool LoadCurl() {
  static PlatformLibrary::Dependency library("libcurl.so.4");
  static std::mutex mutex;
  static bool ok = false;
  std::lock_guard<std::mutex> lock(mutex);
  // Nothing is resolved unless the library opened. Once ok is set the table is not written again,
  // so a thread that got true from here can read it without the lock.
  if (!ok) ok = library.Load() && PLATFORM_DEPENDENCY_RESOLVE_ALL(library, g_curl, HTTP_CURL_FUNCTIONS);
  return ok;
}

// The calls below go through the table (curl.h names two of them as macros of its own).
#undef curl_easy_setopt
#undef curl_easy_getinfo
// A macro is not expanded again inside its own expansion, so the member name after the dot stays
// as written.
#define curl_global_init g_curl.curl_global_init
#define curl_easy_init g_curl.curl_easy_init
#define curl_easy_setopt g_curl.curl_easy_setopt
#define curl_easy_getinfo g_curl.curl_easy_getinfo
#define curl_easy_perform g_curl.curl_easy_perform
#define curl_easy_strerror g_curl.curl_easy_strerror
#define curl_easy_cleanup g_curl.curl_easy_cleanup
#define curl_slist_append g_curl.curl_slist_append
#define curl_slist_free_all g_curl.curl_slist_free_all

// The first three members keep this order because Perform fills them by position.
struct Transfer {
  CURL* curl = nullptr;
  ResponseSink* sink = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  bool headersSeen = false;
  bool stoppedBySink = false;
};

// Reports the status and length once, before the first piece of the body (or at the end).
void SeeHeaders(Transfer& t) {
  // OnBody comes here for each piece and Perform once more at the end; that last call is what
  // reports a response with an empty body.
  if (t.headersSeen) return;
  t.headersSeen = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.sink->Headers(static_cast<int32_t>(status), static_cast<int64_t>(length));
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  SeeHeaders(t);
  size_t bytes = size * count;
  if (!t.sink->Body(reinterpret_cast<const uint8_t*>(data), bytes)) {
    // Returning 0 for a non-empty piece makes libcurl fail with CURLE_WRITE_ERROR. The flag lets
    // Perform tell this deliberate stop from a real write error.
    t.stoppedBySink = true;
    return 0;
  }
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // A non-zero result aborts the transfer, which Perform then reports as a failure. A null cancel
  // means it cannot be cancelled.
  return t.cancel && t.cancel->load() ? 1 : 0;
}

Stage StageOf(CURLcode code, bool headersSeen) {
  // The flag is set by the first body piece, so a timeout before it counts as Send and the same
  // timeout after it as Read.
  if (headersSeen) return Stage::Read;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Stage::Connect;
    default:
      return Stage::Send;
  }
}

}  // namespace

bool Startup() {
  // Until it has worked, every start tries again: nothing was set up by a start that failed.
  static std::mutex mutex;
  static bool ok = false;
  std::lock_guard<std::mutex> lock(mutex);
  // The order matters: curl_global_init is a null table entry until LoadCurl has succeeded.
  if (!ok) ok = LoadCurl() && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

Outcome Perform(const Settings& settings, const std::string& url, bool post, const std::string& body,
                ResponseSink& sink, const std::atomic<bool>* cancel) {
  Outcome outcome;
  if (!LoadCurl()) {
    outcome.failed = Stage::Connect;
    outcome.message = "the HTTP library libcurl.so.4 could not be loaded";
    return outcome;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    outcome.failed = Stage::Connect;
    outcome.message = "the transfer could not be set up";
    return outcome;
  }
  Transfer t{curl, &sink, cancel};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // curl_easy_setopt is variadic and converts nothing, so numeric options must be passed as long;
  // hence the casts and the L suffixes.
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(settings.maxRedirects));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // There is no limit on total time: a long download goes on as long as it keeps above the
  // low-speed limit.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedSeconds));
  // Keeps libcurl from using signals for its timeouts, which would be unsafe with several worker
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // Progress callbacks are off by default; without this OnProgress would not run and cancel would
  // have no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_slist* headers = nullptr;
  if (post) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps the pointer without copying, so body must stay unchanged until the transfer
    // ends. The explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode code = curl_easy_perform(curl);
  // A stop asked for by the sink is no failure. Nor is an HTTP error status: a 404 arrives as
  // CURLE_OK and reaches the sink through Headers.
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && t.stoppedBySink)) {
    SeeHeaders(t);
  } else {
    outcome.failed = StageOf(code, t.headersSeen);
    outcome.message = errorText[0] ? errorText : curl_easy_strerror(code);
  }
  // The handle refers to this list during the transfer, so it is freed only now. After a GET it is
  // null, which the call accepts.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return outcome;
}

}  // namespace PlatformHttp
