// The typed text's costs, on text of one-unit characters that every build keeps alike (Latin,
// accented and CJK, one to three bytes each in UTF-8): typing 2,048 characters one by one through
// the window side (past the length rule's restart, Backspace every 16th), reading keyboard_string
// of 1,023 characters, assigning one of 1,024, and one step's latch of the input state. Times are
// per iteration: 2,048 typed characters (the rate per character beside it), one read, one
// assignment, one step.
//   build/bench/bench/bench_keyboard_text
#include <benchmark/benchmark.h>

#include <string>

#include "input/IO_Input.h"

namespace {

// `count` characters cycling through 'a', U+00E9 and U+4E2D, as code points and as UTF-8.
std::u32string Characters(int count) {
  static const char32_t kCycle[] = {U'a', U'\u00E9', U'\u4E2D'};
  std::u32string text;
  for (int i = 0; i < count; ++i) text += kCycle[i % 3];
  return text;
}
std::string Utf8(int count) {
  static const char* const kCycle[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD"};
  std::string text;
  for (int i = 0; i < count; ++i) text += kCycle[i % 3];
  return text;
}

void BM_TypeCharacters(benchmark::State& state) {
  const std::u32string typed = Characters(2048);
  for (auto _ : state) {
    IO_Clear();
    for (size_t i = 0; i < typed.size(); ++i) IO_WindowChar(i % 16 == 15 ? 8 : static_cast<uint32_t>(typed[i]));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
}

void BM_ReadKeyboardString(benchmark::State& state) {
  IO_SetKeyboardString(Utf8(1023).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(IO_GetKeyboardString());
}

void BM_AssignKeyboardString(benchmark::State& state) {
  const std::string text = Utf8(1024);
  for (auto _ : state) IO_SetKeyboardString(text.c_str());
}

void BM_StepLatch(benchmark::State& state) {
  IO_SetKeyboardString(Utf8(1023).c_str());
  for (auto _ : state) IO_StartStep();
}

BENCHMARK(BM_TypeCharacters);
BENCHMARK(BM_ReadKeyboardString);
BENCHMARK(BM_AssignKeyboardString);
BENCHMARK(BM_StepLatch);

}  // namespace

BENCHMARK_MAIN();
