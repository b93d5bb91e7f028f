// The time a message dialog takes to show its text, against the text's length: 1,000 to 100,000
// characters, as lines of 40 characters and as one word (a save code, a key). Each run shows the
// real GTK message dialog, on the display in DISPLAY or on an Xvfb of its own, and is timed on the
// wall clock from the call until the dialog is on screen with its first frame drawn; "answered"
// adds its answer and its going. The fitted growth (BigO) should be N: time in proportion to the
// length.
//   build/bench/bench/bench_dialog_text [--benchmark_filter='Word/(1000|3000|10000)/']
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dialog/gtk/Dialog_GTK.h"
#include "support/X_Server_Process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Lines(size_t length) {
  std::string text;
  while (text.size() < length) text += "A line of the rules, forty characters.\r";
  return text.substr(0, length);
}

std::string Word(size_t length) {
  static const char kCode[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string word;
  for (size_t i = 0; i < length; ++i) word += kCode[(i * 7) % 32];
  return word;
}

GtkDialogService& Service() {
  static GtkDialogService service;
  return service;
}

void ShowMessage(benchmark::State& state, std::string (*make)(size_t)) {
  const size_t length = static_cast<size_t>(state.range(0));
  const std::string text = make(length);
  GtkDialogService& service = Service();
  double shown = 0, answered = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point onScreen = start;
    service.SetDriver([&](IDialogDriver& d) {
      // On screen: its window up, its button placed, and what was waiting (the first frame)
      // handled.
      while (d.WindowArea().width <= 0 || d.AnswerButton(true).width <= 0) d.ProcessEvents();
      d.ProcessEvents();
      onScreen = Clock::now();
      d.Answer(true);
    });
    service.ShowMessage("Caption", text.c_str());
    const double seconds = std::chrono::duration<double>(onScreen - start).count();
    state.SetIterationTime(seconds);
    shown += seconds;
    answered += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.SetComplexityN(static_cast<int64_t>(length));
  state.counters["answered_ms"] = benchmark::Counter(answered * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ms_per_10k_chars"] =
      benchmark::Counter(shown * 1000 * 10000 / static_cast<double>(length), benchmark::Counter::kAvgIterations);
}

void ShowMessageLines(benchmark::State& state) { ShowMessage(state, Lines); }
void ShowMessageWord(benchmark::State& state) { ShowMessage(state, Word); }

void Lengths(benchmark::internal::Benchmark* b) {
  for (int64_t length : {1000, 3000, 10000, 30000, 100000}) b->Arg(length);
  b->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(ShowMessageLines)->Apply(Lengths);
BENCHMARK(ShowMessageWord)->Apply(Lengths);

}  // namespace

int main(int argc, char** argv) {
  setenv("NO_AT_BRIDGE", "1", 0);
  // A display of its own where there is none.
  static testsupport::XvfbProcess* server = nullptr;
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    server = new testsupport::XvfbProcess({"1280x800x24"});
    if (server->Running()) setenv("DISPLAY", server->Name().c_str(), 1);
  }
  if (!Dialog_GTK_Init()) {
    std::fprintf(stderr, "no display for the dialogs\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete server;
  return 0;
}
