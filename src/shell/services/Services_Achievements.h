// The queue of achievement and score posts that the platform's achievement service has not yet
// confirmed. It survives between runs in "playerachievementcache.dat" in the save area: each
// entry is its kind (4 bytes, little-endian), its text with the terminating zero and its value
// (4 bytes, little-endian), in queue order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kAchievementCacheFile = "playerachievementcache.dat";
constexpr int32_t kAchievementCacheLimit = 2048;  // an entry is added only while the count is at most this

struct AchievementEntry {
  int32_t kind;      // 1 and 4: an integer value; 2 and 3: a single-precision value
  std::string text;
  uint32_t value;    // the value's 32 bits
};

// Where the queue sends its entries. The platform has no achievement service: both are empty
// unless installed.
struct AchievementSendHooks {
  void (*send)(const char* text, int32_t value) = nullptr;   // kinds 1 and 4
  void (*progress)(const char* text, float value) = nullptr;  // kinds 2 and 3
};
void AchievementCache_SetSendHooks(const AchievementSendHooks& hooks);
AchievementSendHooks AchievementCache_SendHooks();

// Empties the queue and its send state (start-up and tests).
void AchievementCache_Reset();
// Reads the file when the queue is empty; an incomplete last entry is dropped. Unless the file
// already holds exactly the queue, it is then written once from it, through a temporary file and
// a rename.
void AchievementCache_Load();
// Appends an entry and rewrites the file; ignored while the queue is over its limit.
void AchievementCache_Add(int32_t kind, const char* text, uint32_t value);
void AchievementCache_SetLoggedIn(bool loggedIn);
bool AchievementCache_LoggedIn();
// Once per step: sends the first entry while the service is logged in (see the .cpp).
void AchievementCache_Process();
// The service's answer to the entry being sent.
void AchievementCache_Answer(bool sent);
// Writes the whole queue as the file; false when the file could not be written, and without a
// write when the queue was never loaded in this run.
bool AchievementCache_Write();

// The byte image of the queue as the file holds it, and the entries of such an image.
std::vector<uint8_t> AchievementCache_Image();
std::vector<AchievementEntry> AchievementCache_Parse(const uint8_t* bytes, size_t length);
std::vector<AchievementEntry> AchievementCache_Entries();
