#include "library/File_System.h"

#include <cctype>
#include <chrono>
#include <cstring>

#include "core/Memory_Manager.h"
#include "platform/files/Platform_Files.h"

namespace {

std::string g_tempRoot;
std::string g_tempFolder;  // empty unless this run made it
bool (*g_waitPump)() = nullptr;

char* NewText(const std::string& text) { return MemoryManager_StrDup(text.c_str()); }

// Index of the separator that splits folder from name: the last backslash, else the last slash.
size_t LastSeparator(const std::string& path) {
  size_t back = path.find_last_of('\\');
  return back != std::string::npos ? back : path.find_last_of('/');
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The argument vector of a program start: the program, then its arguments split by the rule of
// File_SplitArguments.
std::vector<std::string> ProgramArguments(const std::string& program, const char* arguments) {
  std::vector<std::string> argv{program};
  for (std::string& a : File_SplitArguments(arguments)) argv.push_back(std::move(a));
  return argv;
}

// How long the desktop's opener is given to tell that it failed. Openers that hand the target to
// a running desktop end well within it; one still running after it is taking the time to start
// the application, or is running it, and counts as having opened the target.
std::chrono::milliseconds g_openerPatience{2000};

// An address ("https://...", "mailto:..."): a scheme of two or more characters and a colon. One
// letter and a colon is a drive, part of a path.
bool IsAddress(const std::string& target) {
  size_t colon = target.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(target[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A path as seen from the folder (empty: the current one).
std::string InFolder(const std::string& path, const std::string& folder) {
  return path[0] == '/' || folder.empty() ? path : folder + "/" + path;
}

}  // namespace

char* File_GetDirectory(const char* path) {
  std::string p = path ? path : "";
  size_t cut = LastSeparator(p);
  return NewText(cut == std::string::npos ? std::string() : p.substr(0, cut));
}

char* File_GetName(const char* path) {
  std::string p = path ? path : "";
  size_t cut = LastSeparator(p);
  return NewText(cut == std::string::npos ? p : p.substr(cut + 1));
}

char* File_GetDrive(const char* path) {
  std::string p = path ? path : "";
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    return NewText(p.substr(0, 2));
  return NewText(std::string());
}

char* File_GetExtension(const char* path) {
  std::string p = path ? path : "";
  size_t nameStart = p.find_last_of("\\/");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = p.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return NewText(std::string());
  return NewText(p.substr(dot));
}

bool File_Exists(const char* path) {
  return path && PlatformFiles::KindOf(path) == PlatformFiles::PathKind::File;
}

bool Directory_Exists(const char* path) {
  return path && PlatformFiles::KindOf(path) == PlatformFiles::PathKind::Directory;
}

void File_StripTrailingBackslash(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  if (n >= 2 && IsSeparator(text[n - 1])) text[n - 1] = '\0';
}

bool Directory_Create(const char* path) {
  if (!path || !path[0]) return false;
  std::string p = path;
  if (p.size() >= 2 && IsSeparator(p.back())) p.pop_back();
  if (p == "/" || Directory_Exists(p.c_str())) return true;
  size_t cut = LastSeparator(p);
  if (cut == std::string::npos) return false;
  // The root folder is the parent of a path whose only separator leads it.
  std::string parent = cut == 0 ? std::string("/") : p.substr(0, cut);
  if (!Directory_Create(parent.c_str())) return false;
  // Another process may have made it meanwhile; that is success too.
  return PlatformFiles::MakeDirectory(p) || Directory_Exists(p.c_str());
}

void File_CreateParentFolders(const char* path) {
  if (!path) return;
  std::string p(path, strnlen(path, 2047));
  size_t cut = LastSeparator(p);
  if (cut == std::string::npos) return;
  Directory_Create(p.substr(0, cut).c_str());
}

bool File_DeleteTree(const char* path) { return path && PlatformFiles::DeleteTree(path); }

char* File_GetCurrentDirectory() { return NewText(PlatformFiles::CurrentDirectory()); }

char* File_GetTempFolder() { return g_tempFolder.empty() ? nullptr : NewText(g_tempFolder); }

bool File_ShellOpen(const char* file, const char* parameters, const char* directory, bool awaitOpener) {
  if (!file || !file[0]) return false;
  std::string folder = directory ? directory : "";
  std::string program = PlatformFiles::FindProgram(file, folder);
  if (!program.empty()) return PlatformFiles::Spawn(ProgramArguments(program, parameters), folder, false, nullptr);
  if (!IsAddress(file) && PlatformFiles::KindOf(InFolder(file, folder)) == PlatformFiles::PathKind::Missing) return false;
  return PlatformFiles::OpenWithDesktop(file, folder, awaitOpener ? g_openerPatience : std::chrono::milliseconds(0),
                                        g_waitPump);
}

std::vector<std::string> File_SplitArguments(const char* arguments) {
  std::vector<std::string> out;
  if (!arguments) return out;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (const char* p = arguments; *p; ++p) {
    char c = *p;
    if (c == '\\' && p[1] == '"') {
      current += '"';
      inArgument = true;
      ++p;
    } else if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) out.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) out.push_back(current);
  return out;
}

bool File_RunProgram(const char* program, const char* arguments, const char* directory, bool wait) {
  if (!program || !program[0]) return false;
  std::string folder = directory ? directory : "";
  // The command line is the program and its arguments, and its first word names the program:
  // the program text may carry arguments of its own, or a quoted name with blanks.
  std::string line = std::string(program) + " " + (arguments ? arguments : "");
  std::vector<std::string> words = File_SplitArguments(line.c_str());
  std::string path = words.empty() ? std::string() : PlatformFiles::FindProgram(words[0], folder);
  if (!path.empty()) {
    words[0] = path;
    return PlatformFiles::Spawn(words, folder, wait, g_waitPump);
  }
  // A name with blanks and without quotes names the program whole, as it always has.
  path = PlatformFiles::FindProgram(program, folder);
  if (path.empty()) return false;
  return PlatformFiles::Spawn(ProgramArguments(path, arguments), folder, wait, g_waitPump);
}

void File_SetWaitPump(bool (*pump)()) { g_waitPump = pump; }

int File_SetOpenerPatience(int milliseconds) {
  const int previous = static_cast<int>(g_openerPatience.count());
  g_openerPatience = std::chrono::milliseconds(milliseconds);
  return previous;
}

void File_Init() { File_InitTempFolder(); }

void File_InitTempFolder() { File_CreateTempFolder(PlatformFiles::TempRoot().c_str()); }

bool File_CreateTempFolder(const char* root) {
  g_tempRoot = root ? root : "";
  g_tempFolder.clear();
  if (g_tempRoot.empty()) return false;
  g_tempFolder = PlatformFiles::MakeUniqueDirectory(g_tempRoot, "qv_ttt_");
  return !g_tempFolder.empty();
}

void File_Quit() {
  // Only a folder this run made is deleted.
  if (!g_tempFolder.empty()) PlatformFiles::DeleteTree(g_tempFolder);
  g_tempFolder.clear();
  PlatformFiles::ReapFinishedPrograms();
}
