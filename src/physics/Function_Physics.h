// Registers the physics built-ins and connects the physics layer to the world: rooms' physics
// worlds, instances' bodies, the phy_* variables and the motion stage.
#pragma once

void Function_Physics_Init();
// The hooks alone (Function_Physics_Init installs them too).
void Physics_InstallHooks();
