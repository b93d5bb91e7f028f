/*
 * Simulates the Steam client in memory, so that code using it can be driven through success and
 * failure without the real library. Methods read and change the public fields directly, while
 * anything the client would answer later goes through Queue into one delivery queue.
 * SteamAPI_RunCallbacks empties that queue: broadcasts go to the handlers registered for their id,
 * call results to the one handler registered for their call. A caller therefore starts a call,
 * registers for the handle it got back, and sees the outcome in a later run.
 */
#include "platform/steam/fake/Steam_Fake.h"

#include <algorithm>

// With count 3 the users are 1000, 1001 and 1002, ranked 1 to 3 with scores 30, 20 and 10. The
// reference stays good while the board is in the map, even as others are added.
FakeSteamBackend::Board& FakeSteamBackend::AddBoard(const std::string& name, int count) {
  Board& board = boards[name];
  // Handle 0 marks a board just made. An existing board keeps its handle and only has its entries
  // replaced, so handles already given out still find it.
  if (!board.handle) board.handle = m_nextBoard++;
  board.entries.clear();
  for (int i = 0; i < count; ++i) {
    LeaderboardEntry_t entry{};
    entry.m_steamIDUser = 1000u + static_cast<uint64_t>(i);
    entry.m_nGlobalRank = i + 1;
    entry.m_nScore = 10 * (count - i);
    board.entries.push_back(entry);
  }
  return board;
}

void FakeSteamBackend::QueueOverlayActivated(bool active) {
  GameOverlayActivated_t data{};
  data.m_bActive = active ? 1 : 0;
  Queue(data);
}

void FakeSteamBackend::QueueScreenshotRequested() { Queue(ScreenshotRequested_t{}); }

// The folder plays no part, and error is written only on failure.
bool FakeSteamBackend::LoadApi(const std::string&, int* error) {
  if (loadFails) {
    if (error) *error = loadError;
    return false;
  }
  loaded = true;
  return true;
}

bool FakeSteamBackend::BindApi(std::vector<MissingEntry>* missing) {
  // The result depends on the list alone, so a null missing still gives false when there are names
  // in it.
  for (const std::string& name : missingEntries)
    if (missing) missing->push_back({name, 127});
  return missingEntries.empty();
}

bool FakeSteamBackend::SteamAPI_Init() {
  // LoadApi must have succeeded first, and after FreeApi a new start fails until the next load.
  initialised = loaded && !initFails;
  return initialised;
}

void FakeSteamBackend::SteamAPI_RunCallbacks() {
  // Only what was queued before this run: answers to calls made inside it wait for the next.
  for (size_t count = m_queue.size(); count > 0 && !m_queue.empty(); --count) {
    // Taken off the queue before any handler runs, since a handler may queue more. With two
    // deliveries waiting, a call made by the first handler adds a third, which is still queued
    // when this run ends. The empty check in the loop covers a handler that runs the callbacks
    // itself and drains the queue.
    Delivery d = std::move(m_queue.front());
    m_queue.pop_front();
    if (d.call == k_uAPICallInvalid) {
      // Copied first because a handler may register or unregister while it runs, which could
      // invalidate the iterators. Handlers added during a broadcast do not get that broadcast.
      std::vector<CCallbackBase*> targets;
      auto range = m_callbacks.equal_range(d.id);
      for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
      // The bytes belong to this delivery and are gone after the loop step, so a handler must copy
      // what it wants to keep.
      for (CCallbackBase* target : targets) target->Run(d.data.data());
      continue;
    }
    // A result is dropped if no handler is registered when its turn comes, so registration has to
    // happen before the next run.
    auto it = m_results.find(d.call);
    if (it == m_results.end()) continue;  // nobody waits for it any more
    CCallbackBase* target = it->second;
    // Removed before Run, so each registration serves one result and the handler is free to
    // register for another call from inside Run.
    m_results.erase(it);
    target->Run(d.data.data(), d.ioFailure, d.call);
  }
}

// Registrations add up: a handler registered twice for an id runs twice for each broadcast of it.
void FakeSteamBackend::SteamAPI_RegisterCallback(CCallbackBase* callback, int id) { m_callbacks.emplace(id, callback); }

// Drops the handler under every id it was registered for.
void FakeSteamBackend::SteamAPI_UnregisterCallback(CCallbackBase* callback) {
  for (auto it = m_callbacks.begin(); it != m_callbacks.end();) it = it->second == callback ? m_callbacks.erase(it) : std::next(it);
}

// One handler for each call; a later registration replaces the earlier one.
void FakeSteamBackend::SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  m_results[call] = callback;
}

