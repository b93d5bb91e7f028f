/*
 * A recursive-descent parser that turns resolved tokens into a tree of CodeTreeNode values. The
 * parsing functions take a token index and a node to fill, and return the index after what they
 * consumed. Errors travel through the shared compile-error state, not the return value, so callers
 * test Failed() before going on. Statements descend into expressions, which pass through one
 * function per precedence level down to DotChain and Primary. Children lie by value in their
 * parent's array, so a finished subtree is moved by plain struct copy. Begin must run before any
 * parsing, as it sets the shared token list and clears the error.
 */
#include "core/compiler/Code_Parse.h"

#include <cstring>
#include <initializer_list>

#include "core/compiler/Code_Check.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"

// Treats node as raw memory: anything it owned is dropped, not freed. That is what lets callers
// copy a node away and then reuse its place.
void CodeTree_Init(CodeTreeNode* node, int32_t position) {
  memset(node, 0, sizeof(*node));
  node->kind = -1;
  node->position = position;
}

// Frees everything below the node but leaves kind, op, target and position as they were. The
// children need no free of their own, since they live in the parent's array.
void CodeTree_Clear(CodeTreeNode* node) {
  for (int32_t i = 0; i < node->count; ++i) CodeTree_Clear(&node->children[i]);
  MemoryManager::Free(node->children);
  ScriptValue_Free(&node->value);
  node->value = ScriptValue_Real(0);
  node->children = nullptr;
  node->count = 0;
}

// Makes a deep copy. dest is taken as raw memory, so a tree it still owned has to be cleared
// first.
void CodeTreeNode_Copy(CodeTreeNode* dest, const CodeTreeNode* source) {
  dest->kind = source->kind;
  dest->op = source->op;
  dest->target = source->target;
  dest->position = source->position;
  dest->value = ScriptValue_Real(0);
  ScriptValue_Copy(&dest->value, &source->value);
  dest->count = source->count;
  dest->children = nullptr;
  if (source->count > 0) {
    dest->children = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode) * source->count, true));
    for (int32_t i = 0; i < source->count; ++i) CodeTreeNode_Copy(&dest->children[i], &source->children[i]);
  }
}

// The array may move as it grows, so pointers to earlier children die here. Callers finish filling
// one child before adding the next.
CodeTreeNode* CodeTree_AddChild(CodeTreeNode* node, int32_t position) {
  node->children = static_cast<CodeTreeNode*>(MEM_REALLOC(node->children, sizeof(CodeTreeNode) * (node->count + 1)));
  CodeTreeNode* child = &node->children[node->count++];
  CodeTree_Init(child, position);
  return child;
}

namespace {

CCode* s_code = nullptr;
// Nesting of the construct being parsed; deeper programs are refused so that every later walk of
// the tree stays within the native stack.
constexpr int32_t kMaxNesting = 2000;
int32_t s_nesting = 0;

// Counts one level for the lifetime of a parsing call. An operand passes six binary levels and
// Primary, so each pair of parentheses costs 7: in a lone expression 284 nested pairs pass (7 *
// 285 = 1995) and 285 do not (2002). It only records the error; the caller must still test
// Failed().
struct Nest {
  explicit Nest(int32_t i) {
    if (++s_nesting > kMaxNesting && !Code_Compile_HasError()) Code_Compile_Error(s_code, PosAtOuter(i), "Stack overflow...");
  }
  ~Nest() { --s_nesting; }
  static int32_t PosAtOuter(int32_t i);
};
const ResolvedTokenList* s_tokens = nullptr;

// Reads past the end give the last token, so lookahead needs no bounds check. This relies on a
// non-empty list whose last token is TOKEN_END; otherwise loops that wait for the end would not
// stop.
const ResolvedToken& Tok(int32_t i) {
  if (i >= s_tokens->count) i = s_tokens->count - 1;
  return s_tokens->tokens[i];
}
int32_t KindAt(int32_t i) { return Tok(i).kind; }
int32_t PosAt(int32_t i) { return Tok(i).position; }

bool Failed() { return Code_Compile_HasError(); }
int32_t Nest::PosAtOuter(int32_t i) { return PosAt(i); }
void Error(int32_t i, const char* message) { Code_Compile_Error(s_code, PosAt(i), message); }

// Turns node into a binary node whose left child is what node held.
CodeTreeNode* MakeBinary(CodeTreeNode* node, uint32_t op) {
  // The struct copy moves ownership of the value and children to the left operand, and the Init
  // below then resets node without freeing them. node keeps its address, so the parent's array
  // stays valid. The caller fills the returned right operand.
  CodeTreeNode left = *node;
  int32_t position = node->position;
  CodeTree_Init(node, position);
  node->kind = TREE_BINARY;
  node->op = op;
  node->children = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode) * 2, true));
  node->count = 2;
  node->children[0] = left;
  CodeTree_Init(&node->children[1], position);
  return &node->children[1];
}

