// Bounds on the program text handed to the HLSL front end. Its parser recurses once per level of
// nesting and its later passes grow faster than the text, so a hostile program could overflow the
// stack or stall the load; no real program comes near these bounds. The text is checked before
// the front end sees it, and again with its macros expanded.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kShaderMaxSourceBytes = 128 * 1024;
// Levels of brackets, of statements controlled by if, for, while, do or switch (an else-if chain
// counts one level a link) and of prefix operators applied one to another.
constexpr int kShaderMaxNesting = 256;

// Empty when the text is within both bounds; else the compile error naming the bound passed.
// `expanded` says the text is the program with its macros expanded, as the preprocessor writes it
// out: its length is then counted without blanks, which the preprocessor adds between tokens.
std::string ShaderSource_CheckLimits(std::string_view text, bool expanded);
