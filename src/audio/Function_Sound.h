// Registers the sound, audio and CD built-ins.
#pragma once

void Function_Sound_Init();