int32_t Statement(int32_t i, CodeTreeNode* node);
int32_t Expression(int32_t i, CodeTreeNode* node);
int32_t DotChain(int32_t i, CodeTreeNode* node);

// An argument or index list after its opening symbol: expressions separated by ",", up to the
// closing symbol; a "," directly before the closing symbol ends the list too.
template <typename OnItem>
int32_t List(int32_t i, CodeTreeNode* node, int32_t closeKind, const char* separatorError, const char* endError,
             OnItem onItem) {
  for (;;) {
    if (Failed()) return i;
    int32_t kind = KindAt(i);
    if (kind == closeKind) return i + 1;
    if (kind == TOKEN_END) {
      Error(i, endError);
      return i;
    }
    // Lets the caller refuse an item before a child is added for it; the callback reports its own
    // error.
    if (!onItem(i)) return i;
    i = Expression(i, CodeTree_AddChild(node, PosAt(i)));
    if (Failed()) return i;
    kind = KindAt(i);
    if (kind == TOKEN_COMMA) {
      ++i;
    } else if (kind == TOKEN_END) {
      Error(i, endError);
      return i;
    } else if (kind != closeKind) {
      Error(i, separatorError);
      return i;
    }
  }
}

int32_t Call(int32_t i, CodeTreeNode* node) {
  if (KindAt(i) != TOKEN_FUNCTION) {
    Error(i, "Function name expected.");
    return i;
  }
  int32_t start = i;
  node->kind = TREE_CALL;
  node->op = static_cast<uint32_t>(Tok(i).id);
  node->position = PosAt(i);
  ++i;
  if (KindAt(i) != TOKEN_OPEN) {
    Error(i, "Symbol ( expected.");
    return i;
  }
  i = List(i + 1, node, TOKEN_CLOSE_PAREN, "Symbol , or ) expected.", "Symbol ) expected.",
           [](int32_t) { return true; });
  if (Failed()) return i;
  // A negative expected count accepts any number of arguments up to kMaxCallArguments. The error
  // points at the function name, not at the closing parenthesis.
  int32_t expected = Code_Function_ArgCount(Tok(start).id);
  if (node->count > kMaxCallArguments || (expected >= 0 && node->count != expected))
    Error(start, "Wrong number of arguments to function or script.");
  return i;
}

int32_t Variable(int32_t i, CodeTreeNode* node) {
  if (KindAt(i) != TOKEN_VARIABLE) {
    Error(i, "Variable name expected.");
    return i;
  }
  node->kind = TREE_VARIABLE;
  node->op = static_cast<uint32_t>(Tok(i).id);
  node->position = PosAt(i);
  // Child 0 is always the target, here a placeholder that DotChain replaces when a dot precedes
  // the name. Indexes follow from child 1 on.
  CodeTreeNode* target = CodeTree_AddChild(node, PosAt(i));
  target->kind = TREE_CONSTANT;
  target->value = ScriptValue_Real(kTargetImplicit);
  ++i;
  if (KindAt(i) != TOKEN_OPEN_BRACKET) return i;
  return List(i + 1, node, TOKEN_CLOSE_BRACKET, "Symbol , or ] expected.", "Symbol ] expected.", [node](int32_t at) {
    // The count includes the target: it is 1 before the first index and 2 before the second, so a
    // third index meets 3 and is refused.
    if (node->count < 3) return true;
    Error(at, "Only 1- and 2-dimensional arrays are supported.");
    return false;
  });
}

