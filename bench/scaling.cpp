// Growth with size: each pair of runs does the same work at two sizes and prints the ratio of
// their times. For the pairs at n and ten times n, linear (or n log n) work gives about 10 to 13
// and a ratio above 15 means some step walks or copies everything done so far; for the code-size
// pair at n and twice n, linear work gives about 2 and quadratic work 4, with the limit at 2.6.
// A ratio above its limit makes the program exit non-zero.
//
// Each run is timed on this thread's processor clock, so that time spent waiting for a processor on
// a busy machine is not counted; the runs of a pair alternate, so that both sizes see the same
// machine; and each size takes its best time over several attempts (more while the ratio is above
// its limit), so that a run slowed by other processes cannot make a pair fail: only work that
// really grows faster than the size does.
//   build/bench/bench/bench_scaling
#include <time.h>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/compiler/Code_Lex.h"
#include "core/Console_Log.h"
#include "core/values/Value_Script.h"
#include "core/variables/Variable_Access.h"
#include "core/vm/Code_VM.h"
#include "library/DS_List.h"
#include "world/instances/Instance_Class.h"
#include "world/rooms/Room_Class.h"

namespace {

constexpr double kMaxTenfold = 15;
constexpr double kMaxTwofold = 2.6;
constexpr int kFewestAttempts = 5;
constexpr int kMostAttempts = 15;

class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

// This thread's processor time in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Start {
  double at = ThreadSeconds();
};
double Since(const Start& start) { return ThreadSeconds() - start.at; }

// Writes over a buffer larger than the per-core caches and the address-translation caches hold,
// so that every run starts cold: a small run would otherwise find its memory still warm from the
// run before, and the ratio would measure the caches rather than the work.
void EvictCaches() {
  static std::vector<uint8_t> sweep(size_t{256} << 20);
  for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<uint8_t>(sweep[i] + 1);
}

// One timed run on cold caches; each run times its own work and leaves out its set-up and
// clean-up unless the work is the clean-up.
double Attempt(const std::function<double()>& run) {
  EvictCaches();
  return run();
}

// Instances made one after another in a room, most of them sharing a few depths, as a game that
// spawns many bullets does.
double CreateInstances(int count) {
  CRunRoom room;
  Start start;
  for (int i = 0; i < count; ++i) {
    CRunInstance* instance = room.AddInstance(static_cast<float>(i % 640), 0, -5);
    if (instance->depth != static_cast<float>(i % 4)) {
      room.UnlinkInstance(instance);
      instance->depth = static_cast<float>(i % 4);
      room.InsertByDepth(instance);
    }
  }
  return Since(start);
}

double AddToList(int count) {
  CDS_List list;
  Start start;
  for (int i = 0; i < count; ++i) {
    ScriptValue value = ScriptValue_Real(i);
    list.Add(&value);
  }
  return Since(start);
}

// One line of terms, "x = 1 + 1 + ...", of about `bytes` bytes.
double Tokenize(size_t bytes) {
  std::string source = "x = 1";
  while (source.size() < bytes) source += " + 1";
  CodeTokenList tokens;
  Start start;
  Code_Phase1_TokenizeText(nullptr, source.c_str(), &tokens);
  double took = Since(start);
  CodeTokenList_Free(&tokens);
  return took;
}

// Room creation code of `lines` lines compiled for the virtual machine and freed again.
double CompileAndFree(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "x = " + std::to_string(i) + " * 2 + y; name = \"line\";\n";
  Start start;
  auto* code = new CCode(text.c_str(), false);
  bool compiled = code->Compile("room_creation");
  delete code;
  double took = Since(start);
  if (!compiled) std::printf("the room creation code did not compile\n");
  return took;
}

bool Pair(const char* what, const char* smallLabel, const char* largeLabel, double limit,
          const std::function<double()>& small, const std::function<double()>& large) {
  double a = 1e300, b = 1e300;
  int attempts = 0;
  while (attempts < kFewestAttempts || (b / a > limit && attempts < kMostAttempts)) {
    a = std::min(a, Attempt(small));
    b = std::min(b, Attempt(large));
    ++attempts;
  }
  double ratio = b / a;
  bool ok = ratio <= limit;
  std::printf("%-28s %-10s %10.4f s   %-10s %10.4f s   ratio %6.2f (limit %4.1f, best of %2d)  %s\n", what,
              smallLabel, a, largeLabel, b, ratio, limit, attempts, ok ? "ok" : "TOO STEEP");
  return ok;
}

}  // namespace

int main() {
  // The C library keeps what is freed instead of handing it back to the system, so that the
  // larger run of a pair is not charged for first touching pages that the smaller run reuses.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  QuietConsole quiet;
  g_pConsoleOutput = &quiet;
  g_pConsoleError = &quiet;
  VM_InstallHooks();
  Variable_CreateGlobals();
  bool ok = true;
  ok &= Pair("instances created", "10000", "100000", kMaxTenfold, [] { return CreateInstances(10000); },
             [] { return CreateInstances(100000); });
  ok &= Pair("ds_list items added", "100000", "1000000", kMaxTenfold, [] { return AddToList(100000); },
             [] { return AddToList(1000000); });
  ok &= Pair("source line tokenized", "4 KB", "40 KB", kMaxTenfold, [] { return Tokenize(4096); },
             [] { return Tokenize(40960); });
  ok &= Pair("code compiled and freed", "25k lines", "50k lines", kMaxTwofold, [] { return CompileAndFree(25000); },
             [] { return CompileAndFree(50000); });
  std::printf("%s\n", ok ? "every ratio is within its limit" : "some ratio is above its limit");
  return ok ? 0 : 1;
}
