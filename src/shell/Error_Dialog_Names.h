// The texts that name events and keys in error reports and in the names of event code. Each
// result lives in a static buffer that the next call of the same routine overwrites.
#pragma once
#include <cstdint>

const char* Event_GetLongName(int32_t eventType, int32_t number);
const char* Event_GetShortName(int32_t eventType, int32_t number);
const char* Key_GetName(int32_t key);
const char* Mouse_GetEventName(int32_t number);
const char* Other_GetEventName(int32_t number);
const char* Async_GetEventName(int32_t number);
const char* Step_GetKindName(int32_t number);
