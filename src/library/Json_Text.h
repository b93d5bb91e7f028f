// Escaping text for JSON, shared by the writers of JSON text.
#pragma once
#include <string>
#include <string_view>

// Appends text with JSON's escapes: the quote and backslash, \b \f \n \r \t, every other byte
// below 0x20 as \u00xx, and "/" as "\/" where escapeSlash asks (json_encode's layout); all other
// bytes as they are.
void JsonText_AppendEscaped(std::string& out, std::string_view text, bool escapeSlash);
