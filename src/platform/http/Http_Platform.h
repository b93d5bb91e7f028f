// HTTP transfers of the host: one blocking GET or POST, run on a worker thread. TLS follows
// the URL's scheme with peer and host verification on; redirects stay on http and https.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace PlatformHttp {

struct Settings {
  std::string agent;
  int connectTimeoutSeconds = 30;
  // A transfer slower than one byte a second for this long is abandoned.
  int lowSpeedSeconds = 30;
  int maxRedirects = 10;
  // Certificate authorities to trust in place of the system's (empty: the system's).
  std::string caFile;
};

// Where the response goes, called on the worker thread.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // The status line and headers have arrived: the status code and the announced body length
  // (-1 when there is none).
  virtual void Headers(int32_t status, int64_t contentLength) = 0;
  // A piece of the body; false stops the transfer.
  virtual bool Body(const uint8_t* data, size_t size) = 0;
};

// Which step failed: the connection, the request, or the reading of the body.
enum class Stage { None, Connect, Send, Read };

struct Outcome {
  Stage failed = Stage::None;
  std::string message;  // the reason, when something failed
};

// Before any worker starts; true once it has worked. One that failed set nothing up, and the
// next call tries again.
bool Startup();
// Performs the request. cancel, when set, is polled and ends the transfer early.
Outcome Perform(const Settings& settings, const std::string& url, bool post, const std::string& body,
                ResponseSink& sink, const std::atomic<bool>* cancel);

}  // namespace PlatformHttp
