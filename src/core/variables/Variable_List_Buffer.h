// Helpers of the saved-game form of variable lists and globals.
#pragma once
#include <cstdint>

class IBuffer;

// Bytes from where the next typed read starts (after alignment) to the end.
int64_t VariableBuffer_BytesLeft(const IBuffer* buffer);
// A signed 32-bit item (type 6); false when the buffer holds too few bytes.
bool VariableBuffer_ReadInt(IBuffer* buffer, int32_t* out);
void VariableBuffer_WriteInt(IBuffer* buffer, int32_t value);
