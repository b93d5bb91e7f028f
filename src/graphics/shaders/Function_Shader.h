// The shader family of built-ins.
#pragma once

// Registers the family's built-ins in their order.
void Shader_RegisterFunctions();
