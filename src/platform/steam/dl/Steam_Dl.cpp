// The Steam client library loaded at run time through the shared-library loader, from the
// program's own folder only. The library's interfaces are C++ objects whose layout this program
// does not know, so their accessors give null and the engine takes its "no interface" paths; the
// start-up, the callback pump, the shutdown and the callback registration go through the bound
// entry points.
#include <cerrno>
#include <type_traits>

#include "platform/library/Library_Platform.h"
#include "platform/steam/Steam_Platform.h"

namespace {

constexpr const char* kLibraryName = "libsteam_api.so";

class SteamDlBackend final : public SteamBackend {
 public:
  // Closes the library if it is still open. The class is final, so the virtual call made here can
  // only reach this FreeApi.
  ~SteamDlBackend() override { FreeApi(); }

  bool LoadApi(const std::string& folder, int* error) override {
    // A second load must first drop the earlier library, or its handle would be lost and the bound
    // pointers would still lead into it.
    FreeApi();
    std::string path = folder;
    // "/opt/game" and "/opt/game/" both give "/opt/game/libsteam_api.so".
    if (!path.empty() && path.back() != '/') path += '/';
    path += kLibraryName;
    // Cleared so that an error left by earlier code is not reported as this one's. If the loader
    // sets none, ENOENT stands in, so a failed load never reports 0.
    errno = 0;
    m_library = PlatformLibrary::Open(path);
    if (!m_library && error) *error = errno ? errno : ENOENT;
    return m_library != nullptr;
  }

  // Goes on after a miss, so one call lists every absent entry point. The ones that were found
  // stay bound even when the result is false.
  bool BindApi(std::vector<MissingEntry>* missing) override {
    bool ok = true;
    // Each slot has its own function type; the cast takes it from the slot, so name and slot must
    // be paired correctly by hand.
    auto bind = [&](const char* name, auto** slot) {
      errno = 0;
      *slot = reinterpret_cast<std::remove_reference_t<decltype(*slot)>>(PlatformLibrary::Find(m_library, name));
      if (*slot) return;
      ok = false;
      if (missing) missing->push_back({name, errno});
    };
    bind("SteamAPI_Init", &m_init);
    bind("SteamAPI_RunCallbacks", &m_runCallbacks);
    bind("SteamAPI_Shutdown", &m_shutdown);
    // Nothing calls these pointers, but binding them makes a library that lacks one of the
    // accessors fail here.
    for (size_t i = 0; i < kAccessorCount; ++i) bind(kAccessorNames[i], &m_accessors[i]);
    bind("SteamAPI_RegisterCallback", &m_registerCallback);
    bind("SteamAPI_UnregisterCallback", &m_unregisterCallback);
    bind("SteamAPI_RegisterCallResult", &m_registerCallResult);
    bind("SteamAPI_UnregisterCallResult", &m_unregisterCallResult);
    return ok;
  }

  // The pointers lead into the library's code and must not outlive it; null makes the wrappers
  // below do nothing. LoadApi calls this before anything is loaded, so Close is also given a null
  // handle.
  void FreeApi() override {
    PlatformLibrary::Close(m_library);
    m_library = nullptr;
    m_init = nullptr;
    m_runCallbacks = m_shutdown = nullptr;
    for (auto& accessor : m_accessors) accessor = nullptr;
    m_registerCallback = nullptr;
    m_unregisterCallback = nullptr;
    m_registerCallResult = m_unregisterCallResult = nullptr;
  }

  // An unbound entry point counts as a failed start.
  bool SteamAPI_Init() override { return m_init && m_init(); }
  void SteamAPI_RunCallbacks() override {
    if (m_runCallbacks) m_runCallbacks();
  }
  void SteamAPI_Shutdown() override {
    if (m_shutdown) m_shutdown();
  }
  ISteamClient* SteamClient() override { return nullptr; }
  ISteamFriends* SteamFriends() override { return nullptr; }
  ISteamRemoteStorage* SteamRemoteStorage() override { return nullptr; }
  ISteamScreenshots* SteamScreenshots() override { return nullptr; }
  ISteamUser* SteamUser() override { return nullptr; }
  ISteamUserStats* SteamUserStats() override { return nullptr; }
  ISteamUtils* SteamUtils() override { return nullptr; }

  void SteamAPI_RegisterCallback(CCallbackBase* callback, int id) override {
    if (m_registerCallback) m_registerCallback(callback, id);
  }
  void SteamAPI_UnregisterCallback(CCallbackBase* callback) override {
    if (m_unregisterCallback) m_unregisterCallback(callback);
  }
  void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) override {
    if (m_registerCallResult) m_registerCallResult(callback, call);
  }
  void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) override {
    if (m_unregisterCallResult) m_unregisterCallResult(callback, call);
  }

 private:
  // Names and slots are paired by index, so this count sizes both arrays.
  static constexpr size_t kAccessorCount = 7;
  static constexpr const char* kAccessorNames[kAccessorCount] = {
      "SteamClient", "SteamFriends", "SteamRemoteStorage", "SteamScreenshots", "SteamUser", "SteamUserStats", "SteamUtils"};

  void* m_library = nullptr;
  bool (*m_init)() = nullptr;
  void (*m_runCallbacks)() = nullptr;
  void (*m_shutdown)() = nullptr;
  void* (*m_accessors[kAccessorCount])() = {};
  void (*m_registerCallback)(CCallbackBase*, int) = nullptr;
  void (*m_unregisterCallback)(CCallbackBase*) = nullptr;
  void (*m_registerCallResult)(CCallbackBase*, SteamAPICall_t) = nullptr;
  void (*m_unregisterCallResult)(CCallbackBase*, SteamAPICall_t) = nullptr;
};

}  // namespace

// The caller owns the object; deleting it through SteamBackend closes the library too.
SteamBackend* Steam_CreatePlatformBackend() { return new SteamDlBackend(); }
