// The miscellaneous built-in family: the event built-ins, the variable built-ins and the date
// built-ins, in their order.
#pragma once

void Function_Misc_Init();
