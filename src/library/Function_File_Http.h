// How http_get and http_post_string reach the HTTP client, and the result map its finished
// requests hand to game code.
#pragma once
#include <cstdint>

// The client installs these when it starts; each starts a request with the completion routine
// below and returns its id. Without them every request fails (-1).
struct HttpStartHooks {
  int32_t (*get)(const char* url) = nullptr;
  int32_t (*post)(const char* url, const char* body) = nullptr;
};
void Function_File_SetHttpHooks(const HttpStartHooks& hooks);
const HttpStartHooks& Function_File_HttpHooks();

constexpr int32_t kAsyncEventHttp = 62;

// Completion routine of a finished request: a new map with "id", "url", "result" (the bytes as
// text, cut at a zero byte), "http_status" and "status" (-1 when nothing arrived or the memory
// cannot hold the result, else 0). Its id goes to outMapId; returns the asynchronous event
// number to perform.
int32_t Function_File_HttpComplete(int32_t requestId, const char* url, const uint8_t* bytes, int32_t length,
                                   int32_t httpStatus, int32_t* outMapId);
