// The path block of the resource family: queries, points and whole-path changes of paths.
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Args.h"
#include "world/motion/Path_Class.h"
#include "world/motion/Path_Main.h"

namespace {

// Turns argument 0 into a path or null. Existence is tested before Path_Get, and the helpers and
// functions below that use it need to test only for null.
CMotionPath* PathArg(const ResourceArgs& a) { return Path_Exists(a.Int(0)) ? Path_Get(a.Int(0)) : nullptr; }

// A getter's answer: -1 for a missing path.
template <class Field>
void Get(ScriptValue& result, int argc, const ScriptValue* args, Field field) {
  ResourceArgs a(argc, args);
  const CMotionPath* path = PathArg(a);
  // The value and the -1 share one number range, so a coordinate of -1 cannot be told from a
  // missing path by the answer alone; path_exists can tell them apart.
  Resource_SetReal(result, path ? static_cast<double>(field(*path, a)) : -1.0);
}

// A change of a present path; nothing for a missing one.
template <class Change>
void Set(int argc, const ScriptValue* args, Change change) {
  ResourceArgs a(argc, args);
  // A missing path is skipped without a report, and as Set is not given the result, a setter made
  // with it cannot return a value.
  if (CMotionPath* path = PathArg(a)) change(*path, a);
}

// Both p and a are visible to expr, because the point and position getters read argument 1
// themselves. Getters that need the path alone leave a unused, which maybe_unused keeps free of
// warnings.
#define PATH_GETTER(fn, expr) \
  RESOURCE_BUILTIN(fn) { Get(result, argc, args, [](const CMotionPath& p, [[maybe_unused]] const ResourceArgs& a) { return expr; }); }
// Here p is not const, so stmt may change the path. The commas in the calls below are inside
// parentheses; one outside them would split the macro argument.
#define PATH_SETTER(fn, stmt) \
  RESOURCE_BUILTIN(fn) { Set(argc, args, [](CMotionPath& p, [[maybe_unused]] const ResourceArgs& a) { stmt; }); }

// The index is not checked first; Path_GetName decides what a missing path is called.
RESOURCE_BUILTIN(F_PathGetName) { Resource_SetText(result, Path_GetName(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_PathExists) { Resource_SetReal(result, Path_Exists(ResourceArgs(argc, args).Int(0))); }
// Point getters take a point index in argument 1 and hand it to GetPoint as given, with no range
// test here. The position getters read the same argument with F, not Int, so the two groups are
// not interchangeable.
PATH_GETTER(F_PathGetLength, p.GetLength())
PATH_GETTER(F_PathGetKind, p.GetKind())
PATH_GETTER(F_PathGetClosed, p.GetClosed() ? 1 : 0)
PATH_GETTER(F_PathGetPrecision, p.GetPrecision())
PATH_GETTER(F_PathGetNumber, p.GetNumber())
PATH_GETTER(F_PathGetPointX, p.GetPoint(a.Int(1)).x)
PATH_GETTER(F_PathGetPointY, p.GetPoint(a.Int(1)).y)
PATH_GETTER(F_PathGetPointSpeed, p.GetPoint(a.Int(1)).speed)
PATH_GETTER(F_PathGetX, p.GetX(a.F(1)))
PATH_GETTER(F_PathGetY, p.GetY(a.F(1)))
PATH_GETTER(F_PathGetSpeed, p.GetSpeed(a.F(1)))
PATH_SETTER(F_PathSetKind, p.SetKind(a.Int(1)))
PATH_SETTER(F_PathSetClosed, p.SetClosed(a.FlagAtHalf(1)))
PATH_SETTER(F_PathSetPrecision, p.SetPrecision(a.Int(1)))

RESOURCE_BUILTIN(F_PathAdd) { Resource_SetReal(result, Path_Add()); }

RESOURCE_BUILTIN(F_PathDuplicate) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  // Tested first so that a bad index is reported and never reaches Path_Duplicate.
  if (!Path_Exists(index)) {
    Resource_Report("Trying to duplicate non-existing path.");
    return;
  }
  Resource_SetReal(result, Path_Duplicate(index));
}

RESOURCE_BUILTIN(F_PathAssign) {
  ResourceArgs a(argc, args);
  // Path_Assign gets both indices unchecked and tells of failure by returning false. Success is
  // silent and leaves the result unset.
  if (!Path_Assign(a.Int(0), a.Int(1))) Resource_Report("Error assigning a path.");
}

RESOURCE_BUILTIN(F_PathAppend) {
  ResourceArgs a(argc, args);
  // Argument 0 is the path that grows and 1 the one added to it. The first is checked before the
  // second, so two missing paths give one report.
  CMotionPath* path = PathArg(a);
  if (!path) {
    Resource_Report("Appending to non-existing path.");
    return;
  }
  if (!Path_Exists(a.Int(1))) {
    Resource_Report("Appending a non-existing path.");
    return;
  }
  // Path_Get is dereferenced directly, which relies on the Path_Exists test just above. Both
  // arguments may name the same path, and then Append is given its own path as the source.
  path->Append(*Path_Get(a.Int(1)));
}

RESOURCE_BUILTIN(F_PathDelete) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  if (!Path_Exists(index)) {
    Resource_Report("Trying to delete non-existing path.");
    return;
  }
  // On success the result is Path_Delete's answer; the refusal above leaves it unset.
  Resource_SetReal(result, Path_Delete(index));
}

// Whole-path and point changes all go through Set, so none reports a missing path. In insert and
// change, argument 1 is the point index and the point's three values follow at 2 to 4; add has no
// index, so its values start at 1.
PATH_SETTER(F_PathAddPoint, p.AddPoint(a.F(1), a.F(2), a.F(3)))
PATH_SETTER(F_PathInsertPoint, p.InsertPoint(a.Int(1), a.F(2), a.F(3), a.F(4)))
PATH_SETTER(F_PathChangePoint, p.ChangePoint(a.Int(1), a.F(2), a.F(3), a.F(4)))
PATH_SETTER(F_PathDeletePoint, p.DeletePoint(a.Int(1)))
PATH_SETTER(F_PathClearPoints, p.Clear())
PATH_SETTER(F_PathReverse, p.Reverse())
PATH_SETTER(F_PathMirror, p.Mirror())
PATH_SETTER(F_PathFlip, p.Flip())
PATH_SETTER(F_PathRotate, p.Rotate(a.F(1)))
PATH_SETTER(F_PathRescale, p.Rescale(a.F(1), a.F(2)))
PATH_SETTER(F_PathShift, p.Shift(a.F(1), a.F(2)))

const ResourceBuiltin kPathBuiltins[] = {
    {"path_name", F_PathGetName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

}  // namespace

// The table's counts must follow the argument positions used above: path_add_point reads up to
// argument 3 and is listed with 4, path_insert_point reads up to 4 and is listed with 5.
void Function_Resource_RegisterPaths() { Resource_RegisterAll(kPathBuiltins); }
