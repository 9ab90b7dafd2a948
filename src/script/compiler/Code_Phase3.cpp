/*
 * Builds a syntax tree of parse nodes from the resolved items by recursive descent. Each rule
 * takes the index of its first item and the node to fill, and returns the index just past what it
 * read. An error goes through the compile-error record; every caller tests the flag after each
 * sub-rule and returns the failing index at once. Statements and factors count their nesting in a
 * file-level counter capped by CODE_MAX_DEPTH. Each entry clears that counter and the error flag
 * first, and at the end the finished tree is checked against CODE_MAX_TREE_HEIGHT. When a program
 * is streamed to a sink, each top-level statement is checked instead.
 */
#include "script/compiler/Code_Phase3.h"

#include "base/MemoryManager.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Nesting level of the rule being read (statements and factors).
int32_t s_Depth = 0;

// A program read statement by statement (Code_Phase3_ParseProgramStreamed):
// where each top-level statement goes, and the position of the too-tall node
// its check found last (-1 for none).
const SStatementSink* s_Sink = nullptr;
int32_t s_TooTallAt = -1;

// Lowered on every return path, so an early error return still restores the count.
struct DepthGuard {
    DepthGuard() { s_Depth++; }
    ~DepthGuard() { s_Depth--; }
};

// Items past the end of the list read as the end item, so a list without
// its end item can never be read out of bounds.
inline int32_t KindAt(const SResolvedList* items, int32_t i)
{
    return (i >= 0 && i < items->count) ? items->items[i].kind : TOKEN_END;
}

// Clamped to the first or last item, so an error at an index past the end reports the last item's
// position; an empty list gives 0.
inline int32_t PosAt(const SResolvedList* items, int32_t i)
{
    if (items->count <= 0) return 0;
    if (i < 0) i = 0;
    if (i >= items->count) i = items->count - 1;
    return items->items[i].position;
}

inline bool Failed()
{
    return Code_Compile_ErrorFlag();
}

// Returns i unchanged so that rules can return it directly; the callers stop because Failed()
// reads the compile-error flag.
int32_t Fail(CCode* code, const SResolvedList* items, int32_t i, const char* message)
{
    Code_Compile_Error(code, PosAt(items, i), message);
    return i;
}

// Overwrites without freeing, so it is only for fresh nodes or nodes whose contents were moved
// out; Code_ResetNode frees first.
void InitNode(SParseNode* node, int32_t position)
{
    std::memset((void*)node, 0, sizeof(*node));
    node->kind = NODE_EMPTY;
    node->position = position;
}


bool IsOneOf(int32_t kind, const int32_t* kinds, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (kinds[i] == kind) return true;
    return false;
}

// The node read so far becomes the left child of a new binary node that
// takes its place.
void WrapBinary(SParseNode* node, int32_t op, int32_t position)
{
    // The node is moved bitwise into child 0, its children array with it, so nothing is copied or
    // freed. BinaryLevel adds the right operand as child 1.
    SParseNode left = *node;
    InitNode(node, position);
    node->kind = NODE_BINARY;
    node->id = op;
    node->children = (SParseNode*)MemoryManager_Alloc(2 * sizeof(SParseNode));
    node->childCapacity = 2;
    node->children[0] = left;
    node->childCount = 1;
}

typedef int32_t (*RuleFn)(CCode*, const SResolvedList*, int32_t, SParseNode*);

// One left-associative level of binary operators.
int32_t BinaryLevel(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node, RuleFn next,
                    const int32_t* ops, int32_t nops)
{
    int32_t start = PosAt(items, i);
    i = next(code, items, i, node);
    if (Failed()) return i;
    while (IsOneOf(KindAt(items, i), ops, nops)) {
        WrapBinary(node, KindAt(items, i), start);
        i++;
        // The right operand is positioned at the item after the operator.
        SParseNode* right = Code_Phase3_AddChild(node, PosAt(items, i));
        i = next(code, items, i, right);
        if (Failed()) return i;
    }
    return i;
}