void FakeSteamBackend::SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  auto it = m_results.find(call);
  // Only the handler that holds the call can remove it, so one that was replaced does not take
  // away its successor. After delivery the entry is gone and this does nothing.
  if (it != m_results.end() && it->second == callback) m_results.erase(it);
}

// The text belongs to friendNames and lasts until that entry is changed or removed.
const char* FakeSteamBackend::GetFriendPersonaName(uint64_t id) {
  auto it = friendNames.find(id);
  static const char kUnknown[] = "[unknown]";
  return it == friendNames.end() ? kUnknown : it->second.c_str();
}

uint32_t FakeSteamBackend::AddScreenshotToLibrary(const char* path, const char*, int, int) {
  screenshots.push_back(path);
  // The first screenshot gets 0x80000001, the second 0x80000002, so a handle is not mistaken for a
  // small index or for 0.
  return 0x80000000u + static_cast<uint32_t>(screenshots.size());
}

bool FakeSteamBackend::FileWrite(const char* name, const void* data, int32_t size) {
  // Each write is held against quotaAvailable by itself, and writing does not lower it: by default
  // 999000 bytes pass and 999001 fail, however much is stored.
  if (size < 0 || static_cast<uint64_t>(size) > quotaAvailable) return false;
  files[name].assign(static_cast<const char*>(data), static_cast<size_t>(size));
  return true;
}

int32_t FakeSteamBackend::FileRead(const char* name, void* data, int32_t size) {
  auto it = files.find(name);
  if (it == files.end() || size < 0) return 0;
  // A 10-byte file read with size 4 gives its first 4 bytes and returns 4. A result of 0 can mean
  // a missing file or an empty one.
  size_t n = std::min(it->second.size(), static_cast<size_t>(size));
  std::memcpy(data, it->second.data(), n);
  return static_cast<int32_t>(n);
}

// The name is recorded whether or not such a file exists; only shareResult and shareIoFailure
// decide the outcome. The file handle in the answer stays 0.
SteamAPICall_t FakeSteamBackend::FileShare(const char* name) {
  shares.push_back(name);
  RemoteStorageFileShareResult_t result{};
  result.m_eResult = shareResult;
  return Answer(result, shareIoFailure);
}

int32_t FakeSteamBackend::GetFileSize(const char* name) {
  auto it = files.find(name);
  return it == files.end() ? 0 : static_cast<int32_t>(it->second.size());
}

bool FakeSteamBackend::GetQuota(uint64_t* total, uint64_t* available) {
  *total = quotaTotal;
  *available = quotaAvailable;
  return true;
}

// Only counts the call and answers with publishResult; the published id stays 0 even on success.
SteamAPICall_t FakeSteamBackend::PublishWorkshopFile(const char*, const char*, uint32_t, const char*, const char*, int32_t,
                                                     const char* const*, int32_t, int32_t) {
  ++publishes;
  RemoteStoragePublishFileResult_t result{};
  result.m_eResult = publishResult;
  return Answer(result);
}

// True only means the request was taken. The outcome, good or bad, arrives as a broadcast, so
// handlers register by id and not by call.
bool FakeSteamBackend::RequestCurrentStats() {
  UserStatsReceived_t data{};
  data.m_nGameID = appId;
  data.m_eResult = statsResult;
  Queue(data);
  return true;
}

// Whole-number and float statistics live in separate maps, so a name known to one fails in the
// other. On failure the value is left untouched.
bool FakeSteamBackend::GetStat(const char* name, int32_t* value) {
  auto it = intStats.find(name);
  if (it == intStats.end()) return false;
  *value = it->second;
  return true;
}

bool FakeSteamBackend::GetStat(const char* name, float* value) {
  auto it = floatStats.find(name);
  if (it == floatStats.end()) return false;
  *value = it->second;
  return true;
}

bool FakeSteamBackend::SetStat(const char* name, int32_t value) {
  // Checked first because the index operator would create the unknown name.
  if (!intStats.count(name)) return false;
  intStats[name] = value;
  return true;
}

bool FakeSteamBackend::SetStat(const char* name, float value) {
  if (!floatStats.count(name)) return false;
  floatStats[name] = value;
  return true;
}

// The rate covers this session alone and replaces the old value: 30 over a length of 60 stores
// 0.5. A length of 0 or less is refused before the division.
bool FakeSteamBackend::UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) {
  if (!floatStats.count(name) || sessionLength <= 0) return false;
  floatStats[name] = static_cast<float>(countThisSession / sessionLength);
  return true;
}

bool FakeSteamBackend::GetAchievement(const char* name, bool* achieved) {
  auto it = achievements.find(name);
  if (it == achievements.end()) return false;
  *achieved = it->second;
  return true;
}

bool FakeSteamBackend::SetAchievement(const char* name) {
  auto it = achievements.find(name);
  if (it == achievements.end()) return false;
  it->second = true;
  return true;
}

