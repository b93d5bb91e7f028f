// MP3 music through the media-command layer: one music file at a time under the alias
// "MediaFile<n>", n counting opens since the last completed stop. Main thread only.
#pragma once
#include <string>

void MCI_PlayMusic(const char* file, bool loop);
void MCI_StopMusic();
void MCI_PauseMusic();
void MCI_ResumeMusic();
bool MCI_IsMusicActive();
bool MCI_IsMusicPlaying();
void MCI_SetMusicVolume(float volume);
// Stops the music and closes every player (before the audio device closes).
void MCI_Quit();
// The alias counter (0 when no file is open).
int MCI_AliasCounter();
