/*
 * Turns board names into Steam handles and uses them to post scores and fetch entries. A request
 * for an unknown name starts a lookup in g_cache and waits in g_pending; when the find handler
 * gets its result, it sends or fails what was waiting. Each Steam call has a heap handler, held in
 * Live, that deletes itself once its result is dealt with. A download's entries are packed into
 * the response buffer of its request, and SteamLeaderboard_BuildResult later unpacks them into the
 * result map. Results come in through Steam's callback pump, so nothing here blocks.
 */
#include "net/steam/Steam_Leaderboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "library/DS_Map.h"
#include "library/Json_Text.h"
#include "net/Http_Request.h"
#include "net/steam/Steam_Callbacks.h"
#include "net/steam/Steam_Main.h"

namespace {

// The result record in a download request's response buffer.
constexpr size_t kRecordHandle = 0;
constexpr size_t kRecordName = 8;
// 8 + 128 = 136, directly behind the name field.
constexpr size_t kRecordCount = kRecordName + kLeaderboardNameSize;
// The count takes bytes 136 to 139; 140 to 143 stay unused, so entries start on a multiple of 8.
constexpr size_t kRecordEntries = 144;
constexpr size_t kEntrySize = 32;
// 144 + 32 * 100 = 3344. Changing the entry limit, the name size or the layout means changing the
// result size with it.
static_assert(kRecordEntries + kEntrySize * kLeaderboardMaxEntries == kLeaderboardResultSize);

// Copies bytes rather than casting the pointer, so an offset needs no alignment. The caller makes
// sure that the value fits into the buffer.
template <typename T>
void Put(HttpResponseBytes& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}
template <typename T>
T Get(const HttpResponseBytes& bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The offsets must match GetEntry. Entry 2, for example, starts at 144 + 32 * 2 = 208, with its
// score at 220. Bytes 20 to 23 of each entry are not written.
void PutEntry(HttpResponseBytes& bytes, int index, const LeaderboardEntry_t& entry) {
  size_t at = kRecordEntries + kEntrySize * static_cast<size_t>(index);
  Put(bytes, at, entry.m_steamIDUser);
  Put(bytes, at + 8, entry.m_nGlobalRank);
  Put(bytes, at + 12, entry.m_nScore);
  Put(bytes, at + 16, entry.m_cDetails);
  Put(bytes, at + 24, entry.m_hUGC);
}

LeaderboardEntry_t GetEntry(const HttpResponseBytes& bytes, int index) {
  size_t at = kRecordEntries + kEntrySize * static_cast<size_t>(index);
  LeaderboardEntry_t entry{};
  entry.m_steamIDUser = Get<uint64_t>(bytes, at);
  entry.m_nGlobalRank = Get<int32_t>(bytes, at + 8);
  entry.m_nScore = Get<int32_t>(bytes, at + 12);
  entry.m_cDetails = Get<int32_t>(bytes, at + 16);
  entry.m_hUGC = Get<uint64_t>(bytes, at + 24);
  return entry;
}

// Names are kept to what the record's name field holds.
std::string BoundedName(const char* name) {
  // A null name becomes the empty name. A name of 128 bytes or more is cut to 127, so two long
  // names with the same first 127 bytes share one board.
  std::string text = name ? name : "";
  if (text.size() >= static_cast<size_t>(kLeaderboardNameSize)) text.resize(kLeaderboardNameSize - 1);
  return text;
}

// One board by its bounded name. The handle means something only once found is set; until then a
// lookup is under way. createRequested records that a creating lookup was sent, so that a plain
// lookup that fails does not discard the entry.
struct CacheEntry {
  SteamLeaderboard_t handle = 0;
  std::string name;
  bool found = false;
  bool createRequested = false;
};
// Unordered, with at most kLeaderboardCacheSize entries. Adding or removing one can move the
// others, so a pointer from FindEntry holds only until the next change.
std::vector<CacheEntry> g_cache;

// An upload or download waiting for its board. With post set only the score counts; otherwise
// requestId names the waiting request, and type, start and end are passed on to the download call.
struct PendingItem {
  bool post = false;
  std::string name;
  int32_t score = 0;
  int32_t requestId = -1;
  int32_t type = 0, start = 0, end = 0;
};
std::deque<PendingItem> g_pending;  // newest first

CacheEntry* FindEntry(const std::string& name) {
  for (CacheEntry& entry : g_cache)
    if (entry.name == name) return &entry;
  return nullptr;
}

void RemoveEntry(const std::string& name) {
  for (size_t i = 0; i < g_cache.size(); ++i)
    if (g_cache[i].name == name) {
      g_cache[i] = std::move(g_cache.back());  // the last entry takes its place
      g_cache.pop_back();
      return;
    }
}

// Room for one more board: a full cache gives up a board already found (it can be found again);
// false when all of them are still being looked up.
bool MakeRoom(const std::string& name) {
  if (g_cache.size() < static_cast<size_t>(kLeaderboardCacheSize)) return true;
  for (const CacheEntry& entry : g_cache)
    if (entry.found) {
      // The name is copied because RemoveEntry overwrites the entry it belongs to. No waiting item
      // is lost: items for a board are sent as soon as it is found, so a found board has none.
      RemoveEntry(std::string(entry.name));
      return true;
    }
  Steam_Log("Leaderboard lookup failed: too many leaderboards waiting, \"%s\" refused\n", name.c_str());
  return false;
}

// Marks a download request finished; status 1 delivered, -1 failed.
void FinishRequest(HTTP_REQ_CONTEXT* request, int32_t status) {
  // Requests are looked up by id, and one that has left the list gives null here.
  if (!request) return;
  request->m_status = status;
  request->m_state = kRequestStateComplete;
}

const char* BoardName(SteamLeaderboard_t handle) {
  ISteamUserStats* stats = Steam_UserStats();
  const char* name = stats ? stats->GetLeaderboardName(handle) : nullptr;
  return name ? name : "";
}

// Handlers are owned here until their result has been handled (or the layer shuts down).
template <typename Handler>
std::vector<std::unique_ptr<Handler>>& Live() {
  // One list for each handler type. The handlers sit behind unique_ptr, so their addresses stay
  // the same when the list grows; the registered call results point at them.
  static std::vector<std::unique_ptr<Handler>> handlers;
  return handlers;
}
// Destroys the handler, so a member that calls this on itself must return without touching its
// fields again.
template <typename Handler>
void Forget(Handler* handler) {
  auto& live = Live<Handler>();
  std::erase_if(live, [handler](const auto& owned) { return owned.get() == handler; });
}

// Sends one score until it is accepted or the attempts run out. The same handler and the same call
// result serve each retry.
class CLeaderboardUploadHandler {
 public:
  CLeaderboardUploadHandler(SteamLeaderboard_t board, int32_t score) : m_board(board), m_score(score) {}
  void Send() {
    ISteamUserStats* stats = Steam_UserStats();
    if (!stats) return;
    ++m_attempts;
    // With the keep-best method a lower score does not replace a better one, so sending a score
    // again after an unclear failure does no harm.
    m_result.Set(stats->UploadLeaderboardScore(m_board, k_ELeaderboardUploadScoreMethodKeepBest, m_score, nullptr, 0),
                 this, &CLeaderboardUploadHandler::OnResult);
  }

 private:
  void OnResult(LeaderboardScoreUploaded_t* data, bool ioFailure) {
    // Copied into a string first, because the log lines below use it after further calls.
    std::string name = BoardName(m_board);
    if (data->m_bSuccess && !ioFailure) {
      Steam_Log("uploaded score %d to lb %s\n", m_score, name.c_str());
      Forget(this);
      return;
    }
    if (ioFailure)
      Steam_Log("IO Error uploading score %d to \"%s\"\n", m_score, name.c_str());
    else
      Steam_Log("Failed to upload score %d to \"%s\"\n", m_score, name.c_str());
    // Send has already counted this attempt. With a limit of 5, the first send and four retries
    // are made, and the fifth failure ends it.
    if (m_attempts >= kLeaderboardUploadAttempts) {
      Steam_Log("Upload of score %d to \"%s\" failed after %d attempts\n", m_score, name.c_str(), m_attempts);
      Forget(this);
      return;
    }
    Steam_Log("Retrying upload...\n");
    // Setting a new call from inside the handler works because CCallResult clears its call before
    // it runs this member.
    Send();
  }
  SteamLeaderboard_t m_board;
  int32_t m_score;
  int m_attempts = 0;
  CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_result;
};

// Carries one download from the Steam call to its request. It keeps the request's id and not a
// pointer, since the request may be gone from the list when the result arrives.
class CLeaderboardDownloadHandler {
 public:
  explicit CLeaderboardDownloadHandler(int32_t requestId) : m_requestId(requestId) {}
  void Send(SteamLeaderboard_t board, int32_t type, int32_t start, int32_t end) {
    ISteamUserStats* stats = Steam_UserStats();
    if (!stats) return;
    m_result.Set(stats->DownloadLeaderboardEntries(board, type, start, end), this,
                 &CLeaderboardDownloadHandler::OnResult);
  }
  int32_t RequestId() const { return m_requestId; }

 private:
  void OnResult(LeaderboardScoresDownloaded_t* data, bool ioFailure) {
    HTTP_REQ_CONTEXT* request = Http_FindRequest(m_requestId);
    // Fill writes at fixed offsets up to kLeaderboardResultSize, so the buffer's size is checked
    // before anything is written.
    if (!request || request->m_response.size() < static_cast<size_t>(kLeaderboardResultSize)) {
      Steam_Log("ERROR: failed to identify context for leaderboard download result\n");
    } else if (ioFailure) {
      Steam_Log("Download leaderboard scores: IO Failure\n");
      FinishRequest(request, -1);
    } else {
      Fill(request->m_response, data);
      FinishRequest(request, 1);
    }
    Forget(this);
  }
  static void Fill(HttpResponseBytes& record, const LeaderboardScoresDownloaded_t* data) {
    // The clamp keeps the last write inside the record: entry 99 starts at 3312 and ends at 3344.
    int count = std::clamp(data->m_cEntryCount, 0, kLeaderboardMaxEntries);
    std::string name = BoundedName(BoardName(data->m_hSteamLeaderboard));
    Put(record, kRecordHandle, data->m_hSteamLeaderboard);
    // The whole field is zeroed first. BoundedName gives at most 127 bytes, so a terminator is
    // left behind the name.
    std::memset(record.data() + kRecordName, 0, kLeaderboardNameSize);
    std::memcpy(record.data() + kRecordName, name.data(), name.size());
    Put(record, kRecordCount, static_cast<int32_t>(count));
    Steam_Log("got scores for lb:%s %d entries\n", name.c_str(), count);
    ISteamUserStats* stats = Steam_UserStats();
    for (int i = 0; i < count; ++i) {
      LeaderboardEntry_t entry{};
      // An entry that can't be read is stored as zeros instead of being skipped, so the stored
      // count and the positions still agree.
      if (!stats || !stats->GetDownloadedLeaderboardEntry(data->m_hSteamLeaderboardEntries, i, &entry, nullptr, 0))
        entry = LeaderboardEntry_t{};
      PutEntry(record, i, entry);
    }
  }
  int32_t m_requestId;
  CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_result;
};

void SendUpload(SteamLeaderboard_t board, int32_t score) {
  auto handler = std::make_unique<CLeaderboardUploadHandler>(board, score);
  CLeaderboardUploadHandler* raw = handler.get();
  // The list owns the handler before the call is made, so Forget can find it when the result
  // arrives. The raw pointer is taken earlier because the move empties the local one.
  Live<CLeaderboardUploadHandler>().push_back(std::move(handler));
  raw->Send();
}

void SendDownload(SteamLeaderboard_t board, int32_t requestId, int32_t type, int32_t start, int32_t end) {
  auto handler = std::make_unique<CLeaderboardDownloadHandler>(requestId);
  CLeaderboardDownloadHandler* raw = handler.get();
  Live<CLeaderboardDownloadHandler>().push_back(std::move(handler));
  raw->Send(board, type, start, end);
}

// Looks up one board, creating it if asked, and settles the cache entry and the items waiting for
// it. A plain and a creating lookup for the same name can be under way together, each with its own
// handler.
class CLeaderboardFindHandler {
 public:
  CLeaderboardFindHandler(std::string name, bool create, int32_t sortMethod, int32_t displayType)
      : m_name(std::move(name)), m_create(create), m_sortMethod(sortMethod), m_displayType(displayType) {}
  void Send() {
    ISteamUserStats* stats = Steam_UserStats();
    if (!stats) return;
    SteamAPICall_t call = m_create ? stats->FindOrCreateLeaderboard(m_name.c_str(), m_sortMethod, m_displayType)
                                   : stats->FindLeaderboard(m_name.c_str());
    m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
  }

 private:
  void OnResult(LeaderboardFindResult_t* data, bool ioFailure) {
    // Searched anew by name, since the entry may have moved or been removed since the lookup was
    // sent.
    CacheEntry* entry = FindEntry(m_name);
    if (!entry) {
      Steam_Log("ERROR: failed to find entry for leaderboard: %s\n", m_name.c_str());
    } else if (ioFailure) {
      Steam_Log("IO Error finding leaderboard \"%s\" - retrying\n", m_name.c_str());
      // The handler, the cache entry and the waiting items all stay as they are for the new try.
      Send();
      return;
    } else if (data->m_bLeaderboardFound) {
      Steam_Log("found leaderboard: %s\n", m_name.c_str());
      entry->handle = data->m_hSteamLeaderboard;
      entry->found = true;
      SendWaitingItems();
    } else {
      Steam_Log("Failed to find leaderboard \"%s\"\n", m_name.c_str());
      // A create asked for meanwhile will make the board: what waits for it stays.
      if (m_create || !entry->createRequested) {
        // Waiting items go before the entry does; left behind, they would wait on a name that no
        // lookup is serving.
        FailWaitingItems(m_name);
        RemoveEntry(m_name);
      }
    }
    Forget(this);
  }

  // Every pending item whose board is now found is sent and removed, from the head on.
  static void SendWaitingItems() {
    // The list is newest first, so for posts of 10 and then 20 the 20 is sent first. With
    // keep-best uploads the order does not change which score stays.
    for (auto it = g_pending.begin(); it != g_pending.end();) {
      const CacheEntry* entry = FindEntry(it->name);
      if (!entry || !entry->found) {
        ++it;
        continue;
      }
      // Moved out before the erase, which destroys the element. The entry pointer stays good
      // because sending does not alter the cache.
      PendingItem item = std::move(*it);
      it = g_pending.erase(it);
      if (item.post) {
        Steam_Log("Sending queued LB post: %s, %d \n", BoardName(entry->handle), item.score);
        SendUpload(entry->handle, item.score);
      } else {
        Steam_Log("Sending queued LB get: %s, %d, %d, %d, %d \n", item.name.c_str(), item.requestId, item.type,
                  item.start, item.end);
        SendDownload(entry->handle, item.requestId, item.type, item.start, item.end);
      }
    }
  }

  static void FailWaitingItems(const std::string& name) {
    for (auto it = g_pending.begin(); it != g_pending.end();) {
      if (it->name != name) {
        ++it;
        continue;
      }
      // A download still owes the game an event, so its request is finished as failed. A waiting
      // post is just dropped.
      if (!it->post) FinishRequest(Http_FindRequest(it->requestId), -1);
      it = g_pending.erase(it);
    }
  }

  std::string m_name;
  bool m_create;
  int32_t m_sortMethod, m_displayType;
  CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_result;
};

void SendFind(const std::string& name, bool create, int32_t sortMethod, int32_t displayType) {
  auto handler = std::make_unique<CLeaderboardFindHandler>(name, create, sortMethod, displayType);
  CLeaderboardFindHandler* raw = handler.get();
  Live<CLeaderboardFindHandler>().push_back(std::move(handler));
  raw->Send();
}

// NotReady means that a lookup is under way and the caller has to queue its item. Refused comes
// only from a cache filled with unfinished lookups.
enum class Lookup { Found, NotReady, Refused };

// A board for use: found gives its handle; an unknown name starts its lookup.
Lookup LookUp(const std::string& name, SteamLeaderboard_t* handle) {
  if (const CacheEntry* entry = FindEntry(name)) {
    if (!entry->found) return Lookup::NotReady;
    *handle = entry->handle;
    return Lookup::Found;
  }
  if (!MakeRoom(name)) return Lookup::Refused;
  g_cache.push_back(CacheEntry{0, name, false, false});
  // The sort method and display type are zero because only a creating lookup passes them on.
  SendFind(name, false, 0, 0);
  return Lookup::NotReady;
}

}  // namespace

// Returns 1 when the board is known or its creation has been asked for, which does not mean that
// it exists yet.
int SteamLeaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType) {
  if (!Steam_LoggedOn()) {
    Steam_Log("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  std::string board = BoundedName(name);
  CacheEntry* entry = FindEntry(board);
  if (entry) {
    if (entry->found || entry->createRequested) return 1;
    // A plain lookup is already running here, say from an earlier upload. The flag keeps that
    // upload queued if the plain lookup fails, until the creating one answers.
    entry->createRequested = true;
  } else {
    if (!MakeRoom(board)) return 0;
    g_cache.push_back(CacheEntry{0, board, false, true});
  }
  SendFind(board, true, sortMethod, displayType);
  return 1;
}

// Returns 1 once the score is sent or queued; the outcome itself goes only to the log. 0 means not
// logged on or no room in the cache.
int SteamLeaderboard_Upload(const char* name, int32_t score) {
  if (!Steam_LoggedOn()) {
    Steam_Log("Upload score failed: must be logged on\n");
    return 0;
  }
  std::string board = BoundedName(name);
  SteamLeaderboard_t handle = 0;
  switch (LookUp(board, &handle)) {
    case Lookup::Found: SendUpload(handle, score); return 1;
    case Lookup::NotReady: {
      PendingItem item;
      item.post = true;
      item.name = board;
      item.score = score;
      g_pending.push_front(std::move(item));
      return 1;
    }
    case Lookup::Refused: break;
  }
  return 0;
}

int32_t SteamLeaderboard_Download(const char* name, int32_t requestType, int32_t start, int32_t end) {
  if (!Steam_LoggedOn()) {
    Steam_Log("Download scores failed: must be logged on\n");
    return -1;
  }
  // Not freed here: the request outlives this call, and later steps reach it by its id.
  auto* request = new HTTP_REQ_CONTEXT(nullptr, kLeaderboardResultSize, SteamLeaderboard_BuildResult, nullptr, nullptr);
  int32_t id = request->m_id;
  std::string board = BoundedName(name);
  SteamLeaderboard_t handle = 0;
  switch (LookUp(board, &handle)) {
    case Lookup::Found: SendDownload(handle, id, requestType, start, end); break;
    case Lookup::NotReady: {
      PendingItem item;
      item.name = board;
      item.requestId = id;
      item.type = requestType;
      item.start = start;
      item.end = end;
      g_pending.push_front(std::move(item));
      break;
    }
    // The caller still gets a valid id, and the failure reaches it through the event like any
    // other failed download.
    case Lookup::Refused: FinishRequest(request, -1); break;
  }
  return id;
}

// Each entry becomes one line, such as { "name":"Ann" , "score":50 , "rank":3 }, with a comma
// after all but the last. A count of 0 gives an empty array and reads nothing from entries. A
// missing name is written as an empty string.
std::string SteamLeaderboard_EntriesJson(const LeaderboardEntry_t* entries, int count) {
  ISteamFriends* friends = Steam_Friends();
  std::string json = "{\n\"entries\": [\n";
  for (int i = 0; i < count; ++i) {
    json += "{ \"name\":\"";
    const char* persona = friends ? friends->GetFriendPersonaName(entries[i].m_steamIDUser) : nullptr;
    JsonText_AppendEscaped(json, persona ? persona : "", false);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d }", entries[i].m_nScore,
                  entries[i].m_nGlobalRank);
    json += numbers;
    json += i + 1 < count ? ",\n" : "\n";
  }
  json += "]}";
  return json;
}

