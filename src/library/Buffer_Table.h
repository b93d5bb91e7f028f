// The buffer table: game code, the network built-ins, saved games and the debugger name buffers
// by indices of this one table. A null entry is a free index; the table never shrinks.
#pragma once
#include <cstdint>

class IBuffer;

// The lowest free index; when none is free the table grows to 32 entries, then doubles.
int32_t Buffer_FindFreeSlot();
// Null for a negative index, one past the table or a free one.
IBuffer* Buffer_Get(int32_t index);
// Kind 3 makes a fast buffer, any other kind a standard one. Returns its index.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed buffer of alignment 1 over the given memory (nothing copied); owns decides whether
// deleting the buffer frees it.
int32_t Buffer_Wrap(uint8_t* data, int32_t size, bool owns);
// Stores a buffer made elsewhere at the lowest free index.
int32_t Buffer_Store(IBuffer* buffer);
// Destroys the buffer at the index, when there is one, and frees the index.
void Buffer_Delete(int32_t index);
int32_t Buffer_TableLength();
