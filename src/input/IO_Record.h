// Input recording and playback: one 2939-byte record of the game-side input per step.
#pragma once
#include <cstdint>
#include <string>

constexpr size_t kInputRecordSize = 2939;

// Opens the file for the run (playback wins when both are asked for). A file that fails to open
// is not reported: recording then writes nothing, and playback reads nothing.
void IO_OpenRecordFile(bool record, bool playback, const std::string& fileName);
void IO_CloseRecordFile();
bool IO_IsRecording();
bool IO_IsPlayingBack();

void IO_RecordFrame();
void IO_PlaybackFrame();

// The record layout, field by field, little-endian.
void IO_EncodeFrame(uint8_t* record);
void IO_DecodeFrame(const uint8_t* record);