// The first node found below the height limit, walking the tree without
// recursion (last children first) from `root` at the given depth; null when
// there is none. The walk's stack keeps its room from one walk to the next
// (a long script is walked once per statement), unless a walk made it large.
const SParseNode* FindTooTall(const SParseNode* root, int32_t depth)
{
    // One stack is shared by every walk, emptied at the start of each.
    static std::vector<std::pair<const SParseNode*, int32_t>> stack;
    constexpr size_t KEPT_ROOM = 1024;
    stack.clear();
    stack.emplace_back(root, depth);
    const SParseNode* found = nullptr;
    while (!stack.empty()) {
        auto [node, at] = stack.back();
        stack.pop_back();
        if (at > CODE_MAX_TREE_HEIGHT) {
            found = node;
            break;
        }
        for (int32_t i = 0; i < node->childCount; i++) stack.emplace_back(&node->children[i], at + 1);
    }
    // A stack that grew past KEPT_ROOM is released here instead of kept.
    if (stack.capacity() > KEPT_ROOM) std::vector<std::pair<const SParseNode*, int32_t>>().swap(stack);
    return found;
}

// Checks the finished tree's height; reports the first node found below the
// limit.
void CheckHeight(CCode* code, const SParseNode* root)
{
    // The root counts as depth 1.
    if (const SParseNode* node = FindTooTall(root, 1))
        Code_Compile_Error(code, node->position, "Expression too complex.");
}

// A top-level statement of a program read statement by statement, once read:
// checked for height as the whole tree would be (the walk of the whole tree
// meets the last too-tall statement first), then handed to the sink and
// dropped. Once a statement is too tall the compile fails, so the ones after
// are only checked.
void TakeStatement(SParseNode* program, SParseNode* statement)
{
    // A top-level statement is a child of the program root, so it starts at depth 2. Resetting it
    // frees its subtree, and the count decrement drops the slot, which is the last one because
    // AddChild has just made it. The program node therefore holds at most one statement at a time.
    if (const SParseNode* node = FindTooTall(statement, 2)) s_TooTallAt = node->position;
    else if (s_TooTallAt < 0) s_Sink->statement(s_Sink->context, statement);
    Code_ResetNode(statement, statement->position);
    program->childCount--;
}

// Precedence from loosest: these, then relations, bitwise, shifts, additive and multiplicative.
// "=" is also a relation: once an assignment has taken its own operator, any "=" inside the
// expression compares.
const int32_t OPS_EXPRESSION[] = {TOKEN_AND, TOKEN_OR, TOKEN_XOR};
const int32_t OPS_RELATION[] = {TOKEN_ASSIGN, TOKEN_LESS, TOKEN_LESSEQUAL, TOKEN_EQUAL,
                                TOKEN_NOTEQUAL, TOKEN_GREATEREQUAL, TOKEN_GREATER};
const int32_t OPS_BITWISE[] = {TOKEN_BITOR, TOKEN_BITAND, TOKEN_BITXOR};
const int32_t OPS_SHIFT[] = {TOKEN_SHIFTLEFT, TOKEN_SHIFTRIGHT};
const int32_t OPS_ADDITIVE[] = {TOKEN_PLUS, TOKEN_MINUS};
const int32_t OPS_TERM[] = {TOKEN_TIMES, TOKEN_DIVIDE, TOKEN_DIV, TOKEN_MOD};
const int32_t OPS_ASSIGN[] = {TOKEN_ASSIGN,      TOKEN_ASSIGNPLUS,   TOKEN_ASSIGNMINUS,
                              TOKEN_ASSIGNTIMES, TOKEN_ASSIGNDIVIDE, TOKEN_ASSIGNOR,
                              TOKEN_ASSIGNAND,   TOKEN_ASSIGNXOR};

#define COUNT_OF(a) ((int32_t)(sizeof(a) / sizeof((a)[0])))

