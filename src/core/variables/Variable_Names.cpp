#include "core/variables/Variable_Names.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/variables/Variable_Access.h"

namespace {

// Names are never removed or changed, so an id stays valid for the life of the process.
// Never destroyed: names may be asked for until the process ends.
std::vector<char*>& Names() {
  static auto* names = new std::vector<char*>;
  return *names;
}
std::unordered_map<std::string_view, int32_t>& Index() {
  static auto* index = new std::unordered_map<std::string_view, int32_t>;
  return *index;
}

}  // namespace

int32_t Code_Variable_IndexOf(const char* name) {
  if (!name) return -1;
  auto it = Index().find(name);
  return it == Index().end() ? -1 : it->second;
}

int32_t Code_Variable_AddName(const char* name) {
  if (!name) name = "";
  int32_t found = Code_Variable_IndexOf(name);
  if (found >= 0) return found;
  char* copy = MemoryManager_StrDup(name);
  int32_t id = kVariableUserBase + static_cast<int32_t>(Names().size());
  Names().push_back(copy);
  Index().emplace(std::string_view(copy), id);
  return id;
}

int32_t Code_Variable_Resolve(const char* name) {
  int32_t builtin = Variable_BuiltInIndex(name);
  if (builtin >= 0) return builtin;
  return Code_Variable_AddName(name);
}

const char* Code_Variable_NameOf(int32_t id) {
  if (id < kVariableUserBase) return Variable_BuiltInName(id);
  size_t position = static_cast<size_t>(id - kVariableUserBase);
  if (position >= Names().size()) return "<unknown variable>";
  return Names()[position];
}

int32_t Code_Variable_Count() { return static_cast<int32_t>(Names().size()); }

// The names live as long as the process: saved games and error texts may name them at any time.
void Code_Variable_Free() {}
