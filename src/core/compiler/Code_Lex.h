// Phase 1 of the script compiler: cuts source text into tokens. The token kinds double as the
// code tree's node kinds and as the operator codes of the value operators.
#pragma once
#include <cstdint>

class CCode;

enum CodeTokenKind : int32_t {
  TOKEN_UNKNOWN = -1,
  TOKEN_END = -2,
  TOKEN_IDENTIFIER = 0,
  TOKEN_NUMBER = 1,
  TOKEN_STRING = 2,
  TOKEN_CONSTANT = 5,  // resolved kinds (phase 2) and tree kinds
  TOKEN_FUNCTION = 6,
  TOKEN_VARIABLE = 7,
  TOKEN_BEGIN = 11,
  TOKEN_CLOSE = 12,
  TOKEN_IF = 13,
  TOKEN_THEN = 14,
  TOKEN_ELSE = 15,
  TOKEN_WHILE = 16,
  TOKEN_DO = 17,
  TOKEN_FOR = 18,
  TOKEN_UNTIL = 19,
  TOKEN_REPEAT = 20,
  TOKEN_EXIT = 21,
  TOKEN_BREAK = 22,
  TOKEN_CONTINUE = 23,
  TOKEN_WITH = 24,
  TOKEN_RETURN = 25,
  TOKEN_SWITCH = 26,
  TOKEN_CASE = 27,
  TOKEN_DEFAULT = 28,
  TOKEN_VAR = 29,
  TOKEN_GLOBALVAR = 30,
  TOKEN_ASSIGN = 101,
  TOKEN_ASSIGN_PLUS = 102,
  TOKEN_ASSIGN_MINUS = 103,
  TOKEN_ASSIGN_TIMES = 104,
  TOKEN_ASSIGN_DIVIDE = 105,
  TOKEN_OPEN = 106,
  TOKEN_CLOSE_PAREN = 107,
  TOKEN_SEMICOLON = 108,
  TOKEN_COMMA = 109,
  TOKEN_OPEN_BRACKET = 110,
  TOKEN_CLOSE_BRACKET = 111,
  TOKEN_DOT = 112,
  TOKEN_COLON = 113,
  TOKEN_ASSIGN_OR = 114,
  TOKEN_ASSIGN_AND = 115,
  TOKEN_ASSIGN_XOR = 116,
  TOKEN_AND = 201,
  TOKEN_OR = 202,
  TOKEN_NOT = 203,
  TOKEN_LESS = 204,
  TOKEN_LESS_EQUAL = 205,
  TOKEN_EQUAL = 206,
  TOKEN_NOT_EQUAL = 207,
  TOKEN_GREATER_EQUAL = 208,
  TOKEN_GREATER = 209,
  TOKEN_PLUS = 210,
  TOKEN_MINUS = 211,
  TOKEN_TIMES = 212,
  TOKEN_DIVIDE = 213,
  TOKEN_DIV = 214,
  TOKEN_MOD = 215,
  TOKEN_XOR = 216,
  TOKEN_BIT_OR = 217,
  TOKEN_BIT_AND = 218,
  TOKEN_BIT_XOR = 219,
  TOKEN_BIT_NOT = 220,
  TOKEN_SHIFT_LEFT = 221,
  TOKEN_SHIFT_RIGHT = 222,
};

struct CodeToken {
  int32_t kind;
  char* text;  // owned; null for the end token and for an unrecognised character
  int32_t position;
};

struct CodeTokenList {
  int32_t count = 0;
  int32_t capacity = 0;
  CodeToken* tokens = nullptr;
};

// Tokenizes the code's source text into list (emptied first). False after "Unexpected symbol.";
// the tokens read so far stay in the list.
bool Code_Phase1_Tokenize(CCode* code, CodeTokenList* list);
// The same over a plain text; errors are reported against code (which may be null in tools).
bool Code_Phase1_TokenizeText(CCode* code, const char* text, CodeTokenList* list);
void Code_Phase1_NextToken(CodeToken* token);
void CodeToken_Set(int32_t kind, const char* text, int32_t length, int32_t position, CodeToken* token);
void CodeTokenList_Free(CodeTokenList* list);
