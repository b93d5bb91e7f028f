// Encoding and decoding of one typed buffer item, shared by both buffer classes.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

// One encoded item: small items live in `small`, a string points at its text.
struct BufferItem {
  uint8_t small[8];
  const uint8_t* bytes;
  int32_t width;
};

// Encodes the value as the type; false for type 7 and unknown types. A string item is the
// value's text and its terminating zero (a value without text counts as the empty text).
bool BufferItem_Encode(int32_t type, const ScriptValue& value, BufferItem* item);
// Decodes Buffer_TypeSize(type) bytes of a numeric type (1-6, 8-10) into a real.
double BufferItem_Decode(int32_t type, const uint8_t* bytes);
// A fresh value: the real or the string value (the old value is freed first).
void BufferItem_SetReal(ScriptValue& out, double real);
void BufferItem_SetText(ScriptValue& out, char* text);
