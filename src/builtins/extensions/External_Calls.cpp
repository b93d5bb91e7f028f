/*
 * Keeps a table of native routines that are defined once and then called by index. DLL_Define
 * resolves the library name to a file directly in the game's folder, opens it or reuses its open
 * handle, finds the routine and appends an entry. DLL_Call checks the index and argument count
 * against that entry and converts values both ways. Entries are not removed one at a time, so an
 * index stays valid until DLL_FreeAll; DLL_Free only clears the module of the entries it touches.
 */
#include "builtins/extensions/External_Calls.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"
#include "platform/library/Library_Platform.h"

namespace {

// A null module marks a freed library: the routine pointer is then stale and must not be called.
struct ExternalEntry {
  std::string path;      // the library file as resolved
  void* module = nullptr;
  std::string name;
  void* routine = nullptr;
  int32_t convention = 0;
  int32_t argumentCount = 0;
  int32_t kinds[kExternalMaxArguments] = {};
  bool returnsString = false;
};

std::vector<ExternalEntry> g_entries;
bool g_callsDisabled = false;

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The name must be a single path component, so separators, colons and the two dot names are
// refused before any file is looked for.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The slash test stops a folder from matching a longer sibling: "/a/game2/x.so" starts with
// "/a/game" but has '2' where the slash must be.
bool Inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// The file of that name directly in the game's folder (its case ignored when no exact match),
// with its links resolved; empty when there is none or it leads elsewhere.
std::string InGameFolder(const std::string& fileName) {
  std::string game = LoadSave_GetGameDirectory();
  if (game.empty()) return "";
  // Drops the directory's last character, since Inside looks for the slash itself right after the
  // folder's name.
  game.pop_back();
  std::string found = PlatformFiles::FindIgnoringCase(game, fileName);
  if (found.empty() || PlatformFiles::KindOf(found) != PlatformFiles::PathKind::File) return "";
  std::string resolved = PlatformFiles::ResolveLinks(found);
  std::string gameResolved = PlatformFiles::ResolveLinks(game);
  std::string save = LoadSave_GetSaveDirectory();
  std::string saveResolved = save.empty() ? "" : PlatformFiles::ResolveLinks(save.substr(0, save.size() - 1));
  // Both paths have their links resolved before they are compared, so a link that leads out of the
  // game's folder is refused.
  if (resolved.empty() || !Inside(resolved, gameResolved)) return "";
  if (resolved.find('/', gameResolved.size() + 1) != std::string::npos) return "";  // a link into a sub-folder
  // This decides when the save folder is the game's folder or a parent of it: then no library is
  // accepted.
  if (!saveResolved.empty() && (Inside(resolved, saveResolved) || resolved == saveResolved)) return "";
  return resolved;
}

void* FindRoutine(void* module, const char* name, int32_t argumentCount, const int32_t* kinds) {
  if (void* routine = PlatformLibrary::Find(module, name)) return routine;
  // The decorated name a stdcall export carries: the bytes of its arguments after an "@".
  int bytes = 0;
  // A string counts 4 bytes and a real 8, so a string and two reals make 20 and the name tried is
  // "_name@20".
  for (int32_t i = 0; i < argumentCount; ++i) bytes += kinds[i] == 1 ? 4 : 8;
  std::string decorated = "_" + std::string(name) + "@" + std::to_string(bytes);
  return PlatformLibrary::Find(module, decorated.c_str());
}

}  // namespace

void DLL_SetCallsDisabled(bool disabled) { g_callsDisabled = disabled; }

// "Tool.DLL" is tried as "Tool.so" and then "libTool.so"; a name without that suffix is tried as
// it stands. The first candidate InGameFolder accepts wins.
std::string DLL_ResolveLibrary(const char* library) {
  std::string name = library ? library : "";
  if (!PlainFileName(name)) return "";
  std::vector<std::string> candidates;
  if (EndsWithNoCase(name, ".dll")) {
    std::string stem = name.substr(0, name.size() - 4);
    candidates = {stem + ".so", "lib" + stem + ".so"};
  } else {
    candidates = {name};
  }
  for (const std::string& candidate : candidates) {
    std::string path = InGameFolder(candidate);
    if (!path.empty()) return path;
  }
  return "";
}

