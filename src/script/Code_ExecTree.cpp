// The tree-walking executor.
#include "script/Code_ExecTree.h"

#include "base/RealConvert.h"
#include "script/Code_Table.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/Extension_Class.h"
#include "script/ScriptHost.h"
#include "script/VM.h"
#include "script/VM_Error.h"
#include "script/VariableList.h"
#include "script/compiler/Code_Operator.h"
#include "script/compiler/Code_Phase1.h"
#include "script/compiler/Code_Phase3.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Instance codes of variable nodes and with-blocks.
enum : int32_t {
    TARGET_SELF = -1,
    TARGET_OTHER = -2,
    TARGET_ALL = -3,
    TARGET_NOONE = -4,
    TARGET_GLOBAL = -5,
    TARGET_SELF_OR_GLOBAL = -6,
    TARGET_LOCAL = -7,
    TARGET_ID_BASE = 100000,
};

// Local-variable lists of the runs in progress, innermost last; lists above
// the depth wait empty for the next run.
std::vector<CVariableList*> s_LocalsPool;
size_t s_LocalsDepth = 0;

// How far down the machine stack the recursion may go (the interpreter's
// floor of this thread's stack, taken as the outermost run starts), and
// how many runs are in progress.
uintptr_t s_StackFloor = 0;
int32_t s_RunDepth = 0;

inline int32_t Fail(SExecContext* ctx, int32_t position, const char* message)
{
    Code_Error_Compile(ctx->code, position, message);
    return EXEC_ERROR;
}

// True when the recursion has reached the floor of the machine stack: the
// "Stack overflow..." message has then ended the game, and the walk stops
// as an exit does (every caller stops too).
inline bool TooDeep(SExecContext* ctx)
{
    if (__builtin_expect((uintptr_t)__builtin_frame_address(0) >= s_StackFloor, 1)) return false;
    VM_StackOverflow(ctx->code ? ctx->code->m_pName : nullptr);
    return true;
}

CVariableList* AcquireLocals()
{
    if (s_LocalsDepth == s_LocalsPool.size()) s_LocalsPool.push_back(new CVariableList());
    return s_LocalsPool[s_LocalsDepth++];
}

void ReleaseLocals(CVariableList* list)
{
    list->Clear();
    s_LocalsDepth--;
}

// A fatal error (reported by a built-in or a variable write) ends every
// run: the code stops as an exit would, and its callers stop too.
inline bool Halted() { return g_VMHaltAll; }

// A condition or count: the value must be a real.
int32_t EvaluateReal(SExecContext* ctx, SParseNode* node, const char* message, double* out)
{
    SValue v = SValue_Real(0.0);
    int32_t status = Code_Exec_Expression(ctx, node, &v);
    if (status == EXEC_OK && v.kind != VALUE_REAL) status = Fail(ctx, node->position, message);
    *out = v.val;
    SValue_Free(&v);
    return status;
}

// Loops test their conditions in single precision.
inline bool BelowHalfSingle(double d) { return (float)d < 0.5f; }

// An array index: a real, rounded, within 0 .. 31999.
int32_t EvaluateIndex(SExecContext* ctx, SParseNode* node, int32_t* out)
{
    double d;
    int32_t status = EvaluateReal(ctx, node, "Wrong type of array index", &d);
    if (status != EXEC_OK) return status;
    int32_t n = Real_RoundToInt32(d);
    if (n < 0) return Fail(ctx, node->position, "Negative array index");
    if (n >= ARRAY_ROW_STRIDE) return Fail(ctx, node->position, "Array index >= 32000");
    *out = n;
    return EXEC_OK;
}

