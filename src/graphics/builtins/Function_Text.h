// The text built-ins: the text drawing state, measuring and the draw_text family.
#pragma once

#include "core/Function_Table.h"

// Registers the nineteen built-ins in their order, draw_set_font to
// draw_text_ext_transformed_colour (each colour form under both spellings).
void Function_Text_Register();
