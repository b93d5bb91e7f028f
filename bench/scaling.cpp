// Growth with size: each pair of runs does the same work at n and at ten times n, and prints the
// ratio of their times. Linear (or n log n) work gives about 10 to 13; a ratio above 15 means some
// step walks or copies everything done so far, and the program exits non-zero.
//   build/bench/bench/bench_scaling
#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/compiler/Code_Lex.h"
#include "core/Console_Log.h"
#include "core/values/Value_Script.h"
#include "library/DS_List.h"
#include "world/instances/Instance_Class.h"
#include "world/rooms/Room_Class.h"

namespace {

constexpr double kMaxRatio = 15;

class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Writes over a buffer larger than the per-core caches and the address-translation caches hold,
// so that every run starts cold: a small run would otherwise find its memory still warm from the
// run before, and the ratio would measure the caches rather than the work.
void EvictCaches() {
  static std::vector<uint8_t> sweep(size_t{256} << 20);
  for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<uint8_t>(sweep[i] + 1);
}

// The best of five runs, in seconds; each run times its own work and leaves out its clean-up.
double Seconds(const std::function<double()>& run) {
  double best = 1e300;
  for (int attempt = 0; attempt < 5; ++attempt) {
    EvictCaches();
    best = std::min(best, run());
  }
  return best;
}

// Instances made one after another in a room, most of them sharing a few depths, as a game that
// spawns many bullets does.
double CreateInstances(int count) {
  CRunRoom room;
  auto start = Clock::now();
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
  auto start = Clock::now();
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
  auto start = Clock::now();
  Code_Phase1_TokenizeText(nullptr, source.c_str(), &tokens);
  double took = Since(start);
  CodeTokenList_Free(&tokens);
  return took;
}

bool Pair(const char* what, const char* smallLabel, const char* largeLabel, const std::function<double()>& small,
          const std::function<double()>& large) {
  double a = Seconds(small);
  double b = Seconds(large);
  double ratio = b / a;
  bool ok = ratio <= kMaxRatio;
  std::printf("%-28s %-10s %10.4f s   %-10s %10.4f s   ratio %6.1f  %s\n", what, smallLabel, a, largeLabel, b, ratio,
              ok ? "ok" : "TOO STEEP");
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
  bool ok = true;
  ok &= Pair("instances created", "10000", "100000", [] { return CreateInstances(10000); },
             [] { return CreateInstances(100000); });
  ok &= Pair("ds_list items added", "100000", "1000000", [] { return AddToList(100000); },
             [] { return AddToList(1000000); });
  ok &= Pair("source line tokenized", "4 KB", "40 KB", [] { return Tokenize(4096); },
             [] { return Tokenize(40960); });
  std::printf("%s\n", ok ? "every ratio is at most 15" : "some ratio is above 15");
  return ok ? 0 : 1;
}
