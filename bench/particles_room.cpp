// A one-room game streaming two particle types in turn (a disk and a star) at 2,000 live
// particles, run by the real runner headless on the software rasteriser: once with both types in
// the normal blend mode and once with the star additive, so that every particle then needs a
// draw of its own. The game fills its system quickly (room speed 10,000 for 1,000 steps; the
// particles live 1,000 steps), then runs 10 seconds at room speed 60 and writes the mean of its
// fps (read once a second), the mean of fps_real (read every step) and its particle count.
// Printed with the CPU seconds of the whole run.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/Writer_File.h"
#include "gamedata/Writer_World.h"

extern char** environ;

namespace {

constexpr const char* kGameName = "ParticleRoom";

std::string CreateCode(bool additiveStar) {
  std::string code =
      "global.ps = part_system_create(); n = 0; fsum = 0; rsum = 0; samples = 0;"
      "t1 = part_type_create(); part_type_shape(t1, pt_shape_disk);"
      "t2 = part_type_create(); part_type_shape(t2, pt_shape_star);"
      "for (i = 0; i < 2; i += 1) {"
      "  if (i == 0) t = t1; else t = t2;"
      "  part_type_size(t, 0.1, 0.3, 0, 0); part_type_speed(t, 0.05, 0.3, 0, 0);"
      "  part_type_direction(t, 0, 360, 0, 0); part_type_life(t, 1000, 1000);"
      "  part_type_alpha2(t, 1, 0.3); part_type_color2(t, c_yellow, c_red);"
      "  e = part_emitter_create(global.ps);"
      "  part_emitter_region(global.ps, e, 80, 560, 60, 420, ps_shape_ellipse, ps_distr_linear);"
      "  part_emitter_stream(global.ps, e, t, 1);"
      "}";
  code += additiveStar ? "part_type_blend(t2, 1);" : "part_type_blend(t2, 0);";
  code += "room_speed = 10000;";
  return code;
}

const char* const kStepCode =
    "n += 1;"
    "if (n == 1000) room_speed = 60;"
    "if (n > 1000) { rsum += fps_real; samples += 1; if ((n - 1000) mod 60 == 0) fsum += fps; }"
    "if (n == 1600) {"
    "  f = file_text_open_write(\"fps.txt\");"
    "  file_text_write_string(f, string(fsum / 10) + \" \" + string(rsum / samples) + \" \""
    "    + string(part_particles_count(global.ps)));"
    "  file_text_close(f); game_end();"
    "}";

std::string WriteGame(const std::string& folder, bool additiveStar) {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header;
  header.gameName = header.displayName = kGameName;
  header.roomOrder = {0};
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  gamedata::ObjectRecord object;
  object.name = "obj_particles";
  object.events = {{gamedata::kEventCreate, 0, -1, CreateCode(additiveStar)},
                   {gamedata::kEventStep, 0, -1, kStepCode}};
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room;
  room.name = "room_particles";
  room.speed = 60;
  room.instances = {{0, 0, 0, 100001}};
  gamedata::AddRoom(writer, room);
  std::string path = folder + "/game.win";
  std::string error;
  if (!writer.WriteFile(path, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  return path;
}

struct RunResult {
  bool ok = false;
  double cpuSeconds = 0;
  std::string figures;  // what the game wrote
};

RunResult Run(const std::string& folder, const std::string& game) {
  RunResult result;
  std::vector<std::string> args = {RUNNER_PROGRAM, "-game", game};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string log = folder + "/output.txt";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::ifstream in(folder + "/data/" + kGameName + "/fps.txt");
  std::stringstream text;
  text << in.rdbuf();
  result.figures = text.str();
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.figures.empty();
  if (!result.ok) {
    std::ifstream output(log);
    std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(output), {}).c_str());
  }
  return result;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  for (bool additiveStar : {false, true}) {
    char pattern[] = "/tmp/bench_particle_roomXXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string folder = pattern;
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    RunResult result = Run(folder, WriteGame(folder, additiveStar));
    std::printf("%-34s %s\n", additiveStar ? "disk normal, star additive:" : "disk and star, both normal:",
                result.ok ? "" : "the run failed");
    if (result.ok) {
      double fps = 0, fpsReal = 0, live = 0;
      std::istringstream(result.figures) >> fps >> fpsReal >> live;
      std::printf("  fps %.1f, fps_real %.1f (means over 10 s), %.0f live particles, whole run %.1f CPU s\n", fps,
                  fpsReal, live, result.cpuSeconds);
    }
    std::filesystem::remove_all(folder);
  }
  return 0;
}
