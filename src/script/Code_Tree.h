// The syntax tree a code object keeps: its node kinds, its node and the
// release of a tree and of the values its nodes carry. The parser builds it
// (compiler/Code_Phase3.h), the folding phase rewrites it, the byte-code
// generator reads it, the tree executor runs it, and the code object frees it.
#pragma once

#include <cstdint>

#include "base/Value.h"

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

// Releases what the value owns and leaves it the real 0 (not undefined: a
// freed constant of a token or node reads as 0 like a zeroed one).
void CodeValue_Free(SValue* v);
// Releases every value and child array of the tree; frees the root block
// itself when `freeRoot` is set (it must then be a memory-manager block).
void Code_FreeTree(SParseNode* root, bool freeRoot);
