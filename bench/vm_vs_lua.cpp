// The same programs on our virtual machine, on Lua 5.4 and on LuaJIT's interpreter (its compiler
// off), all three inside this process. Every side is timed the same way: the thread's CPU time
// around one run of code compiled or loaded once beforehand, in a process whose memory is already
// in use, so neither start-up, loading nor faulting in a fresh heap counts (see the allocator's
// settings in main). Lua collects its
// garbage fully after every run, outside the timing; ours frees as it goes, within it.
//
// Each program does the same work on every side. Strings are built with each language's linear
// idiom: ours `s += x`, Lua's table of pieces joined by table.concat. The Lua `..` forms, which
// copy the whole string at every step, are timed as extra rows for reference only.
//
// CPU time still stretches when other work shares the core, so the sides run in paired rounds,
// ours then Lua 5.4 then LuaJIT for about the same time each; the printed times are the medians of
// the rounds' means and the ratios the medians of the rounds' ratios. The cost of twice the appends
// (200k over 100k) is measured alike: both sizes of ours in each round, the median of the ratios.
//
// Both interpreters export the same C names, so neither is linked: each is opened from its
// shared library with its own symbol scope (RTLD_LOCAL, and RTLD_DEEPBIND so that its calls to
// itself never resolve to the other) and called through the few function pointers used here.
//
// Ours run inside a small game started in this process (one object, a room of 1,000 of its
// instances, two scripts), so that instance variables, `with`, the data structures and the string
// built-ins are the real ones; Lua uses tables in place of instances and maps. One piece of work
// is ours alone: like every run of game code, ours pumps the window's messages at every 4096th
// branch, which the loop programs pay for and Lua does not.
//
// Arguments: substrings of program names to run (all when none); "quadratic" adds the Lua `..`
// rows, which take a minute and more on LuaJIT's interpreter.
#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "gamedata/Writer_World.h"
#include "settings/Settings_CommandLine.h"
#include "program/Program_Main.h"
#include "settings/Settings_Paths.h"
#include "world/gamedata/Game_Load.h"
#include "world/instances/Instance_Hash.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"