int32_t Primary(int32_t i, CodeTreeNode* node) {
  Nest nest(i);
  if (Failed()) return i;
  const ResolvedToken& token = Tok(i);
  node->position = token.position;
  switch (token.kind) {
    case TOKEN_CONSTANT:
      node->kind = TREE_CONSTANT;
      ScriptValue_Copy(&node->value, &token.value);
      return i + 1;
    case TOKEN_FUNCTION:
      return Call(i, node);
    case TOKEN_VARIABLE:
      return Variable(i, node);
    case TOKEN_OPEN:
      // Parses into the same node, so parentheses shape the tree but leave no node of their own.
      i = Expression(i + 1, node);
      if (Failed()) return i;
      if (KindAt(i) != TOKEN_CLOSE_PAREN) {
        Error(i, "Symbol ) expected.");
        return i;
      }
      return i + 1;
    case TOKEN_NOT:
    case TOKEN_PLUS:
    case TOKEN_MINUS:
    case TOKEN_BIT_NOT:
      node->kind = TREE_UNARY;
      node->op = static_cast<uint32_t>(token.kind);
      // The operand is a dot chain, not a full expression, so a unary operator binds tighter than
      // any binary one: -a.b * c is (-(a.b)) * c.
      return DotChain(i + 1, CodeTree_AddChild(node, PosAt(i + 1)));
    default:
      Error(i, "Unexpected symbol in expression.");
      return i;
  }
}

// Builds the chain inside out: for a.b.c the node ends as c, with b as its target, which has a as
// its own target.
int32_t DotChain(int32_t i, CodeTreeNode* node) {
  i = Primary(i, node);
  int32_t chain = 0;
  while (!Failed() && KindAt(i) == TOKEN_DOT) {
    ++chain;
    // Each dot deepens the tree without any recursion here, so the level is counted by hand and
    // given back at the end.
    if (++s_nesting > kMaxNesting) {
      Error(i, "Stack overflow...");
      break;
    }
    CodeTreeNode target = *node;
    CodeTree_Init(node, PosAt(i + 1));
    i = Variable(i + 1, node);
    // Variable failed before adding its target child, so the part parsed so far has no place in
    // the tree and must be freed here.
    if (node->count == 0) {
      CodeTree_Clear(&target);
      break;
    }
    // Frees the implicit target before the real one is moved over it.
    CodeTree_Clear(&node->children[0]);
    node->children[0] = target;
  }
  s_nesting -= chain;
  return i;
}

using Level = int32_t (*)(int32_t, CodeTreeNode*);

// Parses one left-associative level. For a - b - c, node first holds a, then (a - ?), and at the
// second operator that whole node becomes the left side of a new one, giving (a - b) - c.
int32_t BinaryLevel(int32_t i, CodeTreeNode* node, Level next, std::initializer_list<int32_t> ops) {
  Nest nest(i);
  i = next(i, node);
  int32_t chain = 0;
  for (;;) {
    if (Failed()) break;
    int32_t kind = KindAt(i);
    bool match = false;
    for (int32_t op : ops) match = match || op == kind;
    if (!match) break;
    // Each link of a chain deepens the tree by one.
    ++chain;
    ++s_nesting;
    if (s_nesting > kMaxNesting) {
      Error(i, "Stack overflow...");
      break;
    }
    i = next(i + 1, MakeBinary(node, static_cast<uint32_t>(kind)));
  }
  s_nesting -= chain;
  return i;
}

int32_t Term(int32_t i, CodeTreeNode* node) {
  return BinaryLevel(i, node, DotChain, {TOKEN_TIMES, TOKEN_DIVIDE, TOKEN_DIV, TOKEN_MOD});
}
int32_t Sum(int32_t i, CodeTreeNode* node) { return BinaryLevel(i, node, Term, {TOKEN_PLUS, TOKEN_MINUS}); }
int32_t Shift(int32_t i, CodeTreeNode* node) {
  return BinaryLevel(i, node, Sum, {TOKEN_SHIFT_LEFT, TOKEN_SHIFT_RIGHT});
}
// The three operators share one level and group from the left: a | b & c is (a | b) & c. They bind
// tighter than comparisons, unlike in C, so a & 1 == 0 is (a & 1) == 0.
int32_t Bitwise(int32_t i, CodeTreeNode* node) {
  return BinaryLevel(i, node, Shift, {TOKEN_BIT_OR, TOKEN_BIT_AND, TOKEN_BIT_XOR});
}
// Inside an expression = compares, and the node keeps TOKEN_ASSIGN as its op, so users of the tree
// must treat it like TOKEN_EQUAL.
int32_t Compare(int32_t i, CodeTreeNode* node) {
  return BinaryLevel(i, node, Bitwise,
                     {TOKEN_ASSIGN, TOKEN_EQUAL, TOKEN_LESS, TOKEN_LESS_EQUAL, TOKEN_NOT_EQUAL, TOKEN_GREATER_EQUAL,
                      TOKEN_GREATER});
}
// These share one level too: a or b and c is (a or b) and c.
int32_t Expression(int32_t i, CodeTreeNode* node) {
  return BinaryLevel(i, node, Compare, {TOKEN_AND, TOKEN_OR, TOKEN_XOR});
}