// Both outcomes give the map the same five keys, so the game can read them without testing first.
// Status is -1 for a failure and 0 for success, unlike the 1 kept in the request.
int SteamLeaderboard_BuildResult(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  const HttpResponseBytes& record = request->m_response;
  double id = request->m_id;
  if (request->m_status < 0 || record.size() < static_cast<size_t>(kLeaderboardResultSize)) {
    const DSMapPair pairs[] = {
        {"id", id, nullptr}, {"status", -1, nullptr}, {"lb_name", 0, nullptr}, {"num_entries", 0, nullptr}, {"entries", 0, nullptr},
    };
    *outMap = DS_MapCreateFromPairs(5, pairs);
    return kAsyncEventSteam;
  }
  // strnlen stops at the end of the field even if no terminator is found.
  std::string name(reinterpret_cast<const char*>(record.data() + kRecordName),
                   strnlen(reinterpret_cast<const char*>(record.data() + kRecordName), kLeaderboardNameSize));
  int count = std::clamp(Get<int32_t>(record, kRecordCount), 0, kLeaderboardMaxEntries);
  std::vector<LeaderboardEntry_t> entries;
  for (int i = 0; i < count; ++i) entries.push_back(GetEntry(record, i));
  std::string json = SteamLeaderboard_EntriesJson(entries.data(), count);
  // The pairs point into name and json, so both strings must live until the map has been built.
  const DSMapPair pairs[] = {
      {"id", id, nullptr},
      {"status", 0, nullptr},
      {"lb_name", 0, name.c_str()},
      {"num_entries", static_cast<double>(count), nullptr},
      {"entries", 0, json.c_str()},
  };
  *outMap = DS_MapCreateFromPairs(5, pairs);
  return kAsyncEventSteam;
}

void SteamLeaderboard_Clear() {
  // Requests that can no longer be answered leave the request list.
  for (const PendingItem& item : g_pending)
    if (!item.post) Http_RemoveRequest(Http_FindRequest(item.requestId));
  g_pending.clear();
  // The ids are read from the handlers, so this has to come before the list is cleared.
  for (const auto& handler : Live<CLeaderboardDownloadHandler>()) Http_RemoveRequest(Http_FindRequest(handler->RequestId()));
  // Destroying a handler also cancels its outstanding call with the backend, which must therefore
  // still exist at this point.
  Live<CLeaderboardDownloadHandler>().clear();
  Live<CLeaderboardUploadHandler>().clear();
  Live<CLeaderboardFindHandler>().clear();
  g_cache.clear();
}

int SteamLeaderboard_CacheCount() { return static_cast<int>(g_cache.size()); }
