// The text forms of the data structures: value records in a byte stream rendered as hex, and
// the map's own K:key:value form. Stored by games in files, so fixed to the byte.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"
#include "core/values/Value_Stored.h"
#include "library/Stream_Byte.h"

enum DSTypeId : int32_t {
  DS_TYPE_STACK = 101,
  DS_TYPE_QUEUE = 201,
  DS_TYPE_LIST = 301,
  DS_TYPE_PRIORITY = 501,
  DS_TYPE_GRID = 601,
};

// Writes one value record; false when the value holds arrays nested more than
// kMaxStoredArrayNesting levels deep, which no reader takes (the stream then holds part of it).
bool DS_WriteValue(CByteStream* stream, const ScriptValue* value);
// The records of count values in order; false at the first that cannot be written.
bool DS_WriteValues(CByteStream* stream, const ScriptValue* values, int32_t count);
// Reads one value record into *out (an empty slot). False when a count in the record cannot fit
// the bytes left or arrays nest too deeply; *out is then left empty. Values read back never
// carry ownership marks.
bool DS_ReadValue(CByteStream* stream, ScriptValue* out);

// The hex text of the stream's bytes up to its position (memory-manager text, never null).
char* DS_StreamToText(const CByteStream& stream);
// Reads a count for `count` records of at least `minRecordBytes` each; false when negative or
// more than the bytes left can hold.
bool DS_ReadCount(CByteStream* stream, int32_t* count, int64_t minRecordBytes);
