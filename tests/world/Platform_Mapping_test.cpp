// Copy-on-write mappings of files and of the program's own read-only data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files/Platform_Mapping.h"

namespace {

namespace fs = std::filesystem;

// Three pages and a bit of read-only data in this test program, none of it zero.
struct Pattern {
  uint8_t bytes[3 * 4096 + 100];
  constexpr Pattern() : bytes{} {
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  }
};
constexpr Pattern kPattern;

TEST(PlatformMapping, ProgramBytesMapAgainAndWritesStayInTheMapping) {
  // From an odd offset, so that the mapping starts inside a page.
  const uint8_t* bytes = kPattern.bytes + 3;
  size_t length = sizeof kPattern.bytes - 3;
  auto mapping = PlatformFiles::MapProgramBytesCopyOnWrite(bytes, length);
  ASSERT_NE(mapping, nullptr);
  ASSERT_EQ(mapping->Size(), length);
  EXPECT_EQ(std::memcmp(mapping->Data(), bytes, length), 0);
  mapping->Data()[5000] ^= 0xFF;
  EXPECT_EQ(kPattern.bytes[5003], static_cast<uint8_t>(5003 * 7 + 1));
  // Dropping a page that was never written reads the program's bytes again.
  mapping->DropPages(8192, 4096);
  EXPECT_EQ(std::memcmp(mapping->Data() + 6000, bytes + 6000, length - 6000), 0);

  std::vector<uint8_t> heap(kPattern.bytes, kPattern.bytes + sizeof kPattern.bytes);
  EXPECT_EQ(PlatformFiles::MapProgramBytesCopyOnWrite(heap.data(), heap.size()), nullptr);
  EXPECT_EQ(PlatformFiles::MapProgramBytesCopyOnWrite(bytes, 0), nullptr);
}

TEST(PlatformMapping, FileRangesMapWithinTheFileOnly) {
  fs::path path = fs::temp_directory_path() / ("mapping_test_" + std::to_string(getpid()));
  std::vector<uint8_t> bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 10000);

  auto whole = PlatformFiles::MapFileCopyOnWrite(path.string());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->Size(), 10000u);
  auto part = PlatformFiles::MapFileCopyOnWrite(path.string(), 5000, 17);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::memcmp(part->Data(), bytes.data() + 5000, 17), 0);
  EXPECT_EQ(PlatformFiles::MapFileCopyOnWrite(path.string(), 9990, 11), nullptr);  // past the end
  EXPECT_EQ(PlatformFiles::MapFileCopyOnWrite(path.string(), 10000), nullptr);     // nothing left
  EXPECT_EQ(PlatformFiles::MapFileCopyOnWrite(fs::temp_directory_path().string()), nullptr);  // a folder
  EXPECT_EQ(PlatformFiles::MapFileCopyOnWrite((path.string() + ".absent")), nullptr);
  fs::remove(path);
}

}  // namespace
