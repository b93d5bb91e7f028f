// The background block of the resource family: queries, images made from colours, gradients,
// captures and files, copies and PNG saves of backgrounds.
#include <memory>

#include "core/Console_Log.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Images.h"

namespace {

// The preload flag of the loads whose caller gives none: on, as for the other images a game
// makes from files and colours.
constexpr bool kPreloadUnstated = true;

// The getters share this body: it looks up the background named by argument 0 and hands it to
// field. The result is field's value as a double, or -1 when the lookup finds nothing, so field
// never has to deal with a missing background.
template <class Field>
void Get(ScriptValue& result, int argc, const ScriptValue* args, Field field) {
  const CBackgroundImage* background = Background_Lookup(ResourceArgs(argc, args).Int(0));
  Resource_SetReal(result, background ? static_cast<double>(field(*background)) : -1.0);
}

// The lambda calls its parameter b, so expr must be written in terms of b, and since b is const it
// can call const methods only. A comma outside parentheses in expr would be taken as a further
// macro argument.
#define BACKGROUND_GETTER(fn, expr) \
  RESOURCE_BUILTIN(fn) { Get(result, argc, args, [](const CBackgroundImage& b) { return expr; }); }

// The index is passed on unchecked, so the answer for a missing background is whatever
// Background_GetName gives, not the -1 of the numeric getters.
RESOURCE_BUILTIN(F_BackgroundGetName) {
  Resource_SetText(result, Background_GetName(ResourceArgs(argc, args).Int(0)));
}
RESOURCE_BUILTIN(F_BackgroundExists) {
  Resource_SetReal(result, Background_IndexValid(ResourceArgs(argc, args).Int(0)));
}
// The yes-or-no getters have three answers: 1, 0, and -1 from Get for a missing background. A
// caller that tests only for non-zero would take a missing background as a yes.
BACKGROUND_GETTER(F_BackgroundGetWidth, b.GetWidth())
BACKGROUND_GETTER(F_BackgroundGetHeight, b.GetHeight())
BACKGROUND_GETTER(F_BackgroundGetTransparent, b.GetTransparent() ? 1 : 0)
BACKGROUND_GETTER(F_BackgroundGetSmooth, b.GetSmooth() ? 1 : 0)
BACKGROUND_GETTER(F_BackgroundGetPreload, b.GetPreload() ? 1 : 0)

RESOURCE_BUILTIN(F_BackgroundSetAlphaFromBackground) {
  ResourceArgs a(argc, args);
  CBackgroundImage* background = Background_Lookup(a.Int(0));
  CBackgroundImage* source = Background_Lookup(a.Int(1));
  // Argument 0 is the background that changes and argument 1 the source of the alpha. If either is
  // missing, nothing changes and nothing is reported.
  if (background && source) background->SetAlphaFromBackground(*source);
}

RESOURCE_BUILTIN(F_BackgroundCreateColor) {
  ResourceArgs a(argc, args);
  int32_t index = Background_AppendEmpty();
  // The result is set before the fill, so the caller gets the index of the appended entry whatever
  // CreateColour does with it.
  Resource_SetReal(result, index);
  if (CBackgroundImage* background = Background_Lookup(index))
    background->CreateColour(a.Int(0), a.Int(1), static_cast<uint32_t>(a.Int(2)), true);
}

RESOURCE_BUILTIN(F_BackgroundReplace) {
  ResourceArgs a(argc, args);
  // The check comes before the file name is read or anything is loaded; a bad index ends in a
  // report with the result left as it came in.
  if (!Background_IndexValid(a.Int(0))) {
    Resource_Report("Trying to replace non-existing background.");
    return;
  }
  Resource_SetReal(result, Background_ReplaceFromFile(a.Int(0), a.Text(1), a.FlagAtHalf(2), a.FlagAtHalf(3), true));
}

// A new background holding the captured bitmap (left empty when the capture is).
void CreateFromCapture(ScriptValue& result, TBitmap* capture, bool removeBackground, bool smooth, bool preload) {
  // Takes ownership of the capture, which is deleted on return by every path. CreateFromBitmap is
  // lent a plain pointer below and must not hold on to it after this call.
  std::unique_ptr<TBitmap> bitmap(capture);
  int32_t index = Background_AppendEmpty();
  Resource_SetReal(result, index);
  CBackgroundImage* background = Background_Lookup(index);
  // The last argument is the opposite of removeBackground, so exactly one of the two is true: a
  // call with removeBackground true passes false at the end.
  if (bitmap && background) background->CreateFromBitmap(bitmap.get(), removeBackground, smooth, preload, !removeBackground);
}

// Arguments 0 to 3 go to the screen capture, and 4 and 5 are the remove and smooth flags. Preload
// is a plain false here, unlike the surface version below, which passes kPreloadUnstated.
RESOURCE_BUILTIN(F_BackgroundCreateFromScreen) {
  ResourceArgs a(argc, args);
  CreateFromCapture(result, Graphics_ScreenToBitmap(a.Int(0), a.Int(1), a.Int(2), a.Int(3)), a.Flag(4), a.Flag(5),
                    false);
}

RESOURCE_BUILTIN(F_BackgroundCreateFromSurface) {
  ResourceArgs a(argc, args);
  // The surface number is read as a real and rounded to a 64-bit integer, while the four arguments
  // after it go through Int. The extra leading argument moves the two flags to 5 and 6.
  TBitmap* capture = Surface_GetBitmap(Convert::RoundToInt64(a.Real(0)), a.Int(1), a.Int(2), a.Int(3), a.Int(4));
  CreateFromCapture(result, capture, a.Flag(5), a.Flag(6), kPreloadUnstated);
}

RESOURCE_BUILTIN(F_BackgroundCreateGradient) {
  ResourceArgs a(argc, args);
  int32_t index = Background_AppendEmpty();
  // As with the plain colour, the new index is returned whether or not the gradient is drawn.
  Resource_SetReal(result, index);
  if (CBackgroundImage* background = Background_Lookup(index))
    background->CreateGradient(a.Int(0), a.Int(1), static_cast<uint32_t>(a.Int(2)), static_cast<uint32_t>(a.Int(3)),
                               a.Int(4), kPreloadUnstated);
}

RESOURCE_BUILTIN(F_BackgroundAdd) {
  ResourceArgs a(argc, args);
  // There is no check of the file name here; the result is whatever Background_AddFromFile
  // returns.
  Resource_SetReal(result, Background_AddFromFile(a.Text(0), a.FlagAtHalf(1), a.FlagAtHalf(2), kPreloadUnstated));
}

RESOURCE_BUILTIN(F_BackgroundDelete) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  if (!Background_IndexValid(index)) {
    Resource_Report("Trying to delete non-existing background.");
    return;
  }
  Resource_SetReal(result, Background_Remove(index));
}

