// The audio device over OpenAL Soft; plain PCM sample files go to it as they are, freealut reads
// the other sample files held in memory.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/audio/Audio_Device.h"
#include "platform/audio/openal/Sample_Image_Bounds.h"

namespace AudioDevice {
namespace {

ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
bool g_alut = false;
// The reason an image was kept from the loader, told by GetLoaderError as the loader's own.
int g_loaderRefusal = 0;
bool g_loopback = false;
LPALCRENDERSAMPLESSOFT g_render = nullptr;
// The device can say whether it is still connected (ALC_EXT_disconnect).
bool g_tellsLoss = false;

// A device being closed on a thread of its own: closing waits for the mixer's thread, which may
// be asleep for most of a mixing period, so the caller goes on with its own shutdown meanwhile.
struct Closing {
  std::thread thread;
  ~Closing() {
    if (thread.joinable()) thread.join();
  }
};
Closing g_closing;

void FinishClosing() {
  if (g_closing.thread.joinable()) g_closing.thread.join();
}

bool StartContext(const ALCint* attributes) {
  g_context = alcCreateContext(g_device, attributes);
  if (!g_context || !alcMakeContextCurrent(g_context)) {
    if (g_context) alcDestroyContext(g_context);
    g_context = nullptr;
    alcCloseDevice(g_device);
    g_device = nullptr;
    return false;
  }
  g_tellsLoss = alcIsExtensionPresent(g_device, "ALC_EXT_disconnect") == ALC_TRUE;
  // The loader is started without a context of its own: it only turns files into buffers.
  g_alut = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
  alGetError();
  return true;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A plain PCM WAV file: 8 or 16 bits, mono or stereo, whole frames of samples.
struct PcmSamples {
  ALenum format = 0;
  const uint8_t* data = nullptr;
  ALsizei bytes = 0;
  ALsizei frequency = 0;
};

// The samples of a plain PCM WAV file where they lie in it, in a format the device takes as it
// is; false for anything else (other encodings, damaged or unusual files), which the loader reads.
bool FindPcmSamples(const uint8_t* file, size_t length, PcmSamples& out) {
  if (length < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0) return false;
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t frequency = 0;
  bool formatSeen = false;
  for (size_t at = 12; length - at >= 8;) {
    uint32_t size = Le32(file + at + 4);
    const uint8_t* body = file + at + 8;
    size_t room = length - at - 8;
    if (size > room) return false;
    if (std::memcmp(file + at, "fmt ", 4) == 0) {
      if (size < 16) return false;
      tag = Le16(body);
      channels = Le16(body + 2);
      frequency = Le32(body + 4);
      bits = Le16(body + 14);
      formatSeen = true;
    } else if (std::memcmp(file + at, "data", 4) == 0) {
      if (!formatSeen || tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
      uint32_t frame = channels * bits / 8u;
      if (size == 0 || size % frame != 0 || size > INT_MAX || frequency == 0 || frequency > INT_MAX) return false;
      out.format = channels == 1 ? (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                 : (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
      out.data = body;
      out.bytes = static_cast<ALsizei>(size);
      out.frequency = static_cast<ALsizei>(frequency);
      return true;
    }
    at += 8 + static_cast<size_t>(size) + (size & 1u);  // chunks start on even offsets
    if (at > length) return false;
  }
  return false;
}

// Samples longer than this go to the device a step at a time.
constexpr ALsizei kCopyStep = 1 << 20;

// The mixer's buffer mapping (an extension, experimental in older mixers: its names and values
// are asked of the mixer rather than taken from a header; its bit fields are unsigned ints).
struct BufferMapping {
  void(AL_APIENTRY* storage)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei, ALuint) = nullptr;
  void*(AL_APIENTRY* map)(ALuint, ALsizei, ALsizei, ALuint) = nullptr;
  void(AL_APIENTRY* unmap)(ALuint) = nullptr;
  ALuint read = 0, write = 0;
};

bool FindBufferMapping(BufferMapping& out) {
  if (!alIsExtensionPresent("AL_SOFT_map_buffer") && !alIsExtensionPresent("AL_SOFTX_map_buffer")) return false;
  out.storage = reinterpret_cast<decltype(out.storage)>(alGetProcAddress("alBufferStorageSOFT"));
  out.map = reinterpret_cast<decltype(out.map)>(alGetProcAddress("alMapBufferSOFT"));
  out.unmap = reinterpret_cast<decltype(out.unmap)>(alGetProcAddress("alUnmapBufferSOFT"));
  out.read = static_cast<ALuint>(alGetEnumValue("AL_MAP_READ_BIT_SOFT"));
  out.write = static_cast<ALuint>(alGetEnumValue("AL_MAP_WRITE_BIT_SOFT"));
  alGetError();
  return out.storage && out.map && out.unmap && out.read != 0 && out.write != 0;
}

// Fills `buffer` with the samples a step at a time, telling `copied` of each step as it is over:
// the device's storage is made first and the caller's bytes are read once, in order, so that
// they need not all be resident at once. False when the mixer cannot fill a buffer in parts.
bool BufferInSteps(ALuint buffer, const PcmSamples& pcm, CopiedBytes copied, void* user) {
  BufferMapping calls;
  if (!FindBufferMapping(calls)) return false;
  calls.storage(buffer, pcm.format, nullptr, pcm.bytes, pcm.frequency, calls.write);  // storage only
  auto* target = alGetError() == AL_NO_ERROR ? static_cast<uint8_t*>(calls.map(buffer, 0, pcm.bytes, calls.write))
                                             : nullptr;
  if (!target || alGetError() != AL_NO_ERROR) return false;
  for (ALsizei at = 0; at < pcm.bytes;) {
    ALsizei length = pcm.bytes - at < kCopyStep ? pcm.bytes - at : kCopyStep;
    std::memcpy(target + at, pcm.data + at, static_cast<size_t>(length));
    copied(pcm.data + at, static_cast<size_t>(length), user);
    at += length;
  }
  calls.unmap(buffer);
  return alGetError() == AL_NO_ERROR;
}

// Gives the device a buffer's samples from the caller's bytes, a step at a time where they are long
// and `copied` wants to hear of them; whole otherwise (`copied` then hears of them at once; a
// failed step leaves the bytes readable, so the whole copy can follow). False if the device
// refused the samples.
bool HandOver(ALuint buffer, const PcmSamples& pcm, CopiedBytes copied, void* user) {
  if (copied && pcm.bytes > kCopyStep && BufferInSteps(buffer, pcm, copied, user)) return true;
  alGetError();
  alBufferData(buffer, pcm.format, pcm.data, pcm.bytes, pcm.frequency);
  if (alGetError() != AL_NO_ERROR) return false;
  if (copied) copied(pcm.data, static_cast<size_t>(pcm.bytes), user);
  return true;
}

// Buffers made from lasting file images whose samples have not gone to the device yet.
struct PendingImage {
  PcmSamples pcm;
  const void* image = nullptr;
  size_t bytes = 0;
  CopiedBytes copied = nullptr;
  void* user = nullptr;
};
std::mutex g_pendingLock;
std::unordered_map<uint32_t, PendingImage> g_pending;

// Hands a buffer's samples to the device if they are still waiting.
void Upload(uint32_t buffer) {
  PendingImage pending;
  {
    std::lock_guard<std::mutex> hold(g_pendingLock);
    if (g_pending.empty()) return;
    auto found = g_pending.find(buffer);
    if (found == g_pending.end()) return;
    pending = found->second;
    g_pending.erase(found);
  }
  HandOver(buffer, pending.pcm, pending.copied, pending.user);
}


// ---- long samples played from the image ----
// A long plain PCM sample in a lasting image never goes to the device whole: each source it is
// given to plays it as a queue of short steps copied from the image just ahead of the mix, and
// each step's bytes are reported to `copied` once over, so that only a few steps are ever resident.
// Towards the callers such a source behaves as one holding the whole sample in one buffer: it
// starts from the beginning, loops, pauses, resumes, stops and answers its state the same way.

constexpr ALsizei kStreamStep = 128 << 10;  // about 0.75 s of 44.1 kHz 16-bit stereo
constexpr ALint kStreamDepth = 4;           // steps queued ahead

struct LongImage {
  PcmSamples pcm;
  CopiedBytes copied = nullptr;
  void* user = nullptr;
};

struct Stream {
  LongImage image;
  bool loop = false;     // what the caller set; the source itself never loops
  bool running = false;  // played, and neither stopped nor run to its end
  bool ended = false;    // every step up to the end is queued (not looping)
  ALsizei next = 0;      // offset of the next step in the samples
  ALsizei last = 0;      // offset of the step queued before it
  std::vector<ALuint> spare, owned;
};

std::mutex g_streamLock;
std::unordered_map<uint32_t, LongImage> g_long;   // buffer name -> its image
std::unordered_map<uint32_t, Stream> g_streams;   // source name -> what it plays
std::thread g_pump;
std::condition_variable g_pumpWake;
bool g_pumpStop = false;

ALint SourceInt(ALuint source, ALenum name) {
  ALint value = 0;
  alGetSourcei(source, name, &value);
  return value;
}

// Unqueues the played steps and queues more until the queue is full or the samples end.
void Refill(ALuint source, Stream& stream) {
  for (ALint played = SourceInt(source, AL_BUFFERS_PROCESSED); played > 0; --played) {
    ALuint step = 0;
    alSourceUnqueueBuffers(source, 1, &step);
    stream.spare.push_back(step);
  }
  if (stream.ended && stream.loop) {
    stream.ended = false;
    stream.next = 0;
  }
  const PcmSamples& pcm = stream.image.pcm;
  for (ALint queued = SourceInt(source, AL_BUFFERS_QUEUED); queued < kStreamDepth && !stream.ended; ++queued) {
    ALuint step = 0;
    if (!stream.spare.empty()) {
      step = stream.spare.back();
      stream.spare.pop_back();
    } else {
      alGenBuffers(1, &step);
      if (step == 0) return;
      stream.owned.push_back(step);
    }
    ALsizei length = pcm.bytes - stream.next < kStreamStep ? pcm.bytes - stream.next : kStreamStep;
    alBufferData(step, pcm.format, pcm.data + stream.next, length, pcm.frequency);
    alSourceQueueBuffers(source, 1, &step);
    // Reported from where the step before began, so that the page the two share goes as well.
    ALsizei from = stream.next < stream.last ? stream.next : stream.last;
    if (stream.image.copied)
      stream.image.copied(pcm.data + from, static_cast<size_t>(stream.next + length - from), stream.image.user);
    stream.last = stream.next;
    stream.next += length;
    if (stream.next == pcm.bytes) {
      stream.next = 0;
      stream.ended = !stream.loop;
    }
  }
}

// Keeps a running stream fed; a source that ran dry before its end is started again. A lost
// device plays nothing again (and counts every queued step of a source as played, paused or
// not), so the stream ends rather than being fed and restarted for ever.
void Pump(ALuint source, Stream& stream) {
  if (!stream.running) return;
  if (!IsConnected()) {
    stream.running = false;
    return;
  }
  ALint state = SourceInt(source, AL_SOURCE_STATE);
  Refill(source, stream);
  if (state != AL_STOPPED) return;
  // It had played every step it held: new steps mean it ran dry, none that it reached the end.
  if (SourceInt(source, AL_BUFFERS_QUEUED) > 0)
    alSourcePlay(source);
  else
    stream.running = false;
}

void PumpAll() {
  for (auto& [source, stream] : g_streams) Pump(source, stream);
}

void PumpLoop() {
  std::unique_lock<std::mutex> hold(g_streamLock);
  while (!g_pumpStop) {
    PumpAll();
    g_pumpWake.wait_for(hold, std::chrono::milliseconds(50));
  }
}

// The stream of a source, pumped first so that it answers as the whole buffer would; null when
// the source plays no long sample. Called with the lock held.
Stream* FindStream(uint32_t source) {
  if (g_streams.empty()) return nullptr;
  auto found = g_streams.find(source);
  if (found == g_streams.end()) return nullptr;
  Pump(source, found->second);
  return &found->second;
}

// Lets go of the steps a source no longer plays (it is stopped or gone) and of its stream.
void DropStream(uint32_t source, bool sourceExists) {
  auto found = g_streams.find(source);
  if (found == g_streams.end()) return;
  if (sourceExists) {
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, found->second.loop ? AL_TRUE : AL_FALSE);
  }
  std::vector<ALuint>& owned = found->second.owned;
  if (!owned.empty()) alDeleteBuffers(static_cast<ALsizei>(owned.size()), owned.data());
  g_streams.erase(found);
}

// Starts a stream from its first step, as playing a buffer does unless it is paused. On a lost
// device the source stops at once, as any source played there does, without being fed.
void Restart(ALuint source, Stream& stream) {
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  if (!IsConnected()) {
    stream.running = false;
    return;
  }
  stream.spare = stream.owned;
  stream.next = 0;
  stream.last = 0;
  stream.ended = false;
  stream.running = true;
  Refill(source, stream);
  alSourcePlay(source);
}

void StartPump() {
  if (g_loopback || g_pump.joinable()) return;
  g_pumpStop = false;
  g_pump = std::thread(PumpLoop);
}

void EndStreams() {
  {
    std::lock_guard<std::mutex> hold(g_streamLock);
    g_pumpStop = true;
  }
  g_pumpWake.notify_all();
  if (g_pump.joinable()) g_pump.join();
  std::lock_guard<std::mutex> hold(g_streamLock);
  g_streams.clear();
  g_long.clear();
}

// A long image given to a source for good (queued by the caller): it becomes a whole buffer.
void MakeWhole(uint32_t buffer) {
  LongImage image;
  {
    std::lock_guard<std::mutex> hold(g_streamLock);
    auto found = g_long.find(buffer);
    if (found == g_long.end()) return;
    image = found->second;
    g_long.erase(found);
  }
  HandOver(buffer, image.pcm, image.copied, image.user);
}

void Forget(int count, const uint32_t* buffers) {
  {
    std::lock_guard<std::mutex> hold(g_pendingLock);
    for (int i = 0; i < count && !g_pending.empty(); ++i) g_pending.erase(buffers[i]);
  }
  // Sources still playing a long image keep their own note of it.
  std::lock_guard<std::mutex> hold(g_streamLock);
  for (int i = 0; i < count && !g_long.empty(); ++i) g_long.erase(buffers[i]);
}

// Whether the loader may be given the image: it takes at most INT_MAX bytes, and must not be
// led to read past their end. Else the refusal is noted, in the loader's own codes.
bool LoaderMayRead(const void* data, size_t bytes) {
  if (bytes > static_cast<size_t>(INT_MAX)) {
    g_loaderRefusal = ALUT_ERROR_INVALID_VALUE;
    return false;
  }
  if (!SampleImage_LoaderReadsInside(static_cast<const uint8_t*>(data), bytes)) {
    g_loaderRefusal = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    return false;
  }
  return true;
}

}  // namespace

bool Open() {
  if (g_device) return true;
  FinishClosing();
  g_device = alcOpenDevice(nullptr);
  if (!g_device) return false;
  g_loopback = false;
  return StartContext(nullptr);
}

bool OpenLoopback(int frequency) {
  if (g_device) Close();
  FinishClosing();
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  g_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !g_render) return false;
  g_device = open(nullptr);
  if (!g_device) return false;
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, frequency, 0};
  g_loopback = true;
  return StartContext(attributes);
}

bool Render(int16_t* out, int frames) {
  if (!g_device || !g_loopback || frames < 0) return false;
  // Long samples are fed between short runs of the mix, as the pump would feed a live device.
  constexpr int kRun = 1024;
  for (int done = 0; done < frames;) {
    int run = frames - done < kRun ? frames - done : kRun;
    {
      std::lock_guard<std::mutex> hold(g_streamLock);
      PumpAll();
    }
    g_render(g_device, out + 2 * done, run);
    done += run;
  }
  return true;
}

void Close() {
  CloseInBackground();
  FinishClosing();
}

void CloseInBackground() {
  EndStreams();
  {
    std::lock_guard<std::mutex> hold(g_pendingLock);
    g_pending.clear();
  }
  if (g_alut) alutExit();
  g_alut = false;
  g_loaderRefusal = 0;
  alcMakeContextCurrent(nullptr);
  ALCcontext* context = g_context;
  ALCdevice* device = g_device;
  g_context = nullptr;
  g_device = nullptr;
  g_loopback = false;
  if (!context && !device) return;
  FinishClosing();
  g_closing.thread = std::thread([context, device] {
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
  });
}

void WaitUntilClosed() { FinishClosing(); }

bool IsOpen() { return g_device != nullptr; }
bool HasCurrentContext() { return alcGetCurrentContext() != nullptr; }
bool IsConnected() {
  if (!g_device || !g_tellsLoss) return true;
  ALCint connected = ALC_TRUE;
  alcGetIntegerv(g_device, ALC_CONNECTED, 1, &connected);
  return connected != ALC_FALSE;
}
std::string DeviceName() {
  const ALCchar* name = g_device ? alcGetString(g_device, ALC_DEVICE_SPECIFIER) : nullptr;
  return name ? name : "";
}

int GetError() { return g_context ? static_cast<int>(alGetError()) : 0; }
const char* ErrorText(int code) {
  const char* text = g_context ? alGetString(static_cast<ALenum>(code)) : nullptr;
  return text ? text : "unknown error";
}
int GetLoaderError() {
  if (int refusal = std::exchange(g_loaderRefusal, 0)) return refusal;
  return g_alut ? static_cast<int>(alutGetError()) : 0;
}
const char* LoaderErrorText(int code) {
  const char* text = alutGetErrorString(static_cast<ALenum>(code));
  return text ? text : "unknown error";
}

bool GenSources(int count, uint32_t* out) {
  if (!g_context || count <= 0) return false;
  alGetError();
  alGenSources(count, out);
  return alGetError() == AL_NO_ERROR;
}
void DeleteSources(int count, const uint32_t* sources) {
  if (!g_context || count <= 0) return;
  std::lock_guard<std::mutex> hold(g_streamLock);
  alDeleteSources(count, sources);
  for (int i = 0; i < count; ++i) DropStream(sources[i], alIsSource(sources[i]) == AL_TRUE);
}
void Play(uint32_t source) {
  if (!g_context) return;
  std::lock_guard<std::mutex> hold(g_streamLock);
  Stream* stream = FindStream(source);
  if (stream && SourceInt(source, AL_SOURCE_STATE) != AL_PAUSED)
    Restart(source, *stream);
  else
    alSourcePlay(source);
}
void Stop(uint32_t source) {
  if (!g_context) return;
  std::lock_guard<std::mutex> hold(g_streamLock);
  if (Stream* stream = FindStream(source)) stream->running = false;
  alSourceStop(source);
}
void Pause(uint32_t source) {
  if (!g_context) return;
  std::lock_guard<std::mutex> hold(g_streamLock);
  FindStream(source);
  alSourcePause(source);
}
SourceState GetState(uint32_t source) {
  if (!g_context) return SourceState::Unknown;
  std::lock_guard<std::mutex> hold(g_streamLock);
  FindStream(source);
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  switch (state) {
    case AL_INITIAL: return SourceState::Initial;
    case AL_PLAYING: return SourceState::Playing;
    case AL_PAUSED: return SourceState::Paused;
    case AL_STOPPED: return SourceState::Stopped;
    default: return SourceState::Unknown;
  }
}
void SetBuffer(uint32_t source, uint32_t buffer) {
  if (!g_context) return;
  Upload(buffer);
  std::lock_guard<std::mutex> hold(g_streamLock);
  auto image = g_long.find(buffer);
  Stream* stream = FindStream(source);
  if (!stream && image == g_long.end()) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    return;
  }
  ALint state = SourceInt(source, AL_SOURCE_STATE);
  if (state == AL_PLAYING || state == AL_PAUSED) {
    alSourcei(source, AL_BUFFER, 0);  // refused as for any buffer: the source is busy
    return;
  }
  if (stream) DropStream(source, true);
  if (image == g_long.end()) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    return;
  }
  alSourcei(source, AL_BUFFER, 0);
  if (alIsSource(source) != AL_TRUE) return;
  Stream& made = g_streams[source];
  made.image = image->second;
  made.loop = SourceInt(source, AL_LOOPING) == AL_TRUE;
  alSourcei(source, AL_LOOPING, AL_FALSE);
  StartPump();
}
void SetLooping(uint32_t source, bool loop) {
  if (!g_context) return;
  std::lock_guard<std::mutex> hold(g_streamLock);
  auto found = g_streams.find(source);
  if (found != g_streams.end())
    found->second.loop = loop;
  else
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}
void SetRelative(uint32_t source, bool relative) {
  if (g_context) alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}
