// The handler templates over the client's callback base: CCallback for a broadcast callback,
// CCallResult for the result of one asynchronous call. Each keeps the owning object and the
// member to call, and registers itself with the Steam backend in use.
#pragma once
#include "net/steam/Steam_Main.h"
#include "platform/steam/Steam_Platform.h"

template <class Owner, class Data>
class CCallback final : public CCallbackBase {
 public:
  using Member = void (Owner::*)(Data*);
  CCallback(Owner* owner, Member member) : m_owner(owner), m_member(member) {
    m_iCallback = Data::k_iCallback;
    if (SteamBackend* backend = Steam_Backend()) backend->SteamAPI_RegisterCallback(this, Data::k_iCallback);
  }
  ~CCallback() {
    if (SteamBackend* backend = Steam_Backend()) backend->SteamAPI_UnregisterCallback(this);
  }
  CCallback(const CCallback&) = delete;
  CCallback& operator=(const CCallback&) = delete;

  void Run(void* data, bool, SteamAPICall_t) override { (m_owner->*m_member)(static_cast<Data*>(data)); }
  void Run(void* data) override { (m_owner->*m_member)(static_cast<Data*>(data)); }
  int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(Data)); }

 private:
  Owner* m_owner;
  Member m_member;
};

template <class Owner, class Data>
class CCallResult final : public CCallbackBase {
 public:
  using Member = void (Owner::*)(Data*, bool ioFailure);
  CCallResult() { m_iCallback = Data::k_iCallback; }
  ~CCallResult() { Cancel(); }
  CCallResult(const CCallResult&) = delete;
  CCallResult& operator=(const CCallResult&) = delete;

  // Waits for the call's result, forgetting any earlier call; an invalid call waits for nothing.
  void Set(SteamAPICall_t call, Owner* owner, Member member) {
    Cancel();
    m_owner = owner;
    m_member = member;
    m_call = call;
    if (call != k_uAPICallInvalid)
      if (SteamBackend* backend = Steam_Backend()) backend->SteamAPI_RegisterCallResult(this, call);
  }
  bool IsActive() const { return m_call != k_uAPICallInvalid; }
  void Cancel() {
    if (m_call == k_uAPICallInvalid) return;
    if (SteamBackend* backend = Steam_Backend()) backend->SteamAPI_UnregisterCallResult(this, m_call);
    m_call = k_uAPICallInvalid;
  }

  // The member may delete this handler or set a new call on it: nothing is touched after it.
  void Run(void* data, bool ioFailure, SteamAPICall_t call) override {
    if (call != m_call || call == k_uAPICallInvalid) return;
    m_call = k_uAPICallInvalid;
    (m_owner->*m_member)(static_cast<Data*>(data), ioFailure);
  }
  void Run(void* data) override {
    m_call = k_uAPICallInvalid;
    (m_owner->*m_member)(static_cast<Data*>(data), false);
  }
  int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(Data)); }

 private:
  SteamAPICall_t m_call = k_uAPICallInvalid;
  Owner* m_owner = nullptr;
  Member m_member = nullptr;
};
