// The CD-audio layer behind the cd_* built-ins and the CD actions: each operation sends the
// "cdaudio" media commands (Media_Player.h) and reads their answers. Tracks are numbered from 1;
// times are in milliseconds. Without a drive or a disc every query gives 0 or false and every
// command does nothing. Main thread only.
#pragma once
#include <cstdint>
#include <string>

void CDAudio_Init();
bool CDAudio_Present();
int32_t CDAudio_TrackCount();
bool CDAudio_IsPlaying();
bool CDAudio_IsPaused();
int32_t CDAudio_CurrentTrack();
int32_t CDAudio_Length();
int32_t CDAudio_TrackLength(int32_t track);
int32_t CDAudio_Position();
int32_t CDAudio_TrackPosition();
void CDAudio_Play(int32_t first, int32_t last);
void CDAudio_Stop();
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_SetPosition(int32_t ms);
void CDAudio_SetTrackPosition(int32_t ms);
void CDAudio_OpenDoor();
void CDAudio_CloseDoor();

// Every command goes through the sender (tests watch them); null: the media-command layer.
using CDAudioSender = int (*)(const std::string& command, std::string& answer);
void CDAudio_SetSender(CDAudioSender sender);
