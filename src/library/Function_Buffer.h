// The buffer_* built-ins over the buffer table.
#pragma once
#include "core/Function_Table.h"

// Registers the 24 buffer built-ins in their fixed order (once, at start-up).
void Function_Buffer_Init();

// Gives every declaration the one signature that the registration table stores as BuiltinRoutine.
// The routines free what result holds before setting it, so a direct caller must pass an
// initialised value.
#define BUFFER_BUILTIN(name) void name(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args)
BUFFER_BUILTIN(buffer_create);
BUFFER_BUILTIN(buffer_delete);
BUFFER_BUILTIN(buffer_write);
BUFFER_BUILTIN(buffer_read);
BUFFER_BUILTIN(buffer_poke);
BUFFER_BUILTIN(buffer_peek);
BUFFER_BUILTIN(buffer_seek);
BUFFER_BUILTIN(buffer_save);
BUFFER_BUILTIN(buffer_save_ext);
// Answers the index of a new buffer, or -1.
BUFFER_BUILTIN(buffer_load);
BUFFER_BUILTIN(buffer_load_ext);
BUFFER_BUILTIN(buffer_copy);
BUFFER_BUILTIN(buffer_fill);
BUFFER_BUILTIN(buffer_get_size);
BUFFER_BUILTIN(buffer_tell);
BUFFER_BUILTIN(buffer_resize);
BUFFER_BUILTIN(buffer_md5);
BUFFER_BUILTIN(buffer_sha1);
BUFFER_BUILTIN(buffer_base64_encode);
BUFFER_BUILTIN(buffer_base64_decode);
BUFFER_BUILTIN(buffer_base64_decode_ext);
// Takes an item type, so it works without a buffer.
BUFFER_BUILTIN(buffer_sizeof);
BUFFER_BUILTIN(buffer_get_surface);
BUFFER_BUILTIN(buffer_set_surface);
#undef BUFFER_BUILTIN
