#include "audio/Audio_CD.h"

namespace {
CDAudioHooks g_hooks;
}

void Audio_SetCDHooks(const CDAudioHooks& hooks) { g_hooks = hooks; }
const CDAudioHooks& Audio_CDHooks() { return g_hooks; }