int32_t DLL_Define(const char* library, const char* name, int32_t convention, int32_t argumentCount,
                   const int32_t* kinds, bool returnsString) {
  if (!name || argumentCount < 0 || argumentCount > kExternalMaxArguments) return -1;
  for (int32_t i = 0; i < argumentCount; ++i) {
    // With five arguments a single string kind refuses the definition; with four, all may be
    // strings.
    if (argumentCount > kExternalMaxStringArguments && kinds[i] == 1) return -1;
  }
  std::string path = DLL_ResolveLibrary(library);
  if (path.empty()) return -1;
  void* module = nullptr;
  // The search runs from the newest entry back. After a library is freed and defined again, its
  // older entries hold a null module and only the newer ones hold the live handle.
  for (auto it = g_entries.rbegin(); it != g_entries.rend(); ++it) {
    if (it->path == path) {
      module = it->module;
      break;
    }
  }
  if (!module) module = PlatformLibrary::Open(path);
  if (!module) return -1;
  void* routine = FindRoutine(module, name, argumentCount, kinds);
  if (!routine) return -1;  // the library stays loaded for the next definition
  ExternalEntry entry;
  entry.path = path;
  entry.module = module;
  entry.name = name;
  entry.routine = routine;
  entry.convention = convention;
  entry.argumentCount = argumentCount;
  for (int32_t i = 0; i < argumentCount; ++i) entry.kinds[i] = kinds[i] == 1 ? 1 : 0;
  entry.returnsString = returnsString;
  g_entries.push_back(std::move(entry));
  return static_cast<int32_t>(g_entries.size() - 1);
}

void DLL_Call(int32_t index, int32_t argumentCount, const ScriptValue* arguments, ScriptValue* result) {
  // The result is freed and set to 0 before the arguments are read, so it must be a valid value
  // and must not be one of them.
  ScriptValue_Free(result);
  *result = ScriptValue_Real(0);
  // The -1 of a failed definition ends here, with the result already 0.
  if (index < 0 || static_cast<size_t>(index) >= g_entries.size() || g_callsDisabled) return;
  const ExternalEntry& entry = g_entries[static_cast<size_t>(index)];
  if (argumentCount != entry.argumentCount || !entry.module) return;
  PlatformLibrary::Argument native[kExternalMaxArguments];
  for (int32_t i = 0; i < argumentCount; ++i) {
    const ScriptValue& value = arguments[i];
    // The entry's kind, not the value's own type, picks what is passed; a string given for a real
    // goes in as 0.0.
    native[i].isText = entry.kinds[i] == 1;
    // Native code reads a text where its signature says so: a real there is passed as "".
    native[i].text = value.IsString() && value.text ? value.text : "";
    native[i].real = value.IsReal() ? value.real : 0.0;
  }
  PlatformLibrary::Answer answer;
  if (!PlatformLibrary::Call(entry.routine, native, argumentCount, entry.returnsString, &answer)) return;
  if (entry.returnsString) {
    *result = ScriptValue_String(answer.text);  // a copy; no text when the routine gave none
  } else {
    *result = ScriptValue_Real(answer.real);
  }
}

void DLL_Free(const char* library) {
  std::string path = DLL_ResolveLibrary(library);
  if (path.empty()) return;
  bool unloaded = false;
  for (ExternalEntry& entry : g_entries) {
    if (entry.path != path) continue;
    // Live entries with the same path share one handle, so it is closed once and then cleared in
    // each of them.
    if (!unloaded && entry.module) {
      PlatformLibrary::Close(entry.module);
      unloaded = true;
    }
    entry.module = nullptr;
  }
}

void DLL_FreeAll() {
  // Remembers the handles already closed, because several entries can share one.
  std::vector<void*> closed;
  for (ExternalEntry& entry : g_entries) {
    if (entry.module && std::find(closed.begin(), closed.end(), entry.module) == closed.end()) {
      PlatformLibrary::Close(entry.module);
      closed.push_back(entry.module);
    }
  }
  // Indexes handed out earlier are void from here on, and new definitions start again at 0.
  g_entries.clear();
}
