// The in-memory registry and the ini_* built-ins over one current ini file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/code/Error_Report.h"
#include "library/Function_File.h"
#include "library/Function_File_Args.h"
#include "library/Ini_File.h"

namespace {

// Serves two separate stores to game code: a list of named values held in memory, and one current
// ini file shared by the ini_* calls. Registry values are kept as text, so reals are formatted
// when written and parsed when read. An ini has to be opened before reads, writes or deletes have
// an effect. Opening another one closes the current one first, and closing is the step that
// flushes it.
struct RegistryEntry {
  std::string name;
  std::string value;
  bool hasValue;
};
std::vector<RegistryEntry> g_registry;  // in the order the names were first written

// Owned here; null means that no ini is open. Code that deletes the object must also clear or
// replace this pointer, because the built-ins test it before use.
IniFile* g_currentIni = nullptr;

// Only the letters A to Z are folded; other bytes, such as those of accented letters, must match
// exactly.
bool SameNameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // Both names must end together: "ab" against "abc" leaves the loop at i = 2 with no mismatch,
  // but b[2] is 'c', so they differ.
  return i == a.size() && !b[i];
}

// The pointer leads into g_registry and holds only until the vector grows or is cleared. A null
// name finds nothing, so the built-ins can pass on a non-string argument unchecked.
RegistryEntry* FindEntry(const char* name) {
  if (!name) return nullptr;
  for (RegistryEntry& e : g_registry)
    if (SameNameIgnoringCase(e.name, name)) return &e;
  return nullptr;
}

// Writing "Score" and then "SCORE" leaves one entry, which keeps the first spelling and takes the
// second value. A null name is ignored.
void RegistryWrite(const char* name, const char* value) {
  if (!name) return;
  RegistryEntry* e = FindEntry(name);
  if (!e) {
    g_registry.push_back({name, std::string(), false});
    e = &g_registry.back();
  }
  // A null value, as from a non-string argument, keeps the name without a value: registry_exists
  // then gives 1 while the reads give "" or 0.
  e->hasValue = value != nullptr;
  e->value = value ? value : "";
}

// Six decimals are kept: 0.1 becomes "0.100000" and 0.0000001 becomes "0.000000". The largest
// double takes 317 characters with sign, point and decimals, so the buffer holds any value.
std::string FormatF(double value) {
  char text[1100];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

void CloseCurrentIni() {
  if (!g_currentIni) return;
  // Flush returns a text the caller must free. It has no use here, while ini_close passes it on as
  // its result.
  MemoryManager::Free(g_currentIni->Flush());
  delete g_currentIni;
  g_currentIni = nullptr;
}

// Returns null after reporting the message when no ini is open, so callers must test the pointer
// before using it.
IniFile* IniOr(const char* message) {
  if (!g_currentIni) Code_Error_Report(message, false);
  return g_currentIni;
}

// The count must match exactly: an extra argument fails just as a missing one does.
bool AllStrings(int argc, const ScriptValue* args, int count) {
  if (argc != count) return false;
  for (int i = 0; i < count; ++i)
    if (!args[i].IsString()) return false;
  return true;
}

}  // namespace

void Function_FileRegistry_Reset() {
  g_registry.clear();
  delete g_currentIni;  // discarded unwritten, as at a crash
  g_currentIni = nullptr;
}

// ---- registry ----

void registry_write_string(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  RegistryWrite(FileArg_Text(argc, args, 0), FileArg_Text(argc, args, 1));
}

void registry_write_real(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // A missing value counts as 0 and is stored as "0.000000".
  RegistryWrite(FileArg_Text(argc, args, 0), FormatF(FileArg_Real(argc, args, 1)).c_str());
}

void registry_read_string(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  RegistryEntry* e = FindEntry(FileArg_Text(argc, args, 0));
  FileResult_Text(result, e && e->hasValue ? e->value.c_str() : "");
}

void registry_read_real(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  RegistryEntry* e = FindEntry(FileArg_Text(argc, args, 0));
  // atof reads the leading number, so "12abc" gives 12 and a text without one gives 0.
  result.real = e && e->hasValue ? std::atof(e->value.c_str()) : 0.0;
}

