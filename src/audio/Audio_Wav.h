// Checks a sound file held in memory before the audio library is given it: the library's own
// reader trusts the file's sizes, so a damaged file must never reach it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// True for a RIFF "WAVE" file whose chunks all lie inside the bytes, with a PCM (or mu-law)
// format chunk of one or two channels and 8 or 16 bits, followed by a data chunk that fits.
// Otherwise false with the reason in *why.
bool Wav_Check(const uint8_t* data, size_t size, std::string* why);