void SetFloat(uint32_t source, SourceParam param, float value) {
  if (!g_context) return;
  ALenum name = AL_GAIN;
  switch (param) {
    case SourceParam::Gain: name = AL_GAIN; break;
    case SourceParam::Pitch: name = AL_PITCH; break;
    case SourceParam::MaxDistance: name = AL_MAX_DISTANCE; break;
    case SourceParam::ReferenceDistance: name = AL_REFERENCE_DISTANCE; break;
    case SourceParam::RolloffFactor: name = AL_ROLLOFF_FACTOR; break;
  }
  alSourcef(source, name, value);
}
void SetVector(uint32_t source, SourceVector which, float x, float y, float z) {
  if (g_context) alSource3f(source, which == SourceVector::Position ? AL_POSITION : AL_VELOCITY, x, y, z);
}
void QueueBuffers(uint32_t source, int count, const uint32_t* buffers) {
  if (!g_context || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    Upload(buffers[i]);
    MakeWhole(buffers[i]);
  }
  alSourceQueueBuffers(source, count, buffers);
}
void UnqueueBuffers(uint32_t source, int count, uint32_t* buffers) {
  if (g_context && count > 0) alSourceUnqueueBuffers(source, count, buffers);
}
int BuffersProcessed(uint32_t source) {
  ALint count = 0;
  if (g_context) alGetSourcei(source, AL_BUFFERS_PROCESSED, &count);
  return count;
}
int BuffersQueued(uint32_t source) {
  ALint count = 0;
  if (g_context) alGetSourcei(source, AL_BUFFERS_QUEUED, &count);
  return count;
}