namespace {

struct Program {
  const char* name;
  const char* ours;
  const char* lua;
  const char* luaSetup = nullptr;  // run once when the chunk is loaded, not timed
};

// Lua's linear string building: pieces in a table, joined once.
#define LUA_JOIN(count, piece) \
  "local t = {} for i = 0, " #count " - 1 do t[#t + 1] = " piece " end local s = table.concat(t)"

// Programs appending `count` thousand numbers as text to an element: ours through `+=` on the
// element (prefix sets it up; held names it where the run ends), Lua through LUA_JOIN and one
// store into its table's element (LUA_JOIN's t and s are taken).
#define ELEMENT_PROGRAM(name, count, prefix, element, held, luaPrefix, luaElement)                           \
  {name #count "k",                                                                                       \
   prefix "for (i = 0; i < " #count "000; i += 1) " element " += string(i); return string_length(" held   \
          ");",                                                                                           \
   luaPrefix LUA_JOIN(count##000, "tostring(i)") " " luaElement " = s local n = #" luaElement},
#define ELEMENT_ROWS(name, prefix, element, held, luaPrefix, luaElement)      \
  ELEMENT_PROGRAM(name, 100, prefix, element, held, luaPrefix, luaElement) \
  ELEMENT_PROGRAM(name, 200, prefix, element, held, luaPrefix, luaElement)

const Program kPrograms[] = {
    {"fib27", "return fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end local r = fib(27)"},
    {"count10M", "var i, s; s = 0; i = 0; while (i < 10000000) { s += i * 2 mod 7; i += 1; } return s;",
     "local i, s = 0, 0 while i < 10000000 do s = s + i * 2 % 7; i = i + 1 end"},
    {"array100k", "var a, i; i = 0; while (i < 100000) { a[i] = i; i += 1; } return a[99999];",
     "local a, i = {}, 0 while i < 100000 do a[i] = i; i = i + 1 end"},
    {"join100k", "var s, i; s = ''; i = 0; while (i < 100000) { s += 'ab'; i += 1; } return s;",
     LUA_JOIN(100000, "'ab'")},
    {"join200k", "var s, i; s = ''; i = 0; while (i < 200000) { s += 'ab'; i += 1; } return s;",
     LUA_JOIN(200000, "'ab'")},
    // A method-like script: three arguments in, one value out.
    {"call3_1M", "var s, i; s = 0; for (i = 0; i < 1000000; i += 1) s = madd(s, i, 3); return s;",
     "local function madd(a, b, c) return a + b * c end local s = 0 for i = 0, 999999 do s = madd(s, i, 3) end"},
    // Instance variables through `with` and through an instance id.
    {"instvars300k",
     "var t, i; t = 100001; t.hp = 0; t.mp = 0; for (i = 0; i < 300000; i += 1) { with (t) hp += 1; t.mp += t.hp; } "
     "return t.mp;",
     "local t = {hp = 0, mp = 0} for i = 0, 299999 do t.hp = t.hp + 1; t.mp = t.mp + t.hp end"},
    {"grid300",
     "var a, i, j, s; for (i = 0; i < 300; i += 1) for (j = 0; j < 300; j += 1) a[i, j] = i + j; s = 0; "
     "for (i = 0; i < 300; i += 1) for (j = 0; j < 300; j += 1) s += a[i, j]; return s;",
     "local a = {} for i = 0, 299 do a[i] = {} for j = 0, 299 do a[i][j] = i + j end end local s = 0 "
     "for i = 0, 299 do for j = 0, 299 do s = s + a[i][j] end end"},
    {"dsmap100k",
     "var m, i, s; m = ds_map_create(); for (i = 0; i < 100000; i += 1) ds_map_add(m, i, i * 2); s = 0; "
     "for (i = 0; i < 100000; i += 1) s += ds_map_find_value(m, i); ds_map_destroy(m); return s;",
     "local m = {} for i = 0, 99999 do m[i] = i * 2 end local s = 0 for i = 0, 99999 do s = s + m[i] end"},
    {"strnum100k", "var s, i; s = ''; for (i = 0; i < 100000; i += 1) s += string(i); return string_length(s);",
     LUA_JOIN(100000, "tostring(i)") " local n = #s"},
    {"strnum200k", "var s, i; s = ''; for (i = 0; i < 200000; i += 1) s += string(i); return string_length(s);",
     LUA_JOIN(200000, "tostring(i)") " local n = #s"},
    // A text built in an array element of each kind: a local's 1-D element, an instance's 2-D
    // element, a global's element, an element of another instance's variable reached through a
    // `with` and through an instance id held in a local. Lua builds the text in a table of pieces
    // and stores it in a table's element once.
    ELEMENT_ROWS("elem1d", "var a, i; a[0] = ''; ", "a[0]", "a[0]", "local a = {} ", "a[0]")
    ELEMENT_ROWS("elem2d", "var i; b[1, 2] = ''; ", "b[1, 2]", "b[1, 2]", "local b = {[1] = {}} ", "b[1][2]")
    ELEMENT_ROWS("elemglobal", "var i; global.ga[3] = ''; ", "global.ga[3]", "global.ga[3]", "ga = {} ", "ga[3]")
    ELEMENT_ROWS("elemwith", "var t, i; t = 100002; t.c[0] = ''; with (t) ", "c[0]", "t.c[0]", "local u = {c = {}} ",
                 "u.c[0]")
    ELEMENT_ROWS("elemid", "var t, i; t = 100002; t.e[1] = ''; ", "t.e[1]", "t.e[1]", "local u = {e = {}} ", "u.e[1]")
    // Numbers summed into a real local: a loop of that one statement, which goes round inside one
    // record, and for comparison a body of two sums, whose records run one after the other. Lua's
    // sums start from a float, so that both sides add in floating point.
    {"sum1M", "var s, i; s = 0; for (i = 0; i < 1000000; i += 1) s += i; return s;",
     "local s = 0.0 for i = 0, 999999 do s = s + i end"},
    {"sumtwo1M", "var s, t, i; s = 0; t = 0; for (i = 0; i < 1000000; i += 1) { s += i; t += i; } return s + t;",
     "local s, t = 0.0, 0.0 for i = 0, 999999 do s = s + i t = t + i end"},
    // 1,000 instances moved by their speed, 100 times over; both sides find them already made.
    {"instances1000",
     "var k; with (obj) hspeed = 1; for (k = 0; k < 100; k += 1) with (obj) x += hspeed; return 0;",
     "local o = bench_instances for k = 1, 1000 do o[k].hspeed = 1 end "
     "for r = 1, 100 do for k = 1, 1000 do local v = o[k] v.x = v.x + v.hspeed end end",
     "bench_instances = {} for k = 1, 1000 do bench_instances[k] = {x = k, hspeed = 0} end"},
};

// Lua's `..` string building, which copies the whole string at every step: Lua rows only.
const Program kQuadraticLua[] = {
    {"join100k", nullptr, "local s, i = '', 0 while i < 100000 do s = s .. 'ab'; i = i + 1 end"},
    {"strnum100k", nullptr, "local s = '' for i = 0, 99999 do s = s .. tostring(i) end"},
};

constexpr int kPairedRounds = 7;
constexpr double kRoundSeconds = 0.1;  // each side's share of one round

std::string g_folder;

// The small game: one object, 1,000 instances of it in one room, and the scripts the programs call.
std::string WriteGame(const std::string& folder) {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header;
  header.gameName = header.displayName = "VMBench";
  header.roomOrder = {0};
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  gamedata::ObjectRecord object;
  object.name = "obj";
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room;
  room.name = "room_bench";
  room.speed = 60;
  for (int k = 0; k < 1000; ++k) room.instances.push_back({k % 640, k / 640, 0, 100001 + k});
  gamedata::AddRoom(writer, room);
  gamedata::AddScriptSource(writer, "fib",
                            "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);");
  gamedata::AddScriptSource(writer, "madd", "return argument0 + argument1 * argument2;");
  std::string path = folder + "/game.win";
  std::string error;
  if (!writer.WriteFile(path, &error)) fprintf(stderr, "%s\n", error.c_str());
  return path;
}

// Starts the game in this process, headless; false when it did not start.
bool StartBenchGame() {
  static int started = -1;
  if (started >= 0) return started == 1;
  started = 0;
  char pattern[] = "/tmp/bench_vmXXXXXX";
  if (!mkdtemp(pattern)) return false;
  g_folder = pattern;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("XDG_DATA_HOME", (g_folder + "/data").c_str(), 1);
  std::string game = WriteGame(g_folder);
  Main_ParseCommandLine(("-game " + game).c_str());
  Code_SetVirtualMachineOn(g_CommandLine.runOnVM);
  Code_Error_SetDialogOn(false);
  GameData_SetPath(g_GameDataPath);
  GameData_SetProgramPath(Win32_GetProgramPath());
  if (!Main_Init() || !Main_StartUp()) return false;
  started = 1;
  return true;
}

void StopBenchGame() {
  if (g_folder.empty()) return;
  Run_StopGame();
  Main_StopInputAndSound();
  Main_Shutdown();
  std::filesystem::remove_all(g_folder);
}


double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs compiled code once in the game and answers the CPU seconds it took, or a negative number
// when it failed.
double RunOursOnce(CCode* code) {
  CRunInstance* self = g_InstanceHash.Find(100001);
  ScriptValue result = ScriptValue_Real(0);
  double start = ThreadSeconds();
  bool ok = Code_Exec_Run(self, self, code, &result);
  double seconds = ThreadSeconds() - start;
  ScriptValue_Free(&result);
  return ok ? seconds : -1;
}

// One Lua interpreter opened from its shared library, with the functions the benchmark calls.
// Only the C interface both share is used; the two differ in lua_pcall (a macro over lua_pcallk
// in 5.4) and in lua_gc's arguments, which the wrappers below hide.
struct LuaState;
class LuaEngine {
 public:
  LuaEngine(const char* label, const char* library, bool jit) : m_label(label) {
    m_handle = dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (m_handle == nullptr) {
      m_error = dlerror();
      return;
    }
    bool found = Find("luaL_newstate", &m_newState) && Find("luaL_openlibs", &m_openLibs) &&
                 Find("luaL_loadstring", &m_loadString) && Find("lua_settop", &m_setTop) &&
                 Find("lua_pushvalue", &m_pushValue) && Find("lua_tolstring", &m_toString) &&
                 Find("lua_close", &m_close) && (jit ? Find("lua_gc", &m_gc) : Find("lua_gc", &m_gcVarying)) &&
                 (jit ? Find("lua_pcall", &m_pcall) : Find("lua_pcallk", &m_pcallk));
    if (!found) return;
    m_state = m_newState();
    m_openLibs(m_state);
    if (jit) {
      // The interpreter alone: the compiler is switched off for the whole state.
      int (*setMode)(LuaState*, int, int) = nullptr;
      if (!Find("luaJIT_setmode", &setMode) || setMode(m_state, 0, 0) != 1) {
        m_error = "the JIT compiler could not be switched off";
        return;
      }
    }
  }
  ~LuaEngine() {
    if (m_state != nullptr) m_close(m_state);
    if (m_handle != nullptr) dlclose(m_handle);
  }
  LuaEngine(const LuaEngine&) = delete;
  LuaEngine& operator=(const LuaEngine&) = delete;

  bool Ready() const { return m_state != nullptr && m_error.empty(); }
  const char* Label() const { return m_label; }
  const std::string& Error() const { return m_error; }

  // Loads a chunk (running its set-up first, untimed) and answers its stack slot, or 0.
  int Load(const Program& p) {
    if (p.luaSetup != nullptr) {
      if (m_loadString(m_state, p.luaSetup) != 0 || Call() != 0) return Fail();
    }
    if (m_loadString(m_state, p.lua) != 0) return Fail();
    return ++m_top;  // the loaded function stays on the stack
  }

  // Runs the chunk in slot once: CPU seconds, or a negative number when it failed. A full
  // collection follows, outside the timing.
  double RunOnce(int slot) {
    m_pushValue(m_state, slot);
    double start = ThreadSeconds();
    int status = Call();
    double seconds = ThreadSeconds() - start;
    if (status != 0) return Fail();
    Collect();
    return seconds;
  }

  void Unload() {
    m_setTop(m_state, 0);
    m_top = 0;
    Collect();
  }

 private:
  template <typename F>
  bool Find(const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(m_handle, name));
    if (*out == nullptr) m_error = std::string("no ") + name + " in " + m_label;
    return *out != nullptr;
  }
  int Call() { return m_pcall != nullptr ? m_pcall(m_state, 0, 0, 0) : m_pcallk(m_state, 0, 0, 0, 0, nullptr); }
  // LUA_GCCOLLECT is 2 in both; 5.4 reads no further argument for it.
  void Collect() {
    if (m_gc != nullptr)
      m_gc(m_state, 2, 0);
    else
      m_gcVarying(m_state, 2);
  }
  int Fail() {
    const char* message = m_toString(m_state, -1, nullptr);
    m_error = message != nullptr ? message : "error";
    m_setTop(m_state, m_top);
    return -1;
  }

  const char* m_label;
  void* m_handle = nullptr;
  LuaState* m_state = nullptr;
  int m_top = 0;
  std::string m_error;
  LuaState* (*m_newState)() = nullptr;
  void (*m_openLibs)(LuaState*) = nullptr;
  int (*m_loadString)(LuaState*, const char*) = nullptr;
  void (*m_setTop)(LuaState*, int) = nullptr;
  void (*m_pushValue)(LuaState*, int) = nullptr;
  const char* (*m_toString)(LuaState*, int, size_t*) = nullptr;
  void (*m_close)(LuaState*) = nullptr;
  int (*m_gc)(LuaState*, int, int) = nullptr;
  int (*m_gcVarying)(LuaState*, int, ...) = nullptr;
  int (*m_pcall)(LuaState*, int, int, int) = nullptr;
  int (*m_pcallk)(LuaState*, int, int, int, intptr_t, void*) = nullptr;
};

// Runs `once` for about `seconds` (at least once), guessing the count from one run; answers the
// mean seconds of a run, or a negative number when a run failed.
template <typename Once>
double RunFor(double seconds, double* guess, Once once) {
  int64_t count = *guess > 0 ? std::max<int64_t>(1, static_cast<int64_t>(seconds / *guess)) : 1;
  double total = 0;
  for (int64_t i = 0; i < count; ++i) {
    double t = once();
    if (t < 0) return -1;
    total += t;
  }
  *guess = total / static_cast<double>(count);
  return *guess;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

bool Selected(const char* name, int argc, char** argv) {
  bool filtered = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "quadratic") == 0) continue;
    filtered = true;
    if (strstr(name, argv[i]) != nullptr) return true;
  }
  return !filtered;
}

