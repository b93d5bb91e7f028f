// A Steam client for tests: every interface answers from plain fields the test sets, the calls it
// receives are recorded, and callbacks (broadcasts and call results) are queued and delivered by
// the next SteamAPI_RunCallbacks, as the real client delivers them.
#pragma once
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/steam/Steam_Platform.h"

// One object plays the library and all of its interfaces: the accessors return this same object,
// so interface pointers last as long as it does and are not deleted through their own types.
// Settings, records and registrations live in the object and survive SteamAPI_Shutdown and
// FreeApi, so a test can look at them afterwards.
class FakeSteamBackend final : public SteamBackend,
                               public ISteamClient,
                               public ISteamFriends,
                               public ISteamUtils,
                               public ISteamUser,
                               public ISteamScreenshots,
                               public ISteamRemoteStorage,
                               public ISteamUserStats {
 public:
  // Start-up.
  bool loadFails = false;
  // Reported by LoadApi only while loadFails is set.
  int loadError = 2;
  // BindApi succeeds only while this is empty.
  std::vector<std::string> missingEntries;
  bool initFails = false;
  // Written by the fake: loaded by LoadApi and FreeApi, initialised by SteamAPI_Init and
  // SteamAPI_Shutdown.
  bool loaded = false, initialised = false;
  // Interfaces that the client does not offer.
  bool noFriends = false, noUserStats = false;

  // Users and overlay.
  uint32_t appId = 480;
  bool loggedOn = true;
  uint64_t steamId = 76561197960287930ull;
  std::string personaName = "Player";
  // Ids not in here get the placeholder name.
  std::map<uint64_t, std::string> friendNames;
  bool overlayEnabled = true;
  std::vector<std::string> overlayPages;
  bool screenshotsHooked = false;
  std::vector<std::string> screenshots;  // paths added to the library
  // Only stored. The fake never calls it, so a test that wants a warning calls it through this
  // field.
  ISteamClient::WarningHook warningHook = nullptr;

  // Statistics; RequestCurrentStats answers with statsResult.
  int32_t statsResult = k_EResultOK;
  // False makes StoreStats itself fail, with no broadcast.
  bool storeResult = true;
  int storeCalls = 0;
  // Sent in the broadcast after a StoreStats that was accepted.
  int32_t storedResult = k_EResultOK;
  // The names present here are the statistics that exist; setting any other fails, so a test adds
  // them first.
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  std::map<std::string, bool> achievements;  // name -> achieved; unknown names fail
  std::vector<bool> resets;                  // achievementsToo of each ResetAllStats

  // Remote storage.
  std::map<std::string, std::string> files;
  // The quota stays as the test sets it; writes and deletes do not move it.
  uint64_t quotaTotal = 1000000, quotaAvailable = 999000;
  bool cloudAccount = true, cloudApp = true;
  std::vector<std::string> shares;  // names shared, in order
  int32_t shareResult = k_EResultOK;
  // Sets the failure flag of the delivery; shareResult is still in its data.
  bool shareIoFailure = false;
  int publishes = 0;
  int32_t publishResult = k_EResultOK;

  // Leaderboards. Finds that fail with an I/O failure, uploads that fail, downloads delivering
  // the board's entries in order.
  struct Board {
    // 0 until AddBoard gives it one; a board put straight into the map keeps 0.
    SteamLeaderboard_t handle = 0;
    std::vector<LeaderboardEntry_t> entries;
  };
  std::map<std::string, Board> boards;
  // Used up one at a time by FindLeaderboard and FindOrCreateLeaderboard together.
  int findIoFailures = 0;
  int uploadFailures = 0;  // each answered with success 0
  struct Upload {
    SteamLeaderboard_t board;
    int32_t method, score;
  };
  std::vector<Upload> uploads;
  // Counts down once for each failed download; a failed one gets no entries handle.
  int downloadIoFailures = 0;
  struct Download {
    SteamLeaderboard_t board;
    int32_t type, start, end;
  };
  std::vector<Download> downloads;
  // Counted on every call, including those that fail.
  int finds = 0, createFinds = 0;

  // Adds a board with count entries: user ids 1000+i, ranks i+1, scores 10*(count-i).
  Board& AddBoard(const std::string& name, int count = 0);

  // Broadcasts to queue, as the client would send them.
  void QueueOverlayActivated(bool active);
  void QueueScreenshotRequested();

  // The handlers currently registered (broadcasts and call results).
  size_t RegisteredCallbacks() const { return m_callbacks.size(); }
  // A registration leaves this count when its result is delivered or when it is unregistered, so 0
  // at the end of a test means no handler is left waiting.
  size_t RegisteredCallResults() const { return m_results.size(); }
  // Counts broadcasts and call results alike, also results that no handler waits for.
  size_t QueuedDeliveries() const { return m_queue.size(); }

  // SteamBackend.
  bool LoadApi(const std::string& folder, int* error) override;
  bool BindApi(std::vector<MissingEntry>* missing) override;
  // Registrations and queued deliveries stay, so a test can see which handlers were left behind.
  void FreeApi() override { loaded = false; }
  bool SteamAPI_Init() override;
  void SteamAPI_RunCallbacks() override;
  void SteamAPI_Shutdown() override { initialised = false; }
  ISteamClient* SteamClient() override { return this; }
  // Null lets a test take the caller down its path for a missing interface.
  ISteamFriends* SteamFriends() override { return noFriends ? nullptr : this; }
  ISteamRemoteStorage* SteamRemoteStorage() override { return this; }
  ISteamScreenshots* SteamScreenshots() override { return this; }
  ISteamUser* SteamUser() override { return this; }
  ISteamUserStats* SteamUserStats() override { return noUserStats ? nullptr : this; }
  ISteamUtils* SteamUtils() override { return this; }
  void SteamAPI_RegisterCallback(CCallbackBase* callback, int id) override;
  void SteamAPI_UnregisterCallback(CCallbackBase* callback) override;
  void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) override;
  void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) override;

  // ISteamClient, ISteamFriends, ISteamUtils, ISteamUser, ISteamScreenshots.
  void SetWarningMessageHook(WarningHook hook) override { warningHook = hook; }
  // The text belongs to personaName and lasts until the test changes it.
  const char* GetPersonaName() override { return personaName.c_str(); }
  const char* GetFriendPersonaName(uint64_t id) override;
  void ActivateGameOverlay(const char* dialog) override { overlayPages.push_back(dialog); }
  bool IsOverlayEnabled() override { return overlayEnabled; }
  uint32_t GetAppID() override { return appId; }
  bool BLoggedOn() override { return loggedOn; }
  uint64_t GetSteamID() override { return steamId; }
  void HookScreenshots(bool hook) override { screenshotsHooked = hook; }
  uint32_t AddScreenshotToLibrary(const char* path, const char*, int, int) override;

  // ISteamRemoteStorage.
  bool FileWrite(const char* name, const void* data, int32_t size) override;
  int32_t FileRead(const char* name, void* data, int32_t size) override;
  // Only tells whether the file exists and leaves it stored; FileDelete is the one that removes
  // it.
  bool FileForget(const char* name) override { return files.count(name) > 0; }
  bool FileDelete(const char* name) override { return files.erase(name) > 0; }
  SteamAPICall_t FileShare(const char* name) override;
  bool SetSyncPlatforms(const char* name, int32_t) override { return files.count(name) > 0; }
  bool FileExists(const char* name) override { return files.count(name) > 0; }
  bool FilePersisted(const char* name) override { return files.count(name) > 0; }
  int32_t GetFileSize(const char* name) override;
  bool GetQuota(uint64_t* total, uint64_t* available) override;
  bool IsCloudEnabledForAccount() override { return cloudAccount; }
  bool IsCloudEnabledForApp() override { return cloudApp; }
  SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                     const char* description, int32_t visibility, const char* const* tags,
                                     int32_t tagCount, int32_t fileType) override;

  // ISteamUserStats.
  bool RequestCurrentStats() override;
  bool GetStat(const char* name, int32_t* value) override;
  bool GetStat(const char* name, float* value) override;
  bool SetStat(const char* name, int32_t value) override;
  bool SetStat(const char* name, float value) override;
  bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) override;
  bool GetAchievement(const char* name, bool* achieved) override;
  bool SetAchievement(const char* name) override;
  bool ClearAchievement(const char* name) override;
  bool StoreStats() override;
  bool ResetAllStats(bool achievementsToo) override;
  SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) override;
  SteamAPICall_t FindLeaderboard(const char* name) override;
  const char* GetLeaderboardName(SteamLeaderboard_t board) override;
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t requestType, int32_t start,
                                            int32_t end) override;
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                     int32_t* details, int32_t detailsMax) override;
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score, const int32_t* details,
                                        int32_t detailsCount) override;

 private:
  // Holds its own copy of the structure, because the sender's local is gone by the time the
  // handlers run.
  struct Delivery {
    int id = 0;
    SteamAPICall_t call = k_uAPICallInvalid;  // invalid: a broadcast
    bool ioFailure = false;
    std::vector<uint8_t> data;
  };
  // T must carry k_iCallback and be plain data, since it is copied as raw bytes and read back
  // through the handler's void pointer.
  template <typename T>
  void Queue(const T& data, SteamAPICall_t call = k_uAPICallInvalid, bool ioFailure = false) {
    Delivery d;
    d.id = T::k_iCallback;
    d.call = call;
    d.ioFailure = ioFailure;
    d.data.resize(sizeof(T));
    // All of sizeof(T) is copied, so a handler can read the bytes as the same structure.
    std::memcpy(d.data.data(), &data, sizeof(T));
    m_queue.push_back(std::move(d));
  }
  // A new call handle whose result is queued.
  template <typename T>
  SteamAPICall_t Answer(const T& data, bool ioFailure = false) {
    // Handles run 100, 101, 102 and so on, and so differ from k_uAPICallInvalid, which would turn
    // the result into a broadcast. The result is queued before the caller even has the handle;
    // that works because nothing is delivered until callbacks are run.
    SteamAPICall_t call = m_nextCall++;
    Queue(data, call, ioFailure);
    return call;
  }
  const Board* BoardOf(SteamLeaderboard_t handle, std::string* name = nullptr) const;

  // A multimap, so several handlers can share an id; they run in the order they registered. The
  // handlers are not owned here and must unregister before they are deleted.
  std::multimap<int, CCallbackBase*> m_callbacks;
  // Keyed by call, with one waiting handler each; also not owned.
  std::map<SteamAPICall_t, CCallbackBase*> m_results;
  std::deque<Delivery> m_queue;
  SteamAPICall_t m_nextCall = 100;
  // Starts at 1 because handle 0 means that no board was assigned.
  SteamLeaderboard_t m_nextBoard = 1;
  // Each download keeps its own list under its own handle for the life of the fake, so entries can
  // be read in any order and more than once.
  std::map<SteamLeaderboardEntries_t, std::vector<LeaderboardEntry_t>> m_downloaded;
  SteamLeaderboardEntries_t m_nextEntries = 1;
};
