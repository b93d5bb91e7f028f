/*
 * Keeps a queue of achievement and score posts, mirrors it in a save file and passes the entries
 * one at a time to the send hooks. Load fills the queue, Add appends to it, and repeated calls to
 * Process move a small state machine forward. Answer records the outcome of a post, and the next
 * Process acts on it. One mutex guards the shared state and stays held while a hook runs, so a
 * hook must not call back into these functions on the same thread.
 */
#include "shell/services/Services_Achievements.h"

#include <cstring>
#include <iterator>
#include <list>
#include <mutex>

#include "core/Memory_Manager.h"
#include "library/LoadSave_Files.h"

namespace {

// Idle goes to sending. Answer then turns that into sent or failed. Sent returns to idle, while
// failed goes through waiting first.
enum SendState { kIdle, kSending, kSent, kFailed, kWaiting };
constexpr int32_t kRetryWait = 600;  // steps before a failed post is tried again

struct Cache {
  std::mutex lock;  // a service may answer on another thread
  std::list<AchievementEntry> entries;
  bool loggedIn = false;
  bool dirty = false;
  bool loaded = false;  // the queue was read from the save area: the file is this run's to write
  SendState state = kIdle;
  // Points at the entry being posted. A list is used because its iterators survive appends and
  // splices.
  std::list<AchievementEntry>::iterator sending;
  int32_t waiting = 0;
  AchievementSendHooks hooks;
};

Cache& State() {
  static Cache cache;
  return cache;
}

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Needs four readable bytes. The casts come before the shifts so that a high top byte cannot
// overflow a signed int.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Appends without writing; false when the queue is over its limit.
bool Append(Cache& c, int32_t kind, const char* text, uint32_t value) {
  if (static_cast<int32_t>(c.entries.size()) > kAchievementCacheLimit) return false;
  c.entries.push_back(AchievementEntry{kind, text ? text : "", value});
  c.dirty = true;
  return true;
}

// A record is the kind, the text, a zero and the value. The text "ab" takes 4 + 2 + 1 + 4 = 11
// bytes.
std::vector<uint8_t> ImageOf(const Cache& c) {
  std::vector<uint8_t> out;
  for (const AchievementEntry& e : c.entries) {
    PutU32(out, static_cast<uint32_t>(e.kind));
    out.insert(out.end(), e.text.begin(), e.text.end());
    out.push_back(0);
    PutU32(out, e.value);
  }
  return out;
}

// The caller must hold the lock. A failed write leaves `dirty` set.
bool WriteLocked(Cache& c) {
  std::vector<uint8_t> image = ImageOf(c);
  bool written = LoadSave_WriteFile(kAchievementCacheFile, image.data(), static_cast<int32_t>(image.size()));
  if (written) c.dirty = false;
  return written;
}

// Erasing invalidates the iterator, so it is reset at once.
void RemoveSending(Cache& c) {
  c.entries.erase(c.sending);
  c.sending = c.entries.end();
}

}  // namespace

void AchievementCache_SetSendHooks(const AchievementSendHooks& hooks) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().hooks = hooks;
}

AchievementSendHooks AchievementCache_SendHooks() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().hooks;
}

// Leaves the hooks and the file alone. Write then refuses until Load runs again.
void AchievementCache_Reset() {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  c.entries.clear();
  c.loggedIn = false;
  c.dirty = false;
  c.loaded = false;
  c.state = kIdle;
  c.sending = c.entries.end();
  c.waiting = 0;
}

std::vector<AchievementEntry> AchievementCache_Parse(const uint8_t* bytes, size_t length) {
  std::vector<AchievementEntry> out;
  size_t at = 0;
  // `at` never passes `length`, so the subtraction cannot wrap.
  while (length - at >= 4) {
    const uint8_t* text = bytes + at + 4;
    const void* zero = std::memchr(text, 0, length - at - 4);
    if (!zero) break;
    size_t textLength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - text);
    size_t next = at + 4 + textLength + 1 + 4;
    // A record cut short ends the parse, and the complete ones before it are kept.
    if (next > length) break;
    out.push_back(AchievementEntry{static_cast<int32_t>(GetU32(bytes + at)),
                                   std::string(reinterpret_cast<const char*>(text), textLength),
                                   GetU32(text + textLength + 1)});
    at = next;
  }
  return out;
}

