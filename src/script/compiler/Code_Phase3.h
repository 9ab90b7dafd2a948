// The parser and the syntax tree: reads the resolved items by recursive
// descent and builds the tree of a program or of an expression. The tree is
// kept by the code object: the folding phase rewrites it in place, the
// byte-code generator reads it, and the tree executor runs it directly.
#pragma once

#include "script/compiler/Code_CompileHost.h"
#include "script/compiler/Code_Phase2.h"

#include <cstdint>

enum : int32_t {
    NODE_EMPTYPROGRAM = -2,
    NODE_EMPTY = -1,
    NODE_CONSTANT = 5,
    NODE_CALL = 6,
    NODE_VARIABLE = 7,
    NODE_VARIABLE_CONST = 8,    // constant instance, no index (made by folding)
    NODE_IF = 13,
    NODE_WHILE = 16,
    NODE_DO = 17,
    NODE_FOR = 18,
    NODE_REPEAT = 20,
    NODE_EXIT = 21,
    NODE_BREAK = 22,
    NODE_CONTINUE = 23,
    NODE_WITH = 24,
    NODE_RETURN = 25,
    NODE_SWITCH = 26,
    NODE_CASE = 27,
    NODE_DEFAULT = 28,
    NODE_VAR = 29,
    NODE_GLOBALVAR = 30,
    NODE_CASE_CONST = 31,       // case label with a constant (made by folding)
    NODE_ASSIGN = 101,
    NODE_BLOCK = 1000,
    NODE_UNARY = 1010,
    NODE_BINARY = 1011,
};

// The instance code of a variable written without a point: self, unless the
// slot is declared global.
constexpr double NODE_INSTANCE_SELF = -6.0;

// Most arguments a call may pass.
constexpr int32_t CODE_MAX_ARGUMENTS = 16;
// Deepest nesting the parser accepts: statements inside statements, brackets,
// unary operators, call arguments and indices each count one level. Deeper
// code is the compile error "Code nested too deeply.".
constexpr int32_t CODE_MAX_DEPTH = 1024;
// Greatest height of a finished tree. Operator chains (a + b + c ...) and
// point chains (a.b.c ...) are read in a loop but nest in the tree; a taller
// tree is the compile error "Expression too complex.", so that no later phase
// that walks the tree recursively can exhaust the stack.
constexpr int32_t CODE_MAX_TREE_HEIGHT = 4096;

// Fields ordered so that the node packs into 48 bytes (a long script's tree
// has a node for about every token).
struct SParseNode {
    int32_t kind;
    int32_t id;             // call: function id; variable: slot; operators: token kind
    int32_t instance;       // kind 8: the constant instance
    int32_t position;       // source position for error messages
    SValue value;       // kind 5: the constant
    SParseNode* children;   // owned, contiguous, in order
    int32_t childCount;
    int32_t childCapacity;  // room in the children array
};
static_assert(sizeof(SParseNode) == 48, "a tree node packs into 48 bytes");

// Frees the node's subtree and leaves it kind -1 with no children, value
// real 0 and the given position.
void Code_ResetNode(SParseNode* node, int32_t position);
// Releases every value and child array of the tree; frees the root block
// itself when `freeRoot` is set (it must then be a memory-manager block).
void Code_FreeTree(SParseNode* root, bool freeRoot);
// Appends a fresh child (kind -1 at the given position) and returns it. The
// pointer is good until the next child is added to the same node.
SParseNode* Code_Phase3_AddChild(SParseNode* node, int32_t position);

bool Code_Phase3_ParseProgram(CCode* code, const SResolvedList* items, SParseNode* root);
bool Code_Phase3_ParseExpression(CCode* code, const SResolvedList* items, SParseNode* root);

// Where a program read statement by statement sends each top-level statement
// (of a program not in braces) once it is read and its height checked: the
// sink may rewrite the statement; it is freed on return, so that the tree of
// a long program is never whole.
struct SStatementSink {
    void (*statement)(void* context, SParseNode* statement);
    void* context;
};
// Parses a program as Code_Phase3_ParseProgram does, reporting the same
// error, but hands each top-level statement to the sink as soon as it is
// read (none once one is too tall) and drops it; `root` keeps the rest (a
// program in braces, or an empty one). The sink must not report errors of
// its own while the parse goes on.
bool Code_Phase3_ParseProgramStreamed(CCode* code, const SResolvedList* items, SParseNode* root,
                                      const SStatementSink* sink);

// The rules: each fills `node` from the item at `index` and returns the index
// of the first item after what it read.
int32_t Code_Phase3_Program(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Statement(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Block(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_If(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_While(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Do(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_For(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Repeat(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_With(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Return(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Switch(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Case(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Default(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Var(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_GlobalVar(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Assignment(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Expression(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Relation(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Bitwise(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Shift(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Additive(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Term(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Dotted(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Factor(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Call(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
int32_t Code_Phase3_Variable(CCode* code, const SResolvedList* items, int32_t index, SParseNode* node);
// Deep copy: the target (holding nothing) receives its own copy of the source.
void Code_Phase3_CopyNode(SParseNode* target, const SParseNode* source);
// Height of a tree (a lone node is 1), walked without recursion.
int32_t Code_Phase3_TreeHeight(const SParseNode* root);
