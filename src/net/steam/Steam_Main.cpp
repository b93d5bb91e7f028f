/*
 * Owns the connection to the Steam client and runs its life. Steam_Init loads and binds the
 * library, starts it and sets up the features; Steam_Update then delivers callbacks and results,
 * and Steam_Shutdown undoes it all in reverse of the library's start. The rest of the Steam layer
 * reaches the client through the interface getters, which give null without a backend. Overlay and
 * screenshot callbacks only set flags, which the game polls.
 */
#include "net/steam/Steam_Main.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/Console_Log.h"
#include "net/steam/Steam_Callbacks.h"
#include "net/steam/Steam_Leaderboard.h"
#include "net/steam/Steam_RemoteStorage.h"
#include "net/steam/Steam_UserStats.h"
#include "platform/steam/Steam_Platform.h"
#include "settings/Settings_Paths.h"
#include "world/gamedata/Game_Header.h"

namespace {

// Holds only a backend made by Steam_LoadApi. One handed to Steam_SetBackend stays the caller's
// and must outlive its use here; g_backend points at whichever is in use.
std::unique_ptr<SteamBackend> g_ownedBackend;
SteamBackend* g_backend = nullptr;
std::string g_programFolder;
bool g_initialised = false;
// Set by a failed start and cleared only by Steam_SetBackend, so Steam_Init does not try again on
// the same backend.
bool g_failed = false;
bool g_screenshotRequested = false;

// Tracks whether the overlay is open. The callback registers when the object is built and
// unregisters when it is destroyed, so the object may live only while the backend does.
class CSteamFriendsCallbacks {
 public:
  CSteamFriendsCallbacks() : m_overlay(this, &CSteamFriendsCallbacks::OnOverlayActivated) {}
  bool m_active = false;

 private:
  void OnOverlayActivated(GameOverlayActivated_t* data) {
    m_active = data->m_bActive != 0;
    Steam_Log(m_active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
  }
  CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> m_overlay;
};

class ScreenshotCallbacks {
 public:
  ScreenshotCallbacks() : m_requested(this, &ScreenshotCallbacks::OnRequested) {}

