/*
 * Plays legacy samples through the audio device and passes music to the MCI layer. A sample owns
 * four device sources that share one buffer, while the music's name, owner and fade sit in a
 * single process-wide state. Init must open the device first: until then loading, playing and
 * stopping return early. Volume changes only set up a step and a frame count, which later fade
 * calls use up one frame at a time.
 */
#include "audio/Sound_Hardware.h"

#include <algorithm>
#include <new>

#include "audio/Audio_Audo.h"
#include "audio/Audio_Levels.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_MCI.h"
#include "audio/Sound_Main.h"
#include "core/Console_Log.h"
#include "platform/audio/Audio_Device.h"
#include "settings/Settings_CommandLine.h"

namespace {

constexpr size_t kMusicNameCapacity = 255;

struct HardwareState {
  bool initialised = false;
  std::string musicName;
  uint64_t musicOwner = 0;
  float musicVolume = 1.0f;
  // Added to musicVolume on each Tick while musicFadeFrames is above 0.
  float musicStep = 0.0f;
  int32_t musicFadeFrames = 0;
  // Latched at the first notice so that the loss is logged once; Init clears it.
  bool outputLost = false;
};

HardwareState& H() {
  static HardwareState state;
  return state;
}

// True before Init, after a failed open and after Quit, as well as with sound disabled on the
// command line.
bool Off() { return g_CommandLine.noAudio || !H().initialised; }

// Says once that the device was lost: the library reports it only in lines of its own.
void NoticeLostOutput() {
  HardwareState& h = H();
  if (h.outputLost || AudioDevice::IsConnected()) return;
  h.outputLost = true;
  g_pConsoleOutput->Log("Audio output lost: the device \"%s\" is gone; the game goes on without sound\n",
                        AudioDevice::DeviceName().c_str());
}

void ReportErrors() {
  if (int error = AudioDevice::GetError()) g_pConsoleOutput->Log("AL Error : %08x(%d)\n", error, error);
  if (int error = AudioDevice::GetLoaderError())
    g_pConsoleOutput->Log("ALUT Error : %s\n", AudioDevice::LoaderErrorText(error));
}

}  // namespace

bool SoundHardware_Initialised() { return H().initialised; }
float SoundHardware_MusicVolume() { return H().musicVolume; }
const std::string& SoundHardware_CurrentMusic() { return H().musicName; }
uint64_t SoundHardware_CurrentMusicOwner() { return H().musicOwner; }
int32_t SoundHardware_FadeFrames(int32_t timeMs) { return Audio_FadeFrames(timeMs); }

void SoundHardware::Init() {
  if (g_CommandLine.noAudio) return;
  HardwareState& h = H();
  h.musicName.clear();
  h.musicOwner = 0;
  h.musicVolume = 1.0f;
  h.musicFadeFrames = 0;
  h.outputLost = false;
  if (!AudioDevice::Open()) {
    g_pConsoleOutput->Log("No audio device could be opened: sound is switched off\n");
    h.initialised = false;
    return;
  }
  h.initialised = true;
  ReportErrors();
}

void SoundHardware::Quit() {
  if (Off()) return;
  Audio_Quit();
  // The music's player holds a device source: it goes before the device does.
  StopMusic();
  MCI_Quit();
  // The device finishes closing while the rest of shutdown runs (Sound_WaitHardwareClosed).
  AudioDevice::CloseInBackground();
  // Cleared last, because StopMusic tests Off() and would return without stopping the music if
  // this came earlier.
  H().initialised = false;
}

namespace {

// A buffer made from a whole sound file; 0 when the loader or the device refuses it.
uint32_t MakeBuffer(const void* bytes, size_t length) {
  // Game-data pages of a long sample are given back step by step as the device takes them.
  uint32_t buffer = AudioDevice::CreateBufferFromFileImage(
      bytes, length,
      [](const void* step, size_t stepLength, void*) {
        Audio_ReleaseAudoEntry({static_cast<const uint8_t*>(step), stepLength});
      },
      nullptr);
  return SoundHardware_LoadSucceeded() ? buffer : 0;
}

}  // namespace

// Judges by the errors pending on the device, so it has to follow the load directly: an error
// raised by a call in between would count against the load.
bool SoundHardware_LoadSucceeded() {
  if (int error = AudioDevice::GetLoaderError()) {
    g_pConsoleOutput->Log("ALUT error on load %08x(%d) : %s\n", error, error, AudioDevice::LoaderErrorText(error));
    return false;
  }
  if (int error = AudioDevice::GetError()) {
    g_pConsoleOutput->Log("AL error on load %08x(%d)\n", error, error);
    return false;
  }
  return true;
}

SoundHardwareSample* SoundHardware::Load(const void* bytes, size_t length, AudioBufferCache* shared) {
  if (Off()) return nullptr;
  auto make = [&] { return MakeBuffer(bytes, length); };
  // The cache goes by the address of the bytes, so a second load of the same entry takes the
  // existing buffer and make is not run.
  std::shared_ptr<AudioSharedBuffer> held =
      shared ? shared->GetOrMake(bytes, AudioBufferForm::Sample, make) : nullptr;
  if (!shared) {
    uint32_t made = make();
    if (made != 0) held = std::make_shared<AudioSharedBuffer>(made);
  }
  if (!held) return nullptr;
  auto* sample = new SoundHardwareSample();
  sample->buffer = held->Id();
  sample->bufferHold = std::move(held);
  // Four sources let up to four plays of one sample overlap.
  AudioDevice::GenSources(4, sample->sources);
  ReportErrors();
  for (uint32_t source : sample->sources) {
    AudioDevice::SetBuffer(source, sample->buffer);
    ReportErrors();
  }
  return sample;
}

