#include "shell/services/Services_Language.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/system/System_Platform.h"

namespace {

// One code per primary language, in the table's order: two letters where ISO 639-1 has a code,
// else three ("kh" is Khmer's code here). "ca" appears twice, as it does in the table.
constexpr const char* kCodes[] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba",  "eu",  "be",  "bn",  "br",  "bg",  "ku",
    "chr", "ca",  "zh",  "co",  "hr",  "cs",  "da",  "prs", "dv",  "nl",  "en",  "et",  "fo",  "fil", "fi",
    "fr",  "fy",  "gl",  "ka",  "de",  "el",  "kl",  "gu",  "ha",  "haw", "he",  "hi",  "hu",  "is",  "ig",
    "id",  "iu",  "ga",  "xh",  "zu",  "it",  "ja",  "kn",  "kk",  "kh",  "qut", "rw",  "kok", "ko",  "ky",
    "lo",  "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt",  "mi",  "arn", "mr",  "moh", "mn",  "ne",
    "no",  "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz", "ro",  "rm",  "ru",  "sah", "smn", "sa",
    "nso", "tn",  "si",  "sk",  "sl",  "es",  "sw",  "sv",  "syr", "tg",  "tzm", "ta",  "tt",  "te",  "th",
    "bo",  "ti",  "tr",  "tk",  "uk",  "hsb", "ur",  "ug",  "uz",  "ca",  "vi",  "cy",  "wo",  "ii",  "yo"};
static_assert(std::size(kCodes) == 120);

// Locale languages that share a primary language with a code of the table, whose first entry
// for that language wins: Norwegian, the Serbo-Croatian group, Sorbian, Sami, Khmer, Tagalog.
constexpr std::pair<const char*, const char*> kSameLanguage[] = {
    {"nb", "no"},  {"nn", "no"},  {"sr", "hr"},  {"bs", "hr"},  {"hsb", "dsb"}, {"se", "smn"},
    {"sma", "smn"}, {"smj", "smn"}, {"sms", "smn"}, {"km", "kh"}, {"tl", "fil"}};

}  // namespace

std::string Services_LanguageCode(const std::string& isoLanguage) {
  std::string code = isoLanguage;
  for (const auto& [language, primary] : kSameLanguage) {
    if (code == language) code = primary;
  }
  bool listed = std::any_of(std::begin(kCodes), std::end(kCodes), [&](const char* c) { return code == c; });
  return listed && !code.empty() ? code : "--";
}

std::string Services_UserLanguageCode() { return Services_LanguageCode(PlatformSystem::UserLanguage()); }