void registry_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  result.real = FindEntry(FileArg_Text(argc, args, 0)) ? 1 : 0;
}

// The keyed forms name a system registry that this platform does not have.
void registry_write_string_ext(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {}
void registry_write_real_ext(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {}
void registry_read_string_ext(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  FileResult_Text(result, "");
}
// The result stays as the caller passed it, here and in registry_exists_ext.
void registry_read_real_ext(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {}
void registry_exists_ext(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {}
void registry_set_root(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {}

// ---- ini files ----

void ini_open(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Must run before the pointer is replaced, or the old object would leak with its changes
  // unflushed.
  CloseCurrentIni();
  g_currentIni = new IniFile(FileArg_Text(argc, args, 0), false);
}

void ini_open_from_string(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  CloseCurrentIni();
  g_currentIni = new IniFile();
  g_currentIni->OpenFromString(FileArg_Text(argc, args, 0));
}

void ini_close(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  if (!g_currentIni) {
    FileResult_Text(result, "");
    return;
  }
  // The result takes over the flushed text without a copy. Flush needs the object, so it comes
  // before the delete.
  FileResult_TakeText(result, g_currentIni->Flush());
  delete g_currentIni;
  g_currentIni = nullptr;
}

void ini_read_string(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  IniFile* ini = IniOr("Trying to read from undefined INI file");
  if (!ini) return;
  if (!AllStrings(argc, args, 3)) {
    Code_Error_Report("ini_read_string wrong type of arguments", false);
    return;
  }
  FileResult_Text(result, ini->ReadString(args[0].text, args[1].text, args[2].text));
}

void ini_read_real(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (argc != 3 || !args[0].IsString() || !args[1].IsString()) {
    Code_Error_Report("ini_read_real wrong type of arguments", false);
    return;
  }
  // The fallback may also be given as text: "2.5" counts as 2.5.
  double fallback = args[2].IsString() ? (args[2].text ? std::atof(args[2].text) : 0.0) : args[2].real;
  // Set before the ini is looked up, so that the fallback is returned both when no ini is open and
  // when the key is missing.
  result.real = fallback;
  IniFile* ini = IniOr("Trying to read from undefined INI file");
  if (!ini) return;
  IniKey* key = ini->FindKey(args[0].text, args[1].text);
  // A key that exists wins even if its text is no number: "abc" with a fallback of 5 gives 0.
  if (key) result.real = std::atof(key->value);
}

void ini_write_string(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  IniFile* ini = IniOr("Trying to read from undefined INI file");
  if (!ini) return;
  if (!AllStrings(argc, args, 3)) {
    Code_Error_Report("Wrong argument types for ini_write_string", false);
    return;
  }
  ini->WriteString(args[0].text, args[1].text, args[2].text);
}

void ini_write_real(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  IniFile* ini = IniOr("Trying to read from undefined INI file");
  if (!ini) return;
  if (argc != 3 || !args[0].IsString() || !args[1].IsString() || !args[2].IsReal()) {
    Code_Error_Report("Wrong argument types for ini_write_real", false);
    return;
  }
  // The value 3 is stored as "3.000000"; the text passed on is at most 255 characters long.
  ini->WriteString(args[0].text, args[1].text, FormatF(args[2].real).substr(0, 255).c_str());
}

// With no ini open the error is reported and the result is left untouched, as in
// ini_section_exists.
void ini_key_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  IniFile* ini = IniOr("Trying to read from undefined INI file");
  if (ini) result.real = ini->FindKey(FileArg_Text(argc, args, 0), FileArg_Text(argc, args, 1)) ? 1 : 0;
}

void ini_section_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  IniFile* ini = IniOr("Trying to read from undefined INI file");
  if (ini) result.real = ini->FindSection(FileArg_Text(argc, args, 0)) ? 1 : 0;
}

void ini_key_delete(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  IniFile* ini = IniOr("Trying to change undefined INI file");
  if (ini) ini->DeleteKey(FileArg_Text(argc, args, 0), FileArg_Text(argc, args, 1));
}

void ini_section_delete(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  IniFile* ini = IniOr("Trying to change undefined INI file");
  if (ini) ini->DeleteSection(FileArg_Text(argc, args, 0));
}
