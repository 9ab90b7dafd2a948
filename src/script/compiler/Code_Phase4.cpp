/*
 * Folds constants in a syntax tree by a recursive post-order walk: each node's children are folded
 * first, so a unary or binary node sees its operands as constants only once they have folded
 * themselves. The "var" slot table is module state shared by every call. Code_Phase4_Start empties
 * it, and Code_Phase4_FoldMore may then run over several trees, so a name declared in an earlier
 * tree makes later self variables local. A slot becomes local only once its NODE_VAR node has been
 * visited in this walk order. The walk stops at the first recorded compile error.
 */
#include "script/compiler/Code_Phase4.h"

#include "base/RealConvert.h"

#include "script/compiler/Code_Operator.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// The slots declared by "var" in the code being folded, in the order met.
// The table grows with the code (there is no fixed number of names), and a
// set beside it keeps each lookup constant-time.
struct SLocalNames {
    // Duplicates stay here, so Code_Phase4_LocalCount counts a name declared twice as two.
    std::vector<int32_t> order;
    std::unordered_set<int32_t> slots;
};
// Only Code_Phase4_Start clears this table; Code_Phase4_FoldMore adds to it.
SLocalNames s_LocalNames;

bool IsConstant(const SParseNode& n)
{
    return n.kind == NODE_CONSTANT;
}

bool IsRealConstant(const SParseNode& n, double value)
{
    // The comparison is exact, which works for the self code -6.
    return n.kind == NODE_CONSTANT && SValue_IsReal(&n.value) && n.value.val == value;
}

// Drops a node's children, keeping its own fields.
void DropChildren(SParseNode* node)
{
    // Code_ResetNode frees the value and sets it to real 0, so the value is moved out first and
    // restored after the reset.
    SValue keep = node->value;
    node->value = SValue{};
    int32_t kind = node->kind, id = node->id, instance = node->instance;
    Code_ResetNode(node, node->position);
    node->kind = kind;
    node->id = id;
    node->instance = instance;
    node->value = keep;
}

} // namespace

bool Code_Phase4_IsLocal(int32_t slot)
{
    return s_LocalNames.slots.count(slot) != 0;
}

void Code_Phase4_AddLocals(CCode* code, SParseNode* node)
{
    for (int32_t i = 0; i < node->childCount; i++) {
        int32_t slot = node->children[i].id;
        s_LocalNames.order.push_back(slot);
        s_LocalNames.slots.insert(slot);
    }
}

void Code_Phase4_FoldUnary(CCode* code, SParseNode* node)
{
    SParseNode& operand = node->children[0];
    // The position is read now because `operand` no longer refers to anything once DropChildren
    // has freed the children.
    int32_t position = operand.position;
    int32_t op = node->id;
    // The operand's value moves up into the node, which becomes a constant.
    SValue value = operand.value;
    // The value is emptied so that DropChildren's reset does not free the value that was moved up.
    operand.value = SValue{};
    DropChildren(node);
    node->kind = NODE_CONSTANT;
    // DropChildren restored the node's own old value, which must be freed before it is
    // overwritten.
    CodeValue_Free(&node->value);
    node->value = value;
    Code_Operator_Unary(code, position, op, &node->value);
}

void Code_Phase4_FoldBinary(CCode* code, SParseNode* node)
{
    SParseNode& left = node->children[0];
    SParseNode& right = node->children[1];
    // Real times string is a repetition; for example 3 times "ab" gives 6 characters. If the
    // rounded count times the length exceeds CODE_MAX_FOLDED_REPEAT, the node stays unfolded.
    if (node->id == TOKEN_TIMES && left.value.kind == VALUE_REAL && right.value.kind == VALUE_STRING) {
        const double n = std::nearbyint(left.value.val);
        const size_t length = right.value.str ? std::strlen(right.value.str) : 0;
        if (n > 0 && (double)length * n > (double)CODE_MAX_FOLDED_REPEAT) return;
    }
    SValue result{};
    // The operation works on a copy of the left value, so a failed operation leaves the tree
    // unchanged.
    SValue_Assign(&result, &left.value);
    if (!Code_Operator_Binary(code, right.position, node->id, &result, &right.value)) {
        CodeValue_Free(&result);
        return;
    }
    DropChildren(node);
    node->kind = NODE_CONSTANT;
    CodeValue_Free(&node->value);
    node->value = result;
}

void Code_Phase4_FoldNode(CCode* code, SParseNode* node)
{
    for (int32_t i = 0; i < node->childCount; i++) {
        Code_Phase4_FoldNode(code, &node->children[i]);
        // Children are folded before their parent, and the walk stops as soon as one of them
        // records an error.
        if (Code_Compile_ErrorFlag()) return;
    }

    switch (node->kind) {
    case NODE_VAR:
        Code_Phase4_AddLocals(code, node);
        break;
    case NODE_VARIABLE: {
        if (node->childCount < 1) break;
        SParseNode& instance = node->children[0];
        // A self variable whose slot was already declared with "var" gets the local instance code
        // -7 instead.
        if (IsRealConstant(instance, NODE_INSTANCE_SELF) && Code_Phase4_IsLocal(node->id))
            SValue_SetReal(&instance.value, INSTANCE_LOCAL);
        // Only a bare variable, whose one child is a constant instance and which has no index, is
        // turned into the compact kind. The child stays in place, and the rounded instance is
        // stored in the node itself.
        if (IsConstant(instance) && node->childCount == 1) {
            if (instance.value.kind != VALUE_REAL) {
                Code_Compile_Error(code, instance.position, "Left hand side must be a real value.");
                return;
            }
            node->kind = NODE_VARIABLE_CONST;
            node->instance = Real_RoundToInt32(instance.value.val);
        }
        break;
    }
    case NODE_UNARY:
        if (node->childCount == 1 && IsConstant(node->children[0])) Code_Phase4_FoldUnary(code, node);
        break;
    case NODE_BINARY:
        if (node->childCount == 2 && IsConstant(node->children[0]) && IsConstant(node->children[1]))
            Code_Phase4_FoldBinary(code, node);
        break;
    case NODE_CASE:
        // A case label becomes the constant kind as soon as its single child has folded to a
        // constant.
        if (node->childCount == 1 && IsConstant(node->children[0])) node->kind = NODE_CASE_CONST;
        break;
    default:
        break;
    }
}

bool Code_Phase4_Fold(CCode* code, SParseNode* root)
{
    // A one-tree run begins with an empty local table and no recorded error.
    Code_Phase4_Start();
    Code_Compile_ClearError();
    return Code_Phase4_FoldMore(code, root);
}

void Code_Phase4_Start()
{
    s_LocalNames.order.clear();
    s_LocalNames.slots.clear();
}

bool Code_Phase4_FoldMore(CCode* code, SParseNode* root)
{
    Code_Phase4_FoldNode(code, root);
    return !Code_Compile_ErrorFlag();
}

void Code_Phase4_Free()
{
}

int32_t Code_Phase4_LocalCount()
{
    return (int32_t)s_LocalNames.order.size();
}