// Reads slot[index] of what the instance code names into out (holding
// nothing). False when the read cannot be made.
bool ReadFrom(SExecContext* ctx, int32_t instance, int32_t slot, int32_t index, SValue* out)
{
    switch (instance) {
    case TARGET_LOCAL:
        if (ctx->locals) return ctx->locals->Get(slot, index, out);
        // No local written yet in this run: read as an empty list reads.
        if (g_VariableUnsetIsError) return false;
        *out = SValue_Real(0.0);
        return true;
    case TARGET_SELF_OR_GLOBAL:
        return Variable_IsDeclaredGlobal(slot) ? Variable_GetGlobal(slot, index, out)
                                               : Variable_GetOnInstance(ctx->self, slot, index, out);
    case TARGET_GLOBAL: return Variable_GetGlobal(slot, index, out);
    case TARGET_NOONE: return false;
    case TARGET_OTHER: return Variable_GetOnInstance(ctx->other, slot, index, out);
    case TARGET_SELF: return Variable_GetOnInstance(ctx->self, slot, index, out);
    default: return g_ScriptHost.getFromTarget && g_ScriptHost.getFromTarget(instance, slot, index, out);
    }
}

bool StoreTo(SExecContext* ctx, int32_t instance, int32_t slot, int32_t index, const SValue* value)
{
    switch (instance) {
    case TARGET_LOCAL:
        if (!ctx->locals) ctx->locals = AcquireLocals();
        return ctx->locals->Set(slot, index, value);
    case TARGET_SELF_OR_GLOBAL:
        return Variable_IsDeclaredGlobal(slot) ? Variable_SetGlobal(slot, index, value)
                                               : Variable_SetOnInstance(ctx->self, slot, index, value);
    case TARGET_GLOBAL: return Variable_SetGlobal(slot, index, value);
    case TARGET_NOONE: return false;
    case TARGET_OTHER: return Variable_SetOnInstance(ctx->other, slot, index, value);
    case TARGET_SELF: return Variable_SetOnInstance(ctx->self, slot, index, value);
    default: return g_ScriptHost.setOnTarget && g_ScriptHost.setOnTarget(instance, slot, index, value);
    }
}

// Without an index the index is 0: a user variable and its element 0 are
// one variable. A variable that holds an array is read and written at
// element 0; any other value is that element itself, read and written
// whole (so p[0] of a plain p is p). Built-in variables take the index as
// given: their getters and setters read a missing one as 0.
inline bool IsElementZero(int32_t slot, int32_t index)
{
    return slot >= USER_SLOT_BASE && (index == ARRAY_INDEX_NONE || index == 0);
}

// True when the user variable an assignment without an index names holds an
// array now, so that the assignment goes to its element 0.
bool HoldsArray(SExecContext* ctx, int32_t instance, int32_t slot)
{
    CVariableList* list = nullptr;
    switch (instance) {
    case TARGET_LOCAL: list = ctx->locals; break;
    case TARGET_SELF_OR_GLOBAL:
        list = Variable_IsDeclaredGlobal(slot) ? g_GlobalVariables : g_ScriptHost.variableList(ctx->self);
        break;
    case TARGET_GLOBAL: list = g_GlobalVariables; break;
    case TARGET_NOONE: return false;
    case TARGET_OTHER: list = g_ScriptHost.variableList(ctx->other); break;
    case TARGET_SELF: list = g_ScriptHost.variableList(ctx->self); break;
    default: {
        // All instances, an object or an instance id: what a read of the
        // target finds.
        SValue held = SValue_Real(0.0);
        bool array = ReadFrom(ctx, instance, slot, ARRAY_INDEX_NONE, &held) && SValue_Kind(&held) == VALUE_ARRAY;
        SValue_Free(&held);
        return array;
    }
    }
    const SVariableNode* node = list ? list->Find(slot) : nullptr;
    return node && SValue_Kind(&node->value) == VALUE_ARRAY;
}

