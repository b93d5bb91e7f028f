// Files of the checkout that tests read (fixtures, data, client scripts). The test environment
// names the checkout; without it, the path compiled into the tests is used, which holds only when
// they run from the build folder.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::string SourcePath(const std::filesystem::path& inCheckout) {
  const char* root = std::getenv("RUNNER_SOURCE_DIR");
  std::filesystem::path base =
      root ? std::filesystem::path(root) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  return (base / inCheckout).string();
}

}  // namespace testsupport
