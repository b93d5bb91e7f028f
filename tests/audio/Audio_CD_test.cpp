// The CD-audio layer on a fake drive: the commands each operation sends, in order, with and
// without a disc; what the "cdaudio" device answers; and playing read back through the built-ins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/Audio_CD.h"
#include "audio/Function_Sound.h"
#include "platform/cd/fake/CD_FakeDrive.h"
#include "platform/media/Media_CDAudio.h"
#include "platform/media/Media_Player.h"
#include "support/Builtin_Call.h"

namespace {

using Commands = std::vector<std::string>;

// Commands in the order they reached the sender since the last clear, including those whose answer
// was canned or which failed.
Commands g_sent;
// Answers given in place of the device's for a command (tests of the answer readers).
std::string g_cannedCommand, g_cannedAnswer;

// Stands between the CD layer and the device once SetUp installs it. The command is logged before
// its answer is chosen, so the log is complete whichever branch answers.
int RecordAndSend(const std::string& command, std::string& answer) {
  g_sent.push_back(command);
  // An empty g_cannedCommand turns canning off. The match is on the whole text, so canning "status
  // cdaudio length wait" leaves "status cdaudio length track 2" to the device.
  if (!g_cannedCommand.empty() && command == g_cannedCommand) {
    answer = g_cannedAnswer;
    return Media::kOk;
  }
  return Media::SendCommand(command, answer);
}

class CDAudioTest : public ::testing::Test {
 protected:
  // The device and the sender outlive a single test, so the device is closed before the new drive
  // goes in. Clearing g_cannedCommand is enough: a leftover g_cannedAnswer is not read without it.
  void SetUp() override {
    Media::CDAudioClose();
    CDDrive::Install(&drive);
    CDAudio_SetSender(RecordAndSend);
    g_sent.clear();
    g_cannedCommand.clear();
  }
  // The drive is a member of the fixture and was installed by address, so it has to be taken out
  // here, before the fixture is destroyed.
  void TearDown() override {
    Media::CDAudioClose();
    CDAudio_SetSender(nullptr);
    CDDrive::Install(nullptr);
  }

  // Inserts a disc of tracks of whole seconds and opens the device as a game's cd_init does.
  void Insert(std::vector<int32_t> seconds) {
    // Playing is stopped before the track list under it changes. An empty list stands for a drive
    // without a disc.
    drive.Stop();
    drive.trackMs.clear();
    for (int32_t s : seconds) drive.trackMs.push_back(s * 1000);
    CDAudio_Init();
    // Drops the "close cdaudio" and "open cdaudio" that CDAudio_Init has just sent, so a test
    // compares only the commands of its own operation.
    g_sent.clear();
  }

  // Talks to the device directly, past the recorder, so g_sent does not change. A failure comes
  // back as text such as "error 7", which lets one string comparison check answers and errors
  // alike.
  static std::string Device(const std::string& command) {
    std::string answer;
    int error = Media::SendCommand(command, answer);
    return error == Media::kOk ? answer : "error " + std::to_string(error);
  }

