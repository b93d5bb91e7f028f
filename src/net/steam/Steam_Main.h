// The Steam layer: loading and starting the client library when the game names a Steam
// application, the per-step callback pump, the shutdown, and the overlay, friends, utilities and
// screenshot operations. Everything runs on the main thread; the client's results arrive as
// callbacks inside Steam_Update.
#pragma once
#include <cstdint>
#include <string>

class SteamBackend;
class ISteamFriends;
class ISteamRemoteStorage;
class ISteamScreenshots;
class ISteamUser;
class ISteamUserStats;
class ISteamUtils;

// The backend to use (the caller keeps ownership); null goes back to the platform's library
// backend. A new backend may be started again, even after a failed start-up.
void Steam_SetBackend(SteamBackend* backend);
// The backend in use, or null before one is chosen.
SteamBackend* Steam_Backend();
// Where "steam_appid.txt" goes and the library is loaded from; empty: the program's own folder.
void Steam_SetProgramFolder(const std::string& folder);

// Start-up, from the built-ins' registration: nothing without an application id in the header.
void Steam_Init();
void Steam_Update();
void Steam_Shutdown();
bool Steam_IsInitialised();
bool Steam_LoadApi(std::string* reason);
bool Steam_BindApi(std::string* reason);
void Steam_FreeApi();

// The client's interfaces, null when there is no backend or it offers no such interface.
ISteamFriends* Steam_Friends();
ISteamRemoteStorage* Steam_RemoteStorage();
ISteamScreenshots* Steam_Screenshots();
ISteamUser* Steam_User();
ISteamUserStats* Steam_UserStats();
ISteamUtils* Steam_Utils();
// The user is logged on to the client.
bool Steam_LoggedOn();

void SteamOverlay_Setup();
void SteamOverlay_End();
// Opens overlay page 0-5; 0 for another index or without the friends interface.
int SteamOverlay_Activate(int index);
int SteamOverlay_IsActive();
// "Unknown" without the friends interface.
const char* SteamFriends_GetPersonaName();
int SteamUtils_IsOverlayEnabled();

void SteamScreenshots_Setup();
void SteamScreenshots_End();
// 1 once per screenshot the client asked for, else 0.
int SteamScreenshots_TakeRequest();
// The screenshot's handle, or -1 when the file is not found.
double SteamScreenshots_Add(const char* file, int width, int height);

// Logs on the output console.
void Steam_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