bool FakeSteamBackend::ClearAchievement(const char* name) {
  auto it = achievements.find(name);
  if (it == achievements.end()) return false;
  it->second = false;
  return true;
}

// Two ways to fail: storeResult false refuses at once and queues nothing, while a bad storedResult
// is accepted here and reported by the broadcast. Both count as a call.
bool FakeSteamBackend::StoreStats() {
  ++storeCalls;
  if (!storeResult) return false;
  UserStatsStored_t data{};
  data.m_nGameID = appId;
  data.m_eResult = storedResult;
  Queue(data);
  return true;
}

// Values are zeroed but names are kept, so they can still be read and set afterwards.
bool FakeSteamBackend::ResetAllStats(bool achievementsToo) {
  resets.push_back(achievementsToo);
  for (auto& stat : intStats) stat.second = 0;
  for (auto& stat : floatStats) stat.second = 0;
  if (achievementsToo)
    for (auto& achievement : achievements) achievement.second = false;
  return true;
}

SteamAPICall_t FakeSteamBackend::FindOrCreateLeaderboard(const char* name, int32_t, int32_t) {
  ++createFinds;
  LeaderboardFindResult_t result{};
  // With findIoFailures at 2, the next two finds of either kind fail and the third works.
  if (findIoFailures > 0) {
    --findIoFailures;
    return Answer(result, true);
  }
  // AddBoard clears the entries, so it must run only for a board that is not there yet.
  if (!boards.count(name)) AddBoard(name);
  result.m_hSteamLeaderboard = boards[name].handle;
  result.m_bLeaderboardFound = 1;
  return Answer(result);
}

SteamAPICall_t FakeSteamBackend::FindLeaderboard(const char* name) {
  ++finds;
  LeaderboardFindResult_t result{};
  if (findIoFailures > 0) {
    --findIoFailures;
    return Answer(result, true);
  }
  // An unknown board is a normal answer with found 0 and handle 0, not an I/O failure.
  auto it = boards.find(name);
  if (it != boards.end()) {
    result.m_hSteamLeaderboard = it->second.handle;
    result.m_bLeaderboardFound = 1;
  }
  return Answer(result);
}

// Boards are keyed by name, so a handle takes a scan. Null when no board has it, and then name is
// left as it was.
const FakeSteamBackend::Board* FakeSteamBackend::BoardOf(SteamLeaderboard_t handle, std::string* name) const {
  for (const auto& [boardName, board] : boards)
    if (board.handle == handle) {
      if (name) *name = boardName;
      return &board;
    }
  return nullptr;
}

const char* FakeSteamBackend::GetLeaderboardName(SteamLeaderboard_t board) {
  for (const auto& [name, b] : boards)
    if (b.handle == board) return name.c_str();
  return "";
}

SteamAPICall_t FakeSteamBackend::DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t requestType, int32_t start,
                                                            int32_t end) {
  // Recorded even when the download is about to fail. The range is only recorded: the answer
  // carries the whole board.
  downloads.push_back({board, requestType, start, end});
  LeaderboardScoresDownloaded_t result{};
  result.m_hSteamLeaderboard = board;
  if (downloadIoFailures > 0) {
    --downloadIoFailures;
    return Answer(result, true);
  }
  const Board* b = BoardOf(board);
  result.m_hSteamLeaderboardEntries = m_nextEntries++;
  // A copy taken at the time of the call, so later changes to the board do not show in it. An
  // unknown board gives an empty list and count 0, still without an I/O failure.
  m_downloaded[result.m_hSteamLeaderboardEntries] = b ? b->entries : std::vector<LeaderboardEntry_t>{};
  result.m_cEntryCount = b ? static_cast<int32_t>(b->entries.size()) : 0;
  return Answer(result);
}

bool FakeSteamBackend::GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                                     LeaderboardEntry_t* entry, int32_t*, int32_t) {
  auto it = m_downloaded.find(entries);
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (it == m_downloaded.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return false;
  *entry = it->second[static_cast<size_t>(index)];
  return true;
}

SteamAPICall_t FakeSteamBackend::UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                                        const int32_t*, int32_t) {
  // The score is recorded here and echoed in the answer, but the board's entries do not change.
  uploads.push_back({board, method, score});
  LeaderboardScoreUploaded_t result{};
  result.m_hSteamLeaderboard = board;
  result.m_nScore = score;
  if (uploadFailures > 0) {
    --uploadFailures;
    // Success stays 0 in an answer that did arrive, so the handler sees ioFailure false.
    return Answer(result);
  }
  result.m_bSuccess = BoardOf(board) ? 1 : 0;
  return Answer(result);
}
