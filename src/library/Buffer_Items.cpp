/*
 * Turns script values into the bytes of one buffer item and back, without knowing about positions
 * or wrapping. Callers encode first and then place item.width bytes from item.bytes themselves;
 * for decoding they gather the bytes first. The two setters replace an output value and free its
 * old content.
 */
#include "library/Buffer_Items.h"

#include <cstring>

#include "core/values/Number_Convert.h"
#include "library/Buffer_Interface.h"

namespace {

// Shifting instead of copying memory fixes the byte order on every host: 0x1234 at width 2 becomes
// 34 12.
void StoreLittleEndian(uint8_t* out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LoadLittleEndian(const uint8_t* bytes, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value |= uint64_t(bytes[i]) << (8 * i);
  return value;
}

// Static, so an item that points here stays valid after the encode returns.
const uint8_t kEmptyText[1] = {0};

}  // namespace

int32_t Buffer_TypeSize(int32_t type) {
  static const int32_t kWidths[11] = {1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0};
  if (type < BUFFER_U8 || type > BUFFER_STRING) return 0;
  return kWidths[type - 1];
}

bool BufferItem_Encode(int32_t type, const ScriptValue& value, BufferItem* item) {
  // The item points into itself, so a copied BufferItem would still refer to the original's bytes.
  // A string item instead borrows the value's text and is valid only as long as that text.
  item->bytes = item->small;
  item->width = Buffer_TypeSize(type);
  const double real = value.real;
  switch (type) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_S32:
      // Only the low bytes are kept: 300 as an unsigned byte is stored as 0x2C, which reads back
      // as 44.
      StoreLittleEndian(item->small, static_cast<uint32_t>(Convert::TruncToInt32(real)), item->width);
      return true;
    case BUFFER_U32:
      StoreLittleEndian(item->small, Convert::TruncToUInt32Low(real), 4);
      return true;
    case BUFFER_F32: {
      float f = Convert::ToFloat(real);
      std::memcpy(item->small, &f, 4);
      return true;
    }
    case BUFFER_F64:
      std::memcpy(item->small, &real, 8);
      return true;
    case BUFFER_BOOL:
      item->small[0] = real > 0.5 ? 1 : 0;
      return true;
    case BUFFER_STRING: {
      const char* text = (value.IsString() && value.text) ? value.text : nullptr;
      if (text == nullptr) {
        item->bytes = kEmptyText;
        item->width = 1;
      } else {
        item->bytes = reinterpret_cast<const uint8_t*>(text);
        item->width = static_cast<int32_t>(std::strlen(text) + 1);
      }
      return true;
    }
    default:
      return false;
  }
}

double BufferItem_Decode(int32_t type, const uint8_t* bytes) {
  switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL:
      return bytes[0];
    case BUFFER_S8:
      // The signed cast restores the sign: 0xFE becomes -2.
      return static_cast<int8_t>(bytes[0]);
    case BUFFER_U16:
      return static_cast<uint16_t>(LoadLittleEndian(bytes, 2));
    case BUFFER_S16:
      return static_cast<int16_t>(LoadLittleEndian(bytes, 2));
    case BUFFER_U32:
      return static_cast<uint32_t>(LoadLittleEndian(bytes, 4));
    case BUFFER_S32:
      return static_cast<int32_t>(LoadLittleEndian(bytes, 4));
    case BUFFER_F32: {
      float f;
      std::memcpy(&f, bytes, 4);
      return f;
    }
    case BUFFER_F64: {
      double d;
      std::memcpy(&d, bytes, 8);
      return d;
    }
    default:
      return 0.0;
  }
}

void BufferItem_SetReal(ScriptValue& out, double real) {
  ScriptValue_Free(&out);
  out = ScriptValue_Real(real);
}

// Takes over the text, which must not be the one out already holds, since that is freed first.
void BufferItem_SetText(ScriptValue& out, char* text) {
  ScriptValue_Free(&out);
  out = ScriptValue_StringTake(text);
}
