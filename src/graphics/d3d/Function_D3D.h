// The 3D family of built-ins: 3D mode and render switches, primitives and shapes, projections
// and transforms, lights, models, and two drawing switches.
#pragma once

void D3D_RegisterFunctions();