RESOURCE_BUILTIN(F_BackgroundDuplicate) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  if (!Background_IndexValid(index)) {
    Resource_Report("Trying to duplicate non-existing background.");
    return;
  }
  // The index is known to be valid at this point, so the result comes straight from
  // Background_Clone.
  Resource_SetReal(result, Background_Clone(index));
}

RESOURCE_BUILTIN(F_BackgroundAssign) {
  ResourceArgs a(argc, args);
  // Both indices go to Background_CopyOnto unchecked, and its false return is the only sign of
  // failure. The result is not set on either outcome.
  if (!Background_CopyOnto(a.Int(0), a.Int(1))) Resource_Report("Error assigning a background.");
}

// Each row ties a script name to its function and argument count. The count is one more than the
// highest index the function reads: the gradient reads 0 to 4, so its row says 5. Change both
// together.
const ResourceBuiltin kBackgroundBuiltins[] = {
    {"background_name", F_BackgroundGetName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColor, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", F_ResourceUnsupported, 1},
    {"background_replace_background", F_ResourceUnsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
};

}  // namespace

// Defined outside the unnamed namespace although the table above names it, so the table relies on
// an earlier declaration. Moving the definition inside would make a separate function.
RESOURCE_BUILTIN(F_BackgroundSave) {
  ResourceArgs a(argc, args);
  const CBackgroundImage* background = Background_Lookup(a.Int(0));
  if (!background) {
    Resource_Report("Trying to save non-existing background bitmap.");
    return;
  }
  const char* name = a.Text(1);
  // Null is tested before the first character is read, and an empty name is refused in the same
  // way.
  if (!name || !*name) {
    Resource_Report("Trying to save background bitmap to empty image file name.");
    return;
  }
  // Either a background without a bitmap or a failed CreateTBitmap ends as null here, so one test
  // covers both. The pointer owns the copy and deletes it after the write.
  std::unique_ptr<TBitmap> bitmap(background->GetBitmap() ? background->GetBitmap()->CreateTBitmap() : nullptr);
  if (!bitmap) {
    // This failure goes to the console log, not through Resource_Report like the two above.
    g_pConsoleOutput->Log("background_save() failed - no bitmap data available\n");
    return;
  }
  Resource_WriteBitmap(name, *bitmap);
}

void Function_Resource_RegisterBackgrounds() { Resource_RegisterAll(kBackgroundBuiltins); }