// A read of a variable node into out. With the unset-variable option off a
// failed read is real 0; with it on it is the "Unknown variable" error.
// `read` tells whether the variable was found (out is real 0 otherwise);
// `element`, when given, whether an array's element 0 was read.
int32_t ReadNamed(SExecContext* ctx, const SParseNode* node, int32_t instance, int32_t slot, int32_t index, SValue* out,
                  bool* read, bool* element = nullptr)
{
    SValue_Free(out);
    *out = SValue_Real(0.0);
    if (element) *element = false;
    if (IsElementZero(slot, index)) {
        *read = ReadFrom(ctx, instance, slot, ARRAY_INDEX_NONE, out);
        if (*read && SValue_Kind(out) == VALUE_ARRAY) {
            SValue first = SValue_Real(0.0);
            *read = SValue_GetIndexed(&first, out, 0);
            SValue_Assign(out, &first);
            SValue_Free(&first);
            if (element) *element = true;
        }
    } else {
        *read = ReadFrom(ctx, instance, slot, index, out);
    }
    if (*read) return EXEC_OK;
    SValue_Free(out);
    *out = SValue_Real(0.0);
    if (!g_VariableUnsetIsError) return EXEC_OK;
    std::string message = std::string("Unknown variable ") + Code_Variable_Name(slot);
    if (index != ARRAY_INDEX_NONE && index != 0) message += " or array index out of bounds";
    return Fail(ctx, node->position, message.c_str());
}

// Case labels match a switch value of the same kind word that is equal:
// reals exactly, strings byte for byte.
bool CaseMatches(const SValue* a, const SValue* b)
{
    if (a->kind != b->kind) return false;
    if (SValue_IsString(a)) return std::strcmp(a->str ? a->str : "", b->str ? b->str : "") == 0;
    return a->val == b->val;
}

inline bool IsLabel(const SParseNode& n)
{
    return n.kind == NODE_CASE || n.kind == NODE_CASE_CONST || n.kind == NODE_DEFAULT;
}

} // namespace

void Code_Exec_FreeLocals()
{
    for (CVariableList* list : s_LocalsPool) delete list;
    s_LocalsPool.clear();
    s_LocalsPool.shrink_to_fit();
    s_LocalsDepth = 0;
}

bool Code_Exec_Tree(CInstance* self, CInstance* other, CCode* code, SValue* result, TreeScriptRun runScript)
{
    SValue scratch = SValue_Real(0.0);
    SValue* out = result ? result : &scratch;
    SValue_Free(out);
    if (s_RunDepth++ == 0) s_StackFloor = VM_MachineStackFloor();
    SExecContext ctx = {self, other, nullptr, code, runScript};
    int32_t status = TooDeep(&ctx)                    ? EXEC_EXIT
                     : code->m_Kind == CODE_EXPRESSION ? Code_Exec_Expression(&ctx, code->m_pRoot, out)
                                                       : Code_Exec_Program(&ctx, code->m_pRoot, out);
    if (ctx.locals) ReleaseLocals(ctx.locals);
    s_RunDepth--;
    SValue_Free(&scratch);
    return status != EXEC_ERROR;
}

// ---- statements ---------------------------------------------------------------------------

int32_t Code_Exec_Program(SExecContext* ctx, SParseNode* node, SValue* result)
{
    if (node->kind == NODE_EMPTYPROGRAM) return EXEC_OK;
    if (node->kind == NODE_BLOCK) return Code_Exec_Block(ctx, node, result);
    return Fail(ctx, node->position, "This is not a program.");
}

int32_t Code_Exec_Block(SExecContext* ctx, SParseNode* node, SValue* result)
{
    for (int32_t i = 0; i < node->childCount; i++) {
        SValue_Free(result);
        int32_t status = Code_Exec_Statement(ctx, &node->children[i], result);
        if (status != EXEC_OK) return status;
    }
    return EXEC_OK;
}

