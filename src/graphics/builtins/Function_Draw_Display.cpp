// The display built-ins, the draw-event switch and the screen saves.
#include <algorithm>
#include <cstdint>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "graphics/builtins/Function_Draw.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/device/Texture_Device.h"
#include "world/run/Run_Global.h"

namespace {

// The getters use neither arguments nor instances. Graphics_SetResult frees what the result slot
// held before storing the number as a real.
void F_DisplayGetWidth(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Display_ScreenWidth());
}

void F_DisplayGetHeight(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Display_ScreenHeight());
}

void F_DisplayGetColourDepth(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Display_ColourDepth());
}

void F_DisplayGetFrequency(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Display_RefreshRate());
}

// Answers 0 without asking the display.
void F_DisplayGetOrientation(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, 0);
}

// A mode change answers whether it took and always rebuilds the device for the new mode.
void ModeChanged(ScriptValue& result, bool changed) {
  // The answer is stored before the reset, so it tells whether the mode change took, not how the
  // rebuild went.
  Graphics_SetResult(result, changed ? 1 : 0);
  Graphics::ResetDevice();
}

void F_DisplaySetSize(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GraphicsArgs a(argc, args);
  // The mode change runs while the arguments of ModeChanged are worked out, so it is finished
  // before the device is reset. Rint rounds the double itself: 799.6 asks for 800.
  ModeChanged(result, Display_ChangeSize(a.Rint(0), a.Rint(1)));
}

void F_DisplaySetColourDepth(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  ModeChanged(result, Display_ChangeColourDepth(GraphicsArgs(argc, args).Rint(0)));
}

void F_DisplaySetFrequency(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  ModeChanged(result, Display_ChangeFrequency(GraphicsArgs(argc, args).Rint(0)));
}

void F_DisplaySetAll(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GraphicsArgs a(argc, args);
  ModeChanged(result, Display_ChangeMode(a.Rint(0), a.Rint(1), a.Rint(2), a.Rint(3)));
}

// Only asks whether the mode would do. It does not go through ModeChanged, so the device is not
// rebuilt.
void F_DisplayTestAll(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GraphicsArgs a(argc, args);
  Graphics_SetResult(result, Display_TestMode(a.Rint(0), a.Rint(1), a.Rint(2), a.Rint(3)) ? 1 : 0);
}

// display_reset(antialias[, vsync]): a call without the second argument leaves vertical sync as
// it is. The device is rebuilt at the start of the next frame.
void F_DisplayReset(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GraphicsArgs a(argc, args);
  // The level is truncated, not rounded, and cut to its low byte: 4.9 gives 4, 256 gives 0 and -1
  // gives 255.
  if (a.Has(0)) Display_SetAntialias(Convert::TruncToInt32(a.Real(0)) & 0xFF);
  // Truncation comes before the comparison, so 0.9 turns vertical sync off and 1 turns it on.
  if (a.Has(1)) Display_SetVsync(Convert::TruncToInt32(a.Real(1)) > 0);
  // Set even when no argument was given, so a bare call still asks for a rebuild with the settings
  // as they are.
  g_Run.deviceResetRequested = true;
}

void F_DisplayMouseGetX(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Display_CursorX());
}

void F_DisplayMouseGetY(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  Graphics_SetResult(result, Display_CursorY());
}

void F_DisplayMouseSet(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GraphicsArgs a(argc, args);
  Display_SetCursor(a.Rint(0), a.Rint(1));
}

void F_DrawEnableDrawEvent(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  GraphicsArgs a(argc, args);
  // Both refusals return before the assignment at the end, so a bad call leaves the switch as it
  // was.
  if (argc != 1) {
    Code_Error_Report("Illegal argument count", false);
    return;
  }
  // Flag reads the real field without looking at the value's type, so the type has to be tested
  // first.
  if (!a.IsReal(0)) {
    Code_Error_Report("Illegal argument type", false);
    return;
  }
  // Flag is true from 0.5 upwards: 0.4 switches the event off, 0.5 switches it on.
  g_Run.drawEventFlag = a.Flag(0);
}

}  // namespace

// Walks one table from top to bottom, so the order of the rows is the order of registration.
// Moving a row moves the built-in's place in the family.
void Function_Draw_RegisterDisplay() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  static const Entry kEntries[] = {
      {"display_get_width", F_DisplayGetWidth, 0},
      {"display_get_height", F_DisplayGetHeight, 0},
      {"display_get_colordepth", F_DisplayGetColourDepth, 0},
      {"display_get_frequency", F_DisplayGetFrequency, 0},
      {"display_get_orientation", F_DisplayGetOrientation, 0},
      {"display_set_size", F_DisplaySetSize, 2},
      {"display_set_colordepth", F_DisplaySetColourDepth, 1},
      {"display_set_frequency", F_DisplaySetFrequency, 1},
      {"display_set_all", F_DisplaySetAll, 4},
      {"display_test_all", F_DisplayTestAll, 4},
      // Any number: old games pass the antialias level alone, newer ones add vertical sync.
      {"display_reset", F_DisplayReset, -1},
      {"display_mouse_get_x", F_DisplayMouseGetX, 0},
      {"display_mouse_get_y", F_DisplayMouseGetY, 0},
      {"display_mouse_set", F_DisplayMouseSet, 2},
      {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}

// Cuts the left and top edges first, then the right and bottom ones, reads what remains and writes
// it out. When nothing remains or the read fails, no file is written.
void Graphics_ScreenSavePart(const char* fileName, int x, int y, int w, int h) {
  // The sums are done in 64 bits because x and w come from the caller: an x near the lowest int
  // added to a negative w would overflow 32 bits.
  int64_t left = x, top = y, width = w, height = h;
  // The part left of the surface comes off the width as well: x = -10 with w = 100 becomes left 0,
  // width 90.
  if (left < 0) width += left, left = 0;
  if (top < 0) height += top, top = 0;
  // The pixel block must be exactly width x height for the PNG writer, so the rectangle is cut
  // here to everything the read would cut it to: the drawing surface and the screen texture.
  int64_t limitWidth = g_WindowSettings.surfaceWidth, limitHeight = g_WindowSettings.surfaceHeight;
  // Without a screen texture the surface size alone is the limit.
  if (const DeviceTexture* screen = g_Display.screenTexture) {
    limitWidth = std::min<int64_t>(limitWidth, screen->Width());
    limitHeight = std::min<int64_t>(limitHeight, screen->Height());
  }
  // On a surface 640 wide, left 600 and width 100 leave 40. Left 700 leaves -60, which the test
  // below turns away.
  width = std::min(width, limitWidth - left);
  height = std::min(height, limitHeight - top);
  if (width <= 0 || height <= 0) return;
  int rw = static_cast<int>(width), rh = static_cast<int>(height);
  // From here the pixel block belongs to this function, which must free it after writing.
  uint8_t* pixels = Graphics_ReadScreenRect(g_WindowSettings.surfaceWidth, g_WindowSettings.surfaceHeight,
                                            static_cast<int>(left), static_cast<int>(top), rw, rh);
  if (!pixels) return;
  // Swaps the channels in place, so it must come before the write.
  Pixels_SwapRedBlue(pixels, rw, rh);
  write_png_file(fileName, pixels, rw, rh);
  MemoryManager::Free(pixels);
}

void Graphics_ScreenSave(const char* fileName) {
  Graphics_ScreenSavePart(fileName, 0, 0, g_WindowSettings.surfaceWidth, g_WindowSettings.surfaceHeight);
}