  FakeCDDrive drive;
};

const std::string kOpen = "open cdaudio";
const std::string kPresent = "status cdaudio media present";
// Positions in this format read track:minute:second:frame. Operations that switch to milliseconds
// put it back at the end, some with and some without "wait", which is why the lists below spell
// out the shorter form.
const std::string kTmsf = "set cdaudio time format tmsf wait";

// "open cdaudio" and the media check every command that needs a disc is preceded by.
Commands WithPresent(Commands after) {
  Commands out = {kOpen, kPresent};
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

TEST_F(CDAudioTest, PlayingARangeEndsAtTheStartOfTheTrackAfterIt) {
  struct Case {
    int tracks, first, last;
    Commands sent;  // after the media check
  };
  // A track count costs two opens: one of its own and one from the media check it makes.
  const Commands count = {kOpen, kOpen, kPresent, "status cdaudio number of tracks"};
  auto then = [&](const std::string& play) {
    Commands out = {kTmsf};
    out.insert(out.end(), count.begin(), count.end());
    out.push_back(play);
    return out;
  };
  // The end sent is last + 1, and it is left out when that lies past the disc: 2 to 3 of 5 sends
  // "to 4", while 2 to 3 of 3 sends no end. A first track below 1 becomes 1. A reversed range such
  // as 3 to 2 stops after the time format, before tracks are counted.
  const Case cases[] = {
      {5, 2, 3, then("play cdaudio from 2 to 4")},
      {3, 2, 3, then("play cdaudio from 2")},
      {5, 3, 2, {kTmsf}},
      {5, 0, 1, then("play cdaudio from 1 to 2")},
      {5, -4, 5, then("play cdaudio from 1")},
  };
  for (const Case& c : cases) {
    Insert(std::vector<int32_t>(c.tracks, 60));
    CDAudio_Play(c.first, c.last);
    EXPECT_EQ(g_sent, WithPresent(c.sent)) << c.first << "," << c.last << " of " << c.tracks;
    CDAudio_Stop();
  }
  // What the drive was asked: tracks 2 and 3 of 5, so the playing ends at the start of track 4.
  Insert({60, 60, 60, 60, 60});
  // Track 2 starts at 60000 ms. After 119000 ms the disc is at 179000, still in track 3; another
  // 5000 would make 184000, but playing ends at 180000, where track 4 starts.
  CDAudio_Play(2, 3);
  EXPECT_TRUE(CDAudio_IsPlaying());
  EXPECT_EQ(CDAudio_CurrentTrack(), 2);
  drive.Advance(119000);
  EXPECT_EQ(CDAudio_CurrentTrack(), 3);
  drive.Advance(5000);
  EXPECT_FALSE(CDAudio_IsPlaying());
  EXPECT_EQ(CDAudio_Position(), 180000);
}

TEST_F(CDAudioTest, EveryOperationSendsItsCommandsWithAndWithoutADisc) {
  struct Case {
    const char* name;
    std::function<void()> run;
    Commands withDisc, withoutDisc;
  };
  const std::string count = "status cdaudio number of tracks";
  // Repeated opens come from operations calling each other: a track length opens, asks for the
  // track count, which opens, and that makes the media check, which opens again. Without a disc
  // the queries break off at the media check, but length and position still restore the tmsf
  // format they had changed.
  const Case cases[] = {
      {"init", CDAudio_Init, {"close cdaudio", kOpen}, {"close cdaudio", kOpen}},
      {"present", CDAudio_Present, {kOpen, kPresent}, {kOpen, kPresent}},
      {"track count", CDAudio_TrackCount, {kOpen, kOpen, kPresent, count}, {kOpen, kOpen, kPresent}},
      {"playing", CDAudio_IsPlaying, {kOpen, kOpen, kPresent, "status cdaudio mode"}, {kOpen, kOpen, kPresent}},
      {"paused", CDAudio_IsPaused, {kOpen, kOpen, kPresent, "status cdaudio mode"}, {kOpen, kOpen, kPresent}},
      {"current track",
       CDAudio_CurrentTrack,
       {kOpen, kTmsf, kOpen, kPresent, "status cdaudio position"},
       {kOpen, kTmsf, kOpen, kPresent}},
      {"length",
       CDAudio_Length,
       {kOpen, "set cdaudio time format ms wait", kOpen, kPresent, "status cdaudio length wait", kTmsf},
       {kOpen, "set cdaudio time format ms wait", kOpen, kPresent, kTmsf}},
      {"track length",
       [] { CDAudio_TrackLength(2); },
       {kOpen, kOpen, kOpen, kPresent, count, "set cdaudio time format milliseconds wait", kOpen, kPresent,
        "status cdaudio length track 2", kTmsf},
       {kOpen, kOpen, kOpen, kPresent}},
      {"track length out of range",
       [] { CDAudio_TrackLength(4); },
       {kOpen, kOpen, kOpen, kPresent, count},
       {kOpen, kOpen, kOpen, kPresent}},
      {"track length below 1",
       [] { CDAudio_TrackLength(0); },
       {kOpen, kOpen, kOpen, kPresent, count},
       {kOpen, kOpen, kOpen, kPresent}},
      {"position",
       CDAudio_Position,
       {kOpen, "set cdaudio time format milliseconds wait", kOpen, kPresent, "status cdaudio position", kTmsf},
       {kOpen, "set cdaudio time format milliseconds wait", kOpen, kPresent, kTmsf}},
      {"track position",
       CDAudio_TrackPosition,
       {kOpen, kTmsf, kOpen, kPresent, "status cdaudio position"},
       {kOpen, kTmsf, kOpen, kPresent}},
      {"stop", CDAudio_Stop, {kOpen, kPresent, "stop cdaudio"}, {kOpen, kPresent}},
      {"pause", CDAudio_Pause, {kOpen, kPresent, "pause cdaudio"}, {kOpen, kPresent}},
      {"resume", CDAudio_Resume, {kOpen, kPresent, "play cdaudio"}, {kOpen, kPresent}},
      {"set position",
       [] { CDAudio_SetPosition(65000); },
       {kOpen, kPresent, "set cdaudio time format milliseconds wait", kOpen, kOpen, kPresent, "status cdaudio mode",
        "seek cdaudio to 65000", "set cdaudio time format tmsf"},
       {kOpen, kPresent}},
      {"set track position",
       [] { CDAudio_SetTrackPosition(125000); },
       {kOpen, kPresent, kOpen, kTmsf, kOpen, kPresent, "status cdaudio position", kTmsf, kOpen, kOpen, kPresent,
        "status cdaudio mode", "seek cdaudio to 1:2:5", "set cdaudio time format tmsf"},
       {kOpen, kPresent}},
      {"open door", CDAudio_OpenDoor, {kOpen, "set cdaudio door open"}, {kOpen, "set cdaudio door open"}},
      {"close door", CDAudio_CloseDoor, {kOpen, "set cdaudio door closed"}, {kOpen, "set cdaudio door closed"}},
  };
  for (bool disc : {true, false}) {
    for (const Case& c : cases) {
      // Each case gets a fresh disc, so none depends on where the one before left the drive. With
      // 200-second tracks the stopped disc is in track 1, so 125000 ms is sent as 1:2:5.
      Insert(disc ? std::vector<int32_t>{200, 200, 200} : std::vector<int32_t>{});
      // Insert changes only the tracks, so a tray left open by the open-door case is shut here.
      drive.trayOpen = false;
      c.run();
      EXPECT_EQ(g_sent, disc ? c.withDisc : c.withoutDisc) << c.name << (disc ? " with a disc" : " without");
    }
  }
}

TEST_F(CDAudioTest, WithoutADiscOrADriveEveryQueryAnswersNothing) {
  for (bool hasDrive : {true, false}) {
    // Set before Insert, because Insert already opens the device on this drive.
    drive.hasDrive = hasDrive;
    Insert({});
    // Play is asked for first, so the queries below also show that it started nothing.
    CDAudio_Play(1, 3);
    EXPECT_FALSE(CDAudio_Present());
    EXPECT_FALSE(CDAudio_IsPlaying());
    EXPECT_FALSE(CDAudio_IsPaused());
    for (int32_t value : {CDAudio_TrackCount(), CDAudio_CurrentTrack(), CDAudio_Length(), CDAudio_TrackLength(1),
                          CDAudio_Position(), CDAudio_TrackPosition()})
      EXPECT_EQ(value, 0);
  }
}

TEST_F(CDAudioTest, TrackPositionReadsMinutesAndSecondsFromTheTrackText) {
  struct Case {
    const char* answer;
    int32_t position, track;
  };
  // Only minutes and seconds count towards the position: 02:03:04:05 gives 3 * 60000 + 4 * 1000 =
  // 184000, and the frames are ignored. A one-digit seconds field reads as 0, so 02:03:4 gives
  // 180000. Missing fields also read as 0.
  const Case cases[] = {{"02:03:04:05", 184000, 2}, {"02:03:04", 184000, 2}, {"02:03:4", 180000, 2},
                        {"11:59", 3540000, 11},     {"7", 0, 7},             {"", 0, 0}};
  Insert({60, 60});
  // Both readers below send this same command, so one canned answer serves the position and the
  // track.
  g_cannedCommand = "status cdaudio position";
  for (const Case& c : cases) {
    g_cannedAnswer = c.answer;
    EXPECT_EQ(CDAudio_TrackPosition(), c.position) << c.answer;
    EXPECT_EQ(CDAudio_CurrentTrack(), c.track) << c.answer;
  }
}

TEST_F(CDAudioTest, NumericAnswersAreReadFromTheStartOfAnAnswerCutToTwentyBytes) {
  Insert({60, 60});
  g_cannedCommand = "status cdaudio length wait";
  // Leading blanks are skipped and reading stops at the first character that is no digit. A number
  // too large for 32 bits reads as 0 rather than being clamped or wrapped.
  const std::pair<const char*, int32_t> cases[] = {{"3600000", 3600000}, {"  42ms", 42},  {"-5", -5},
                                                   {"abc", 0},           {"99999999999", 0},
                                                   {"1234567890123456789012", 0}};
  for (const auto& [answer, value] : cases) {
    g_cannedAnswer = answer;
    EXPECT_EQ(CDAudio_Length(), value) << answer;
  }
  g_cannedAnswer = "0000000000000000012345";  // the cut leaves 19 characters: ...00012
  EXPECT_EQ(CDAudio_Length(), 12);
}

TEST_F(CDAudioTest, SettingTheTrackPositionWritesTrackMinutesSeconds) {
  // Track 4 is long enough to hold 125000 ms, which is 2 minutes 5 seconds.
  Insert({60, 60, 60, 300});
  CDAudio_Play(4, 4);
  drive.Advance(1000);
  g_sent.clear();
  CDAudio_SetTrackPosition(125000);
  // The checks below index from the end of the list: the move is second to last, followed by the
  // return to tmsf.
  ASSERT_GE(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[g_sent.size() - 2], "play cdaudio from 4:2:5");
  EXPECT_EQ(g_sent.back(), "set cdaudio time format tmsf");
  EXPECT_TRUE(CDAudio_IsPlaying());
  EXPECT_EQ(CDAudio_CurrentTrack(), 4);
  EXPECT_EQ(CDAudio_TrackPosition(), 125000);
  // Stopped, the same call seeks.
  CDAudio_Stop();
  g_sent.clear();
  // Whole seconds are sent, so 30500 becomes 0:30 and reads back as 30000. The stopped disc is
  // still in track 4, which supplies the track number.
  CDAudio_SetTrackPosition(30500);
  EXPECT_EQ(g_sent[g_sent.size() - 2], "seek cdaudio to 4:0:30");
  EXPECT_FALSE(CDAudio_IsPlaying());
  EXPECT_EQ(CDAudio_TrackPosition(), 30000);
}

TEST_F(CDAudioTest, TheDeviceAnswersInMediaTextForms) {
  drive.trackMs = {61000, 125000, 2000};
  struct Step {
    const char* command;
    const char* answer;
  };
  // The steps share one device, so their order matters: open state, time format and position carry
  // over. Track 2 starts at 61000, so 2:1:2:30 is 61000 + 62000 + 400 (30 of 75 frames a second) =
  // 123400. The disc lasts 188000 ms, so a seek to 189000 fails.
  const Step steps[] = {
      {"status cdaudio mode", "error 2"},  // not open yet
      {"open cdaudio", ""},
      {"status cdaudio media present", "true"},
      {"status cdaudio number of tracks", "3"},
      {"status cdaudio mode", "stopped"},
      {"status cdaudio length", "03:08:00"},
      {"status cdaudio length track 2", "02:05:00"},
      {"status cdaudio length track 4", "error 7"},
      {"set cdaudio time format milliseconds", ""},
      {"status cdaudio length wait", "188000"},
      {"status cdaudio length track 1", "61000"},
      {"set cdaudio time format tmsf wait", ""},
      {"status cdaudio position", "01:00:00:00"},
      {"play cdaudio from 2:1:2:30 to 3", ""},
      {"status cdaudio mode", "playing"},
      {"status cdaudio position", "02:01:02:30"},
      {"pause cdaudio", ""},
      {"status cdaudio mode", "paused"},
      {"play cdaudio", ""},
      {"stop cdaudio", ""},
      {"status cdaudio mode", "stopped"},
      {"status cdaudio position", "02:01:02:30"},
      {"set cdaudio time format ms", ""},
      {"status cdaudio position", "123400"},
      {"seek cdaudio to 1000", ""},
      {"status cdaudio position", "1000"},
      {"seek cdaudio to 189000", "error 7"},
      {"play cdaudio from 5 to 5", "error 7"},
      {"play cdaudio from x", "error 7"},
      {"set cdaudio time format tmsf", ""},
      {"play cdaudio from 4", "error 7"},
      {"set cdaudio time format frames", "error 7"},
      {"eject cdaudio", "error 1"},
      {"set cdaudio door open", ""},
      {"status cdaudio mode", "open"},
      {"status cdaudio media present", "false"},
      {"status cdaudio number of tracks", "error 6"},
      {"play cdaudio from 1", "error 6"},
      {"set cdaudio door closed", ""},
      {"status cdaudio media present", "true"},
      {"close cdaudio", ""},
      {"status cdaudio media present", "error 2"},
  };
  for (const Step& s : steps) EXPECT_EQ(Device(s.command), s.answer) << s.command;
  // The steps ended with the device closed. It is opened again on an empty drive with the tray
  // shut, which answers "not ready" where an open tray answers "open".
  drive.trackMs.clear();
  Device("open cdaudio");
  EXPECT_EQ(Device("status cdaudio mode"), "not ready");
}

TEST_F(CDAudioTest, PlayingPausingResumingAndSeekingReadBackThroughTheBuiltins) {
  testsupport::EnsureFamily("cd_play", Function_Sound_Init);
  using testsupport::CallBuiltin;
  auto real = [](const char* name, std::initializer_list<testsupport::Val> args = {}) {
    return CallBuiltin(name, args).real();
  };
  // The tracks start at 0, 60000 and 150000, and the disc ends at 270000; the positions below are
  // worked out from these.
  drive.trackMs = {60000, 90000, 120000};
  CallBuiltin("cd_init", {});
  EXPECT_EQ(CallBuiltin("MCI_command", {"status cdaudio number of tracks wait"}).str(), "3");
  EXPECT_EQ(real("cd_present"), 1);
  EXPECT_EQ(real("cd_number"), 3);
  EXPECT_EQ(real("cd_length"), 270000);
  EXPECT_EQ(real("cd_track_length", {2}), 90000);
  EXPECT_EQ(real("cd_track_length", {4}), 0);

  // Plays from 60000 to 150000, so ten seconds in the disc position is 70000 and the track
  // position 10000.
  CallBuiltin("cd_play", {2, 2});
  drive.Advance(10000);
  EXPECT_EQ(real("cd_playing"), 1);
  EXPECT_EQ(real("cd_paused"), 0);
  EXPECT_EQ(real("cd_track"), 2);
  EXPECT_EQ(real("cd_track_position"), 10000);
  EXPECT_EQ(real("cd_position"), 70000);

  CallBuiltin("cd_pause", {});
  // Time passes on the drive while paused, yet the position must stay at 70000.
  drive.Advance(5000);
  EXPECT_EQ(real("cd_playing"), 0);
  EXPECT_EQ(real("cd_paused"), 1);
  EXPECT_EQ(real("cd_position"), 70000);

  CallBuiltin("cd_resume", {});
  drive.Advance(5000);
  EXPECT_EQ(real("cd_playing"), 1);
  EXPECT_EQ(real("cd_track_position"), 15000);

  // Moving while playing plays on from there.
  CallBuiltin("cd_set_track_position", {80000});
  drive.Advance(2000);
  EXPECT_EQ(real("cd_track_position"), 82000);
  // This position counts from the start of the disc: 145000 plus one second is 146000, still short
  // of track 3 at 150000.
  CallBuiltin("cd_set_position", {145000});
  drive.Advance(1000);
  EXPECT_EQ(real("cd_position"), 146000);
  EXPECT_EQ(real("cd_track"), 2);

  CallBuiltin("cd_stop", {});
  EXPECT_EQ(real("cd_playing"), 0);
  EXPECT_EQ(real("cd_paused"), 1);  // a stopped disc counts as paused
  CallBuiltin("cd_set_position", {30000});
  EXPECT_EQ(real("cd_position"), 30000);
  EXPECT_EQ(real("cd_playing"), 0);
  // Resuming from a stop at 30000 plays on to the end of the disc; the end of the earlier cd_play
  // range no longer applies. Only 240000 ms remain, so advancing 400000 leaves the position at
  // 270000.
  CallBuiltin("cd_resume", {});
  drive.Advance(400000);
  EXPECT_EQ(real("cd_playing"), 0);
  EXPECT_EQ(real("cd_position"), 270000);

  // The disc stays in the drive's track list, so only the open tray makes it absent, and closing
  // the door brings it back.
  CallBuiltin("cd_open_door", {});
  EXPECT_EQ(real("cd_present"), 0);
  EXPECT_TRUE(drive.trayOpen);
  CallBuiltin("cd_close_door", {});
  EXPECT_EQ(real("cd_present"), 1);
}

}  // namespace
