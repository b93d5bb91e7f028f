// The media-command layer: MP3 files decoded by libmpg123 and played on a device source of their
// own, outside the sound systems' source pools.
#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "platform/audio/Audio_Device.h"
#include "platform/media/Media_CDAudio.h"
#include "platform/media/Media_Player.h"

namespace Media {
namespace {

// A decoded file larger than this is refused rather than held in memory.
constexpr size_t kMaxDecodedBytes = size_t{512} << 20;

// Owns one device source and one buffer by number. A copy shares them and there is no destructor,
// so Release must run exactly once, before the map entry goes. The volume runs from 0 to 1000,
// where 1000 is a gain of 1.
struct Player {
  uint32_t source = 0;
  uint32_t buffer = 0;
  long volume = 1000;
};

// The keys are aliases in lower case, matching the words SendCommand looks them up with.
std::map<std::string, Player>& Players() {
  static std::map<std::string, Player> players;
  return players;
}

std::string Lower(std::string text) {
  // The character is taken as unsigned because tolower is undefined for the negative values a
  // plain char may hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::vector<std::string> Words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(Lower(word));
  return words;
}

struct Decoded {
  std::vector<uint8_t> bytes;
  int channels = 0;
  long rate = 0;
};

// Decodes the whole file into out and gives a result code. The library is initialised on the first
// call only, and a failure then is remembered for every later file. Once the handle exists, each
// way out must delete it.
int Decode(const std::string& path, Decoded& out) {
  static const bool initialised = mpg123_init() == MPG123_OK;
  if (!initialised) return kNotPlayable;
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (!handle) return kNotPlayable;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Always 16-bit signed output, at whatever rate and channel count the file has.
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  // Mono and stereo are both allowed at each rate the library lists, so the file's own format is
  // used without conversion.
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  int result = kOk;
  if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
    mpg123_delete(handle);
    return kCannotOpen;
  }
  int encoding = 0;
  // Asking for the format makes the library read up to the first audio frame, so a file without
  // any is usually refused here, before the loop.
  if (mpg123_getformat(handle, &out.rate, &out.channels, &encoding) != MPG123_OK || out.rate <= 0 ||
      (out.channels != 1 && out.channels != 2)) {
    result = kNotPlayable;
  }
  unsigned char chunk[16384];
  while (result == kOk) {
    size_t done = 0;
    int status = mpg123_read(handle, chunk, sizeof chunk, &done);
    // A read may deliver bytes together with an end or error status, so the bytes are kept before
    // the status is looked at.
    if (done > 0) {
      // Tested before the bytes are added, so the limit is never passed. At 44100 Hz in stereo a
      // second takes 176400 bytes, which allows about 50 minutes.
      if (out.bytes.size() + done > kMaxDecodedBytes) {
        result = kTooLarge;
        break;
      }
      out.bytes.insert(out.bytes.end(), chunk, chunk + done);
    }
    if (status == MPG123_DONE) break;
    // This status announces a format and is no failure, so reading goes on.
    if (status == MPG123_NEW_FORMAT) continue;
    // An error after some sound was decoded keeps that part, so a file with a damaged end still
    // plays. With nothing decoded the file is refused.
    if (status != MPG123_OK) result = out.bytes.empty() ? kNotPlayable : kOk;
    if (status != MPG123_OK) break;
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  if (result == kOk && out.bytes.empty()) result = kNotPlayable;
  return result;
}

// The source is stopped, parted from its buffer and deleted before the buffer goes, so nothing
// refers to the buffer by then. The map entry is left for the caller to erase.
void Release(Player& player) {
  AudioDevice::Stop(player.source);
  AudioDevice::SetBuffer(player.source, 0);
  AudioDevice::DeleteSources(1, &player.source);
  AudioDevice::DeleteBuffers(1, &player.buffer);
}

int AliasCommand(const std::vector<std::string>& w, std::string& answer) {
  auto found = Players().find(w[1]);
  if (found == Players().end()) return kUnknownAlias;
  Player& player = found->second;
  const std::string& verb = w[0];
  if (verb == "play") {
    if (w.size() > 3 || (w.size() == 3 && w[2] != "repeat")) return kBadParameter;
    // Set on every play, even for a file already playing: a plain "play" ends an earlier "repeat"
    // without restarting the sound.
    AudioDevice::SetLooping(player.source, w.size() == 3);
    if (AudioDevice::GetState(player.source) != AudioDevice::SourceState::Playing) AudioDevice::Play(player.source);
    return kOk;
  }
  if (verb == "pause") {
    if (AudioDevice::GetState(player.source) == AudioDevice::SourceState::Playing) AudioDevice::Pause(player.source);
    return kOk;
  }
  if (verb == "resume") {
    // Only a paused file is resumed; in another state the command succeeds and does nothing.
    if (AudioDevice::GetState(player.source) == AudioDevice::SourceState::Paused) AudioDevice::Play(player.source);
    return kOk;
  }
  if (verb == "stop") {
    // A stopped file stays at its place; "seek to start" rewinds it.
    if (AudioDevice::GetState(player.source) == AudioDevice::SourceState::Playing) AudioDevice::Pause(player.source);
    return kOk;
  }
  if (verb == "close") {
    // Released before the erase, because player is a reference into the entry being erased.
    Release(player);
    Players().erase(found);
    return kOk;
  }
  if (verb == "seek") {
    if (w.size() != 4 || w[2] != "to" || w[3] != "start") return kBadParameter;
    AudioDevice::Stop(player.source);  // back to the start of the buffer
    return kOk;
  }
  if (verb == "set") {
    bool timeFormat = w.size() == 5 && w[2] == "time" && w[3] == "format" && w[4] == "milliseconds";
    bool seekExactly = w.size() == 5 && w[2] == "seek" && w[3] == "exactly" && w[4] == "on";
    // Both settings are accepted without effect, and other settings are refused.
    return timeFormat || seekExactly ? kOk : kBadParameter;
  }
  if (verb == "status" && w.size() == 3 && w[2] == "volume") {
    // Answers the number kept after clamping, not the gain read back from the device.
    answer = std::to_string(player.volume);
    return kOk;
  }
  if (verb == "status") {
    if (w.size() != 3 || w[2] != "mode") return kBadParameter;
    switch (AudioDevice::GetState(player.source)) {
      case AudioDevice::SourceState::Playing: answer = "playing"; break;
      case AudioDevice::SourceState::Paused: answer = "paused"; break;
      default: answer = "stopped"; break;
    }
    return kOk;
  }
  if (verb == "setaudio") {
    if (w.size() != 5 || w[2] != "volume" || w[3] != "to") return kBadParameter;
    char* end = nullptr;
    long volume = std::strtol(w[4].c_str(), &end, 10);
    // The whole word must be a number, so "500x" is refused. A number out of range is clamped
    // instead: 1500 becomes 1000, and 250 gives a gain of 0.25.
    if (!end || *end != '\0') return kBadParameter;
    volume = std::clamp(volume, 0L, 1000L);
    player.volume = volume;
    AudioDevice::SetFloat(player.source, AudioDevice::SourceParam::Gain, static_cast<float>(volume) / 1000.0f);
    return kOk;
  }
  return kUnknownCommand;
}

}  // namespace

// The alias is stored in lower case because commands are lowered before the look-up. "cdaudio" is
// refused since SendCommand sends that name to the CD drive, where a file could not be reached.
// The cheap checks come before the decoding, which may take long.
int OpenFile(const std::string& path, const std::string& alias) {
  std::string key = Lower(alias);
  if (key.empty() || key == "cdaudio") return kBadParameter;
  if (Players().count(key)) return kAliasInUse;
  if (!AudioDevice::IsOpen()) return kNoDevice;
  Decoded decoded;
  int result = Decode(path, decoded);
  if (result != kOk) return result;
  Player player;
  if (!AudioDevice::GenBuffers(1, &player.buffer)) return kNoDevice;
  if (!AudioDevice::GenSources(1, &player.source)) {
    // The buffer has no owner in the map yet, so it must be freed here.
    AudioDevice::DeleteBuffers(1, &player.buffer);
    return kNoDevice;
  }
  AudioDevice::BufferData16(player.buffer, decoded.channels, decoded.bytes.data(), decoded.bytes.size(),
                            static_cast<int>(decoded.rate));
  // A position of zero relative to the listener keeps the music the same wherever the listener
  // moves.
  AudioDevice::SetRelative(player.source, true);
  AudioDevice::SetVector(player.source, AudioDevice::SourceVector::Position, 0, 0, 0);
  AudioDevice::SetBuffer(player.source, player.buffer);
  AudioDevice::GetError();
  // Entered last, so a failure above leaves the alias free for another try.
  Players()[key] = player;
  return kOk;
}

int SendCommand(const std::string& command, std::string& answer) {
  answer.clear();
  std::vector<std::string> w = Words(command);
  // Both branches below read the second word, and both handlers rely on this check.
  if (w.size() < 2) return kUnknownCommand;
  if (w[1] == "cdaudio") return CDAudioCommand(w, answer);
  return AliasCommand(w, answer);
}

const char* ErrorText(int code) {
  switch (code) {
    case kOk: return "The specified command was carried out.";
    case kUnknownCommand: return "The command is not recognised.";
    case kUnknownAlias: return "The specified device is not open or is not recognised.";
    case kCannotOpen: return "The specified file cannot be opened.";
    case kNotPlayable: return "The file is not a playable MP3 file.";
    case kNoDevice: return "There is no audio device to play on.";
    case kNoDisc: return "There is no disc in the CD audio device.";
    case kBadParameter: return "A parameter of the command is not valid.";
    case kTooLarge: return "The file is too large to play.";
    case kAliasInUse: return "The alias is already in use.";
    case kDriveRefused: return "The CD drive did not carry out the command.";
    default: return "Unknown error.";
  }
}

void CloseAll() {
  // The sources and buffers are released before the entries holding their numbers are cleared. A
  // second call finds an empty map and has only the CD device to close.
  for (auto& entry : Players()) Release(entry.second);
  Players().clear();
  CDAudioClose();
}

}  // namespace Media
