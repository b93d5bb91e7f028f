// The HTTP client: GET and POST requests, each on a worker thread of its own, at most eight at
// once and the rest waiting in the request list. Finished requests are marked complete by
// HTTP_Poll and collected on the main thread by the asynchronous stage (Http_CollectComplete).
#pragma once
#include <cstdint>
#include <string>

#include "net/Http_Request.h"

constexpr int32_t kHttpResponseSize = 131072;
constexpr int kHttpMaxThreads = 8;
constexpr int32_t kRequestStateWaitPost = 8;
constexpr int32_t kRequestStateWaitGet = 9;

struct HttpClientSettings {
  int connectTimeoutSeconds = 30;
  int lowSpeedSeconds = 30;  // a transfer slower than a byte a second for this long fails
  int maxRedirects = 10;
  // The longest body a request takes; a response announcing a longer one fails its request.
  int64_t maxContentLength = 64ll * 1024 * 1024;
  std::string caFile;  // certificate authorities to trust instead of the system's
};
void Http_SetSettings(const HttpClientSettings& settings);
const HttpClientSettings& Http_Settings();

// Start a request whose completion runs on the main thread once it has finished. Give true when
// a worker started (or could not be created), false when the request waits for a free worker.
// outId, when given, receives the request's id, or -1 when no request was made.
bool HTTP_Get(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* userData,
              int32_t* outId = nullptr);
bool HTTP_Post(const char* url, const char* postData, HttpCompletion completion, HttpCleanup cleanup,
               void* userData, int32_t* outId = nullptr);
// Collects finished workers: a success marks its request complete, a failure logs and removes
// it (its cleanup runs; no event). Starts waiting requests, oldest first, while fewer than
// eight run. Gives the number still running.
int HTTP_Poll();
// Program exit and tests: stops every running transfer, waits for the workers, and removes
// every HTTP request, running or waiting.
void Http_Shutdown();