bool GenBuffers(int count, uint32_t* out) {
  if (!g_context || count <= 0) return false;
  alGetError();
  alGenBuffers(count, out);
  return alGetError() == AL_NO_ERROR;
}
void DeleteBuffers(int count, const uint32_t* buffers) {
  if (!g_context || count <= 0) return;
  Forget(count, buffers);
  alDeleteBuffers(count, buffers);
}
bool IsBuffer(uint32_t buffer) { return g_context && buffer != 0 && alIsBuffer(buffer) == AL_TRUE; }
void BufferData16(uint32_t buffer, int channels, const void* data, size_t bytes, int frequency) {
  if (!g_context || bytes > static_cast<size_t>(INT_MAX)) return;
  Forget(1, &buffer);
  alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, static_cast<ALsizei>(bytes),
               frequency);
}
bool FillBuffer16(uint32_t buffer, int channels, size_t bytes, int frequency, FillSamples fill, void* user) {
  if (!g_context || !fill || bytes == 0 || bytes > static_cast<size_t>(INT_MAX)) return false;
  BufferMapping calls;
  if (!FindBufferMapping(calls)) return false;
  ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  ALuint access = calls.read | calls.write;
  alGetError();
  calls.storage(buffer, format, nullptr, static_cast<ALsizei>(bytes), frequency, access);
  auto* storage = alGetError() == AL_NO_ERROR
                      ? static_cast<uint8_t*>(calls.map(buffer, 0, static_cast<ALsizei>(bytes), access))
                      : nullptr;
  if (!storage || alGetError() != AL_NO_ERROR) return false;
  size_t written = fill(storage, bytes, user);
  if (written >= bytes) {
    calls.unmap(buffer);
    return alGetError() == AL_NO_ERROR;
  }
  // Fewer samples than promised: the buffer is made again at the size written.
  std::vector<uint8_t> samples(storage, storage + written);
  calls.unmap(buffer);
  alBufferData(buffer, format, samples.data(), static_cast<ALsizei>(written), frequency);
  return alGetError() == AL_NO_ERROR;
}

