#include "net/http/Http_Hooks.h"

#include "graphics/sprites/Sprite_Main.h"
#include "library/Function_File_Http.h"
#include "net/http/Http_Client.h"

namespace {

int HttpBuiltinResult(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad) {
  // The zero byte that follows a body is handed over with it: it ends the text, so a long body
  // needs no copy of its own to be read as one.
  int32_t length = request->m_bytesReceived;
  if (length > 0 && static_cast<size_t>(length) < request->m_response.size()) ++length;
  return static_cast<int>(Function_File_HttpComplete(request->m_id, request->m_pURL, request->m_response.data(),
                                                     length, request->m_status, asyncLoad));
}

int32_t StartGet(const char* url) {
  int32_t id = -1;
  HTTP_Get(url, HttpBuiltinResult, nullptr, nullptr, &id);
  return id;
}

int32_t StartPost(const char* url, const char* body) {
  int32_t id = -1;
  HTTP_Post(url, body, HttpBuiltinResult, nullptr, nullptr, &id);
  return id;
}

// Once a request exists its cleanup owns the context, whether it runs now or waits.
bool StartImage(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* context) {
  int32_t id = -1;
  HTTP_Get(url, completion, cleanup, context, &id);
  return id >= 0;
}

}  // namespace

void Http_InstallRequestHooks() {
  HttpStartHooks http;
  http.get = StartGet;
  http.post = StartPost;
  Function_File_SetHttpHooks(http);
  Image_SetRequestStarter(StartImage);
}