void SoundHardware::Free(SoundHardwareSample* sample) {
  if (!sample) return;
  // Stop, delete the sources, then drop the sample: OpenAL refuses to delete a buffer that is
  // still attached to a source.
  for (uint32_t source : sample->sources) AudioDevice::Stop(source);
  AudioDevice::DeleteSources(4, sample->sources);
  delete sample;  // the buffer goes with its last sample
}

void SoundHardware::Play(SoundHardwareSample* sample, bool loop) {
  if (Off() || !sample) return;
  uint32_t source = sample->sources[sample->nextSource];
  // Takes the sources in turn, 0, 1, 2, 3, 0, so a fifth play restarts the source used longest
  // ago.
  sample->nextSource = (sample->nextSource + 1) % 4;
  // A sample at 0.5 under a master volume of 0.5 plays at a gain of 0.25.
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::Gain, sample->volume * masterVolume);
  ReportErrors();
  AudioDevice::SetLooping(source, loop);
  ReportErrors();
  AudioDevice::Play(source);
  ReportErrors();
}

void SoundHardware::Stop(SoundHardwareSample* sample) {
  if (Off() || !sample) return;
  for (uint32_t source : sample->sources) AudioDevice::Stop(source);
}

bool SoundHardware::Playing(SoundHardwareSample* sample) {
  if (Off() || !sample) return false;
  for (uint32_t source : sample->sources) {
    if (AudioDevice::GetState(source) == AudioDevice::SourceState::Playing) return true;
  }
  return false;
}

void SoundHardware::SetVolume(SoundHardwareSample* sample, float volume, int32_t timeMs) {
  if (Off() || !sample) return;
  int32_t frames = SoundHardware_FadeFrames(timeMs);
  // Going from 1.0 to 0.5 in 10 frames gives a step of -0.05. The start is the volume reached so
  // far, so a new request replaces a running fade without a jump.
  sample->volumeStep = (volume - sample->volume) / static_cast<float>(frames);
  sample->fadeFrames = frames;
}

void SoundHardware::FadeSample(SoundHardwareSample* sample) {
  if (!sample || sample->fadeFrames <= 0) return;
  // The clamp holds a fade whose target lies outside 0 to 1 at the nearer end.
  sample->volume = std::clamp(sample->volume + sample->volumeStep, 0.0f, 1.0f);
  --sample->fadeFrames;
  for (uint32_t source : sample->sources) {
    bool playing = AudioDevice::GetState(source) == AudioDevice::SourceState::Playing;
    ReportErrors();
    // Idle sources are skipped, since Play sets the gain from the sample's volume anyway.
    if (playing) AudioDevice::SetFloat(source, AudioDevice::SourceParam::Gain, sample->volume * masterVolume);
  }
}

void SoundHardware::SetMasterVolume(float volume) { Audio_LevelInRange(volume, masterVolume); }

void SoundHardware::SetMusicVolume(float volume, int32_t timeMs) {
  if (Off()) return;
  HardwareState& h = H();
  int32_t frames = SoundHardware_FadeFrames(timeMs);
  h.musicStep = (volume - h.musicVolume) / static_cast<float>(frames);
  h.musicFadeFrames = frames;
}

void SoundHardware::PlayMP3(const char* name, bool loop, uint64_t owner) {
  if (Off() || !name) return;
  HardwareState& h = H();
  // Must come before the assignments below, because StopMusic clears the name and owner.
  if (!h.musicName.empty()) StopMusic();
  // Names longer than 255 bytes are cut to that length.
  h.musicName.assign(name, std::min(kMusicNameCapacity, std::string(name).size()));
  h.musicOwner = owner;
  MCI_PlayMusic(h.musicName.c_str(), loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop, uint64_t owner) {
  if (Off() || !name) return;
  // The whole extension is replaced: "music.mid" and "music.midi" both play "music.mp3".
  std::string mp3 = name;
  size_t dot = mp3.find_last_of('.');
  size_t slash = mp3.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "v1.2/track" becomes "v1.2/track.mp3", not
  // "v1.mp3".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) mp3.erase(dot);
  mp3 += ".mp3";
  PlayMP3(mp3.c_str(), loop, owner);
}

void SoundHardware::StopMusic() {
  if (Off()) return;
  H().musicName.clear();
  H().musicOwner = 0;
  MCI_StopMusic();
}

bool SoundHardware::PlayingMP3() { return !Off() && MCI_IsMusicPlaying(); }

void SoundHardware::Tick() {
  if (Off()) return;
  NoticeLostOutput();
  ReportErrors();
  Sound_FadeSlots(*this);
  HardwareState& h = H();
  if (h.musicFadeFrames > 0) {
    // Fading from 1.0 to 0 in 4 frames sends 0.75, 0.5, 0.25 and 0 on successive ticks.
    --h.musicFadeFrames;
    h.musicVolume += h.musicStep;
    MCI_SetMusicVolume(h.musicVolume);
  }
}