bool GetBufferInfo(uint32_t buffer, BufferInfo& out) {
  if (!g_context) return false;
  Upload(buffer);
  {
    std::lock_guard<std::mutex> hold(g_streamLock);
    auto found = g_long.find(buffer);
    if (found != g_long.end()) {
      const PcmSamples& pcm = found->second.pcm;
      bool mono = pcm.format == AL_FORMAT_MONO8 || pcm.format == AL_FORMAT_MONO16;
      bool bytes = pcm.format == AL_FORMAT_MONO8 || pcm.format == AL_FORMAT_STEREO8;
      out.frequency = pcm.frequency;
      out.bits = bytes ? 8 : 16;
      out.channels = mono ? 1 : 2;
      out.size = pcm.bytes;
      return true;
    }
  }
  alGetError();
  alGetBufferi(buffer, AL_FREQUENCY, &out.frequency);
  alGetBufferi(buffer, AL_BITS, &out.bits);
  alGetBufferi(buffer, AL_CHANNELS, &out.channels);
  alGetBufferi(buffer, AL_SIZE, &out.size);
  return alGetError() == AL_NO_ERROR;
}
uint32_t CreateBufferFromFileImage(const void* data, size_t bytes, CopiedBytes copied, void* user) {
  if (!g_context || !g_alut || !LoaderMayRead(data, bytes)) return 0;
  // Plain PCM goes to the device straight from the caller's bytes: the loader would first copy
  // the samples into a buffer of its own.
  PcmSamples pcm;
  if (FindPcmSamples(static_cast<const uint8_t*>(data), bytes, pcm)) {
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    if (HandOver(buffer, pcm, copied, user)) return buffer;
    alDeleteBuffers(1, &buffer);
  }
  return alutCreateBufferFromFileImage(data, static_cast<ALsizei>(bytes));
}

