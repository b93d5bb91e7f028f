// Damaged sound files in the game data: they are checked before the audio library reads them,
// logged and skipped, and the game's other sounds still load.
#include "Audio_Fixture.h"
#include "audio/Audio_Wav.h"

namespace audiotest {
namespace {

// Takes the characters without a closing zero, so chunk names and whole files made from text have
// exactly the length written.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A WAV file with its chunks given one by one after the RIFF header.
std::vector<uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
  // The body starts with the form type, then holds each chunk as its four-letter name, its length
  // and its data. An odd chunk gets a zero byte after it that its own length leaves out: three
  // bytes of LIST are written as length 3 but take up 4.
  std::vector<uint8_t> body = Bytes("WAVE");
  for (const auto& [id, data] : chunks) {
    body.insert(body.end(), id.begin(), id.end());
    PutU32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out = Bytes("RIFF");
  // The length in the RIFF header counts what follows it, from "WAVE" on, padding included; the
  // first 8 bytes of the file are not part of it.
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Writes the 16 bytes of a format chunk with the rate fixed at 22050. The byte rate and frame size
// follow from the other values: 8-bit stereo gives 44100 bytes a second and 2 bytes a frame.
std::vector<uint8_t> Format(uint16_t format, uint16_t channels, uint16_t bits, size_t length = 16) {
  std::vector<uint8_t> f;
  PutU16(f, format);
  PutU16(f, channels);
  PutU32(f, 22050);
  PutU32(f, 22050u * channels * bits / 8);
  PutU16(f, static_cast<uint16_t>(channels * bits / 8));
  PutU16(f, bits);
  // The resize makes chunks of other lengths: 18 adds two zero bytes, which is allowed, and 14
  // cuts off the bits per sample, which is not.
  f.resize(length, 0);
  return f;
}

TEST(WavCheck, AcceptsWellFormedFilesOnly) {
  const std::vector<uint8_t> samples(64, 0x10);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool ok;
  };
  std::vector<uint8_t> headerOnly = MakeWav(1, 22050, 500, 440, 1000);
  // 44 bytes are the RIFF header (12), the format chunk (8 + 16) and the header of the data chunk
  // (8). That header still promises 1000 bytes, 500 frames of 2, and none are left.
  headerOnly.resize(44);
  const Case cases[] = {
      {"a 16-bit mono file", MakeWav(1, 22050, 100, 440, 1000), true},
      {"8-bit stereo", Riff({{"fmt ", Format(1, 2, 8)}, {"data", samples}}), true},
      {"an odd chunk, padded, before the data",
       Riff({{"fmt ", Format(1, 1, 16)}, {"LIST", {1, 2, 3}}, {"data", samples}}), true},
      {"a longer format chunk", Riff({{"fmt ", Format(1, 1, 16, 18)}, {"data", samples}}), true},
      {"RIFF and four zero bytes", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, false},
      {"four bytes", Bytes("RIFF"), false},
      {"a header claiming data it does not hold", headerOnly, false},
      {"not RIFF", Bytes("OggS and more bytes than a header"), false},
      {"a format chunk too short", Riff({{"fmt ", Format(1, 1, 16, 14)}, {"data", samples}}), false},
      {"data before the format", Riff({{"data", samples}, {"fmt ", Format(1, 1, 16)}}), false},
      {"no data chunk", Riff({{"fmt ", Format(1, 1, 16)}}), false},
      {"no format chunk", Riff({{"data", samples}}), false},
      {"three channels", Riff({{"fmt ", Format(1, 3, 16)}, {"data", samples}}), false},
      {"24 bits", Riff({{"fmt ", Format(1, 1, 24)}, {"data", samples}}), false},
      {"a compressed format", Riff({{"fmt ", Format(2, 1, 4)}, {"data", samples}}), false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(Wav_Check(c.file.data(), c.file.size(), &why), c.ok) << c.what << ": " << why;
    // A refusal has to give its reason, since the text ends up in the log line for the skipped
    // sound.
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
  // Every cut of a good file, down to nothing, is refused.
  std::vector<uint8_t> good = MakeWav(2, 22050, 20, 440, 1000);
  // The buffer stays whole and only the length passed shrinks, so the check must rely on that
  // length and not on what the bytes claim. The null pointer also shows that a caller may do
  // without the reason.
  for (size_t length = 0; length < good.size(); ++length)
    EXPECT_FALSE(Wav_Check(good.data(), length, nullptr)) << length;
}

// Both sound systems: the damaged files get no buffer, the good one plays as before.
TEST_F(AudioTest, DamagedWavSoundsAreSkippedAndTheGameRunsOn) {
  std::vector<uint8_t> cut = MakeWav(1, 22050, 500, 440, 1000);
  cut.resize(44);
  const std::vector<uint8_t> files[] = {MakeWav(1, 22050, 1000, 440, 8000), {'R', 'I', 'F', 'F', 0, 0, 0, 0}, cut};
  // One pass for each sound system over the same three files; only the kind differs, 101 for the
  // new system and 0 for the legacy one.
  for (bool newAudio : {true, false}) {
    std::vector<SoundEntry> sounds;
    for (const std::vector<uint8_t>& file : files) {
      SoundEntry entry;
      entry.name = "sound" + std::to_string(sounds.size());
      entry.kind = newAudio ? 101 : 0;
      entry.fileName = entry.name + ".wav";
      entry.file = file;
      sounds.push_back(entry);
    }
    console.text.clear();
    ASSERT_TRUE(LoadAndStart(sounds, newAudio)) << newAudio;
    EXPECT_NE(console.text.find("Damaged sound skipped: too short for a WAV header\n"), std::string::npos);
    EXPECT_NE(console.text.find("Damaged sound skipped: chunk longer than the file\n"), std::string::npos);
    for (size_t i = 0; i < 3; ++i) {
      // The two systems keep a loaded sound in different places: the new one in the sound's own
      // buffer, the legacy one as a sample in the slot the sound points to.
      bool loaded = newAudio ? Audio_GetSound(static_cast<int32_t>(i))->buffer != 0
                             : Sound_Slots()[static_cast<size_t>(Sound_Get(static_cast<int32_t>(i))->slot)].sample != nullptr;
      EXPECT_EQ(loaded, i == 0) << newAudio << " sound " << i;
    }
    // Empties both systems and opens the loopback device again, so the second pass starts with a
    // device and no sounds from the first.
    Sound_QuitHardware();
    Sound_Free();
    Audio_FreeSounds();
    ASSERT_TRUE(AudioDevice::OpenLoopback(kRate));
  }
}

}  // namespace
}  // namespace audiotest
