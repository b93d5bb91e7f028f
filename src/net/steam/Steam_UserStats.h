// User statistics and achievements. Every operation gives 0 until the client has sent the
// current statistics; a change marks them dirty, and Steam_Update stores them.
#pragma once

// Makes the statistics handler, clears the flags and asks for the current statistics.
void SteamUserStats_Setup();
// Deletes the handler and every queued leaderboard request.
void SteamUserStats_End();
// Stores the statistics when they are ready and dirty (per step).
void SteamUserStats_StoreIfDirty();
bool SteamUserStats_Ready();

int SteamUserStats_SetAchievement(const char* name);
int SteamUserStats_GetAchievement(const char* name);
int SteamUserStats_ClearAchievement(const char* name);
int SteamUserStats_SetStatInt(const char* name, int value);
int SteamUserStats_SetStatFloat(const char* name, float value);
int SteamUserStats_SetStatAvgRate(const char* name, float countThisSession, double sessionLength);
double SteamUserStats_GetStatInt(const char* name);
double SteamUserStats_GetStatFloat(const char* name);
int SteamUserStats_ResetAll(bool achievementsToo);
