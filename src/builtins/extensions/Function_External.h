// The external-call built-ins: external_define, external_call, external_free and their
// fixed-count forms, which check and convert their arguments for the external-call layer.
#pragma once

// Registers the 21 built-ins in their order (left out entirely in Steam mode by the caller).
void Function_External_Register();