// A keyword statement: the node's kind, positioned at the item after the
// keyword.
void StartKeyword(const SResolvedList* items, int32_t i, SParseNode* node, int32_t kind)
{
    // PosAt clamps, so a keyword at the very end takes its own item's position.
    node->kind = kind;
    node->position = PosAt(items, i + 1);
}

} // namespace

void Code_ResetNode(SParseNode* node, int32_t position)
{
    Code_FreeTree(node, false);
    InitNode(node, position);
}

// Room doubles from 2: 2, 4, 8. The realloc may move the array, so a child pointer from an earlier
// call on the same node must not be used after a later one.
SParseNode* Code_Phase3_AddChild(SParseNode* node, int32_t position)
{
    if (node->childCount >= node->childCapacity) {
        int32_t room = node->childCapacity < 2 ? 2 : node->childCapacity * 2;
        node->children = (SParseNode*)MemoryManager_Realloc(node->children, (size_t)room * sizeof(SParseNode));
        node->childCapacity = room;
    }
    SParseNode* child = &node->children[node->childCount++];
    InitNode(child, position);
    return child;
}

// A deep copy, with the value through SValue_Assign. The target is overwritten without freeing, so
// it must hold nothing.
void Code_Phase3_CopyNode(SParseNode* target, const SParseNode* source)
{
    InitNode(target, source->position);
    target->kind = source->kind;
    target->id = source->id;
    target->instance = source->instance;
    SValue_Assign(&target->value, &source->value);
    for (int32_t i = 0; i < source->childCount; i++) {
        SParseNode* child = Code_Phase3_AddChild(target, source->children[i].position);
        Code_Phase3_CopyNode(child, &source->children[i]);
    }
}

// Iterative, with its own local stack. A single node has height 1.
int32_t Code_Phase3_TreeHeight(const SParseNode* root)
{
    int32_t height = 0;
    std::vector<std::pair<const SParseNode*, int32_t>> stack;
    stack.emplace_back(root, 1);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > height) height = depth;
        for (int32_t i = 0; i < node->childCount; i++) stack.emplace_back(&node->children[i], depth + 1);
    }
    return height;
}

// ---- Programs and statements ----

int32_t Code_Phase3_Program(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    if (KindAt(items, i) == TOKEN_END) {
        node->kind = NODE_EMPTYPROGRAM;
        return i;
    }
    if (KindAt(items, i) == TOKEN_BEGIN) {
        i = Code_Phase3_Block(code, items, i, node);
        if (Failed()) return i;
        if (KindAt(items, i) != TOKEN_END) return Fail(code, items, i, "Program ends before end of the code.");
        return i;
    }
    node->kind = NODE_BLOCK;
    while (KindAt(items, i) != TOKEN_END) {
        SParseNode* child = Code_Phase3_AddChild(node, PosAt(items, i));
        i = Code_Phase3_Statement(code, items, i, child);
        if (Failed()) return i;
        // With a sink, each statement is handed over and removed as soon as it is read.
        if (s_Sink) TakeStatement(node, child);
    }
    return i;
}

