/*
 * Wraps the client's remote storage interface for the game: reading, writing and querying cloud
 * files, sharing them, and publishing one to the workshop. Each operation fetches the interface
 * afresh and gives 0 or false without it. Publishing runs across callbacks: the request checks its
 * files and starts one share for each, the share handlers count down in g_publish, and the last
 * one to finish either sends the publish or gives up. SteamRemoteStorage_Setup has to run before a
 * publish can be sent, because PublishKeptFiles gives up without the result handler made there.
 */
#include "net/steam/Steam_RemoteStorage.h"

#include <memory>
#include <vector>

#include "core/Memory_Manager.h"
#include "library/LoadSave_Files.h"
#include "library/LoadSave_Paths.h"
#include "net/steam/Steam_Callbacks.h"
#include "net/steam/Steam_Main.h"

namespace {

// State of the single publish that can run at a time. It is filled by
// SteamRemoteStorage_PublishWorkshopFile and read again when the shares have finished.
struct PublishState {
  bool inProgress = false;
  bool shareFailed = false;
  int pendingShares = 0;
  // Copies, since the caller's pointers need not live until the share results arrive in a later
  // callback.
  std::string file, preview, title, description;
};
PublishState g_publish;

void PublishKeptFiles();

// The result of one file share: a plain share only logs it; a share of a workshop publish also
// takes its step of the publish.
class CFileShareResultHandler {
 public:
  // The call result is bound to this object's address, so a handler must not move while it waits.
  CFileShareResultHandler(SteamAPICall_t call, bool forPublish) : m_forPublish(forPublish) {
    m_result.Set(call, this, &CFileShareResultHandler::OnResult);
  }
  bool Waiting() const { return m_result.IsActive(); }

 private:
  void OnResult(RemoteStorageFileShareResult_t* data, bool ioFailure) {
    bool failed = true;
    if (ioFailure)
      Steam_Log(m_forPublish ? "File share failed: IO Failure\n" : "File share failed : IO Failure\n");
    else if (data->m_eResult != k_EResultOK)
      Steam_Log("File share failed with error: %d\n", data->m_eResult);
    else {
      Steam_Log("File share success\n");
      failed = false;
    }
    // A plain share must leave g_publish alone, as a publish may be running at the same time.
    if (!m_forPublish) return;
    if (failed) g_publish.shareFailed = true;
    // With a preview the count starts at 2: the first result lowers it to 1 and returns, the
    // second reaches 0 and goes on. A failure of either is remembered in shareFailed, so the order
    // in which they finish does not matter.
    if (--g_publish.pendingShares > 0) return;
    if (g_publish.shareFailed)
      g_publish.inProgress = false;
    else
      PublishKeptFiles();
  }
  bool m_forPublish;
  CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_result;
};

class RemoteStorageCallbacks {
 public:
  void Wait(SteamAPICall_t call) { m_published.Set(call, this, &RemoteStorageCallbacks::OnPublished); }

 private:
  void OnPublished(RemoteStoragePublishFileResult_t* data, bool ioFailure) {
    if (data->m_eResult == k_EResultOK && !ioFailure)
      Steam_Log("workshop publish success\n");
    else
      Steam_Log("Error publishing to workshop - error code %d\n", data->m_eResult);
    // Cleared on success and on failure alike; otherwise every later publish would be refused as
    // already in progress.
    g_publish.inProgress = false;
  }
  CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> m_published;
};

std::unique_ptr<RemoteStorageCallbacks> g_publishHandler;
// Share handlers live until the end; finished ones are reused by nothing, so they are dropped
// when the next share is made.
std::vector<std::unique_ptr<CFileShareResultHandler>> g_shareHandlers;

void AddShareHandler(SteamAPICall_t call, bool forPublish) {
  // Handlers still waiting are kept, as destroying one would lose its result and, for a publish,
  // its step of the countdown.
  std::erase_if(g_shareHandlers, [](const auto& handler) { return !handler->Waiting(); });
  // The vector holds pointers, so its growth moves those and not the handlers whose addresses are
  // bound to pending calls.
  g_shareHandlers.push_back(std::make_unique<CFileShareResultHandler>(call, forPublish));
}

// Second half of a publish, reached from the last share's result. Ending early has to clear
// inProgress, since no publish result will come to do it.
void PublishKeptFiles() {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  ISteamUtils* utils = Steam_Utils();
  if (!storage || !g_publishHandler) {
    g_publish.inProgress = false;
    return;
  }
  SteamAPICall_t call = storage->PublishWorkshopFile(g_publish.file.c_str(), g_publish.preview.c_str(),
                                                     utils ? utils->GetAppID() : 0, g_publish.title.c_str(),
                                                     g_publish.description.c_str(), 0, nullptr, 0, 0);
  g_publishHandler->Wait(call);
}

}  // namespace

std::string Steam_FindLocalFile(const char* name) {
  if (!name || !*name) return {};
  if (LoadSave_ExistsInSaveArea(name)) return LoadSave_WritePath(name);
  if (LoadSave_ExistsInBundle(name)) return LoadSave_ReadPath(name);
  return {};
}

