/*
 * Cuts script text into tokens that own copies of their text. Code_Phase1_TokenizeText copies the
 * input into a shared static buffer, pads it with blanks and then loops: it appends a slot to the
 * list, and Code_Phase1_NextToken skips blanks and comments and picks a reader by the first
 * character, until the end token or an unrecognised character. The readers share the buffer, its
 * length and the read position, and leave the position just past what they took. Only one text can
 * be in progress at a time, and a text must be loaded before Code_Phase1_NextToken is called.
 */
#include "core/compiler/Code_Lex.h"

#include <cstring>

#include "core/compiler/Code_Check.h"
#include "core/code/Code_Object.h"
#include "core/Memory_Manager.h"

namespace {

// Working copy of the text being tokenized: grows to the largest text seen, never shrinks.
char* s_text = nullptr;
// Size of s_text in bytes, with the final NUL counted; s_length leaves the NUL out but includes
// the three padding blanks.
int32_t s_capacity = 0;
int32_t s_length = 0;
int32_t s_position = 0;

struct Keyword {
  const char* word;
  int32_t kind;
};

// Matching is exact, so only the lower-case spellings are keywords. A word and a symbol may share
// a kind: begin and { both give TOKEN_BEGIN.
const Keyword kKeywords[] = {
    {"begin", TOKEN_BEGIN},     {"end", TOKEN_CLOSE},         {"if", TOKEN_IF},
    {"then", TOKEN_THEN},       {"else", TOKEN_ELSE},         {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},           {"for", TOKEN_FOR},           {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT},   {"exit", TOKEN_EXIT},         {"break", TOKEN_BREAK},
    {"continue", TOKEN_CONTINUE}, {"with", TOKEN_WITH},       {"return", TOKEN_RETURN},
    {"switch", TOKEN_SWITCH},   {"case", TOKEN_CASE},         {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},         {"globalvar", TOKEN_GLOBALVAR}, {"and", TOKEN_AND},
    {"or", TOKEN_OR},           {"not", TOKEN_NOT},           {"div", TOKEN_DIV},
    {"mod", TOKEN_MOD},         {"xor", TOKEN_XOR},
};

struct Symbol {
  const char* text;
  int32_t kind;
};

const Symbol kTwoCharSymbols[] = {
    {"!=", TOKEN_NOT_EQUAL},  {"&&", TOKEN_AND},          {"&=", TOKEN_ASSIGN_AND},
    {"*=", TOKEN_ASSIGN_TIMES}, {"+=", TOKEN_ASSIGN_PLUS}, {"-=", TOKEN_ASSIGN_MINUS},
    {"/=", TOKEN_ASSIGN_DIVIDE}, {":=", TOKEN_ASSIGN},    {"<=", TOKEN_LESS_EQUAL},
    {"<>", TOKEN_NOT_EQUAL},  {"<<", TOKEN_SHIFT_LEFT},   {"==", TOKEN_EQUAL},
    {">=", TOKEN_GREATER_EQUAL}, {">>", TOKEN_SHIFT_RIGHT}, {"^=", TOKEN_ASSIGN_XOR},
    {"^^", TOKEN_XOR},        {"||", TOKEN_OR},           {"|=", TOKEN_ASSIGN_OR},
};

int32_t OneCharKind(char c) {
  switch (c) {
    case '!': return TOKEN_NOT;
    case '%': return TOKEN_MOD;
    case '&': return TOKEN_BIT_AND;
    case '(': return TOKEN_OPEN;
    case ')': return TOKEN_CLOSE_PAREN;
    case '*': return TOKEN_TIMES;
    case '+': return TOKEN_PLUS;
    case ',': return TOKEN_COMMA;
    case '-': return TOKEN_MINUS;
    case '.': return TOKEN_DOT;
    case '/': return TOKEN_DIVIDE;
    case ':': return TOKEN_COLON;
    case ';': return TOKEN_SEMICOLON;
    case '<': return TOKEN_LESS;
    // One kind serves for = as assignment and as comparison; the parser tells them apart by where
    // the token stands.
    case '=': return TOKEN_ASSIGN;
    case '>': return TOKEN_GREATER;
    case '[': return TOKEN_OPEN_BRACKET;
    case ']': return TOKEN_CLOSE_BRACKET;
    case '^': return TOKEN_BIT_XOR;
    case '{': return TOKEN_BEGIN;
    case '|': return TOKEN_BIT_OR;
    case '}': return TOKEN_CLOSE;
    case '~': return TOKEN_BIT_NOT;
    default: return TOKEN_UNKNOWN;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }

// The signed comparison makes bytes 128 to 255 negative, so outside strings they are skipped as
// blanks, like control characters and the space.
void SkipBlanksAndComments() {
  for (;;) {
    while (s_position < s_length && static_cast<signed char>(s_text[s_position]) < 33) ++s_position;
    if (s_position + 1 >= s_length || s_text[s_position] != '/') return;
    char next = s_text[s_position + 1];
    if (next == '/') {
      s_position += 2;
      while (s_position < s_length && s_text[s_position] != '\r' && s_text[s_position] != '\n') ++s_position;
      // Takes one line-end character; the \n of a \r\n pair then goes as a blank.
      if (s_position < s_length) ++s_position;
    } else if (next == '*') {
      s_position += 2;
      while (s_position < s_length && !(s_text[s_position] == '*' && s_position + 1 < s_length &&
                                        s_text[s_position + 1] == '/'))
        ++s_position;
      // An unclosed comment swallows the rest of the text, so the end token follows it.
      s_position = s_position < s_length ? s_position + 2 : s_length;
    } else {
      return;
    }
  }
}

}  // namespace

// Overwrites token->text without freeing it, so the token must not own text on entry. With a null
// text the length is ignored.
void CodeToken_Set(int32_t kind, const char* text, int32_t length, int32_t position, CodeToken* token) {
  token->kind = kind;
  token->position = position;
  token->text = nullptr;
  if (text != nullptr) {
    token->text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(length) + 1, "Code_Phase1", __LINE__, false));
    memcpy(token->text, text, static_cast<size_t>(length));
    token->text[length] = '\0';
  }
}