int32_t Code_Exec_Statement(SExecContext* ctx, SParseNode* node, SValue* result)
{
    if (TooDeep(ctx)) return EXEC_EXIT;
    switch (node->kind) {
    case NODE_CALL: return Code_Exec_Call(ctx, node, result);
    case NODE_IF: return Code_Exec_If(ctx, node, result);
    case NODE_WHILE: return Code_Exec_While(ctx, node, result);
    case NODE_DO: return Code_Exec_Do(ctx, node, result);
    case NODE_FOR: return Code_Exec_For(ctx, node, result);
    case NODE_REPEAT: return Code_Exec_Repeat(ctx, node, result);
    case NODE_EXIT: return EXEC_EXIT;
    case NODE_BREAK: return EXEC_BREAK;
    case NODE_CONTINUE: return EXEC_CONTINUE;
    case NODE_WITH: return Code_Exec_With(ctx, node, result);
    case NODE_RETURN: {
        int32_t status = Code_Exec_Expression(ctx, &node->children[0], result);
        return status == EXEC_OK ? EXEC_EXIT : status;
    }
    case NODE_SWITCH: return Code_Exec_Switch(ctx, node, result);
    case NODE_CASE:
    case NODE_CASE_CONST: return Fail(ctx, node->position, "Case statement only allowed inside switch statement.");
    case NODE_DEFAULT: return Fail(ctx, node->position, "Default statement only allowed inside switch statement.");
    case NODE_VAR: return EXEC_OK;
    case NODE_GLOBALVAR: return Code_Exec_GlobalVar(ctx, node, result);
    case NODE_ASSIGN: return Code_Exec_Assign(ctx, node, result);
    case NODE_BLOCK: return Code_Exec_Block(ctx, node, result);
    default: return Fail(ctx, node->position, "Statement expected.");
    }
}

int32_t Code_Exec_If(SExecContext* ctx, SParseNode* node, SValue* result)
{
    double condition;
    int32_t evaluated = EvaluateReal(ctx, &node->children[0], "Expression expected", &condition);
    if (evaluated != EXEC_OK) return evaluated;
    if (condition > 0.5) return Code_Exec_Statement(ctx, &node->children[1], result);
    if (node->childCount > 2) return Code_Exec_Statement(ctx, &node->children[2], result);
    return EXEC_OK;
}

int32_t Code_Exec_While(SExecContext* ctx, SParseNode* node, SValue* result)
{
    for (;;) {
        double condition;
        int32_t evaluated = EvaluateReal(ctx, &node->children[0], "bool expression expected", &condition);
        if (evaluated != EXEC_OK) return evaluated;
        if (BelowHalfSingle(condition)) return EXEC_OK;
        SValue_Free(result);
        int32_t status = Code_Exec_Statement(ctx, &node->children[1], result);
        if (status == EXEC_BREAK) return EXEC_OK;
        if (status != EXEC_OK && status != EXEC_CONTINUE) return status;
    }
}

int32_t Code_Exec_Do(SExecContext* ctx, SParseNode* node, SValue* result)
{
    for (;;) {
        int32_t status = Code_Exec_Statement(ctx, &node->children[0], result);
        if (status == EXEC_BREAK) return EXEC_OK;
        if (status != EXEC_OK && status != EXEC_CONTINUE) return status;
        double condition;
        int32_t evaluated = EvaluateReal(ctx, &node->children[1], "bool expression expected", &condition);
        if (evaluated != EXEC_OK) return evaluated;
        if (!BelowHalfSingle(condition)) return EXEC_OK;
    }
}

int32_t Code_Exec_For(SExecContext* ctx, SParseNode* node, SValue* result)
{
    int32_t status = Code_Exec_Statement(ctx, &node->children[0], result);
    if (status != EXEC_OK) return status;
    for (;;) {
        double condition;
        int32_t evaluated = EvaluateReal(ctx, &node->children[1], "Expression expected", &condition);
        if (evaluated != EXEC_OK) return evaluated;
        if (BelowHalfSingle(condition)) return EXEC_OK;
        status = Code_Exec_Statement(ctx, &node->children[3], result);
        if (status == EXEC_BREAK) return EXEC_OK;
        if (status != EXEC_OK && status != EXEC_CONTINUE) return status;
        status = Code_Exec_Statement(ctx, &node->children[2], result);
        if (status != EXEC_OK) return status;
    }
}

int32_t Code_Exec_Repeat(SExecContext* ctx, SParseNode* node, SValue* result)
{
    double count;
    int32_t evaluated = EvaluateReal(ctx, &node->children[0], "Repeat count must be a number", &count);
    if (evaluated != EXEC_OK) return evaluated;
    for (int64_t n = Real_RoundToInt64(count); n > 0; n--) {
        int32_t status = Code_Exec_Statement(ctx, &node->children[1], result);
        if (status == EXEC_BREAK) return EXEC_OK;
        if (status != EXEC_OK && status != EXEC_CONTINUE) return status;
    }
    return EXEC_OK;
}