void SteamRemoteStorage_Setup() {
  g_publishHandler = std::make_unique<RemoteStorageCallbacks>();
  g_publish.inProgress = false;
}

void SteamRemoteStorage_End() {
  g_publishHandler.reset();
  g_shareHandlers.clear();
  g_publish = PublishState{};
}

int SteamRemoteStorage_Write(const char* name, const void* data, int32_t size) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  if (!storage) return 0;
  // The outcome is not checked, so a name that is not yet stored goes on to the write in the same
  // way.
  storage->FileForget(name);
  if (!storage->FileWrite(name, data, size)) return 0;
  storage->SetSyncPlatforms(name, k_ERemoteStoragePlatformAll);
  return 1;
}

int SteamRemoteStorage_WriteFile(const char* name, const char* localFile) {
  std::string path = Steam_FindLocalFile(localFile);
  if (path.empty()) {
    Steam_Log("Failed to find local file %s\n", localFile);
    return 0;
  }
  int32_t size = 0;
  // The buffer belongs to this function from here on and goes back through MemoryManager::Free
  // whether or not the cloud write succeeds.
  uint8_t* bytes = LoadSave_ReadFromDisk(path.c_str(), &size);
  if (!bytes) {
    Steam_Log("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0;
  }
  int written = SteamRemoteStorage_Write(name, bytes, size);
  MemoryManager::Free(bytes);
  return written;
}

bool SteamRemoteStorage_Read(const char* name, std::string* bytes) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  if (!storage) return false;
  if (!storage->FileExists(name)) {
    Steam_Log("File read failed: file does not exist\n");
    return false;
  }
  int32_t size = storage->GetFileSize(name);
  // An empty file counts as a failed read, and the caller's string is left untouched, as it is
  // when the file does not exist.
  if (size <= 0) return false;
  bytes->assign(static_cast<size_t>(size), '\0');
  if (storage->FileRead(name, bytes->data(), size) == size) return true;
  // After a short read the string is emptied, so that zero padding is not taken for file contents.
  bytes->clear();
  return false;
}

int SteamRemoteStorage_Delete(const char* name) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  return storage && storage->FileDelete(name) ? 1 : 0;
}

int SteamRemoteStorage_Exists(const char* name) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  return storage && storage->FileExists(name) ? 1 : 0;
}

int SteamRemoteStorage_Persisted(const char* name) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  return storage && storage->FilePersisted(name) ? 1 : 0;
}

double SteamRemoteStorage_Size(const char* name) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  return storage ? storage->GetFileSize(name) : 0;
}

double SteamRemoteStorage_QuotaTotal() {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  uint64_t total = 0, available = 0;
  if (storage) storage->GetQuota(&total, &available);
  // A double holds whole byte counts exactly up to 2^53. Without the interface the zero set above
  // is returned.
  return static_cast<double>(total);
}

double SteamRemoteStorage_QuotaFree() {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  uint64_t total = 0, available = 0;
  if (storage) storage->GetQuota(&total, &available);
  return static_cast<double>(available);
}

int SteamRemoteStorage_CloudEnabledForAccount() {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  return storage && storage->IsCloudEnabledForAccount() ? 1 : 0;
}

int SteamRemoteStorage_CloudEnabledForApp() {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  return storage && storage->IsCloudEnabledForApp() ? 1 : 0;
}

int SteamRemoteStorage_Share(const char* name) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  if (!Steam_LoggedOn()) {
    Steam_Log("File share failed: must be logged on\n");
    return 0;
  }
  if (!storage || !storage->FileExists(name)) {
    Steam_Log("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  Steam_Log("Uploading %s to cloud...\n", name);
  AddShareHandler(storage->FileShare(name), false);
  // 1 means the share was started; whether it worked is only logged later by the handler.
  return 1;
}

int SteamRemoteStorage_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                           const char* description) {
  ISteamRemoteStorage* storage = Steam_RemoteStorage();
  if (!storage) return 0;
  if (g_publish.inProgress) {
    Steam_Log("Workshop publish already in progress...\n");
    return 0;
  }
  bool withPreview = preview && *preview;
  // The null entry stands for a missing preview and is skipped. Everything is checked before
  // g_publish changes, so a refused request leaves no state behind.
  for (const char* name : {file, withPreview ? preview : nullptr}) {
    if (name && !storage->FileExists(name)) {
      Steam_Log("Write file \"%s\" to remote storage first\n", name);
      return 0;
    }
  }
  if (!Steam_LoggedOn()) {
    Steam_Log("Workshop publish error - user must be logged on\n");
    return 0;
  }
  Steam_Log("workshop publish - uploading to cloud...\n");
  // The count and the texts are set before the first share starts, because the share results work
  // on them.
  g_publish.pendingShares = withPreview ? 2 : 1;
  g_publish.inProgress = true;
  g_publish.shareFailed = false;
  g_publish.file = file;
  g_publish.preview = withPreview ? preview : "";
  g_publish.title = title ? title : "";
  g_publish.description = description ? description : "";
  AddShareHandler(storage->FileShare(file), true);
  if (withPreview) AddShareHandler(storage->FileShare(preview), true);
  return 1;
}

bool SteamRemoteStorage_PublishInProgress() { return g_publish.inProgress; }
