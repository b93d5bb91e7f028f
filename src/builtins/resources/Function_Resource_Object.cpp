// The object block of the resource family: object definitions' sprite, flags, depth, mask and
// parent, made and removed at run time.
#include "core/Console_Log.h"
#include "builtins/resources/Function_Resource.h"
#include "builtins/resources/Resource_Args.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Lists.h"
#include "world/objects/Object_Main.h"

namespace {

// Parent indices from 0 to this bound also link the parent's definition.
constexpr int32_t kLinkedParentLimit = 1000000;

// Existence is tested before Object_Get is called, so callers have just a null pointer to check.
// The pointer leads to the definition itself, and the setters write through it.
CObjectDef* ObjectArg(const ResourceArgs& a) { return Object_Exists(a.Int(0)) ? Object_Get(a.Int(0)) : nullptr; }

// Numeric getters go through here, where a missing object becomes -1 before field can touch it.
template <class Field>
void Get(ScriptValue& result, int argc, const ScriptValue* args, Field field) {
  const CObjectDef* object = ObjectArg(ResourceArgs(argc, args));
  Resource_SetReal(result, object ? static_cast<double>(field(*object)) : -1.0);
}

// The object is named o inside expr and is const, so these getters can read public fields such as
// m_depth but cannot write them.
#define OBJECT_GETTER(fn, expr) \
  RESOURCE_BUILTIN(fn) { Get(result, argc, args, [](const CObjectDef& o) { return expr; }); }

RESOURCE_BUILTIN(F_ObjectGetName) { Resource_SetText(result, Object_GetName(ResourceArgs(argc, args).Int(0))); }
RESOURCE_BUILTIN(F_ObjectExists) { Resource_SetReal(result, Object_Exists(ResourceArgs(argc, args).Int(0))); }
// Sprite, depth and mask are returned as stored, so a stored -1 looks the same as a missing
// object. The parent getter folds every negative index into -1: a stored -100 gives -1, a stored 7
// gives 7.
OBJECT_GETTER(F_ObjectGetSprite, o.m_spriteIndex)
OBJECT_GETTER(F_ObjectGetSolid, o.IsSolid() ? 1 : 0)
OBJECT_GETTER(F_ObjectGetVisible, o.IsVisible() ? 1 : 0)
OBJECT_GETTER(F_ObjectGetDepth, o.m_depth)
OBJECT_GETTER(F_ObjectGetPersistent, o.IsPersistent() ? 1 : 0)
OBJECT_GETTER(F_ObjectGetMask, o.m_maskIndex)
OBJECT_GETTER(F_ObjectGetParent, o.m_parentIndex < 0 ? -1 : o.m_parentIndex)

RESOURCE_BUILTIN(F_ObjectIsAncestor) {
  ResourceArgs a(argc, args);
  const CObjectDef* object = ObjectArg(a);
  // Three answers: 1 when argument 1 is an ancestor, 0 when it is not, and -1 when the object
  // itself is missing.
  Resource_SetReal(result, object ? (object->HasAncestor(a.Int(1)) ? 1 : 0) : -1);
}

// The index is stored as given: instances already treat an index naming no sprite as none.
RESOURCE_BUILTIN(F_ObjectSetSprite) {
  ResourceArgs a(argc, args);
  if (CObjectDef* object = ObjectArg(a)) object->m_spriteIndex = a.Int(1);
}

// Changes one bit and keeps the others. With flags 5 and bit 4, clearing gives 5 & ~4 = 1, and
// setting it again gives 1 | 4 = 5. A missing object is skipped silently.
void SetFlag(const ResourceArgs& a, uint32_t bit) {
  CObjectDef* object = ObjectArg(a);
  if (!object) return;
  if (a.FlagAtHalf(1)) object->m_flags |= bit;
  else object->m_flags &= ~bit;
}

RESOURCE_BUILTIN(F_ObjectSetSolid) { SetFlag(ResourceArgs(argc, args), kObjectSolid); }
RESOURCE_BUILTIN(F_ObjectSetVisible) { SetFlag(ResourceArgs(argc, args), kObjectVisible); }
RESOURCE_BUILTIN(F_ObjectSetPersistent) { SetFlag(ResourceArgs(argc, args), kObjectPersistent); }

RESOURCE_BUILTIN(F_ObjectSetDepth) {
  ResourceArgs a(argc, args);
  // Depth is read with Trunc, while the sprite and mask setters use Int.
  if (CObjectDef* object = ObjectArg(a)) object->m_depth = a.Trunc(1);
}

RESOURCE_BUILTIN(F_ObjectSetMask) {
  ResourceArgs a(argc, args);
  // The mask index is stored without a check that it names a sprite.
  if (CObjectDef* object = ObjectArg(a)) object->m_maskIndex = a.Int(1);
}

RESOURCE_BUILTIN(F_ObjectAdd) { Resource_SetReal(result, Object_Add()); }

RESOURCE_BUILTIN(F_ObjectDelete) {
  int32_t index = ResourceArgs(argc, args).Int(0);
  // A missing object is reported and the result is left unset; otherwise the result is what
  // Object_Delete returns.
  if (!Object_Exists(index)) {
    Resource_Report("Trying to delete non-existing object.");
    return;
  }
  Resource_SetReal(result, Object_Delete(index));
}

RESOURCE_BUILTIN(F_ObjectEventClear) {
  ResourceArgs a(argc, args);
  CObjectDef* object = ObjectArg(a);
  // Clearing an event changes nothing in it; the lists are rebuilt all the same.
  if (object && object->GetEvent(a.Int(1), a.Int(2))) Object_BuildEventLists();
}

// Only writes a log line: the arguments are not read and the result is not set. The row in the
// table keeps the name known to scripts.
RESOURCE_BUILTIN(F_ObjectEventAdd) { g_pConsoleOutput->Log("object_event_add :: deprecated function\n"); }

// The third number is the argument count of the script call. object_event_add keeps its 4 though
// its body reads none of them.
const ResourceBuiltin kObjectBuiltins[] = {
    {"object_name", F_ObjectGetName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_depth", F_ObjectGetDepth, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_depth", F_ObjectSetDepth, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
};

}  // namespace

// Checks everything before writing anything, so a refused parent leaves the old one in place. It
// is defined outside the unnamed namespace, and the table above depends on an earlier declaration
// of it.
RESOURCE_BUILTIN(F_ObjectSetParent) {
  ResourceArgs a(argc, args);
  // Both indices are read once, with Trunc, and used from these locals, so the checks and the
  // stored value cannot differ.
  const int32_t index = a.Trunc(0), parent = a.Trunc(1);
  CObjectDef* object = Object_Exists(index) ? Object_Get(index) : nullptr;
  if (!object) return;
  // Any negative parent means none. The index and the pointer are cleared together so that they
  // never disagree.
  if (parent < 0) {
    object->m_parentIndex = -1;
    object->m_parent = nullptr;
  } else {
    CObjectDef* definition = Object_Exists(parent) ? Object_Get(parent) : nullptr;
    if (!definition) {
      Resource_Report("Setting a non-existing parent.");
      return;
    }
    // Looks up the chain from the new parent for the object itself. If B already has parent A,
    // giving A the parent B is refused, because B has the ancestor A. Being one's own parent needs
    // the separate test, and a cycle let through would leave a walk up the parents without an end.
    if (parent == index || definition->HasAncestor(index)) {
      Resource_Report("Creating a cycle in the parent relation.");
      return;
    }
    object->m_parentIndex = parent;
    // The index is kept for any parent, the pointer only below the limit: parent 999999 is linked,
    // parent 1000000 is stored with a null pointer.
    object->m_parent = parent < kLinkedParentLimit ? definition : nullptr;
  }
  // Runs after the fields are written so the lists are built from the new parent. Clearing the
  // parent needs it too, while the refusals above return before it.
  Object_BuildEventLists();
}

void Function_Resource_RegisterObjects() { Resource_RegisterAll(kObjectBuiltins); }