// A figure with two decimals (seconds as milliseconds when scale is 1e3), or "-" for none.
std::string Figure(double value, double scale = 1) {
  char text[32];
  if (value < 0) return "-";
  snprintf(text, sizeof text, "%.2f", value * scale);
  return text;
}

// One program's paired rounds: the median of each side's time and of ours over each Lua's.
struct Row {
  double ours = -1, lua = -1, jit = -1, oursOverLua = -1, oursOverJit = -1;
};

// One Lua interpreter's side of the paired rounds: its chunk's slot (0 once it failed), its
// times and ours over its times.
struct LuaSide {
  explicit LuaSide(LuaEngine& e) : engine(e) {}
  LuaEngine& engine;
  int slot = 0;
  double guess = 0;
  std::vector<double> times, ratios;

  void Round(double ours) {
    if (slot <= 0) return;
    double t = RunFor(kRoundSeconds, &guess, [&] { return engine.RunOnce(slot); });
    if (t <= 0) {
      slot = 0;
      return;
    }
    times.push_back(t);
    ratios.push_back(ours / t);
  }
};

Row MeasureProgram(const Program& p, LuaEngine& lua, LuaEngine& jit) {
  Row row;
  CCode code(p.ours, false);
  if (!code.Compile("bench")) {
    fprintf(stderr, "%s: %s\n", p.name, Code_Error_LastText());
    return row;
  }
  LuaSide sides[2] = {LuaSide(lua), LuaSide(jit)};
  for (LuaSide& side : sides) side.slot = side.engine.Ready() ? side.engine.Load(p) : 0;
  double oursGuess = 0;
  std::vector<double> ours;
  for (int round = 0; round < kPairedRounds; ++round) {
    double o = RunFor(kRoundSeconds, &oursGuess, [&] { return RunOursOnce(&code); });
    if (o < 0) {
      fprintf(stderr, "%s: ours failed\n", p.name);
      break;
    }
    ours.push_back(o);
    for (LuaSide& side : sides) side.Round(o);
  }
  for (LuaSide& side : sides)
    if (side.engine.Ready()) side.engine.Unload();
  row.ours = Median(ours);
  row.lua = Median(sides[0].times);
  row.jit = Median(sides[1].times);
  row.oursOverLua = Median(sides[0].ratios);
  row.oursOverJit = Median(sides[1].ratios);
  return row;
}