int32_t Code_Exec_WithBody(SExecContext* ctx, SParseNode* node, SValue* result)
{
    return Code_Exec_Statement(ctx, node, result);
}

int32_t Code_Exec_With(SExecContext* ctx, SParseNode* node, SValue* result)
{
    double value;
    int32_t evaluated = EvaluateReal(ctx, &node->children[0], "Object id expected", &value);
    if (evaluated != EXEC_OK) return evaluated;
    int32_t target = Real_RoundToInt32(value);
    if (target == TARGET_LOCAL) return Fail(ctx, node->children[0].position, "Cannot use local in with statement.");
    if (target == TARGET_GLOBAL) return Fail(ctx, node->children[0].position, "Cannot use global in with statement.");
    if (target == TARGET_NOONE) return EXEC_OK;

    // The instances are gathered before the body runs, so the body may
    // destroy the one it runs for or create new ones.
    std::vector<CInstance*> instances;
    if (target == TARGET_OTHER) instances.push_back(ctx->other);
    else if (target == TARGET_SELF || target == TARGET_SELF_OR_GLOBAL) instances.push_back(ctx->self);
    else if (target >= TARGET_ID_BASE) {
        CInstance* found = g_ScriptHost.findById ? g_ScriptHost.findById(target) : nullptr;
        if (found) instances.push_back(found);
    } else if (target == TARGET_ALL || target >= 0) {
        if (g_ScriptHost.collectWith) g_ScriptHost.collectWith(target, &instances);
        // Visited in the order the interpreter visits them, so that both
        // executors agree: two instances first to last, more from the last
        // one collected back to the first.
        if (instances.size() > 2) std::reverse(instances.begin(), instances.end());
    }

    CInstance* savedSelf = ctx->self;
    CInstance* savedOther = ctx->other;
    int32_t status = EXEC_OK;
    for (CInstance* instance : instances) {
        if (g_ScriptHost.isLive && !g_ScriptHost.isLive(instance)) continue;
        ctx->self = instance;
        ctx->other = savedSelf;
        status = Code_Exec_WithBody(ctx, &node->children[1], result);
        if (status == EXEC_CONTINUE) status = EXEC_OK;
        if (status != EXEC_OK) break;
    }
    ctx->self = savedSelf;
    ctx->other = savedOther;
    return status == EXEC_BREAK ? EXEC_OK : status;
}

int32_t Code_Exec_Switch(SExecContext* ctx, SParseNode* node, SValue* result)
{
    SValue value = SValue_Real(0.0);
    int32_t status = Code_Exec_Expression(ctx, &node->children[0], &value);
    if (status != EXEC_OK) {
        SValue_Free(&value);
        return status;
    }
    int32_t start = node->childCount;
    for (int32_t i = 1; i < node->childCount && start == node->childCount; i++) {
        SParseNode& child = node->children[i];
        if (child.kind == NODE_DEFAULT) start = i + 1;
        else if (child.kind == NODE_CASE_CONST) {
            if (CaseMatches(&value, &child.children[0].value)) start = i + 1;
        } else if (child.kind == NODE_CASE) {
            // A label that fails to evaluate does not match; its message
            // stays recorded.
            SValue label = SValue_Real(0.0);
            if (Code_Exec_Expression(ctx, &child.children[0], &label) == EXEC_OK && CaseMatches(&value, &label))
                start = i + 1;
            SValue_Free(&label);
        }
    }
    SValue_Free(&value);
    for (int32_t i = start; i < node->childCount; i++) {
        if (IsLabel(node->children[i])) continue;
        status = Code_Exec_Statement(ctx, &node->children[i], result);
        if (status == EXEC_BREAK) return EXEC_OK;
        if (status != EXEC_OK) return status;
    }
    return EXEC_OK;
}

int32_t Code_Exec_GlobalVar(SExecContext*, SParseNode* node, SValue*)
{
    for (int32_t i = 0; i < node->childCount; i++) Variable_DeclareGlobal(node->children[i].id);
    return EXEC_OK;
}