int32_t Code_Phase3_Statement(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    // The node is reset first, so it may hold an earlier tree. The depth is tested after the guard
    // has raised it.
    DepthGuard guard;
    Code_ResetNode(node, PosAt(items, i));
    if (s_Depth > CODE_MAX_DEPTH) return Fail(code, items, i, "Code nested too deeply.");

    int32_t kind = KindAt(items, i);
    switch (kind) {
    case RESOLVED_CALL: i = Code_Phase3_Call(code, items, i, node); break;
    case TOKEN_BEGIN: i = Code_Phase3_Block(code, items, i, node); break;
    case TOKEN_IF: i = Code_Phase3_If(code, items, i, node); break;
    case TOKEN_WHILE: i = Code_Phase3_While(code, items, i, node); break;
    case TOKEN_DO: i = Code_Phase3_Do(code, items, i, node); break;
    case TOKEN_FOR: i = Code_Phase3_For(code, items, i, node); break;
    case TOKEN_REPEAT: i = Code_Phase3_Repeat(code, items, i, node); break;
    case TOKEN_EXIT:
    case TOKEN_BREAK:
    case TOKEN_CONTINUE:
        node->kind = kind;
        i++;
        break;
    case TOKEN_WITH: i = Code_Phase3_With(code, items, i, node); break;
    case TOKEN_RETURN: i = Code_Phase3_Return(code, items, i, node); break;
    case TOKEN_SWITCH: i = Code_Phase3_Switch(code, items, i, node); break;
    case TOKEN_CASE: i = Code_Phase3_Case(code, items, i, node); break;
    case TOKEN_DEFAULT: i = Code_Phase3_Default(code, items, i, node); break;
    case TOKEN_VAR: i = Code_Phase3_Var(code, items, i, node); break;
    case TOKEN_GLOBALVAR: i = Code_Phase3_GlobalVar(code, items, i, node); break;
    // A lone ';' leaves the node empty, and the loop below consumes it.
    case TOKEN_SEMICOLON: break;
    // An end item here means a statement was required but the text ran out.
    case TOKEN_END: return Fail(code, items, i, "Unexpected end of code reached.");
    // Every other item starts an assignment, so a bare expression such as "5" fails there with
    // "Variable name expected."
    default: i = Code_Phase3_Assignment(code, items, i, node); break;
    }
    if (Failed()) return i;
    while (KindAt(items, i) == TOKEN_SEMICOLON) i++;
    return i;
}

// Item i is the opening brace; the index returned is past the closing one.
int32_t Code_Phase3_Block(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_BLOCK);
    i++;
    while (KindAt(items, i) != TOKEN_BLOCKEND) {
        if (KindAt(items, i) == TOKEN_END) return Fail(code, items, i, "Symbol  } expected.");
        SParseNode* child = Code_Phase3_AddChild(node, PosAt(items, i));
        i = Code_Phase3_Statement(code, items, i, child);
        if (Failed()) return i;
    }
    return i + 1;
}

int32_t Code_Phase3_If(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_IF);
    i++;
    i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    // "then" is optional, as is "do" after while and with.
    if (KindAt(items, i) == TOKEN_THEN) i++;
    i = Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    // An else goes to the nearest if, since the innermost statement reads it first.
    if (KindAt(items, i) == TOKEN_ELSE) {
        i++;
        i = Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    }
    return i;
}

int32_t Code_Phase3_While(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_WHILE);
    i++;
    i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) == TOKEN_DO) i++;
    return Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
}

// Children in order: body, then condition.
int32_t Code_Phase3_Do(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_DO);
    i++;
    i = Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) != TOKEN_UNTIL) return Fail(code, items, i, "Keyword until expected.");
    i++;
    return Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
}

// Four children in order: the initial statement, the condition, the step statement and the body.
int32_t Code_Phase3_For(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_FOR);
    i++;
    if (KindAt(items, i) != TOKEN_OPEN) return Fail(code, items, i, "Symbol ( expected.");
    i++;
    i = Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) == TOKEN_SEMICOLON) i++;
    i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) == TOKEN_SEMICOLON) i++;
    i = Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) != TOKEN_CLOSE) return Fail(code, items, i, "Symbol ) expected.");
    i++;
    return Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
}

// Children: the count expression, then the body.
int32_t Code_Phase3_Repeat(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_REPEAT);
    i++;
    i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    return Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
}

int32_t Code_Phase3_With(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_WITH);
    i++;
    i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) == TOKEN_DO) i++;
    return Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
}

// An expression always follows, so a bare "return;" fails in Factor with "Unexpected symbol in
// expression."
int32_t Code_Phase3_Return(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_RETURN);
    i++;
    return Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
}

