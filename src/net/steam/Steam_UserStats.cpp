/*
 * Keeps the user's statistics and achievements in step with the client. Setup creates the callback
 * handler and requests the current values; until they arrive g_statsReady stays false and the
 * operations give 0. Successful changes set g_statsDirty, and SteamUserStats_StoreIfDirty later
 * sends them in one go, so many changes in a step cost one store.
 */
#include "net/steam/Steam_UserStats.h"

#include <memory>

#include "net/steam/Steam_Callbacks.h"
#include "net/steam/Steam_Leaderboard.h"
#include "net/steam/Steam_Main.h"

namespace {

bool g_statsReady = false;
bool g_statsDirty = false;

// A callback for another game (or a game id with a high word) is not ours.
bool IsOurGame(uint64_t gameId) {
  // The full 64 bits are compared: with application id 1000, a game id of 4294968296 (2^32 + 1000)
  // does not match.
  ISteamUtils* utils = Steam_Utils();
  return utils && gameId == static_cast<uint64_t>(utils->GetAppID());
}

class UserStatCallbacks {
 public:
  UserStatCallbacks()
      : m_received(this, &UserStatCallbacks::OnReceived),
        m_stored(this, &UserStatCallbacks::OnStored),
        m_achievementStored(this, &UserStatCallbacks::OnAchievementStored) {}

 private:
  void OnReceived(UserStatsReceived_t* data) {
    if (!IsOurGame(data->m_nGameID)) return;
    if (data->m_eResult == k_EResultOK) {
      Steam_Log("Received stats and achievements from Steam\n");
      // The only place that opens the gate in ReadyStats. A failed result leaves the flag as it
      // was.
      g_statsReady = true;
    } else {
      Steam_Log("RequestStats - failed: %d\n", data->m_eResult);
    }
  }
  // Only logs: the dirty flag was already settled by what StoreStats returned.
  void OnStored(UserStatsStored_t* data) {
    if (!IsOurGame(data->m_nGameID)) return;
    if (data->m_eResult == k_EResultOK)
      Steam_Log("StoreStats - success\n");
    else if (data->m_eResult == k_EResultInvalidParam)
      Steam_Log("StoreStats - some failed to validate\n");
    else
      Steam_Log("Error storing stats\n");
  }
  void OnAchievementStored(UserAchievementStored_t* data) {
    if (IsOurGame(data->m_nGameID)) Steam_Log("achievement store SUCCESS\n");
  }

  CCallback<UserStatCallbacks, UserStatsReceived_t> m_received;
  CCallback<UserStatCallbacks, UserStatsStored_t> m_stored;
  CCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored;
};

std::unique_ptr<UserStatCallbacks> g_handler;

// The statistics interface once the statistics have arrived, else null.
ISteamUserStats* ReadyStats() { return g_statsReady ? Steam_UserStats() : nullptr; }

// Turns the client's answer into the script's 0 or 1; a refused change does not cause a store.
int MarkDirtyWhen(bool changed) {
  if (!changed) return 0;
  g_statsDirty = true;
  return 1;
}

}  // namespace

void SteamUserStats_Setup() {
  // The handler has to exist before the request below, so that the answer finds a receiver. The
  // flags are cleared first for the same reason: the answer sets g_statsReady.
  g_handler = std::make_unique<UserStatCallbacks>();
  g_statsReady = false;
  g_statsDirty = false;
  if (ISteamUserStats* stats = Steam_UserStats()) stats->RequestCurrentStats();
}

void SteamUserStats_End() {
  g_handler.reset();
  SteamLeaderboard_Clear();
  g_statsReady = false;
  g_statsDirty = false;
}

void SteamUserStats_StoreIfDirty() {
  ISteamUserStats* stats = ReadyStats();
  if (!stats || !g_statsDirty) return;
  Steam_Log("StoreStats called\n");
  // When StoreStats refuses, the flag stays set and the next call tries again.
  g_statsDirty = !stats->StoreStats();
}

bool SteamUserStats_Ready() { return g_statsReady; }

int SteamUserStats_SetAchievement(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkDirtyWhen(stats->SetAchievement(name)) : 0;
}

int SteamUserStats_GetAchievement(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  bool achieved = false;
  // An unknown name and an achievement not yet earned both give 0.
  return stats && stats->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

int SteamUserStats_ClearAchievement(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkDirtyWhen(stats->ClearAchievement(name)) : 0;
}

int SteamUserStats_SetStatInt(const char* name, int value) {
  ISteamUserStats* stats = ReadyStats();
  // The argument's type picks the SetStat overload: int32_t here, float in
  // SteamUserStats_SetStatFloat.
  return stats ? MarkDirtyWhen(stats->SetStat(name, static_cast<int32_t>(value))) : 0;
}

int SteamUserStats_SetStatFloat(const char* name, float value) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkDirtyWhen(stats->SetStat(name, value)) : 0;
}

int SteamUserStats_SetStatAvgRate(const char* name, float countThisSession, double sessionLength) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkDirtyWhen(stats->UpdateAvgRateStat(name, countThisSession, sessionLength)) : 0;
}

double SteamUserStats_GetStatInt(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  int32_t value = 0;
  // A failed lookup gives 0, the same as a stored value of 0.
  return stats && stats->GetStat(name, &value) ? value : 0;
}

double SteamUserStats_GetStatFloat(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  float value = 0;
  return stats && stats->GetStat(name, &value) ? value : 0;
}

int SteamUserStats_ResetAll(bool achievementsToo) {
  ISteamUserStats* stats = ReadyStats();
  if (!stats) return 0;
  stats->ResetAllStats(achievementsToo);
  // Marked dirty so that the next store sends the reset values.
  g_statsDirty = true;
  return 1;
}