int32_t Code_Exec_Assign(SExecContext* ctx, SParseNode* node, SValue* result)
{
    int32_t instance, slot, index;
    int32_t status = Code_Exec_ResolveVariable(ctx, &node->children[0], &instance, &slot, &index);
    if (status != EXEC_OK) return status;
    SValue value = SValue_Real(0.0);
    status = Code_Exec_Expression(ctx, &node->children[1], &value);
    if (status != EXEC_OK) {
        SValue_Free(&value);
        return status;
    }
    // An assignment without an index to a variable that holds an array
    // changes its element 0.
    bool element = false;
    if (node->id == TOKEN_ASSIGN) {
        SValue_Assign(result, &value);
        element = index == ARRAY_INDEX_NONE && slot >= USER_SLOT_BASE && HoldsArray(ctx, instance, slot);
    } else {
        bool read;
        status = ReadNamed(ctx, &node->children[0], instance, slot, index, result, &read, &element);
        if (status != EXEC_OK || !read) {
            // A target that cannot be read is left as it is.
            SValue_Free(&value);
            return status;
        }
        int32_t op = node->id == TOKEN_ASSIGNPLUS    ? TOKEN_PLUS
                     : node->id == TOKEN_ASSIGNMINUS ? TOKEN_MINUS
                     : node->id == TOKEN_ASSIGNTIMES ? TOKEN_TIMES
                     : node->id == TOKEN_ASSIGNDIVIDE ? TOKEN_DIVIDE
                     : node->id == TOKEN_ASSIGNOR    ? TOKEN_BITOR
                     : node->id == TOKEN_ASSIGNAND   ? TOKEN_BITAND
                                                     : TOKEN_BITXOR;
        if (!Code_Operator_Binary(ctx->code, node->position, op, result, &value)) {
            SValue_Free(&value);
            return EXEC_ERROR;
        }
    }
    SValue_Free(&value);
    bool stored = StoreTo(ctx, instance, slot, element ? 0 : index, result);
    if (Halted()) return EXEC_EXIT;
    if (!stored) return Fail(ctx, node->position, "Cannot assign to the variable");
    return EXEC_OK;
}

// ---- expressions --------------------------------------------------------------------------

int32_t Code_Exec_Expression(SExecContext* ctx, SParseNode* node, SValue* result)
{
    if (TooDeep(ctx)) return EXEC_EXIT;
    switch (node->kind) {
    case NODE_CONSTANT: SValue_Assign(result, &node->value); return EXEC_OK;
    case NODE_CALL: return Code_Exec_Call(ctx, node, result);
    case NODE_VARIABLE:
    case NODE_VARIABLE_CONST: return Code_Exec_ReadVariable(ctx, node, result);
    case NODE_UNARY: return Code_Exec_Unary(ctx, node, result);
    case NODE_BINARY: return Code_Exec_Binary(ctx, node, result);
    default: return Fail(ctx, node->position, "(Sub-)expression expected.");
    }
}