// Digits are optional: a lone $ still gives a number token with the text "$". $1Fg gives $1F and
// then the word g.
static void Code_Phase1_ReadHex(CodeToken* token) {
  int32_t start = s_position++;
  while (s_position < s_length && IsHexDigit(s_text[s_position])) ++s_position;
  CodeToken_Set(TOKEN_NUMBER, s_text + start, s_position - start, start, token);
}

static void Code_Phase1_ReadNumber(CodeToken* token) {
  int32_t start = s_position;
  bool seenDot = false;
  while (s_position < s_length) {
    char c = s_text[s_position];
    if (c == '.') {
      // A second dot ends the number: 1.2.3 becomes 1.2 and then .3, as a dot before a digit
      // starts a new number.
      if (seenDot) break;
      seenDot = true;
    } else if (!IsDigit(c)) {
      break;
    }
    ++s_position;
  }
  CodeToken_Set(TOKEN_NUMBER, s_text + start, s_position - start, start, token);
}

static void Code_Phase1_ReadString(CodeToken* token) {
  char quote = s_text[s_position++];
  // The token's position is the first character after the quote. There are no escapes; the other
  // kind of quote is ordinary text.
  int32_t start = s_position;
  while (s_position < s_length && s_text[s_position] != quote) ++s_position;
  if (s_position < s_length) {
    CodeToken_Set(TOKEN_STRING, s_text + start, s_position - start, start, token);
    ++s_position;
  } else {
    // An unclosed string runs to the end of the padded text and drops its last character.
    int32_t length = s_length - start - 1;
    CodeToken_Set(TOKEN_STRING, s_text + start, length > 0 ? length : 0, start, token);
  }
}

static void Code_Phase1_ReadWord(CodeToken* token) {
  int32_t start = s_position;
  while (s_position < s_length && IsWordChar(s_text[s_position])) ++s_position;
  int32_t length = s_position - start;
  int32_t kind = TOKEN_IDENTIFIER;
  // The shortest keywords have 2 characters and the longest, globalvar, has 9; a keyword outside
  // that range needs these bounds changed too.
  if (length >= 2 && length <= 9) {
    for (const Keyword& keyword : kKeywords) {
      if (static_cast<int32_t>(strlen(keyword.word)) == length && memcmp(keyword.word, s_text + start, length) == 0) {
        kind = keyword.kind;
        break;
      }
    }
  }
  CodeToken_Set(kind, s_text + start, length, start, token);
}