// Ours on twice the work over ours on the work, from paired rounds like the Lua ratios: the
// medians of separate rows were taken minutes apart, when the clock speed may differ.
double MeasureDoubling(const Program& once, const Program& twice) {
  CCode small(once.ours, false), large(twice.ours, false);
  if (!small.Compile("bench") || !large.Compile("bench")) return -1;
  double guesses[2] = {0, 0};
  std::vector<double> ratios;
  for (int round = 0; round < kPairedRounds; ++round) {
    double s = RunFor(kRoundSeconds, &guesses[0], [&] { return RunOursOnce(&small); });
    double l = RunFor(kRoundSeconds, &guesses[1], [&] { return RunOursOnce(&large); });
    if (s <= 0 || l <= 0) return -1;
    ratios.push_back(l / s);
  }
  return Median(ratios);
}

// A Lua-only row timed once on each interpreter (these take seconds).
void MeasureLuaOnly(const Program& p, LuaEngine& lua, LuaEngine& jit) {
  double times[2] = {-1, -1};
  LuaEngine* engines[2] = {&lua, &jit};
  for (int k = 0; k < 2; ++k) {
    if (!engines[k]->Ready()) continue;
    int slot = engines[k]->Load(p);
    if (slot > 0) times[k] = engines[k]->RunOnce(slot);
    engines[k]->Unload();
  }
  printf("  %-14s %10s %10s %10s\n", p.name, "", Figure(times[0], 1e3).c_str(), Figure(times[1], 1e3).c_str());
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!StartBenchGame()) {
    fprintf(stderr, "the game did not start\n");
    return 1;
  }
  // The game's start-up fixes the C allocator's mapping threshold at 1 MB, so that every larger
  // block is mapped afresh and faulted in at each use. Lua's tables and buffers grow past that, and
  // a process of Lua's own would soon map them from its warm heap (the allocator raises its
  // threshold as such blocks are freed). Both sides run with the threshold raised that far, so
  // that neither pays for faulting in fresh pages on every run.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  {
    LuaEngine lua("Lua 5.4", "liblua5.4.so.0", false);
    LuaEngine jit("LuaJIT", "libluajit-5.1.so.2", true);
    for (LuaEngine* e : {&lua, &jit})
      if (!e->Ready()) fprintf(stderr, "%s is not available: %s\n", e->Label(), e->Error().c_str());
    printf("CPU ms per run (median of %d paired rounds); ratios are ours over each Lua\n", kPairedRounds);
    printf("  %-14s %10s %10s %10s %10s %10s\n", "program", "ours", "lua5.4", "luajit -j", "ours/5.4", "ours/jit");
    for (const Program& p : kPrograms) {
      if (!Selected(p.name, argc, argv)) continue;
      Row row = MeasureProgram(p, lua, jit);
      printf("  %-14s %10s %10s %10s %10s %10s\n", p.name, Figure(row.ours, 1e3).c_str(),
             Figure(row.lua, 1e3).c_str(), Figure(row.jit, 1e3).c_str(), Figure(row.oursOverLua).c_str(),
             Figure(row.oursOverJit).c_str());
      fflush(stdout);
    }
    // Twice the appends should take about twice the time.
    for (const char* base : {"join", "strnum", "elem1d", "elem2d", "elemglobal", "elemwith", "elemid"}) {
      std::string small = std::string(base) + "100k", large = std::string(base) + "200k";
      const Program* pair[2] = {nullptr, nullptr};
      for (const Program& p : kPrograms) {
        if (p.name == small && Selected(p.name, argc, argv)) pair[0] = &p;
        if (p.name == large && Selected(p.name, argc, argv)) pair[1] = &p;
      }
      if (pair[0] != nullptr && pair[1] != nullptr) {
        double ratio = MeasureDoubling(*pair[0], *pair[1]);
        printf("  ours %s 200k / 100k (paired rounds): %s\n", base, Figure(ratio).c_str());
      }
    }
    bool quadratic = false;
    for (int i = 1; i < argc; ++i) quadratic = quadratic || strcmp(argv[i], "quadratic") == 0;
    if (quadratic) {
      printf("Lua `s = s .. x` (quadratic; for reference, one run each):\n");
      for (const Program& p : kQuadraticLua) MeasureLuaOnly(p, lua, jit);
    }
  }
  StopBenchGame();
  return 0;
}
