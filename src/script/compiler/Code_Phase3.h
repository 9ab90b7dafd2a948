// The parser and the syntax tree: reads the resolved items by recursive
// descent and builds the tree of a program or of an expression. The tree is
// kept by the code object: the folding phase rewrites it in place, the
// byte-code generator reads it, and the tree executor runs it directly.
#pragma once

#include "script/compiler/Code_CompileHost.h"
#include "script/compiler/Code_Phase2.h"
#include "script/Code_Tree.h"

#include <cstdint>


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


// Frees the node's subtree and leaves it kind -1 with no children, value
// real 0 and the given position.
void Code_ResetNode(SParseNode* node, int32_t position);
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
