/*
 * Requests link themselves into one list when constructed and leave it when destroyed, with the
 * newest at the head. Collecting takes finished ones off it and runs their callbacks. The list and
 * the id counter have no lock, so one thread has to do all of this.
 */
#include "net/Http_Request.h"

#include "core/Memory_Manager.h"
#include "library/DS_Map.h"

namespace {
HTTP_REQ_CONTEXT* g_pHead = nullptr;
int32_t g_nextId = 0;

void Unlink(HTTP_REQ_CONTEXT* request) {
  // Walking the links rather than the nodes lets the head be removed like any other node; a
  // request not on the list changes nothing.
  for (HTTP_REQ_CONTEXT** link = &g_pHead; *link; link = &(*link)->m_pNext) {
    if (*link == request) {
      *link = request->m_pNext;
      request->m_pNext = nullptr;
      return;
    }
  }
}
}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t responseSize, HttpCompletion completion,
                                   HttpCleanup cleanup, void* userData)
    : m_completion(completion), m_cleanup(cleanup), m_pUserData(userData), m_pURL(MemoryManager_StrDup(url)) {
  try {
    if (responseSize > 0) m_response.assign(static_cast<size_t>(responseSize), 0xFF);
  } catch (const std::bad_alloc&) {
    MemoryManager::OutOfMemory();
  }
  m_id = g_nextId++;
  m_pNext = g_pHead;
  g_pHead = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  Unlink(this);
  MemoryManager::Free(m_pURL);
}

HTTP_REQ_CONTEXT* Http_FirstRequest() { return g_pHead; }
int32_t Http_NextRequestId() { return g_nextId; }

HTTP_REQ_CONTEXT* Http_FindRequest(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = g_pHead; r; r = r->m_pNext)
    if (r->m_active && r->m_id == id) return r;
  return nullptr;
}

void Http_RemoveRequest(HTTP_REQ_CONTEXT* request) {
  if (!request) return;
  Unlink(request);
  delete request;
}

int Http_CollectComplete(const HttpCollectHooks& hooks) {
  int collected = 0;
  for (;;) {
    HTTP_REQ_CONTEXT* request = g_pHead;
    while (request && !(request->m_active && request->m_state == kRequestStateComplete)) request = request->m_pNext;
    if (!request) return collected;
    // Taken off before its callbacks run, the request cannot be found or collected again by them.
    Unlink(request);
    int32_t asyncLoad = -1;
    if (hooks.setAsyncLoad) hooks.setAsyncLoad(-1);
    int event = request->m_completion ? request->m_completion(request, request->m_pUserData, &asyncLoad) : 0;
    if (hooks.setAsyncLoad) hooks.setAsyncLoad(asyncLoad);
    if (event >= 60 && hooks.performAsyncEvent) hooks.performAsyncEvent(event);
    // The map outlives the event so that handlers can still read it through async_load.
    if (asyncLoad >= 0) DS_MapDestroy(asyncLoad);
    if (hooks.setAsyncLoad) hooks.setAsyncLoad(-1);
    if (request->m_cleanup) request->m_cleanup(request);
    delete request;
    ++collected;
  }
}
