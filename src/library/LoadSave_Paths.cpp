/*
 * Turns a name into a normalised absolute path, finds the part of it that lies below a known
 * folder, and joins that remainder to the save folder for writes or the game folder for reads.
 * Both path functions and the one that explains a refusal go through Map, so an answer and its
 * reason come from the same decisions. The folder strings and the two lists of chosen paths are
 * process-wide state without a lock. An area that was not set maps nothing, which leaves just the
 * paths on the matching list.
 */
#include "library/LoadSave_Paths.h"

#include <cstring>
#include <vector>

#include "core/Memory_Manager.h"
#include "platform/files/Platform_Files.h"

ChosenPathNode* g_pReadAllowedPaths = nullptr;
ChosenPathNode* g_pWriteAllowedPaths = nullptr;

namespace {

std::string g_gameFolder;
std::string g_saveFolder;
std::string g_workingFolder;

std::string StoredFolder(const char* folder) {
  // Null or empty text is stored as empty, meaning not set; normalising it would give the current
  // directory instead.
  if (!folder || !folder[0]) return std::string();
  return LoadSave_NormalisePath(folder, PlatformFiles::CurrentDirectory());
}

// The rest of full after folder ("" or starting with "/") when full lies in folder; a folder is
// a whole path component, so "/a/bc" does not lie in "/a/b".
bool RestUnder(const std::string& full, const std::string& folder, std::string* rest) {
  if (folder.empty()) return false;
  // The root is the one stored folder that ends in a slash, so the prefix test below does not fit
  // it: for "/a" the rest is the whole of "/a", not "a".
  if (folder == "/") {
    *rest = full == "/" ? std::string() : full;
    return true;
  }
  // A full path shorter than the folder already differs here, which keeps the index on the next
  // line within the text.
  if (full.compare(0, folder.size(), folder) != 0) return false;
  if (full.size() != folder.size() && full[folder.size()] != '/') return false;
  *rest = full.substr(folder.size());
  return true;
}

// Entries are normalised at lookup and compared as whole paths, so a listed folder does not admit
// the files below it.
bool OnList(const ChosenPathNode* list, const std::string& full) {
  for (const ChosenPathNode* n = list; n; n = n->next)
    if (n->text && LoadSave_NormalisePath(n->text, "/") == full) return true;
  return false;
}

// The candidate must still lie in the area once every symbolic link is followed.
bool StaysInside(const std::string& candidate, const std::string& area) {
  // Both sides are resolved, since the area may itself be reached through a link and would then
  // not be a prefix of the resolved candidate. An empty result on either side counts as outside.
  std::string realArea = PlatformFiles::ResolveLinks(area);
  std::string realCandidate = PlatformFiles::ResolveLinks(candidate);
  std::string rest;
  return !realArea.empty() && !realCandidate.empty() && RestUnder(realCandidate, realArea, &rest);
}

// Map's answer, and when it is empty why.
enum class Unmapped { No, NoName, Outside, LinkLeadsOut };

std::string Map(const char* name, bool forWrite, Unmapped* why = nullptr) {
  Unmapped ignored;
  // With a local to point at, the code below can set the reason without testing for null.
  if (!why) why = &ignored;
  *why = Unmapped::No;
  if (!name) {
    *why = Unmapped::NoName;
    return std::string();
  }
  const std::string& area = forWrite ? g_saveFolder : g_gameFolder;
  std::string cwd = PlatformFiles::CurrentDirectory();
  std::string full = LoadSave_NormalisePath(name, cwd.empty() ? std::string("/") : cwd);
  // Relative names stand for names in the game's folder, found through the current directory.
  // An absolute name inside the area is tried against the area first, so that the mapping gives
  // its own output back unchanged even when the folders lie inside one another.
  bool absolute = name[0] == '/' || name[0] == '\\';
  std::string rest;
  // The order decides the result. With the area "/g/save" and the current directory "/g", the
  // absolute name "/g/save/a.txt" has the rest "/a.txt" and maps to itself; trying the current
  // directory first would give "/g/save/save/a.txt". The last test catches relative names that
  // climb out of the current directory but end in the area.
  bool mapped = !area.empty() && ((absolute && RestUnder(full, area, &rest)) ||
                                  (!cwd.empty() && RestUnder(full, cwd, &rest)) ||
                                  RestUnder(full, g_workingFolder, &rest) || RestUnder(full, area, &rest));
  if (!mapped) {
    if (OnList(forWrite ? g_pWriteAllowedPaths : g_pReadAllowedPaths, full)) return full;
    *why = Unmapped::Outside;
    return std::string();
  }
  // A root area is not joined, because the rest is then already the whole path and joining would
  // double the slash.
  std::string candidate = area == "/" ? (rest.empty() ? area : rest) : area + rest;
  // A rest that is not empty starts with "/", which substr(1) drops to get a name relative to the
  // area. Writes skip this search, so a new file keeps the spelling it was given.
  if (!forWrite && !rest.empty() && PlatformFiles::KindOf(candidate) == PlatformFiles::PathKind::Missing) {
    // Games were made on a file system that ignores case; reads fall back to such a match.
    std::string match = PlatformFiles::FindIgnoringCase(area, rest.substr(1));
    if (!match.empty()) candidate = match;
  }
  // This runs after the case search, so that the path tested is the one returned.
  if (!StaysInside(candidate, area)) {
    *why = Unmapped::LinkLeadsOut;
    return std::string();
  }
  return candidate;
}

void CopyOut(char* out, int outSize, const std::string& path) {
  if (!out || outSize <= 0) return;
  // A path of 9 characters needs outSize 10. One that does not fit gives empty text, since a
  // shortened path could name a different file.
  if (path.size() + 1 > static_cast<size_t>(outSize)) {
    out[0] = '\0';
    return;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
}

void Push(ChosenPathNode** list, const char* path) {
  if (!path) return;
  auto* node = static_cast<ChosenPathNode*>(MEM_ALLOC(sizeof(ChosenPathNode), true));
  node->next = *list;
  node->text = MemoryManager_StrDup(path);
  *list = node;
}

void FreeList(ChosenPathNode** list) {
  while (*list) {
    // The link is read before its node is freed, and the list head ends as null, ready for new
    // entries.
    ChosenPathNode* next = (*list)->next;
    MemoryManager::Free((*list)->text);
    MemoryManager::Free(*list);
    *list = next;
  }
}

}  // namespace

std::string LoadSave_NormalisePath(const std::string& name, const std::string& base) {
  std::string text = name;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.empty() || text[0] != '/') text = base + "/" + text;
  std::vector<std::string> parts;
  size_t start = 0;
  // The test includes text.size() so that start may stand on the end for one last, empty part;
  // after the final part start is size + 1 and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." has nothing to remove and is dropped, so "/a/../../b" becomes "/b".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? std::string("/") : out;
}

