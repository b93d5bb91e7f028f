// The file writers' cost on the save area's disk (a folder made under the data home, removed at
// the end), measured in wall time, as a game feels it:
// - a small text file (100 bytes) opened, written and closed through the writers' streams, new
//   (written in place) and existing (replaced at the close), each against the same open, write
//   and close of a new or existing file through the C library in place ("w"), the baseline the
//   writers should stay within 1.3x of (on ext4 both existing cases wait for the file system's
//   flush of a truncated or renamed-over file, its guard against zero-length files);
// - a read-write open and close of an existing file of 1, 16 and 64 MB, which should not grow
//   with the file's size;
// - a whole file of 4 KB and 1 MB written over an existing one (saves, ini files, buffers), and
//   file_copy of such a file over an existing copy, through the save area; and file_copy of a
//   pipe that sends as many bytes (a source of unknown size), its writer started untimed;
// - a picture of 64 x 64 and 640 x 640 pixels written over an existing one.
// Both sides write the same bytes to the same folder; neither syncs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/values/Value_Script.h"
#include "graphics/images/Image_Write.h"
#include "library/Function_File.h"
#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"
#include "support/Fifo_Writer.h"

namespace {

const std::string kLine(98, 'x');

struct Folder {
  std::string path;
  Folder() {
    std::string root = PlatformFiles::UserDataRoot(false);
    if (root.empty() || (PlatformFiles::KindOf(root) != PlatformFiles::PathKind::Directory &&
                         !PlatformFiles::MakeDirectory(root)))
      root = PlatformFiles::TempRoot();
    path = PlatformFiles::MakeUniqueDirectory(root, "file_writes_bench_");
  }
  ~Folder() {
    if (!path.empty()) PlatformFiles::DeleteTree(path);
  }
};

Folder& BenchFolder() {
  static Folder folder;
  return folder;
}

// The file of a "new" case is removed before each write, outside the time measured.
void RemoveUntimed(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  unlink(path.c_str());
  state.ResumeTiming();
}

void WriteThroughStream(benchmark::State& state, bool existing) {
  const std::string path = BenchFolder().path + (existing ? "/existing.txt" : "/new.txt");
  for (auto _ : state) {
    if (!existing) RemoveUntimed(state, path);
    PlatformFiles::WriteStream* writer =
        PlatformFiles::OpenWriteStream(path, PlatformFiles::WriteKind::Replace, true, nullptr);
    if (!writer) {
      state.SkipWithError("the file did not open");
      return;
    }
    std::fputs(kLine.c_str(), PlatformFiles::StreamOf(writer));
    std::fputs("\n", PlatformFiles::StreamOf(writer));
    PlatformFiles::CloseWriteStream(writer, true, nullptr);
  }
}

void SmallTextFile_Writer_Existing(benchmark::State& state) { WriteThroughStream(state, true); }
void SmallTextFile_Writer_New(benchmark::State& state) { WriteThroughStream(state, false); }

void WriteInPlace(benchmark::State& state, bool existing) {
  const std::string path = BenchFolder().path + (existing ? "/in_place.txt" : "/in_place_new.txt");
  for (auto _ : state) {
    if (!existing) RemoveUntimed(state, path);
    FILE* file = std::fopen(path.c_str(), "we");
    if (!file) {
      state.SkipWithError("the file did not open");
      return;
    }
    std::fputs(kLine.c_str(), file);
    std::fputs("\r\n", file);
    std::fclose(file);
  }
}

void SmallTextFile_InPlace_Existing(benchmark::State& state) { WriteInPlace(state, true); }
void SmallTextFile_InPlace_New(benchmark::State& state) { WriteInPlace(state, false); }

void ReadWriteOpen(benchmark::State& state) {
  const std::string path = BenchFolder().path + "/large_" + std::to_string(state.range(0)) + ".bin";
  const std::string block(1 << 20, 'b');
  if (FILE* file = std::fopen(path.c_str(), "we")) {
    for (int64_t i = 0; i < state.range(0); ++i) std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
  }
  for (auto _ : state) {
    PlatformFiles::WriteStream* writer =
        PlatformFiles::OpenWriteStream(path, PlatformFiles::WriteKind::Update, false, nullptr);
    if (!writer) {
      state.SkipWithError("the file did not open");
      return;
    }
    PlatformFiles::CloseWriteStream(writer, true, nullptr);
  }
  state.SetLabel(std::to_string(state.range(0)) + " MB");
}

void WholeFile_Existing(benchmark::State& state) {
  const std::string path = BenchFolder().path + "/whole_" + std::to_string(state.range(0)) + ".dat";
  const std::string bytes(static_cast<size_t>(state.range(0)), 'w');
  PlatformFiles::WriteWholeFile(path, bytes.data(), bytes.size(), nullptr);
  for (auto _ : state) {
    if (!PlatformFiles::WriteWholeFile(path, bytes.data(), bytes.size(), nullptr)) {
      state.SkipWithError("the file was not written");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void FileCopy_Existing(benchmark::State& state) {
  LoadSave_SetSaveDirectory(BenchFolder().path.c_str());
  LoadSave_SetWorkingDirectory(BenchFolder().path.c_str());
  PlatformFiles::ChangeDirectory(BenchFolder().path);
  const std::string source = "source_" + std::to_string(state.range(0)) + ".dat";
  const std::string bytes(static_cast<size_t>(state.range(0)), 'c');
  PlatformFiles::WriteWholeFile(BenchFolder().path + "/" + source, bytes.data(), bytes.size(), nullptr);
  ScriptValue args[2] = {ScriptValue_String(source.c_str()), ScriptValue_String("copy.dat")};
  for (auto _ : state) {
    ScriptValue result = ScriptValue_Real(0);
    file_copy(result, nullptr, nullptr, 2, args);
    if (result.real != 0) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  for (ScriptValue& a : args) ScriptValue_Free(&a);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void FileCopy_Pipe(benchmark::State& state) {
  LoadSave_SetSaveDirectory(BenchFolder().path.c_str());
  LoadSave_SetWorkingDirectory(BenchFolder().path.c_str());
  PlatformFiles::ChangeDirectory(BenchFolder().path);
  const std::string bytes(static_cast<size_t>(state.range(0)), 'p');
  ScriptValue args[2] = {ScriptValue_String("source.fifo"), ScriptValue_String("copy.dat")};
  for (auto _ : state) {
    state.PauseTiming();
    auto* pipe = new testsupport::FifoWriter(BenchFolder().path + "/source.fifo", bytes);
    state.ResumeTiming();
    ScriptValue result = ScriptValue_Real(0);
    file_copy(result, nullptr, nullptr, 2, args);
    state.PauseTiming();
    delete pipe;
    state.ResumeTiming();
    if (result.real != 0) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  for (ScriptValue& a : args) ScriptValue_Free(&a);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A picture written over an existing one (screen_save, surface_save, sprite_save), side by side
// of N x N pixels.
void Picture_Existing(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string path = BenchFolder().path + "/picture_" + std::to_string(side) + ".png";
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  Image_WritePNG(path.c_str(), pixels.data(), side, side);
  for (auto _ : state) {
    if (!Image_WritePNG(path.c_str(), pixels.data(), side, side)) {
      state.SkipWithError("the picture was not written");
      return;
    }
  }
}

}  // namespace

BENCHMARK(SmallTextFile_InPlace_New)->UseRealTime();
BENCHMARK(SmallTextFile_Writer_New)->UseRealTime();
BENCHMARK(SmallTextFile_InPlace_Existing)->UseRealTime();
BENCHMARK(SmallTextFile_Writer_Existing)->UseRealTime();
BENCHMARK(ReadWriteOpen)->Arg(1)->Arg(16)->Arg(64)->UseRealTime();
BENCHMARK(WholeFile_Existing)->Arg(4096)->Arg(1 << 20)->UseRealTime();
BENCHMARK(FileCopy_Existing)->Arg(4096)->Arg(1 << 20)->UseRealTime();
BENCHMARK(FileCopy_Pipe)->Arg(4096)->Arg(1 << 20)->UseRealTime();
BENCHMARK(Picture_Existing)->Arg(64)->Arg(640)->UseRealTime();

BENCHMARK_MAIN();