uint32_t CreateBufferFromLastingFileImage(const void* data, size_t bytes, CopiedBytes copied, void* user) {
  if (!g_context || !g_alut || !LoaderMayRead(data, bytes)) return 0;
  PcmSamples pcm;
  if (!FindPcmSamples(static_cast<const uint8_t*>(data), bytes, pcm)) return CreateBufferFromFileImage(data, bytes);
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  if (static_cast<size_t>(pcm.bytes) > kLongSampleBytes) {
    std::lock_guard<std::mutex> hold(g_streamLock);
    g_long[buffer] = LongImage{pcm, copied, user};
    return buffer;
  }
  std::lock_guard<std::mutex> hold(g_pendingLock);
  g_pending[buffer] = PendingImage{pcm, data, bytes, copied, user};
  return buffer;
}

void SetListenerVector(ListenerVector which, float x, float y, float z) {
  if (g_context) alListener3f(which == ListenerVector::Position ? AL_POSITION : AL_VELOCITY, x, y, z);
}
void SetListenerOrientation(const float values[6]) {
  if (g_context) alListenerfv(AL_ORIENTATION, values);
}
void SetListenerGain(float gain) {
  if (g_context) alListenerf(AL_GAIN, gain);
}
bool SetDistanceModel(int model) {
  static const ALenum kModels[] = {AL_NONE,
                                   AL_INVERSE_DISTANCE,
                                   AL_INVERSE_DISTANCE_CLAMPED,
                                   AL_LINEAR_DISTANCE,
                                   AL_LINEAR_DISTANCE_CLAMPED,
                                   AL_EXPONENT_DISTANCE,
                                   AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model > 6) return false;
  if (g_context) alDistanceModel(kModels[model]);
  return true;
}

}  // namespace AudioDevice