 private:
  // Only a flag: several requests before the next SteamScreenshots_TakeRequest count as one.
  void OnRequested(ScreenshotRequested_t*) { g_screenshotRequested = true; }
  CCallback<ScreenshotCallbacks, ScreenshotRequested_t> m_requested;
};

std::unique_ptr<CSteamFriendsCallbacks> g_overlay;
std::unique_ptr<ScreenshotCallbacks> g_screenshots;

std::string ProgramFolder() {
  std::string folder = g_programFolder;
  if (folder.empty()) {
    std::string path = Win32_GetProgramPath();
    // "C:/Games/run.exe" gives "C:/Games"; a path without a slash gives the current folder.
    size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The Steam library reads this file to learn the application id when the game was not started by
// the client. A failure is only logged, and the start goes on.
void WriteAppIdFile(uint32_t appId) {
  std::string path = ProgramFolder() + "/steam_appid.txt";
  Steam_Log("steamfile:%s\n", path.c_str());
  FILE* file = std::fopen(path.c_str(), "wbe");
  if (!file) {
    Steam_Log("Failed to open %s\n", path.c_str());
    return;
  }
  bool written = std::fprintf(file, "%" PRIu32, appId) > 0;
  // fclose comes first in the test so that the file is closed in either case; buffered text may
  // also fail to reach the disk only then.
  if (std::fclose(file) != 0 || !written) Steam_Log("Failed to write %s\n", path.c_str());
}

// The text is passed as an argument and not as the format, so percent signs in it stay plain text.
void WarningHook(int, const char* text) { Steam_Log("%s", text ? text : ""); }

// The order is the index SteamOverlay_Activate takes; its range check must change along with this
// list.
const char* const kOverlayPages[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};

}  // namespace

void Steam_Log(const char* format, ...) {
  if (!g_pConsoleOutput) return;
  // Longer messages are cut to 2047 characters.
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_pConsoleOutput->Log("%s", text);
}

void Steam_SetBackend(SteamBackend* backend) {
  // Must come first, since shutting down still calls the old backend.
  if (g_initialised) Steam_Shutdown();
  g_ownedBackend.reset();
  g_backend = backend;
  g_failed = false;
}

SteamBackend* Steam_Backend() { return g_backend; }
void Steam_SetProgramFolder(const std::string& folder) { g_programFolder = folder; }
bool Steam_IsInitialised() { return g_initialised; }

// Creates the platform's backend if none was set. The reason is written only on failure, and
// Steam_Init relies on that.
bool Steam_LoadApi(std::string* reason) {
  if (!g_backend) {
    g_ownedBackend.reset(Steam_CreatePlatformBackend());
    g_backend = g_ownedBackend.get();
  }
  int error = 0;
  if (g_backend->LoadApi(ProgramFolder(), &error)) return true;
  Steam_Log("ERROR: Failed to load steam_api.dll error %d\n", error);
  *reason = "Error loading steam_api.dll";
  return false;
}

// Needs a successful Steam_LoadApi before it. All missing functions are collected, so the log
// names each of them and not just the first.
bool Steam_BindApi(std::string* reason) {
  std::vector<SteamBackend::MissingEntry> missing;
  if (g_backend->BindApi(&missing)) return true;
  for (const auto& entry : missing) Steam_Log("ERROR: Failed to find function %s error %d\n", entry.name.c_str(), entry.error);
  *reason = "Failed to find steam api functions";
  return false;
}

void Steam_FreeApi() {
  if (g_backend) g_backend->FreeApi();
}

void Steam_Init() {
  if (g_initialised || g_failed) {
    Steam_Log("Steam already initialised\n");
    return;
  }
  uint32_t appId = g_GameHeader.steamAppId;
  if (appId == 0) return;
  WriteAppIdFile(appId);
  Steam_Log("Steam_Init\n");
  std::string reason;
  // Each step needs the one before it, and the first failure stops the chain. If SteamAPI_Init is
  // what fails, the reason stays empty and no failure line is logged.
  if (Steam_LoadApi(&reason) && Steam_BindApi(&reason) && g_backend->SteamAPI_Init()) {
    if (ISteamClient* client = g_backend->SteamClient()) client->SetWarningMessageHook(WarningHook);
    SteamUserStats_Setup();
    SteamRemoteStorage_Setup();
    SteamScreenshots_Setup();
    SteamOverlay_Setup();
    g_initialised = true;
    return;
  }
  g_failed = true;
  if (!reason.empty()) Steam_Log("SteamInit failed: %s\n", reason.c_str());
  Steam_FreeApi();
}

void Steam_Update() {
  if (!g_initialised) return;
  // Results of leaderboard calls reach their handlers from here, so without regular updates
  // lookups, uploads and downloads stay unfinished.
  g_backend->SteamAPI_RunCallbacks();
  SteamUserStats_StoreIfDirty();
}

void Steam_Shutdown() {
  if (!g_initialised) return;
  Steam_Log("Steam_Shutdown\n");
  // The features end while the library is still running, because destroying their callback objects
  // unregisters them with the backend.
  SteamUserStats_End();
  SteamRemoteStorage_End();
  SteamScreenshots_End();
  SteamOverlay_End();
  g_backend->SteamAPI_Shutdown();
  g_initialised = false;
  Steam_FreeApi();
}

ISteamFriends* Steam_Friends() { return g_backend ? g_backend->SteamFriends() : nullptr; }
ISteamRemoteStorage* Steam_RemoteStorage() { return g_backend ? g_backend->SteamRemoteStorage() : nullptr; }
ISteamScreenshots* Steam_Screenshots() { return g_backend ? g_backend->SteamScreenshots() : nullptr; }
ISteamUser* Steam_User() { return g_backend ? g_backend->SteamUser() : nullptr; }
ISteamUserStats* Steam_UserStats() { return g_backend ? g_backend->SteamUserStats() : nullptr; }
ISteamUtils* Steam_Utils() { return g_backend ? g_backend->SteamUtils() : nullptr; }

// False without a backend or a user interface as well, so callers need no separate test.
bool Steam_LoggedOn() {
  ISteamUser* user = Steam_User();
  return user && user->BLoggedOn();
}

void SteamOverlay_Setup() { g_overlay = std::make_unique<CSteamFriendsCallbacks>(); }
void SteamOverlay_End() { g_overlay.reset(); }

// Returns 1 when the page was asked for; whether the overlay really opened shows in
// SteamOverlay_IsActive.
int SteamOverlay_Activate(int index) {
  ISteamFriends* friends = Steam_Friends();
  if (!friends || index < 0 || index > 5) return 0;
  friends->ActivateGameOverlay(kOverlayPages[index]);
  return 1;
}

int SteamOverlay_IsActive() { return g_overlay && g_overlay->m_active ? 1 : 0; }

// "Unknown" stands for a missing interface, an empty string for a missing name; the result is not
// null.
const char* SteamFriends_GetPersonaName() {
  ISteamFriends* friends = Steam_Friends();
  const char* name = friends ? friends->GetPersonaName() : "Unknown";
  return name ? name : "";
}

int SteamUtils_IsOverlayEnabled() {
  ISteamUtils* utils = Steam_Utils();
  return utils && utils->IsOverlayEnabled() ? 1 : 0;
}

void SteamScreenshots_Setup() {
  // Drops a request left over from an earlier session.
  g_screenshotRequested = false;
  g_screenshots = std::make_unique<ScreenshotCallbacks>();
  // Hooking makes Steam ask the game for the picture instead of taking it itself. The listener is
  // registered just before, so that no request goes unheard.
  if (ISteamScreenshots* screenshots = Steam_Screenshots()) screenshots->HookScreenshots(true);
}

void SteamScreenshots_End() { g_screenshots.reset(); }

// Reading a request also clears it, so each is reported once.
int SteamScreenshots_TakeRequest() {
  if (!g_screenshotRequested) return 0;
  g_screenshotRequested = false;
  return 1;
}

// Gives the screenshot's handle from Steam, or -1 if the file is not found or the interface is
// missing.
double SteamScreenshots_Add(const char* file, int width, int height) {
  std::string path = Steam_FindLocalFile(file);
  ISteamScreenshots* screenshots = Steam_Screenshots();
  if (path.empty()) {
    Steam_Log("steam_send_screenshot: failed to find file %s\n", file);
    return -1;
  }
  if (!screenshots) return -1;
  return static_cast<double>(screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
