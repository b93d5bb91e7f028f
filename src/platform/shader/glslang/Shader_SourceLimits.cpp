#include "platform/shader/glslang/Shader_SourceLimits.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Keywords whose statement the parser reads one level deeper.
bool IsControlKeyword(std::string_view word) {
  return word == "if" || word == "for" || word == "while" || word == "do" || word == "switch";
}

// Walks the text token by token (comments skipped) and keeps the nesting the parser will recurse
// through: open brackets, controlled statements not yet ended, and a run of prefix operators.
class NestingMeter {
 public:
  explicit NestingMeter(std::string_view text) : m_text(text) {}

  // The line where the nesting first passes the bound, or 0 when it never does.
  int LineBeyond(int bound) {
    while (NextToken()) {
      if (Nesting() > bound) return m_line;
    }
    return 0;
  }

 private:
  int Nesting() const { return m_brackets + m_controls + m_prefixRun; }

  void SkipBlanksAndComments() {
    while (m_at < m_text.size()) {
      char c = m_text[m_at];
      if (c == '\n') {
        ++m_line;
        ++m_at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++m_at;
      } else if (m_text.compare(m_at, 2, "//") == 0) {
        while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
      } else if (m_text.compare(m_at, 2, "/*") == 0) {
        size_t end = m_text.find("*/", m_at + 2);
        end = end == std::string_view::npos ? m_text.size() : end + 2;
        for (; m_at < end; ++m_at)
          if (m_text[m_at] == '\n') ++m_line;
      } else {
        return;
      }
    }
  }

  // A statement ended by ';' or '}' closes the controlled statements of its level, unless an
  // else continues them.
  void EndStatements() {
    m_controls -= m_levels.back();
    m_levels.back() = 0;
  }

  bool NextToken() {
    SkipBlanksAndComments();
    if (m_at >= m_text.size()) return false;
    char c = m_text[m_at];
    std::string_view word;
    if (IsNameStart(c)) {
      size_t start = m_at;
      while (m_at < m_text.size() && IsNameChar(m_text[m_at])) ++m_at;
      word = m_text.substr(start, m_at - start);
    }
    if (m_statementEnded && word != "else") EndStatements();
    m_statementEnded = false;
    if (!word.empty()) {
      m_prefixRun = 0;
      bool control = IsControlKeyword(word);
      if (control) {
        ++m_levels.back();
        ++m_controls;
      }
      m_afterOperand = !control && word != "return" && word != "else";
      return true;
    }
    ++m_at;
    switch (c) {
      case '(':
      case '[':
      case '{':
        ++m_brackets;
        m_levels.push_back(0);
        m_prefixRun = 0;
        m_afterOperand = false;
        return true;
      case ')':
      case ']':
      case '}':
        if (m_brackets > 0) {
          --m_brackets;
          m_controls -= m_levels.back();
          m_levels.pop_back();
        }
        m_prefixRun = 0;
        m_afterOperand = c != '}';
        m_statementEnded = c == '}';
        return true;
      case ';':
        m_prefixRun = 0;
        m_afterOperand = false;
        m_statementEnded = true;
        return true;
      case '"':
        while (m_at < m_text.size() && m_text[m_at] != '"' && m_text[m_at] != '\n') ++m_at;
        if (m_at < m_text.size() && m_text[m_at] == '"') ++m_at;
        m_prefixRun = 0;
        m_afterOperand = true;
        return true;
      default:
        break;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      while (m_at < m_text.size() && (IsNameChar(m_text[m_at]) || m_text[m_at] == '.')) ++m_at;
      m_prefixRun = 0;
      m_afterOperand = true;
      return true;
    }
    // "++" and "--" are one operator each; every other operator is taken a character at a time.
    bool twice = (c == '+' || c == '-') && m_at < m_text.size() && m_text[m_at] == c;
    if (twice) ++m_at;
    bool prefix = !m_afterOperand && (c == '+' || c == '-' || c == '!' || c == '~');
    m_prefixRun = prefix ? m_prefixRun + 1 : 0;
    m_afterOperand = false;
    return true;
  }

  std::string_view m_text;
  size_t m_at = 0;
  int m_line = 1;
  int m_brackets = 0;
  int m_controls = 0;              // controlled statements open on every level
  std::vector<int> m_levels{0};    // controlled statements open on each bracket level
  int m_prefixRun = 0;
  bool m_afterOperand = false;     // an operator here is binary or postfix
  bool m_statementEnded = false;
};

// The preprocessor puts blanks between the tokens it writes out; what the author wrote is the
// tokens themselves.
size_t MeasuredSize(std::string_view text, bool expanded) {
  if (!expanded) return text.size();
  size_t size = 0;
  for (char c : text) size += std::isspace(static_cast<unsigned char>(c)) ? 0 : 1;
  return size;
}

}  // namespace

std::string ShaderSource_CheckLimits(std::string_view text, bool expanded) {
  const char* what = expanded ? "the program with its macros expanded" : "the program";
  char message[256];
  if (MeasuredSize(text, expanded) > kShaderMaxSourceBytes) {
    std::snprintf(message, sizeof message,
                  "ERROR: %s is longer than the %zu bytes the shader compiler accepts\n", what,
                  kShaderMaxSourceBytes);
    return message;
  }
  int line = NestingMeter(text).LineBeyond(kShaderMaxNesting);
  if (line == 0) return {};
  std::snprintf(message, sizeof message,
                "ERROR: 0:%d: %s nests deeper than the %d levels the shader compiler accepts\n", line, what,
                kShaderMaxNesting);
  return message;
}
