// Leaderboards: named by the game and looked up in the client on first use. Uploads and
// downloads asked for before a lookup has finished wait in a pending list. A download is an
// asynchronous request in the request list; the asynchronous stage collects it once the entries
// have arrived and performs the "Steam" event with its result map.
#pragma once
#include <cstdint>
#include <string>

#include "platform/steam/Steam_Platform.h"

class HTTP_REQ_CONTEXT;

constexpr int kLeaderboardCacheSize = 31;
constexpr int kLeaderboardNameSize = 128;  // bytes, with the terminator
constexpr int kLeaderboardMaxEntries = 100;
constexpr int32_t kLeaderboardResultSize = 3344;
// An upload that keeps failing is given up after this many attempts.
constexpr int kLeaderboardUploadAttempts = 5;
constexpr int32_t kAsyncEventSteam = 69;

// Request types of downloads.
enum : int32_t { kLeaderboardGlobal = 0, kLeaderboardAroundUser = 1, kLeaderboardFriends = 2 };

int SteamLeaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType);
int SteamLeaderboard_Upload(const char* name, int32_t score);
// The request id, or -1 when the user is not logged on.
int32_t SteamLeaderboard_Download(const char* name, int32_t requestType, int32_t start, int32_t end);
// Completion of download requests: builds the result map and gives the "Steam" event.
int SteamLeaderboard_BuildResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap);
// Drops every pending item, the handlers waiting for results and the cache (at shutdown).
void SteamLeaderboard_Clear();

// The JSON text of downloaded entries, with each user's name from the friends interface.
std::string SteamLeaderboard_EntriesJson(const LeaderboardEntry_t* entries, int count);
// The boards cached now (found or being looked up).
int SteamLeaderboard_CacheCount();
