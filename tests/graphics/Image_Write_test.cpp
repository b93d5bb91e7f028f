/*
 * Checks that Image_WritePNG stores RGBA pixels correctly and that a failed write leaves the
 * folder as it was. Each test works in its own temporary folder, made in SetUp and deleted in
 * TearDown. Successful files are read back as raw bytes, through libpng or through
 * Image_DecodePNG. Failures are provoked with a file-size cap, missing permissions and bad
 * arguments, after which the tests look for the old content and for stray files.
 */
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/images/Image_PNG.h"
#include "graphics/images/Image_Write.h"
#include "support/Write_Failures.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Needs four readable bytes. Each is widened to unsigned before the shift, so a first byte of 0x80
// or more does not overflow a signed int.
uint32_t BigEndian(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

class ImageWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/image_write_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override { fs::remove_all(m_folder); }
  fs::path m_folder;
};

TEST_F(ImageWriteTest, WritesRgba8WithTheRedPixelInPlace) {
  // A device read-back (blue, green, red, alpha) of red then half-transparent blue, swapped.
  std::vector<uint8_t> device = {0, 0, 255, 255, 255, 0, 0, 128};
  // The writer expects red first, so the caller swaps: 0, 0, 255, 255 becomes 255, 0, 0, 255, and
  // 255, 0, 0, 128 becomes 0, 0, 255, 128.
  for (size_t i = 0; i < device.size(); i += 4) std::swap(device[i], device[i + 2]);
  const fs::path path = m_folder / "shot.png";
  ASSERT_TRUE(Image_WritePNG(path.c_str(), device.data(), 2, 1));

  const std::vector<uint8_t> file = ReadFile(path);
  // The signature (8) and the whole IHDR chunk (4 + 4 + 13 + 4 = 25) make 33 bytes, so the fixed
  // offsets read below are within the file.
  ASSERT_GT(file.size(), 33u);
  EXPECT_EQ(png_sig_cmp(file.data(), 0, 8), 0);
  const uint8_t* ihdr = file.data() + 8;
  EXPECT_EQ(BigEndian(ihdr), 13u);
  EXPECT_EQ(std::string(ihdr + 4, ihdr + 8), "IHDR");
  EXPECT_EQ(BigEndian(ihdr + 8), 2u);   // width
  EXPECT_EQ(BigEndian(ihdr + 12), 1u);  // height
  EXPECT_EQ(ihdr[16], 8);               // bit depth
  EXPECT_EQ(ihdr[17], 6);               // colour type RGBA
  EXPECT_EQ(ihdr[20], 0);               // no interlace

  // Read back with libpng as stored: red, green, blue, alpha.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it: 2 x 1 x 4 = 8 bytes here.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> stored(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, stored.data(), 0, nullptr));
  EXPECT_EQ(stored, (std::vector<uint8_t>{0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80}));
  EXPECT_FALSE(fs::exists(m_folder / "shot.png.tmp"));
}

TEST_F(ImageWriteTest, ReplacesAnExistingFile) {
  const fs::path path = m_folder / "old.png";
  std::ofstream(path) << "old content";
  const uint8_t pixel[4] = {1, 2, 3, 4};
  ASSERT_TRUE(Image_WritePNG(path.c_str(), pixel, 1, 1));
  int width = 0, height = 0;
  const std::vector<uint8_t> file = ReadFile(path);
  uint8_t* decoded = Image_DecodePNG(file.data(), file.size(), &width, &height, false);
  ASSERT_NE(decoded, nullptr);
  // The writer takes red first and the decoder returns blue first, so 1 and 3 change places.
  EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + 4), (std::vector<uint8_t>{3, 2, 1, 4}));
  Image_ReleasePNG();
}

// 64 x 64 pixels that do not compress below a cap of 1024 bytes.
std::vector<uint8_t> NoisePixels() {
  // 16384 bytes, sixteen times the cap. The fixed seed makes the noise the same in each run.
  std::vector<uint8_t> noise(64 * 64 * 4);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    // The high byte is used because the low bits of such a generator repeat after short periods.
    b = static_cast<uint8_t>(seed >> 24);
  }
  return noise;
}

TEST_F(ImageWriteTest, APictureOnAFullDiskOrReadOnlyIsKept) {
  const fs::path path = m_folder / "old.png";
  std::ofstream(path) << "old content";
  std::vector<uint8_t> noise = NoisePixels();
  {
    // The block ends the cap's life before the second write, which must fail because of the
    // read-only file alone.
    testsupport::FileSizeCap cap(1024);
    ASSERT_TRUE(cap.active());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Image_WritePNG(path.c_str(), noise.data(), 64, 64));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[write_png_file] Error during"), std::string::npos);
  }
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(path, readOnly);
  EXPECT_FALSE(Image_WritePNG(path.c_str(), noise.data(), 64, 64));
  const std::vector<uint8_t> kept = ReadFile(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old content");
  EXPECT_EQ(fs::status(path).permissions(), readOnly);
  // One entry means that neither failed write left a temporary file beside old.png.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

// Where no replacement can be made beside it (a folder that takes no new names), a picture that
// does not fit under the file-size limit keeps the old one whole.
TEST_F(ImageWriteTest, APictureThatCanGetNoReplacementAndDoesNotFitKeepsTheOldOne) {
  const fs::path path = m_folder / "old.png";
  std::ofstream(path) << "old content";
  const std::vector<uint8_t> noise = NoisePixels();
  // The second lambda's result is the verdict: 0 if the write failed and the old content is whole,
  // 1 if not, 2 if permissions cannot be made to count, which skips the test.
  int status = testsupport::detail::RunInChild([] { return true; }, [&] {
    // Without write permission the folder accepts no new names, while old.png itself can still be
    // opened for writing.
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    testsupport::ObeyPermissions obey;
    if (!obey.active()) return 2;
    bool written = true;
    {
      testsupport::FileSizeCap cap(1024);
      testing::internal::CaptureStdout();
      written = Image_WritePNG(path.c_str(), noise.data(), 64, 64);
      testing::internal::GetCapturedStdout();
    }
    // TearDown needs write permission on the folder to delete old.png.
    fs::permissions(m_folder, fs::perms::owner_all);
    const std::vector<uint8_t> kept = ReadFile(path);
    if (written || std::string(kept.begin(), kept.end()) != "old content")
      std::fprintf(stderr, "written %d, a file of %zu bytes\n", written, kept.size());
    return !written && std::string(kept.begin(), kept.end()) == "old content" ? 0 : 1;
  });
  if (status == 2) GTEST_SKIP() << "the permission overrides cannot be lowered here";
  EXPECT_EQ(status, 0);
}

TEST_F(ImageWriteTest, FailuresLeaveNoFile) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(Image_WritePNG((m_folder / "missing" / "a.png").c_str(), pixel, 1, 1));
  EXPECT_FALSE(Image_WritePNG((m_folder / "a.png").c_str(), nullptr, 1, 1));
  EXPECT_FALSE(Image_WritePNG((m_folder / "a.png").c_str(), pixel, 0, 1));

  // libpng refuses a width beyond its limit while writing the header.
  const int wide = 1000001;
  // Holds the full 4,000,004 bytes, so the refusal comes from the width and not from a short
  // buffer.
  std::vector<uint8_t> row(static_cast<size_t>(wide) * 4);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Image_WritePNG((m_folder / "wide.png").c_str(), row.data(), wide, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[write_png_file] Error during writing header\n");
  // Covers all four failures above, temporary files included.
  EXPECT_TRUE(fs::is_empty(m_folder));
}

}  // namespace
