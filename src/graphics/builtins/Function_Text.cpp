/*
 * Connects the script's text functions to the Text_ layer, which does the measuring and drawing
 * and takes the font and alignment settings. Each routine wraps its raw arguments in Args, picks
 * out the text and passes the rest on by position. Drawing takes its text through DrawnText, which
 * also accepts values that are not strings, while measuring goes through MeasuredText, which does
 * not. Forms without the two layout arguments pass -1 for both. Nothing is kept here between
 * calls, and scripts reach the routines only through the names bound in Function_Text_Register.
 */
#include "graphics/builtins/Function_Text.h"

#include "core/values/Number_Convert.h"
#include "graphics/text/Text_Layout.h"

namespace {

// Room for a value that has to be written out as text. Strings are used in place and never copied
// into it, so it sets no limit on their length.
constexpr size_t kTextBuffer = 1024;

// A borrowed view of one call's arguments. A missing argument, or one that is not a real, reads as
// 0 and reports nothing, so a string given for x draws at 0. The index is tested against argc
// only, so it must not be negative.
struct Args {
  int argc;
  const ScriptValue* values;
  double Real(int i) const { return i < argc && values && values[i].IsReal() ? values[i].real : 0.0; }
  float F(int i) const { return static_cast<float>(Real(i)); }
  int Int(int i) const { return Convert::RoundToInt32(Real(i)); }
  // Goes through a signed integer and keeps its bits, so -1 becomes 0xFFFFFFFF.
  uint32_t Colour(int i) const { return static_cast<uint32_t>(Convert::RoundToInt32(Real(i))); }
};

// The text a drawing built-in shows: a string as it is, anything else as Text_ValueToString
// writes it.
struct DrawnText {
  // The member initialisers run before this body, so a missing argument leaves text null.
  // Otherwise text points either at the script's own string or into this object's buffer. The
  // object must therefore outlive the draw call, and a copy of it would still point into the first
  // one's buffer.
  DrawnText(const Args& a, int i) {
    const ScriptValue* v = i < a.argc && a.values ? &a.values[i] : nullptr;
    if (v && v->IsString()) {
      // A string value with no characters stored is drawn as empty text, not passed on as null.
      text = v->text ? v->text : "";
    } else if (v) {
      Text_ValueToString(*v, buffer, sizeof buffer);
      text = buffer;
    }
  }
  char buffer[kTextBuffer] = {};
  const char* text = nullptr;
};

// Measuring takes strings only; anything else measures as no text.
const char* MeasuredText(const Args& a, int i) {
  // Null means there is no string to measure, while a string with nothing stored gives an empty
  // text. The number 42 thus measures as no text, although draw_text would draw its digits.
  if (i >= a.argc || !a.values || !a.values[i].IsString()) return nullptr;
  return a.values[i].text ? a.values[i].text : "";
}

// Sets the kind along with the number, since readers such as Args::Real check the kind before they
// use the value.
void SetReal(ScriptValue& result, double value) {
  result.kind = VALUE_REAL;
  result.real = value;
}

void F_DrawSetFont(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Text_SetFont(Args{argc, args}.Int(0));
}

void F_DrawSetHAlign(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Text_SetHAlign(Args{argc, args}.Int(0));
}

void F_DrawSetVAlign(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Text_SetVAlign(Args{argc, args}.Int(0));
}

// Passes the same -1, -1 that draw_text does, so plain text is measured with the settings it is
// drawn with.
void F_StringWidth(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Text_StringWidth(MeasuredText(Args{argc, args}, 0), -1, -1));
}

void F_StringHeight(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  SetReal(result, Text_StringHeight(MeasuredText(Args{argc, args}, 0), -1, -1));
}

void F_StringWidthExt(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  SetReal(result, Text_StringWidth(MeasuredText(a, 0), a.Int(1), a.Int(2)));
}

void F_StringHeightExt(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  SetReal(result, Text_StringHeight(MeasuredText(a, 0), a.Int(1), a.Int(2)));
}

void F_DrawText(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_Draw(a.F(0), a.F(1), t.text, -1, -1);
}

void F_DrawTextExt(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_Draw(a.F(0), a.F(1), t.text, a.Int(3), a.Int(4));
}

// The three numbers from argument 3 on are the transform. In the ext form they start at 5, because
// 3 and 4 hold the layout pair.
void F_DrawTextTransformed(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_DrawTransformed(a.F(0), a.F(1), t.text, -1, -1, a.F(3), a.F(4), a.F(5));
}

void F_DrawTextExtTransformed(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_DrawTransformed(a.F(0), a.F(1), t.text, a.Int(3), a.Int(4), a.F(5), a.F(6), a.F(7));
}

// Four colours are followed by the alpha, which is passed as a double and not narrowed to float
// like the coordinates.
void F_DrawTextColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_DrawColour(a.F(0), a.F(1), t.text, -1, -1, a.Colour(3), a.Colour(4), a.Colour(5), a.Colour(6), a.Real(7));
}

void F_DrawTextExtColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_DrawColour(a.F(0), a.F(1), t.text, a.Int(3), a.Int(4), a.Colour(5), a.Colour(6), a.Colour(7), a.Colour(8),
                  a.Real(9));
}

void F_DrawTextTransformedColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_DrawTransformedColour(a.F(0), a.F(1), t.text, -1, -1, a.F(3), a.F(4), a.F(5), a.Colour(6), a.Colour(7),
                             a.Colour(8), a.Colour(9), a.Real(10));
}

// The longest form, in this order: position, text, layout pair, transform, four colours, alpha.
// Its last index is 12, hence the count of 13 at registration.
void F_DrawTextExtTransformedColour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Args a{argc, args};
  DrawnText t(a, 2);
  Text_DrawTransformedColour(a.F(0), a.F(1), t.text, a.Int(3), a.Int(4), a.F(5), a.F(6), a.F(7), a.Colour(8),
                             a.Colour(9), a.Colour(10), a.Colour(11), a.Real(12));
}

}  // namespace

// The two spellings of a colour form share one routine, so their counts must be kept equal.
void Function_Text_Register() {
  Code_Function_Register("draw_set_font", F_DrawSetFont, 1);
  Code_Function_Register("draw_set_halign", F_DrawSetHAlign, 1);
  Code_Function_Register("draw_set_valign", F_DrawSetVAlign, 1);
  Code_Function_Register("string_width", F_StringWidth, 1);
  Code_Function_Register("string_height", F_StringHeight, 1);
  Code_Function_Register("string_width_ext", F_StringWidthExt, 3);
  Code_Function_Register("string_height_ext", F_StringHeightExt, 3);
  Code_Function_Register("draw_text", F_DrawText, 3);
  Code_Function_Register("draw_text_ext", F_DrawTextExt, 5);
  Code_Function_Register("draw_text_transformed", F_DrawTextTransformed, 6);
  Code_Function_Register("draw_text_ext_transformed", F_DrawTextExtTransformed, 8);
  Code_Function_Register("draw_text_colour", F_DrawTextColour, 8);
  Code_Function_Register("draw_text_color", F_DrawTextColour, 8);
  Code_Function_Register("draw_text_ext_colour", F_DrawTextExtColour, 10);
  Code_Function_Register("draw_text_ext_color", F_DrawTextExtColour, 10);
  Code_Function_Register("draw_text_transformed_colour", F_DrawTextTransformedColour, 11);
  Code_Function_Register("draw_text_transformed_color", F_DrawTextTransformedColour, 11);
  Code_Function_Register("draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13);
  Code_Function_Register("draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13);
}
