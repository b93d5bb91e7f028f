// Remote storage: cloud files, file shares and workshop publishing.
#pragma once
#include <cstdint>
#include <string>

// The path of a local file for the game: the save area first, then the game's folder; empty
// when it is in neither.
std::string Steam_FindLocalFile(const char* name);

// Makes the publish result handler / deletes it, the share handlers and the kept publish texts.
void SteamRemoteStorage_Setup();
void SteamRemoteStorage_End();

int SteamRemoteStorage_Write(const char* name, const void* data, int32_t size);
int SteamRemoteStorage_WriteFile(const char* name, const char* localFile);
// The file's bytes; false when it does not exist or could not be read whole.
bool SteamRemoteStorage_Read(const char* name, std::string* bytes);
int SteamRemoteStorage_Delete(const char* name);
int SteamRemoteStorage_Exists(const char* name);
int SteamRemoteStorage_Persisted(const char* name);
double SteamRemoteStorage_Size(const char* name);
double SteamRemoteStorage_QuotaTotal();
double SteamRemoteStorage_QuotaFree();
int SteamRemoteStorage_CloudEnabledForAccount();
int SteamRemoteStorage_CloudEnabledForApp();
int SteamRemoteStorage_Share(const char* name);
int SteamRemoteStorage_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                           const char* description);
bool SteamRemoteStorage_PublishInProgress();
