// Start-up and shut-down of the whole programs, headless on the software renderer and the null
// audio driver: the game program and the runner (on a one-room game without resources) are
// launched with a playback file that presses Escape in the first frame, N times each, beside the
// floor any program pays here (a window with a GL 3.3 context presenting one frame, and one audio
// source). Each round runs every program once in turn so that the ratios compare runs made under
// the same load. Printed: the median launch-to-exit time, the start-up alone (launch to the line
// the program writes as it enters its main loop), the rest (the first frame, presented, and the
// whole shutdown), the CPU time (user + system, every thread), the peak resident size, and each
// program's ratio to the floor (the median of the ratios round by round). A last row runs the game through the menu and into
// room8 for its peak resident size.
//   bench_startup [runs [game-program runner-program]]   (default 5 runs of this build's programs;
//   other builds' programs can be named to compare them under the same load)
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/Writer_File.h"
#include "gamedata/Writer_World.h"
#include "input/IO_Input.h"
#include "input/IO_Record.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeyEscape = 27, kKeyW = 87, kKeyInsert = 45;
// The line the program writes as it enters its main loop.
const char* const kLoopLine = "Entering main loop.";

struct RunFigures {
  double wall = 0, cpu = 0, startUp = 0, rest = 0, peakMB = 0;
  bool ok = false;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `args` in `folder` to its end, reading its output as it comes so that the time of the
// main-loop line is known.
RunFigures RunOnce(const std::vector<std::string>& args, const std::string& folder) {
  RunFigures figures;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return figures;
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  Clock::time_point start = Clock::now();
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "%s could not be started: %s\n", args[0].c_str(), std::strerror(spawned));
    close(pipeEnds[0]);
    return figures;
  }
  std::string output;
  Clock::time_point looping{};
  char chunk[4096];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0) break;
    output.append(chunk, static_cast<size_t>(got));
    if (looping == Clock::time_point{} && output.find(kLoopLine) != std::string::npos) looping = Clock::now();
  }
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Clock::time_point end = Clock::now();
  figures.wall = Seconds(end - start);
  figures.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  figures.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (looping != Clock::time_point{}) {
    figures.startUp = Seconds(looping - start);
    figures.rest = Seconds(end - looping);
  }
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!figures.ok) std::fprintf(stderr, "%s ended badly; its output:\n%s\n", args[0].c_str(), output.c_str());
  return figures;
}

// A playback of `frames` frames: W held throughout; from frame 41 to `skipUntil`, Insert every
// third frame (the menu's Player walks onto a pad and each level's spawn skips on); Escape in the
// last frame.
void WritePlayback(const std::string& path, int frames, int skipUntil) {
  std::ofstream out(path, std::ios::binary);
  GameInputState& state = IO_GameState();
  for (int frame = 1; frame <= frames; ++frame) {
    state = GameInputState{};
    state.held[kKeyW] = 1;
    state.pressed[kKeyW] = frame == 1;
    if (frame > 40 && frame <= skipUntil && frame % 3 == 0) state.held[kKeyInsert] = state.pressed[kKeyInsert] = 1;
    state.pressed[kKeyEscape] = frame == frames;
    uint8_t record[kInputRecordSize];
    IO_EncodeFrame(record);
    out.write(reinterpret_cast<const char*>(record), sizeof record);
  }
  state = GameInputState{};
}

// One 160x120 room at speed 60 holding one instance of the one object, which ends the game when
// Escape is pressed; no sprites, sounds or other resources.
bool WriteOneRoomGame(const std::string& path) {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header;
  header.gameName = header.displayName = "Bench";
  header.windowWidth = 160;
  header.windowHeight = 120;
  header.roomOrder = {0};
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  gamedata::ObjectRecord object;
  object.name = "obj_quit";
  object.events = {{9, kKeyEscape, -1, "game_end();"}};  // key press
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room;
  room.name = "room_only";
  room.width = 160;
  room.height = 120;
  room.speed = 60;
  room.instances = {{8, 8, 0, 100001}};
  gamedata::AddRoom(writer, room);
  std::string error;
  if (writer.WriteFile(path, &error)) return true;
  std::fprintf(stderr, "the one-room game could not be written: %s\n", error.c_str());
  return false;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Row {
  const char* name;
  std::vector<std::string> args;
  std::vector<RunFigures> runs;
  bool timed;  // a launch-to-exit row; the room8 row is there for its peak size
};

std::vector<double> Column(const Row& row, double RunFigures::*field) {
  std::vector<double> values;
  for (const RunFigures& run : row.runs) values.push_back(run.*field);
  return values;
}

// The median of the ratios of `row` to `floor`, round by round.
double RatioToFloor(const Row& row, const Row& floor) {
  std::vector<double> ratios;
  for (size_t i = 0; i < row.runs.size() && i < floor.runs.size(); ++i)
    if (floor.runs[i].wall > 0) ratios.push_back(row.runs[i].wall / floor.runs[i].wall);
  return Median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Absolute, since the programs start in the temporary folder.
  std::string gameProgram = std::filesystem::absolute(argc > 3 ? argv[2] : GAME_PROGRAM).string();
  std::string runnerProgram = std::filesystem::absolute(argc > 3 ? argv[3] : RUNNER_PROGRAM).string();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  char pattern[] = "/tmp/bench_startupXXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::string folder = pattern;
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  std::string escape = folder + "/escape.rec", room8 = folder + "/room8.rec", game = folder + "/one_room.win";
  WritePlayback(escape, 1, 0);
  WritePlayback(room8, 160, 100);
  if (!WriteOneRoomGame(game)) return 1;

  std::vector<Row> rows = {
      {"floor (window + GL 3.3 + one audio source)", {FLOOR_PROGRAM}, {}, true},
      {"game program, Escape in frame 1", {gameProgram, "-playback", escape}, {}, true},
      {"runner, one-room game, Escape in frame 1", {runnerProgram, "-game", game, "-playback", escape}, {}, true},
      {"game program, menu to room8 and out", {gameProgram, "-playback", room8}, {}, false},
  };
  std::printf("load average before: %s; %d runs of each, in turn\n", LoadAverage().c_str(), runs);
  for (Row& row : rows) RunOnce(row.args, folder);  // warm-up: caches filled, nothing counted
  for (int round = 0; round < runs; ++round)
    for (Row& row : rows) row.runs.push_back(RunOnce(row.args, folder));
  std::printf("load average after:  %s\n\n", LoadAverage().c_str());

  std::printf("%-44s %9s %10s %14s %8s %8s %9s\n", "median of the runs", "exit s", "start-up s",
              "frames+exit ms", "cpu s", "peak MB", "x floor");
  for (const Row& row : rows) {
    int failed = 0;
    for (const RunFigures& run : row.runs) failed += run.ok ? 0 : 1;
    std::printf("%-44s %9.3f %10.3f %14.1f %8.3f %8.1f %9.2f%s\n", row.name, Median(Column(row, &RunFigures::wall)),
                Median(Column(row, &RunFigures::startUp)), Median(Column(row, &RunFigures::rest)) * 1000,
                Median(Column(row, &RunFigures::cpu)), Median(Column(row, &RunFigures::peakMB)),
                row.timed ? RatioToFloor(row, rows[0]) : 0.0, failed ? "  (some runs failed)" : "");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