int32_t Code_Exec_Call(SExecContext* ctx, SParseNode* node, SValue* result)
{
    SValue args[CODE_MAX_ARGUMENTS];
    int32_t argc = node->childCount < CODE_MAX_ARGUMENTS ? node->childCount : CODE_MAX_ARGUMENTS;
    int32_t evaluated = 0;
    int32_t status = EXEC_OK;
    for (; evaluated < argc; evaluated++) {
        args[evaluated] = SValue_Real(0.0);
        status = Code_Exec_Expression(ctx, &node->children[evaluated], &args[evaluated]);
        if (status != EXEC_OK) {
            evaluated++;
            break;
        }
    }
    int32_t id = node->id;
    if (status == EXEC_OK) {
        SValue* first = args;
        if (id == FUNCTION_ID_SCRIPT_EXECUTE) {
            // script_execute(index, arguments...) of a game with byte code.
            // Only an index that names a script slot becomes a script's call
            // id; any other number calls nothing.
            int32_t script = argc > 0 && SValue_IsReal(&args[0]) ? Real_ToInt32(args[0].val) : -1;
            id = script >= 0 && script < FUNCTION_ID_EXTENSION - FUNCTION_ID_SCRIPT ? FUNCTION_ID_SCRIPT + script
                                                                                   : FUNCTION_ID_NONE;
            first = args + 1;
            argc = argc > 0 ? argc - 1 : 0;
        }
        if (id >= FUNCTION_ID_EXTENSION) {
            SValue_Free(result);
            if (!g_ExtensionInvokeHook ||
                !g_ExtensionInvokeHook(id - FUNCTION_ID_EXTENSION, ctx->self, ctx->other, argc, first, result))
                status = EXEC_ERROR;
        } else if (id >= FUNCTION_ID_SCRIPT) {
            SValue_Free(result);
            if (!ctx->runScript(id - FUNCTION_ID_SCRIPT, ctx->self, ctx->other, argc, result, first)) status = EXEC_ERROR;
        } else if (id >= 0 && id < g_BuiltinFunctions.count) {
            SBuiltinFunction* rec = &g_BuiltinFunctions.records[id];
            SValue_SetReal(result, 0.0);
            rec->calls++;
            g_CurrentBuiltin = rec;
            if (rec->handler) rec->handler(result, ctx->self, ctx->other, argc, first);
        } else {
            status = EXEC_ERROR;
        }
        // A failed call that recorded nothing itself (an empty script slot,
        // an unknown function) still names what went wrong.
        if (status == EXEC_ERROR && !g_CodeErrorFlag) Fail(ctx, node->position, "call to non-existent script");
    }
    for (int32_t i = 0; i < evaluated; i++) SValue_Free(&args[i]);
    if (status == EXEC_OK && Halted()) return EXEC_EXIT;
    return status;
}

int32_t Code_Exec_ResolveVariable(SExecContext* ctx, SParseNode* node, int32_t* instance, int32_t* slot, int32_t* index)
{
    *slot = node->id;
    *index = ARRAY_INDEX_NONE;
    if (node->kind == NODE_VARIABLE_CONST) {
        *instance = node->instance;
        return EXEC_OK;
    }
    double target;
    int32_t evaluated = EvaluateReal(ctx, &node->children[0], "Wrong type of variable index", &target);
    if (evaluated != EXEC_OK) return evaluated;
    *instance = Real_RoundToInt32(target);
    if (node->childCount > 1) {
        int32_t first, second = 0;
        int32_t status = EvaluateIndex(ctx, &node->children[1], &first);
        if (status != EXEC_OK) return status;
        if (node->childCount > 2) {
            status = EvaluateIndex(ctx, &node->children[2], &second);
            if (status != EXEC_OK) return status;
            *index = first * ARRAY_ROW_STRIDE + second;
        } else {
            *index = first;
        }
    }
    return EXEC_OK;
}

int32_t Code_Exec_ReadVariable(SExecContext* ctx, SParseNode* node, SValue* result)
{
    int32_t instance, slot, index;
    int32_t status = Code_Exec_ResolveVariable(ctx, node, &instance, &slot, &index);
    if (status != EXEC_OK) return status;
    bool read;
    return ReadNamed(ctx, node, instance, slot, index, result, &read);
}

int32_t Code_Exec_Unary(SExecContext* ctx, SParseNode* node, SValue* result)
{
    SParseNode* operand = &node->children[0];
    int32_t status = Code_Exec_Expression(ctx, operand, result);
    if (status != EXEC_OK) return status;
    return Code_Operator_Unary(ctx->code, operand->position, node->id, result) ? EXEC_OK : EXEC_ERROR;
}

int32_t Code_Exec_Binary(SExecContext* ctx, SParseNode* node, SValue* result)
{
    int32_t status = Code_Exec_Expression(ctx, &node->children[0], result);
    if (status != EXEC_OK) return status;
    SValue right = SValue_Real(0.0);
    status = Code_Exec_Expression(ctx, &node->children[1], &right);
    if (status == EXEC_OK && !Code_Operator_Binary(ctx->code, node->children[1].position, node->id, result, &right))
        status = EXEC_ERROR;
    SValue_Free(&right);
    return status;
}
