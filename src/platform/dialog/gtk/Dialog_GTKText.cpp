#include "platform/dialog/gtk/Dialog_GTKText.h"

#include <cstdint>

namespace {

constexpr const char* kReplacement = "\xef\xbf\xbd";

// Bytes that follow the lead byte in a well-formed character (0 for a byte that cannot lead one),
// and the range the first of them must lie in (no overlong forms, surrogates or code points
// beyond U+10FFFF).
struct Lead {
  int following = 0;
  uint8_t low = 0x80, high = 0xBF;
};

Lead LeadOf(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {};
}

}  // namespace

std::string Dialog_GTKText(const char* text) {
  std::string out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p) {
    if (*p < 0x80) {
      out += static_cast<char>(*p++);
      continue;
    }
    const Lead lead = LeadOf(*p);
    // The bytes that can still begin the character; a broken one is replaced as one piece.
    int n = 1;
    while (n <= lead.following) {
      const uint8_t low = n == 1 ? lead.low : 0x80, high = n == 1 ? lead.high : 0xBF;
      if (p[n] < low || p[n] > high) break;
      ++n;
    }
    if (lead.following > 0 && n == lead.following + 1) out.append(reinterpret_cast<const char*>(p), n);
    else out += kReplacement;
    p += n;
  }
  return out;
}