void LoadSave_SetGameDirectory(const char* folder) { g_gameFolder = StoredFolder(folder); }
void LoadSave_SetSaveDirectory(const char* folder) { g_saveFolder = StoredFolder(folder); }
void LoadSave_SetWorkingDirectory(const char* folder) { g_workingFolder = StoredFolder(folder); }

std::string LoadSave_SaveDirectoryFor(const char* gameName, bool roaming) {
  std::string root = PlatformFiles::UserDataRoot(roaming);
  if (root.empty()) return root;
  std::string name = gameName ? gameName : "";
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  // These names would stand for the data folder itself or its parent, so each becomes a single
  // "_".
  if (name.empty() || name == "." || name == "..") name.assign(1, '_');
  return root + "/" + name;
}

// An unset folder stays empty, because adding the slash would turn it into the root.
std::string LoadSave_GetGameDirectory() { return g_gameFolder.empty() ? g_gameFolder : g_gameFolder + "/"; }
std::string LoadSave_GetSaveDirectory() { return g_saveFolder.empty() ? g_saveFolder : g_saveFolder + "/"; }

void LoadSave_AllowRead(const char* fullPath) { Push(&g_pReadAllowedPaths, fullPath); }
void LoadSave_AllowWrite(const char* fullPath) { Push(&g_pWriteAllowedPaths, fullPath); }

void LoadSave_ClearAllowed() {
  FreeList(&g_pReadAllowedPaths);
  FreeList(&g_pWriteAllowedPaths);
}

std::string LoadSave_WhyNoPath(const char* name, bool forWrite) {
  Unmapped why;
  std::string path = Map(name, forWrite, &why);
  const char* area = forWrite ? "the save area" : "the game's folder";
  switch (why) {
    case Unmapped::NoName:
      return "no file name was given";
    case Unmapped::Outside:
      return std::string("the name lies outside ") + area;
    case Unmapped::LinkLeadsOut:
      return std::string("a symbolic link leads out of ") + area;
    case Unmapped::No:
      break;
  }
  return std::string();
}

std::string LoadSave_ReadPath(const char* name) { return Map(name, false); }
std::string LoadSave_WritePath(const char* name) { return Map(name, true); }

void LoadSave_ReadPath(char* out, int outSize, const char* name) { CopyOut(out, outSize, Map(name, false)); }
void LoadSave_WritePath(char* out, int outSize, const char* name) { CopyOut(out, outSize, Map(name, true)); }
