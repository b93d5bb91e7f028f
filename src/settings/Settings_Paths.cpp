/*
 * Finds the program's own path and the game data's folder on first use and keeps each in a static
 * string for later calls. g_GameDataPath must be set before the folder is first asked for, since a
 * folder once found is not worked out again.
 */
#include "settings/Settings_Paths.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/files/Platform_Files.h"
#include "settings/Settings_CommandLine.h"

namespace {

std::string g_gameDirectory;
std::string g_programPath;

}  // namespace

const char* Win32_GetProgramPath() {
  if (g_programPath.empty()) {
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    // readlink writes no closing zero, so its count gives the length. A failure leaves the path
    // empty and the next call tries again.
    g_programPath.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  }
  return g_programPath.c_str();
}

const char* Win32_GetGameDirectory() {
  if (g_gameDirectory.empty()) {
    const std::string& path = g_GameDataPath;
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) cut = path.find_last_of('\\');
    if (cut != std::string::npos) {
      // The separator is put back after the cut, so "/data.win", cut at 0, gives "/".
      g_gameDirectory = path.substr(0, cut) + "/";
    } else if (std::string current = PlatformFiles::CurrentDirectory(); !current.empty()) {
      // A name without a folder lies in the current one, never in the root of the file system.
      g_gameDirectory = current == "/" ? current : current + "/";
    }
  }
  return g_gameDirectory.c_str();
}