// After the selector, the statements of the braces become direct children. Case and default labels
// are ordinary statements among them, with no body of their own.
int32_t Code_Phase3_Switch(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_SWITCH);
    i++;
    i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) != TOKEN_BEGIN) return Fail(code, items, i, "Symbol {  expected.");
    i++;
    while (KindAt(items, i) != TOKEN_BLOCKEND) {
        if (KindAt(items, i) == TOKEN_END) return Fail(code, items, i, "Symbol  } expected.");
        i = Code_Phase3_Statement(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
        if (Failed()) return i;
    }
    return i + 1;
}

// Only the label's value is read; the statements after it become its siblings in the switch.
int32_t Code_Phase3_Case(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_CASE);
    i++;
    i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    if (KindAt(items, i) != TOKEN_COLON) return Fail(code, items, i, "Symbol : expected.");
    return i + 1;
}

int32_t Code_Phase3_Default(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    StartKeyword(items, i, node, NODE_DEFAULT);
    i++;
    if (KindAt(items, i) != TOKEN_COLON) return Fail(code, items, i, "Symbol : expected.");
    return i + 1;
}

namespace {

// The names of a var or globalvar statement: variables, each optionally
// followed by a comma, up to the first item that is not a variable.
int32_t DeclareNames(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node, int32_t kind)
{
    StartKeyword(items, i, node, kind);
    i++;
    while (KindAt(items, i) == RESOLVED_VARIABLE) {
        int32_t slot = items->items[i].id;
        if (slot < VARIABLE_SLOT_USER) return Fail(code, items, i, "Cannot redeclare a builtin variable.");
        SParseNode* name = Code_Phase3_AddChild(node, PosAt(items, i));
        name->kind = NODE_CONSTANT;
        name->id = slot;
        i++;
        if (KindAt(items, i) == TOKEN_COMMA) i++;
    }
    return i;
}

} // namespace

int32_t Code_Phase3_Var(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    return DeclareNames(code, items, i, node, NODE_VAR);
}

int32_t Code_Phase3_GlobalVar(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    return DeclareNames(code, items, i, node, NODE_GLOBALVAR);
}

