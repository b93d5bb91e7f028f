// Decoding Base64 text into buffers, as game code does it, for texts of 4 KB and 1 MB of bytes:
// - buffer_base64_decode_ext into one grow buffer, again and again (it keeps its size);
// - buffer_base64_decode into a new buffer, deleted outside the time measured.
// Both sides decode the same texts through the same built-ins.
//   build/bench/bench/bench_buffer_base64
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/Text_Base64.h"
#include "core/values/Value_Script.h"
#include "library/Buffer_Table.h"
#include "library/Function_Buffer.h"

namespace {

std::string EncodedBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::string text(static_cast<size_t>(Base64_EncodedSize(static_cast<int32_t>(count))), '\0');
  Base64_Encode(bytes.data(), static_cast<int32_t>(count), text.data());
  text.resize(text.size() - 1);  // its terminating zero
  return text;
}

void DecodeInto(benchmark::State& state) {
  const std::string text = EncodedBytes(static_cast<size_t>(state.range(0)));
  const int32_t buffer = Buffer_Create(1, 1, 1);
  ScriptValue args[3] = {ScriptValue_Real(buffer), ScriptValue_String(text.c_str()), ScriptValue_Real(0)};
  for (auto _ : state) {
    ScriptValue result = ScriptValue_Real(0);
    buffer_base64_decode_ext(result, nullptr, nullptr, 3, args);
  }
  for (ScriptValue& a : args) ScriptValue_Free(&a);
  Buffer_Delete(buffer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void DecodeNew(benchmark::State& state) {
  const std::string text = EncodedBytes(static_cast<size_t>(state.range(0)));
  ScriptValue arg = ScriptValue_String(text.c_str());
  for (auto _ : state) {
    ScriptValue result = ScriptValue_Real(0);
    buffer_base64_decode(result, nullptr, nullptr, 1, &arg);
    state.PauseTiming();
    if (result.real < 0) {
      state.SkipWithError("the text was not decoded");
      break;
    }
    Buffer_Delete(static_cast<int32_t>(result.real));
    state.ResumeTiming();
  }
  ScriptValue_Free(&arg);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(DecodeInto)->Arg(4096)->Arg(1 << 20);
BENCHMARK(DecodeNew)->Arg(4096)->Arg(1 << 20);

BENCHMARK_MAIN();
