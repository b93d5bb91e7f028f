// The ds_* built-ins and the data-structure entry points that other subsystems use.
#pragma once
#include <cstdint>

#include "core/Function_Table.h"

// Registers the 111 ds_* built-ins in their fixed order (ds_set_precision first, ds_grid_sort last).
void Function_Data_Structures_Init();

// For the script-callback queue: a negative id does nothing (size 0); otherwise the built-in
// runs, so a bad id is reported as game code would see it.
void DS_QueueDequeue(int32_t queueId, ScriptValue* out);
int32_t DS_QueueSize(int32_t queueId);
void DS_QueueClear(int32_t queueId);

// The routine of ds_map_create; called with one argument (the bucket count) by the networking
// manager for its event map.
void F_DsMapCreate(ScriptValue& result, CRunInstance* self, CRunInstance* other, int argc, ScriptValue* args);

// The bad-id report of every ds_* built-in.
extern const char* const kDSBadIndexMessage;