// Children: the target and then the value; the id is the operator's token kind. The target is read
// as a point access, so "a.b[1] += 2" is accepted, but a call or constant target fails.
int32_t Code_Phase3_Assignment(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    node->kind = NODE_ASSIGN;
    node->position = PosAt(items, i);
    i = Code_Phase3_Dotted(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    if (Failed()) return i;
    // The error is reported at the item after the target.
    if (node->children[0].kind != NODE_VARIABLE) return Fail(code, items, i, "Variable name expected.");
    int32_t op = KindAt(items, i);
    if (!IsOneOf(op, OPS_ASSIGN, COUNT_OF(OPS_ASSIGN))) return Fail(code, items, i, "Assignment operator expected.");
    node->id = op;
    i++;
    return Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
}

// ---- Expressions ----

int32_t Code_Phase3_Expression(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    // Each level reads its operands with the next, tighter one, so "a < b | c" is a < (b | c) and
    // "a + b << 1" is (a + b) << 1.
    return BinaryLevel(code, items, i, node, Code_Phase3_Relation, OPS_EXPRESSION, COUNT_OF(OPS_EXPRESSION));
}

int32_t Code_Phase3_Relation(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    return BinaryLevel(code, items, i, node, Code_Phase3_Bitwise, OPS_RELATION, COUNT_OF(OPS_RELATION));
}

int32_t Code_Phase3_Bitwise(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    return BinaryLevel(code, items, i, node, Code_Phase3_Shift, OPS_BITWISE, COUNT_OF(OPS_BITWISE));
}

int32_t Code_Phase3_Shift(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    return BinaryLevel(code, items, i, node, Code_Phase3_Additive, OPS_SHIFT, COUNT_OF(OPS_SHIFT));
}

int32_t Code_Phase3_Additive(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    return BinaryLevel(code, items, i, node, Code_Phase3_Term, OPS_ADDITIVE, COUNT_OF(OPS_ADDITIVE));
}

int32_t Code_Phase3_Term(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    return BinaryLevel(code, items, i, node, Code_Phase3_Dotted, OPS_TERM, COUNT_OF(OPS_TERM));
}

// Example "a.b.c": a is read; then b takes a as its instance (child 0); then c takes (a.b). The
// self-instance placeholder that Variable adds is freed and replaced by the access read so far.
int32_t Code_Phase3_Dotted(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    i = Code_Phase3_Factor(code, items, i, node);
    if (Failed()) return i;
    while (KindAt(items, i) == TOKEN_DOT) {
        i++;
        // The access read so far becomes the instance of the variable after
        // the point, which takes its place.
        SParseNode left = *node;
        // Not freed: its contents now live in left.
        InitNode(node, PosAt(items, i));
        i = Code_Phase3_Variable(code, items, i, node);
        if (Failed()) {
            // left is no longer in the tree, so only this call can free it.
            Code_FreeTree(&left, false);
            return i;
        }
        Code_FreeTree(&node->children[0], false);
        node->children[0] = left;
    }
    return i;
}

int32_t Code_Phase3_Factor(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    // The node is not reset here: callers pass a fresh child, or the same node for a parenthesized
    // expression.
    DepthGuard guard;
    if (s_Depth > CODE_MAX_DEPTH) return Fail(code, items, i, "Code nested too deeply.");
    node->position = PosAt(items, i);
    int32_t kind = KindAt(items, i);
    switch (kind) {
    case RESOLVED_CONSTANT:
        node->kind = NODE_CONSTANT;
        SValue_Assign(&node->value, Code_Phase2_Value(items, i));
        return i + 1;
    case RESOLVED_CALL:
        return Code_Phase3_Call(code, items, i, node);
    case RESOLVED_VARIABLE:
        return Code_Phase3_Variable(code, items, i, node);
    case TOKEN_OPEN:
        // Parentheses make no node of their own; the inner expression fills this node.
        i = Code_Phase3_Expression(code, items, i + 1, node);
        if (Failed()) return i;
        if (KindAt(items, i) != TOKEN_CLOSE) return Fail(code, items, i, "Symbol ) expected.");
        return i + 1;
    case TOKEN_NOT:
    case TOKEN_PLUS:
    case TOKEN_MINUS:
    case TOKEN_BITNEGATE:
        // The operand is a whole point access, and the operator binds tighter
        // than every binary one.
        node->kind = NODE_UNARY;
        node->id = kind;
        i++;
        // Example "-a.b * c": the minus applies to a.b, and * then takes the unary node as its
        // left operand.
        return Code_Phase3_Dotted(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
    default:
        return Fail(code, items, i, "Unexpected symbol in expression.");
    }
}

// The children are the argument expressions, none for "f()". A negative count from the host
// accepts any number, but never more than CODE_MAX_ARGUMENTS. An unknown call item fails with
// "Function name expected."
int32_t Code_Phase3_Call(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    node->kind = NODE_CALL;
    node->position = PosAt(items, i);
    if (KindAt(items, i) != RESOLVED_CALL) return Fail(code, items, i, "Function name expected.");
    node->id = items->items[i].id;
    i++;
    if (KindAt(items, i) != TOKEN_OPEN) return Fail(code, items, i, "Symbol ( expected.");
    i++;
    if (KindAt(items, i) != TOKEN_CLOSE) {
        for (;;) {
            if (KindAt(items, i) == TOKEN_END) return Fail(code, items, i, "Symbol ) expected.");
            i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
            if (Failed()) return i;
            int32_t k = KindAt(items, i);
            if (k == TOKEN_COMMA) {
                i++;
                continue;
            }
            if (k == TOKEN_CLOSE) break;
            if (k == TOKEN_END) return Fail(code, items, i, "Symbol ) expected.");
            return Fail(code, items, i, "Symbol , or ) expected.");
        }
    }
    // The count is checked only after the closing parenthesis, and an error is reported there.
    int32_t argc = Code_Compile_GetHost()->FunctionArgCount(node->id);
    if (node->childCount > CODE_MAX_ARGUMENTS || (argc >= 0 && argc != node->childCount))
        return Fail(code, items, i, "Wrong number of arguments to function or script.");
    return i + 1;
}

// Child 0 is always the instance, by default a self constant positioned at the next item; indices
// follow as children 1 and 2. "a[]" reads as no index. A third index fails only after the whole
// list has been read.
int32_t Code_Phase3_Variable(CCode* code, const SResolvedList* items, int32_t i, SParseNode* node)
{
    if (KindAt(items, i) != RESOLVED_VARIABLE) return Fail(code, items, i, "Variable name expected.");
    node->kind = NODE_VARIABLE;
    node->id = items->items[i].id;
    node->position = PosAt(items, i);
    SParseNode* self = Code_Phase3_AddChild(node, PosAt(items, i + 1));
    self->kind = NODE_CONSTANT;
    SValue_SetReal(&self->value, NODE_INSTANCE_SELF);
    i++;
    if (KindAt(items, i) != TOKEN_OPENARRAY) return i;
    i++;
    if (KindAt(items, i) == TOKEN_CLOSEARRAY) return i + 1;
    for (;;) {
        if (KindAt(items, i) == TOKEN_END) return Fail(code, items, i, "Symbol ] expected.");
        i = Code_Phase3_Expression(code, items, i, Code_Phase3_AddChild(node, PosAt(items, i)));
        if (Failed()) return i;
        int32_t k = KindAt(items, i);
        if (k == TOKEN_COMMA) {
            i++;
            continue;
        }
        if (k == TOKEN_CLOSEARRAY) {
            i++;
            break;
        }
        if (k == TOKEN_END) return Fail(code, items, i, "Symbol ] expected.");
        return Fail(code, items, i, "Symbol , or ] expected.");
    }
    if (node->childCount > 3) return Fail(code, items, i, "Only 1- and 2-dimensional arrays are supported.");
    return i;
}

// ---- Entries ----

bool Code_Phase3_ParseProgram(CCode* code, const SResolvedList* items, SParseNode* root)
{
    Code_Compile_ClearError();
    s_Depth = 0;
    Code_ResetNode(root, PosAt(items, 0));
    Code_Phase3_Program(code, items, 0, root);
    if (!Failed()) CheckHeight(code, root);
    return !Failed();
}

// The sink is set only while Program runs, so the other entries never hand statements over.
bool Code_Phase3_ParseProgramStreamed(CCode* code, const SResolvedList* items, SParseNode* root,
                                      const SStatementSink* sink)
{
    Code_Compile_ClearError();
    s_Depth = 0;
    s_TooTallAt = -1;
    Code_ResetNode(root, PosAt(items, 0));
    s_Sink = sink;
    Code_Phase3_Program(code, items, 0, root);
    s_Sink = nullptr;
    if (Failed()) return false;
    // Statements not handed over (a program in braces is one statement),
    // checked as a whole tree is.
    if (s_TooTallAt >= 0) Code_Compile_Error(code, s_TooTallAt, "Expression too complex.");
    else CheckHeight(code, root);
    return !Failed();
}

bool Code_Phase3_ParseExpression(CCode* code, const SResolvedList* items, SParseNode* root)
{
    Code_Compile_ClearError();
    s_Depth = 0;
    Code_ResetNode(root, PosAt(items, 0));
    // An empty text gives the constant 0 with no error.
    if (KindAt(items, 0) == TOKEN_END) {
        root->kind = NODE_CONSTANT;
        SValue_SetReal(&root->value, 0.0);
        return true;
    }
    Code_Phase3_Expression(code, items, 0, root);
    if (!Failed()) CheckHeight(code, root);
    return !Failed();
}
