// The audio device: the small part of a source-and-buffer mixer that the sound systems use. Source
// and buffer names are plain integers; 0 is never a valid buffer. Every call is safe without an
// open device (it then does nothing and reports an error through GetError).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace AudioDevice {

enum class SourceState { Initial, Playing, Paused, Stopped, Unknown };
enum class SourceParam { Gain, Pitch, MaxDistance, ReferenceDistance, RolloffFactor };
enum class SourceVector { Position, Velocity };
enum class ListenerVector { Position, Velocity };

// Opens the default output device and makes its context current. False (and nothing open) when
// there is no device.
bool Open();
// Opens a loopback device rendering 16-bit stereo at `frequency`, for tests and benchmarks that
// read back what was mixed. False when the mixer lacks loopback support.
bool OpenLoopback(int frequency);
// Renders `frames` stereo frames of 16-bit samples into out (2 × frames values). Loopback only.
bool Render(int16_t* out, int frames);
void Close();
// Close, except that the device is let go on a thread of its own (its mixer may take up to a
// mixing period to stop), so the caller can go on; nothing of it is usable once this returns.
// Open, OpenLoopback and Close wait for it; WaitUntilClosed waits for it alone.
void CloseInBackground();
void WaitUntilClosed();
bool IsOpen();
bool HasCurrentContext();
// False once the open device has been lost (unplugged, its sound server gone): every source then
// stops as soon as it is played, and the device never comes back. True without an open device
// and for a device that cannot tell.
bool IsConnected();
// The open device's name, for messages; empty without one.
std::string DeviceName();

// The mixer's pending error code (0 when none) and its text; reading clears it.
int GetError();
const char* ErrorText(int code);
// The pending error of the sample-file loader (0 when none) and its text.
int GetLoaderError();
const char* LoaderErrorText(int code);

// Sources.
bool GenSources(int count, uint32_t* out);
void DeleteSources(int count, const uint32_t* sources);
void Play(uint32_t source);
void Stop(uint32_t source);
void Pause(uint32_t source);
SourceState GetState(uint32_t source);
void SetBuffer(uint32_t source, uint32_t buffer);  // 0 detaches
void SetLooping(uint32_t source, bool loop);
void SetRelative(uint32_t source, bool relative);
void SetFloat(uint32_t source, SourceParam param, float value);
void SetVector(uint32_t source, SourceVector which, float x, float y, float z);
void QueueBuffers(uint32_t source, int count, const uint32_t* buffers);
void UnqueueBuffers(uint32_t source, int count, uint32_t* buffers);
int BuffersProcessed(uint32_t source);
int BuffersQueued(uint32_t source);

// Buffers.
bool GenBuffers(int count, uint32_t* out);
void DeleteBuffers(int count, const uint32_t* buffers);
bool IsBuffer(uint32_t buffer);
// 16-bit signed samples, interleaved when stereo.
void BufferData16(uint32_t buffer, int channels, const void* data, size_t bytes, int frequency);
// Fills `buffer` with up to `bytes` of 16-bit samples that `fill` writes straight into the device's
// own storage (called once with it; it returns how many bytes it wrote, whole frames), so that the
// samples never exist twice. False, with nothing made, when the device cannot lend its storage:
// the caller then makes the samples itself and hands them over with BufferData16.
using FillSamples = size_t (*)(uint8_t* to, size_t room, void* user);
bool FillBuffer16(uint32_t buffer, int channels, size_t bytes, int frequency, FillSamples fill, void* user);
struct BufferInfo {
  int frequency = 0, bits = 0, channels = 0, size = 0;
};
bool GetBufferInfo(uint32_t buffer, BufferInfo& out);
// Told of each run of a file image's bytes once the device holds its own copy of them, in order,
// so that the caller can give their memory back while the rest is still being copied. The bytes
// must still read the same until the call returns (pages of a mapped file, which read back from
// it): a step that fails sends the whole file over again.
using CopiedBytes = void (*)(const void* bytes, size_t length, void* user);
// A buffer made from a whole sound file (WAV and the other sample formats the loader knows) held
// in memory; 0 on failure (GetLoaderError tells why; a file the loader would read past the end
// of is not given to it, and is refused as corrupt or truncated). The samples of a long plain PCM file go over
// in steps, each reported to `copied` (when given) as soon as it is over.
uint32_t CreateBufferFromFileImage(const void* data, size_t bytes, CopiedBytes copied = nullptr,
                                   void* user = nullptr);
// The same for a file image that stays readable and unchanged until the buffer is deleted or the
// device closed (a sound inside the game data): plain PCM samples reach the device only when the
// buffer is first given to a source or asked about, so that sounds not yet played cost nothing
// at start-up; `copied` then hears of them as above. Samples longer than kLongSampleBytes never go
// over whole: each source given the buffer plays them from the image a short step at a time (each
// step reported to `copied` once over, together with the step before it, again at every pass), and
// behaves towards its callers as a source holding the whole buffer would.
constexpr size_t kLongSampleBytes = size_t{2} << 20;
uint32_t CreateBufferFromLastingFileImage(const void* data, size_t bytes, CopiedBytes copied = nullptr,
                                          void* user = nullptr);

// The listener and the mixer.
void SetListenerVector(ListenerVector which, float x, float y, float z);
void SetListenerOrientation(const float values[6]);
void SetListenerGain(float gain);
// Distance models by number: 0 none, 1 inverse, 2 inverse clamped, 3 linear, 4 linear clamped,
// 5 exponent, 6 exponent clamped. False for any other number.
bool SetDistanceModel(int model);

}  // namespace AudioDevice