int32_t Expect(int32_t i, int32_t kind, const char* message) {
  if (Failed()) return i;
  if (KindAt(i) != kind) {
    Error(i, message);
    return i;
  }
  return i + 1;
}

int32_t Optional(int32_t i, int32_t kind) { return (!Failed() && KindAt(i) == kind) ? i + 1 : i; }

// Statements until the closing brace; i is after the opening one.
int32_t Body(int32_t i, CodeTreeNode* node) {
  for (;;) {
    if (Failed()) return i;
    if (KindAt(i) == TOKEN_CLOSE) return i + 1;
    if (KindAt(i) == TOKEN_END) {
      Error(i, "Symbol  } expected.");
      return i;
    }
    i = Statement(i, CodeTree_AddChild(node, PosAt(i)));
  }
}

int32_t Declaration(int32_t i, CodeTreeNode* node) {
  // Commas are optional, so any variable names that follow directly are declared as well; a
  // semicolon or another kind of token ends the list.
  while (!Failed() && KindAt(i) == TOKEN_VARIABLE) {
    if (Tok(i).id < kVariableUserBase) {
      Error(i, "Cannot redeclare a builtin variable.");
      return i;
    }
    CodeTreeNode* name = CodeTree_AddChild(node, PosAt(i));
    name->kind = TREE_CONSTANT;
    name->op = static_cast<uint32_t>(Tok(i).id);
    i = Optional(i + 1, TOKEN_COMMA);
  }
  return i;
}

int32_t Assignment(int32_t i, CodeTreeNode* node) {
  node->kind = TREE_ASSIGN;
  int32_t start = i;
  CodeTreeNode* target = CodeTree_AddChild(node, PosAt(i));
  // Parsed as a dot chain because Expression would take the = for a comparison. In x = a = b only
  // the first = assigns, and x gets the result of a = b.
  i = DotChain(i, target);
  if (Failed()) return i;
  if (target->kind != TREE_VARIABLE) {
    Error(start, "Variable name expected.");
    return i;
  }
  int32_t kind = KindAt(i);
  switch (kind) {
    case TOKEN_ASSIGN:
    case TOKEN_ASSIGN_PLUS:
    case TOKEN_ASSIGN_MINUS:
    case TOKEN_ASSIGN_TIMES:
    case TOKEN_ASSIGN_DIVIDE:
    case TOKEN_ASSIGN_OR:
    case TOKEN_ASSIGN_AND:
    case TOKEN_ASSIGN_XOR:
      break;
    default:
      Error(i, "Assignment operator expected.");
      return i;
  }
  node->op = static_cast<uint32_t>(kind);
  return Expression(i + 1, CodeTree_AddChild(node, PosAt(i + 1)));
}