// Must be tried before the one-character symbols, or <= would come out as < and then =.
static bool Code_Phase1_ReadTwoCharSymbol(CodeToken* token) {
  if (s_position + 2 > s_length) return false;
  for (const Symbol& symbol : kTwoCharSymbols) {
    if (symbol.text[0] == s_text[s_position] && symbol.text[1] == s_text[s_position + 1]) {
      CodeToken_Set(symbol.kind, s_text + s_position, 2, s_position, token);
      s_position += 2;
      return true;
    }
  }
  return false;
}

static void Code_Phase1_ReadOneCharSymbol(CodeToken* token) {
  int32_t kind = OneCharKind(s_text[s_position]);
  if (kind == TOKEN_UNKNOWN) {
    CodeToken_Set(TOKEN_UNKNOWN, nullptr, 0, s_position, token);
  } else {
    CodeToken_Set(kind, s_text + s_position, 1, s_position, token);
  }
  ++s_position;
}

void Code_Phase1_NextToken(CodeToken* token) {
  SkipBlanksAndComments();
  // The position stays at the end, so further calls keep giving the end token.
  if (s_position >= s_length) {
    CodeToken_Set(TOKEN_END, nullptr, 0, s_length, token);
    return;
  }
  char c = s_text[s_position];
  if (c == '$') {
    Code_Phase1_ReadHex(token);
  } else if (IsDigit(c) || (c == '.' && s_position + 1 < s_length && IsDigit(s_text[s_position + 1]))) {
    Code_Phase1_ReadNumber(token);
  } else if (IsWordStart(c)) {
    Code_Phase1_ReadWord(token);
  } else if (c == '"' || c == '\'') {
    Code_Phase1_ReadString(token);
  } else if (!Code_Phase1_ReadTwoCharSymbol(token)) {
    Code_Phase1_ReadOneCharSymbol(token);
  }
}

void CodeTokenList_Free(CodeTokenList* list) {
  for (int32_t i = 0; i < list->count; ++i) MemoryManager::Free(list->tokens[i].text);
  MemoryManager::Free(list->tokens);
  list->tokens = nullptr;
  list->count = 0;
  list->capacity = 0;
}

// Growing may move the array, so the returned pointer holds only until the next append. Capacity
// runs 0, 1, 4, 7, 10.
static CodeToken* CodeTokenList_Append(CodeTokenList* list) {
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity == 0 ? 1 : list->capacity + 3;
    list->tokens = static_cast<CodeToken*>(MEM_REALLOC(list->tokens, sizeof(CodeToken) * capacity));
    list->capacity = capacity;
  }
  CodeToken* token = &list->tokens[list->count++];
  *token = CodeToken{TOKEN_END, nullptr, 0};
  return token;
}

// A null text succeeds with an empty list, without even an end token, while an empty text gives a
// single end token.
bool Code_Phase1_TokenizeText(CCode* code, const char* text, CodeTokenList* list) {
  CodeTokenList_Free(list);
  if (text == nullptr) return true;
  size_t length = strlen(text);
  // Keeps the sizes below within int32_t: the largest accepted length plus padding and NUL is
  // 0x7FFFFF04.
  if (length > 0x7FFFFF00u) {
    Code_Compile_Error(code, 0, "Unexpected symbol.");
    return false;
  }
  // For a=1 the length is 3, padded is 6 and the buffer needs 7 bytes.
  int32_t padded = static_cast<int32_t>(length) + 3;
  if (padded + 1 > s_capacity) {
    s_text = static_cast<char*>(MEM_REALLOC(s_text, static_cast<size_t>(padded) + 1));
    s_capacity = padded + 1;
  }
  memcpy(s_text, text, length);
  // The fourth byte copied is the literal's own NUL.
  memcpy(s_text + length, "   ", 4);
  s_length = padded;
  s_position = 0;
  for (;;) {
    CodeToken* token = CodeTokenList_Append(list);
    Code_Phase1_NextToken(token);
    if (token->kind == TOKEN_END) return true;
    if (token->kind == TOKEN_UNKNOWN) {
      Code_Compile_Error(code, token->position, "Unexpected symbol.");
      return false;
    }
  }
}


bool Code_Phase1_Tokenize(CCode* code, CodeTokenList* list) {
  return Code_Phase1_TokenizeText(code, code != nullptr ? code->GetText() : nullptr, list);
}
