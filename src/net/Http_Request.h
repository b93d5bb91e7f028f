// The process-wide list of asynchronous requests. Every source of asynchronous results (HTTP,
// dialogs, leaderboards) derives its request from HTTP_REQ_CONTEXT; the step's asynchronous stage
// collects the finished ones on the main thread and turns each into an asynchronous event.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

class HTTP_REQ_CONTEXT;

// Response bytes come from an allocator whose failure is an exception the request can catch, not
// the process's fatal out-of-memory handler: a response too big to hold fails its request alone.
template <typename T>
struct HttpByteAllocator {
  using value_type = T;
  HttpByteAllocator() = default;
  template <typename U>
  HttpByteAllocator(const HttpByteAllocator<U>&) {}
  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (void* p = std::malloc(count * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) { std::free(p); }
  friend bool operator==(const HttpByteAllocator&, const HttpByteAllocator&) { return true; }
};
using HttpResponseBytes = std::vector<uint8_t, HttpByteAllocator<uint8_t>>;

// (request, user data, the async_load map index to fill) -> asynchronous event number; 60 or more
// performs that other event.
using HttpCompletion = int (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
using HttpCleanup = void (*)(HTTP_REQ_CONTEXT* request);

constexpr int32_t kRequestStateNew = 1;
constexpr int32_t kRequestStateSent = 5;
constexpr int32_t kRequestStateComplete = 7;

class HTTP_REQ_CONTEXT {
 public:
  // Takes the next id and goes to the head of the list. Size 0: no response buffer.
  HTTP_REQ_CONTEXT(const char* url, int32_t responseSize, HttpCompletion completion, HttpCleanup cleanup,
                   void* userData);
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* m_pNext = nullptr;
  bool m_active = true;
  int32_t m_state = kRequestStateNew;
  HttpCompletion m_completion = nullptr;
  HttpCleanup m_cleanup = nullptr;
  void* m_pUserData = nullptr;
  char* m_pURL = nullptr;
  int32_t m_id = 0;
  int32_t m_status = 200;
  HttpResponseBytes m_response;     // filled with 0xFF at construction
  int32_t m_bytesReceived = 0;      // the bytes of m_response that hold the result
};

// The newest request, or null.
HTTP_REQ_CONTEXT* Http_FirstRequest();
// The id the next request will take.
int32_t Http_NextRequestId();
// Finds an active request by id (null when there is none).
HTTP_REQ_CONTEXT* Http_FindRequest(int32_t id);
// Unlinks the request from the list and deletes it.
void Http_RemoveRequest(HTTP_REQ_CONTEXT* request);

// What collecting needs of the run loop: storing async_load and performing an asynchronous
// event (other event `number`) for every instance.
struct HttpCollectHooks {
  void (*setAsyncLoad)(int32_t mapIndex) = nullptr;
  void (*performAsyncEvent)(int32_t number) = nullptr;
};
// The asynchronous stage's walk: every active complete request, newest first, starting again at
// the head after each: unlinked, completion called, event performed, result map destroyed,
// cleanup called, request deleted. Returns how many were collected.
int Http_CollectComplete(const HttpCollectHooks& hooks);