int32_t StatementBody(int32_t i, CodeTreeNode* node) {
  int32_t kind = KindAt(i);
  node->position = PosAt(i);
  // Nodes started at a keyword report the position of the token after it.
  auto keyword = [&]() {
    node->kind = kind;
    node->position = PosAt(i + 1);
    return i + 1;
  };
  auto expr = [&](int32_t at) { return Expression(at, CodeTree_AddChild(node, PosAt(at))); };
  auto stmt = [&](int32_t at) { return Failed() ? at : Statement(at, CodeTree_AddChild(node, PosAt(at))); };
  switch (kind) {
    case TOKEN_FUNCTION:
      return Call(i, node);
    case TOKEN_BEGIN:
      i = keyword();
      node->kind = TREE_BLOCK;
      return Body(i, node);
    case TOKEN_IF:
      i = expr(keyword());
      i = stmt(Optional(i, TOKEN_THEN));
      // The then-statement has already consumed its semicolons, so an else after "a = 1;" is still
      // found. With nested ifs the innermost one takes the else.
      if (!Failed() && KindAt(i) == TOKEN_ELSE) i = stmt(i + 1);
      return i;
    case TOKEN_WHILE:
      i = expr(keyword());
      return stmt(Optional(i, TOKEN_DO));
    case TOKEN_DO:
      i = stmt(keyword());
      i = Expect(i, TOKEN_UNTIL, "Keyword until expected.");
      return Failed() ? i : expr(i);
    case TOKEN_FOR:
      // The children are, in order, the initial statement, the condition, the step and the body.
      i = Expect(keyword(), TOKEN_OPEN, "Symbol ( expected.");
      i = stmt(i);
      i = Optional(i, TOKEN_SEMICOLON);
      if (Failed()) return i;
      i = Optional(expr(i), TOKEN_SEMICOLON);
      i = stmt(i);
      i = Expect(i, TOKEN_CLOSE_PAREN, "Symbol ) expected.");
      return stmt(i);
    case TOKEN_REPEAT:
      return stmt(expr(keyword()));
    case TOKEN_EXIT:
    case TOKEN_BREAK:
    case TOKEN_CONTINUE:
      return keyword();
    case TOKEN_WITH:
      i = expr(keyword());
      return stmt(Optional(i, TOKEN_DO));
    case TOKEN_RETURN:
      return expr(keyword());
    case TOKEN_SWITCH:
      i = expr(keyword());
      // Labels and statements become siblings after child 0, the switched value. For switch (x) {
      // case 1: a = 2; break; } the children are x, the case, the assignment and the break.
      i = Expect(i, TOKEN_BEGIN, "Symbol {  expected.");
      return Failed() ? i : Body(i, node);
    case TOKEN_CASE:
      i = expr(keyword());
      return Expect(i, TOKEN_COLON, "Symbol : expected.");
    case TOKEN_DEFAULT:
      return Expect(keyword(), TOKEN_COLON, "Symbol : expected.");
    case TOKEN_VAR:
    case TOKEN_GLOBALVAR:
      return Declaration(keyword(), node);
    case TOKEN_SEMICOLON:
      node->kind = TREE_EMPTY_STATEMENT;
      return i + 1;
    case TOKEN_END:
      Error(i, "Unexpected end of code reached.");
      return i;
    default:
      return Assignment(i, node);
  }
}

int32_t Statement(int32_t i, CodeTreeNode* node) {
  Nest nest(i);
  if (Failed()) return i;
  i = StatementBody(i, node);
  while (!Failed() && KindAt(i) == TOKEN_SEMICOLON) ++i;
  return i;
}

// root is initialised without being freed, so an old tree must be cleared first. The token list is
// borrowed and has to outlive the parse.
void Begin(CCode* code, const ResolvedTokenList* tokens, CodeTreeNode* root) {
  s_code = code;
  s_tokens = tokens;
  s_nesting = 0;
  Code_Compile_ClearError();
  CodeTree_Init(root, 0);
}

}  // namespace

// On failure root keeps whatever was built, and CodeTree_Clear releases it.
bool Code_Phase3_ParseProgram(CCode* code, const ResolvedTokenList* tokens, CodeTreeNode* root) {
  Begin(code, tokens, root);
  if (tokens->count == 0 || KindAt(0) == TOKEN_END) {
    root->kind = TREE_EMPTY_PROGRAM;
    return true;
  }
  // Code that opens with a brace must be that one block: tokens after its closing brace are an
  // error.
  if (KindAt(0) == TOKEN_BEGIN) {
    int32_t i = Statement(0, root);
    if (!Failed() && KindAt(i) != TOKEN_END) Error(i, "Program ends before end of the code.");
  } else {
    // Otherwise the statements are gathered under a block node made here, so a = 1; b = 2 gives a
    // block with two children.
    root->kind = TREE_BLOCK;
    root->position = PosAt(0);
    int32_t i = 0;
    while (!Failed() && KindAt(i) != TOKEN_END) i = Statement(i, CodeTree_AddChild(root, PosAt(i)));
  }
  return !Failed();
}

bool Code_Phase3_ParseExpression(CCode* code, const ResolvedTokenList* tokens, CodeTreeNode* root) {
  Begin(code, tokens, root);
  if (tokens->count == 0 || KindAt(0) == TOKEN_END) {
    // Empty code counts as a constant, with the value left as CodeTree_Init zeroed it.
    root->kind = TREE_CONSTANT;
    return true;
  }
  Expression(0, root);
  return !Failed();
}
