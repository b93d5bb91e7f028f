#include "library/Function_File_Http.h"

#include <cstring>
#include <string>

#include "core/Memory_Manager.h"
#include "library/DS_Map.h"
#include "library/Function_File.h"
#include "library/Function_File_Args.h"

namespace {

HttpStartHooks g_http;

bool IsWebUrl(const char* url) {
  if (!url) return false;
  std::string u = url;
  return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0;
}

}  // namespace

void Function_File_SetHttpHooks(const HttpStartHooks& hooks) { g_http = hooks; }
const HttpStartHooks& Function_File_HttpHooks() { return g_http; }

int32_t Function_File_HttpComplete(int32_t requestId, const char* url, const uint8_t* bytes, int32_t length,
                                   int32_t httpStatus, int32_t* outMapId) {
  // Read as text: up to the first zero byte. Only a text that runs to the end of the bytes needs a
  // copy for its terminating zero; a long body is not copied more than the map needs.
  const char* text = reinterpret_cast<const char*>(bytes);
  size_t textLength = bytes && length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
  // A result the memory cannot hold fails its request alone.
  bool held = length > 0 && (textLength == 0 || MemoryManager::CanHave(2 * (uint64_t{textLength} + 1)));
  std::string terminated;
  if (!held) {
    text = "";
  } else if (textLength == static_cast<size_t>(length)) {
    terminated.assign(text, textLength);
    text = terminated.c_str();
  }
  const DSMapPair pairs[] = {
      {"id", static_cast<double>(requestId), nullptr},
      {"url", 0.0, url ? url : ""},
      {"result", 0.0, text ? text : ""},
      {"http_status", static_cast<double>(httpStatus), nullptr},
      {"status", held ? 0.0 : -1.0, nullptr},
  };
  int32_t map = DS_MapCreateFromPairs(5, pairs);
  if (outMapId) *outMapId = map;
  return kAsyncEventHttp;
}

void http_get(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  result.real = -1;
  const char* url = FileArg_Text(argc, args, 0);
  if (IsWebUrl(url) && g_http.get) result.real = g_http.get(url);
}

void http_post_string(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  result.real = -1;
  const char* url = FileArg_Text(argc, args, 0);
  const char* body = FileArg_Text(argc, args, 1);
  if (IsWebUrl(url) && g_http.post) result.real = g_http.post(url, body ? body : "");
}