void AchievementCache_Load() {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  // Set even when no file exists, so that a first run may create one.
  c.loaded = true;
  if (!c.entries.empty()) return;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFromSaveArea(kAchievementCacheFile, &size);
  if (!bytes) return;
  for (const AchievementEntry& e : AchievementCache_Parse(bytes, static_cast<size_t>(size))) {
    Append(c, e.kind, e.text.c_str(), e.value);
  }
  // Differs from the file when a damaged tail or entries over the limit were dropped.
  std::vector<uint8_t> image = ImageOf(c);
  bool same = image.size() == static_cast<size_t>(size) && (size == 0 || std::memcmp(image.data(), bytes, image.size()) == 0);
  MemoryManager::Free(bytes);
  if (same) {
    // The file already holds the queue: rewriting it would only cost a flush to the disk.
    c.dirty = false;
  } else if (c.dirty) {
    // One write for the whole load: a crash part-way leaves the old file whole.
    WriteLocked(c);
  }
}

// Writes the whole queue at once, so the entry outlasts the run even without a login.
void AchievementCache_Add(int32_t kind, const char* text, uint32_t value) {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  if (Append(c, kind, text, value)) WriteLocked(c);
}

void AchievementCache_SetLoggedIn(bool loggedIn) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().loggedIn = loggedIn;
}

bool AchievementCache_LoggedIn() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().loggedIn;
}

// Makes at most one state change per call. While logged out or empty, the wait does not count down
// either.
void AchievementCache_Process() {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!c.loggedIn || c.entries.empty()) return;
  switch (c.state) {
    case kIdle: {
      c.sending = c.entries.begin();
      c.state = kSending;
      const AchievementEntry& e = *c.sending;
      if (e.kind == 1 || e.kind == 4) {
        if (c.hooks.send) c.hooks.send(e.text.c_str(), static_cast<int32_t>(e.value));
      } else if (e.kind == 2 || e.kind == 3) {
        float value;
        // The value holds a float's raw bits, so they are copied and not converted: 0x3F800000
        // becomes 1.0.
        std::memcpy(&value, &e.value, sizeof value);
        if (c.hooks.progress) c.hooks.progress(e.text.c_str(), value);
      } else {
        // An unknown kind could never be sent, so it is dropped. `e` is dangling from here on.
        RemoveSending(c);
        WriteLocked(c);
        c.waiting = kRetryWait;
        c.state = kWaiting;
      }
      break;
    }
    case kSending:
      break;
    case kSent:
      RemoveSending(c);
      WriteLocked(c);
      c.state = kIdle;
      break;
    case kFailed:
      c.waiting = kRetryWait;
      c.state = kWaiting;
      // With A, B, C queued and A failed, the order becomes B, C, A.
      c.entries.splice(c.entries.end(), c.entries, c.sending);  // retried behind the others
      c.sending = c.entries.end();
      WriteLocked(c);
      break;
    case kWaiting:
      if (c.waiting <= 0) {
        c.state = kIdle;
      } else {
        --c.waiting;
      }
      break;
  }
}

void AchievementCache_Answer(bool sent) {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  // A late or repeated answer is ignored. The queue itself is left to Process.
  if (c.state == kSending) c.state = sent ? kSent : kFailed;
}

bool AchievementCache_Write() {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  // A run that never read the queue (no game data, so no save area) has no file to write.
  return c.loaded && WriteLocked(c);
}

std::vector<uint8_t> AchievementCache_Image() {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  return ImageOf(c);
}

std::vector<AchievementEntry> AchievementCache_Entries() {
  Cache& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  // Returns a copy, which the caller can read without the lock.
  return std::vector<AchievementEntry>(c.entries.begin(), c.entries.end());
}
