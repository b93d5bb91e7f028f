// The user's language as the code game code receives from os_get_language.
#pragma once
#include <string>

// The table's code for an ISO 639 language code (as the locale names it), or "--" when the
// table has no entry for that language.
std::string Services_LanguageCode(const std::string& isoLanguage);
// The code of the user's language.
std::string Services_UserLanguageCode();
