// The keyboard, mouse and joystick built-ins, and the interaction family that registers them.
#pragma once

// 0 or 1: keyboard_check's rule on the held state (compiled scripts call it directly).
int Interaction_KeyboardCheck(int key);

void Function_Input_Register();
// The interaction family: input, then the dialog and high-score built-ins.
void Function_Interaction_Init();
