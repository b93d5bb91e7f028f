#include "library/Function_File_Http.h"

#include <string>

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
  std::string body;
  if (bytes && length > 0) body.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  body = body.c_str();  // read as text: up to the first zero byte
  const DSMapPair pairs[] = {
      {"id", static_cast<double>(requestId), nullptr},
      {"url", 0.0, url ? url : ""},
      {"result", 0.0, body.c_str()},
      {"http_status", static_cast<double>(httpStatus), nullptr},
      {"status", length > 0 ? 0.0 : -1.0, nullptr},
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
