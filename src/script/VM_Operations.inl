// The interpreter's operations: what each instruction does to the value
// stack and to variables. Included by VM.cpp only (inside its file scope) so
// that the dispatch switch inlines the common handlers.
//
// Every handler has the shape (word, top, operand, context) -> new top. A
// handler that raises an error leaves the stack as it found it, so that the
// error stop can release every item by the stack layout.

namespace {

// ---- operands of the operators -----------------------------------------------------------

struct SOperand {
    uint32_t type; // VT_DOUBLE, VT_INT, VT_LONG, VT_BOOL, VT_STRING; VT_UNDEF for comparisons
    bool isVar;
    union {
        double d;
        int32_t i;
        int64_t l;
        char* s;
    };
};

constexpr uint32_t VT_UNDEF = 9;   // an undefined variable in a comparison
constexpr uint32_t VT_BAD = 10;    // a type no operator accepts

enum eResolveFor { RESOLVE_ARITH, RESOLVE_MUL_LEFT, RESOLVE_MUL_RIGHT, RESOLVE_COMPARE };

// Reads an operand of raw type `type` at p. A variable is taken as its kind;
// a kind that no operator accepts raises its error (false).
bool ReadOperand(uint32_t type, const uint8_t* p, SOperand* out, eResolveFor use, SVMContext* ctx)
{
    out->isVar = false;
    switch (type) {
    case VT_DOUBLE: out->type = VT_DOUBLE; out->d = RdD(p); return true;
    case VT_FLOAT: out->type = VT_DOUBLE; out->d = (double)RdF(p); return true;
    case VT_INT: case VT_ERROR: out->type = VT_INT; out->i = RdI(p); return true;
    case VT_LONG: out->type = VT_LONG; out->l = RdL(p); return true;
    case VT_BOOL: out->type = VT_BOOL; out->i = RdI(p); return true;
    case VT_STRING: case VT_WATCH: out->type = VT_STRING; out->s = RdS(p); return true;
    case VT_VAR: break;
    default: out->type = VT_BAD; return true;
    }
    const SValue* v = (const SValue*)p;
    out->isVar = true;
    bool mul = use == RESOLVE_MUL_LEFT || use == RESOLVE_MUL_RIGHT;
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL: out->type = VT_DOUBLE; out->d = v->val; return true;
    case VALUE_STRING: out->type = VT_STRING; out->s = v->str; return true;
    case VALUE_INT64: out->type = VT_LONG; out->l = v->v64; return true;
    case VALUE_INT32: out->type = VT_INT; out->i = v->v32; return true;
    case VALUE_ARRAY:
        VM_ExecError(ctx, "%s", use == RESOLVE_MUL_LEFT ? "Variable is malformed" : "illegal array use");
        return false;
    case VALUE_UNDEFINED:
        if (use == RESOLVE_COMPARE) { out->type = VT_UNDEF; out->l = (int64_t)(int32_t)(uint32_t)v->bits; return true; }
        VM_ExecError(ctx, "undefined value");
        return false;
    case VALUE_PTR:
        if (use == RESOLVE_COMPARE) { out->type = VT_INT; out->i = (int32_t)(uint32_t)(uint64_t)v->ptr; return true; }
        VM_ExecError(ctx, "illegal pointer use");
        return false;
    default:
        VM_ExecError(ctx, "%s", mul ? "Variable is malformed" : "Malformed variable");
        return false;
    }
}

struct SOpNames {
    const char* pair;
    const char* string;
    const char* zero;
};

const SOpNames& NamesOf(uint32_t op)
{
    static const SOpNames names[32] = {
        {}, {}, {}, {},
        {"DoMul :: Execution Error", "DoMul :: Execution Error", nullptr},
        {"DoDiv :: Execution Error", "DoDiv :: Execution Engine - Cannot operate on string type", "DoDiv :: Divide by zero"},
        {"DoRem :: Execution Error", "DoRem :: Execution Engine - Cannot operate on string type", "DoRem :: Divide by zero"},
        {"DoMod :: Execution Error", "DoMod :: Execution Engine - Cannot operate on string type", "DoMod :: Divide by zero"},
        {"DoAdd :: Execution Error", "DoAdd :: Execution Error", nullptr},
        {"DoSub:: Execution Error", "DoSub :: Execution Engine - Cannot operate on string type", nullptr},
        {"DoAnd :: Execution Error", "DoAnd :: Execution Engine - Cannot operate on string type", nullptr},
        {"DoOr :: Execution Error", "DoOr :: Execution Engine - Cannot operate on string type", nullptr},
        {"DoXor :: Execution Error", "DoXor :: Execution Engine - Cannot operate on string type", nullptr},
        {}, {},
        {"DoShl :: Execution Error", "DoShl :: Execution Engine - Cannot operate on string type", nullptr},
        {"DoShr :: Execution Error", "DoShr :: Execution Engine - Cannot operate on string type", nullptr},
    };
    return names[op];
}

// Integer arithmetic wraps around (two's complement), computed unsigned.
inline int32_t Add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t Sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t Mul32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int64_t Add64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
inline int64_t Sub64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
inline int64_t Mul64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
// INT_MIN / -1 wraps to INT_MIN and INT_MIN % -1 gives 0 instead of trapping.
inline int32_t Div32(int32_t a, int32_t b) { return (b == -1) ? (int32_t)(0u - (uint32_t)a) : a / b; }
inline int64_t Div64(int64_t a, int64_t b) { return (b == -1) ? (int64_t)(0ull - (uint64_t)a) : a / b; }
inline int32_t Mod32(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }
inline int64_t Mod64(int64_t a, int64_t b) { return (b == -1) ? 0 : a % b; }

inline int64_t AsInt64(const SOperand& o)
{
    switch (o.type) {
    case VT_DOUBLE: return Real_ToInt64(o.d);
    case VT_LONG: return o.l;
    default: return o.i;
    }
}
inline double AsReal(const SOperand& o)
{
    switch (o.type) {
    case VT_DOUBLE: return o.d;
    case VT_LONG: return (double)o.l;
    default: return (double)o.i;
    }
}

// A result longer than a string operator may build is the empty text, as
// string_repeat gives no text for it: a count that came from data must not
// end the game.
char* RepeatText(const char* text, int64_t count)
{
    size_t len = text ? std::strlen(text) : 0;
    if (count <= 0 || len == 0 || count > CODE_MAX_STRING_RESULT / (int64_t)len) return VM_DupString("");
    const size_t total = len * (size_t)count;
    char* out = (char*)MemoryManager_AllocNoClear(total + 1);
    // The text once, then what is written so far doubled: a few large
    // copies instead of one per repetition.
    std::memcpy(out, text, len);
    for (size_t done = len; done < total;) {
        const size_t piece = std::min(done, total - done);
        std::memcpy(out + done, out, piece);
        done += piece;
    }
    out[total] = 0;
    return out;
}

char* JoinTexts(const char* a, const char* b)
{
    size_t la = VM_StringLength(a), lb = VM_StringLength(b);
    if (la + lb + 1 > MEM_MAX_BLOCK) Memory_OnOutOfMemory(); // no block can hold it
    char* out = (char*)MemoryManager_AllocNoClear(la + lb + 1);
    if (la) std::memcpy(out, a, la);
    if (lb) std::memcpy(out + la, b, lb);
    out[la + lb] = 0;
    MemoryManager_MarkText(out);
    return out;
}

inline SValue* FrameSlot(const SVMContext* ctx, int32_t slot);

// The variable that the instruction after the running one stores into when
// it is "pop.v.v" into a whole script variable (a local in its frame slot or
// list, self's, other's, global), as "s += t" and "s = s + t" end; else null.
SValue* StoreTargetAfter(const SVMContext* ctx)
{
    int32_t at = ctx->pc;
    if (at < 0 || at + 8 > ctx->codeLength) return nullptr;
    uint32_t w = VM_ReadWord(ctx->code + at);
    if (VM_Op(w) != OP_POP || (w & VM_TYPES_MASK) != VM_TYPES_V_V || !(w & VM_FLAG_OPERAND)) return nullptr;
    uint32_t ref = VM_ReadWord(ctx->code + at + 4);
    if ((ref & (VAR_NO_INDEX | VAR_INSTANCE_IMM | VAR_INSTANCE_ADD)) != (VAR_NO_INDEX | VAR_INSTANCE_IMM)) return nullptr;
    int32_t slot = (int32_t)(ref & VAR_SLOT_MASK);
    if (slot < BUILTIN_SLOT_LIMIT) return nullptr; // built-in variables keep their values elsewhere
    CInstance* self = ctx->self;
    CVariableList* list;
    const int32_t instance = VM_Imm16(w);
    if (instance == INSTANCE_LOCAL || instance == INSTANCE_LOCAL_THEN_SELF) {
        // A local the code's frame layout holds lives in its slot (a set one;
        // an unset one is no text, and "local then self" goes on to self's).
        if (SValue* v = FrameSlot(ctx, slot)) {
            if (v->kind != VM_LOCAL_UNSET) return v;
            if (instance == INSTANCE_LOCAL) return nullptr;
            CVariableList* own = self ? g_ScriptHost.variableList(self) : nullptr;
            SVariableNode* node = own ? own->Find(slot) : nullptr;
            return node ? &node->value : nullptr;
        }
    }
    switch (instance) {
    case INSTANCE_LOCAL: list = ctx->locals; break;
    case INSTANCE_SELF: list = self ? g_ScriptHost.variableList(self) : nullptr; break;
    case INSTANCE_OTHER: list = ctx->other ? g_ScriptHost.variableList(ctx->other) : nullptr; break;
    case INSTANCE_GLOBAL: list = g_GlobalVariables; break;
    case INSTANCE_SELF_OR_GLOBAL:
        list = Variable_IsDeclaredGlobal(slot) ? g_GlobalVariables : self ? g_ScriptHost.variableList(self) : nullptr;
        break;
    case INSTANCE_LOCAL_THEN_SELF:
        list = ctx->locals && ctx->locals->Contains(slot) ? ctx->locals
               : self                                     ? g_ScriptHost.variableList(self)
                                                          : nullptr;
        break;
    default: return nullptr;
    }
    SVariableNode* node = list ? list->Find(slot) : nullptr;
    return node ? &node->value : nullptr;
}

// The left text of a string addition appended to in place, when the value
// on the stack is its only holder: a result on its way ("a + b + c"), or
// "s += t" (or "s = s + t") where s's text is held only by s and the copy of
// s on the stack, and s lets go of it (the store that follows gives s the
// result). "s += s" (or "s = s + s") is the same with the right operand a
// second copy of s on the stack: it lets go too (`*rightTaken` is set, and
// the caller must not free the right text), and the text doubles in its own
// block. Null when none is the case: the texts are then joined in a new
// block.
char* AppendInPlace(SVMContext* ctx, char* left, const char* right, bool* rightTaken)
{
    if (!left) return nullptr;
    uint32_t state = MemoryManager_TextState(left);
    if (!(state & MEM_TEXT_SHARED)) return nullptr; // not a value text block
    uint32_t holders = state & MEM_TEXT_HOLDERS;
    if (right == left) {
        // Held by s and the two copies on the stack, and no one else.
        if (holders != 2 || g_VMDebugActive) return nullptr;
        SValue* target = StoreTargetAfter(ctx);
        if (!target || SValue_Kind(target) != VALUE_STRING || target->str != left) return nullptr;
        MemoryManager_Free(left); // the target's hold
        target->bits = 0;
        target->kind = VALUE_REAL;
        MemoryManager_Free(left); // the right copy's hold: the left copy is now the only holder
        *rightTaken = true;
        return VM_AppendString(left, left);
    }
    if (holders == 1) {
        if (g_VMDebugActive) return nullptr; // a debugger may look at s before the store
        SValue* target = StoreTargetAfter(ctx);
        if (!target || SValue_Kind(target) != VALUE_STRING || target->str != left) return nullptr;
        MemoryManager_Free(left); // the target's hold: the stack's copy is now the only holder
        target->bits = 0;
        target->kind = VALUE_REAL;
    } else if (holders != 0) {
        return nullptr;
    }
    return VM_AppendString(left, right);
}

// Operations 4-12, 15 and 16.
uint8_t* Op_Binary(uint32_t op, uint32_t word, uint8_t* top, SVMContext* ctx)
{
    uint32_t tr = VM_Type1(word), tl = VM_Type2(word);
    int32_t sizeR = VM_StackSize(tr), sizeL = VM_StackSize(tl);
    uint8_t* pr = top;
    uint8_t* pl = top + sizeR;
    SOperand l, r;
    bool mul = op == OP_MUL;
    if (!ReadOperand(tl, pl, &l, mul ? RESOLVE_MUL_LEFT : RESOLVE_ARITH, ctx)) return top;
    if (!ReadOperand(tr, pr, &r, mul ? RESOLVE_MUL_RIGHT : RESOLVE_ARITH, ctx)) return top;
    const SOpNames& names = NamesOf(op);
    if (l.type == VT_BAD || r.type == VT_BAD) { VM_ExecError(ctx, "%s", names.pair); return top; }

    bool anyVar = l.isVar || r.isVar;
    uint32_t rt; // result type
    SOperand res;
    res.isVar = anyVar;

    if (l.type == VT_STRING || r.type == VT_STRING) {
        if (op == OP_ADD && l.type == VT_STRING && r.type == VT_STRING) {
            bool rightTaken = false;
            res.s = l.isVar ? AppendInPlace(ctx, l.s, r.s, &rightTaken) : nullptr;
            if (!res.s) {
                res.s = JoinTexts(l.s, r.s);
                VM_Free(l.s);
            }
            if (!rightTaken) VM_Free(r.s);
            rt = VT_STRING;
        } else if (op == OP_MUL && r.type == VT_STRING && (l.type == VT_DOUBLE || l.type == VT_INT)) {
            int64_t count = l.type == VT_DOUBLE ? Real_ToInt64(l.d) : l.i;
            res.s = RepeatText(r.s, count);
            VM_Free(r.s);
            rt = VT_STRING;
        } else {
            VM_ExecError(ctx, "%s", (op == OP_ADD || op == OP_MUL) ? names.pair : names.string);
            return top;
        }
    } else if (l.type == VT_BOOL || r.type == VT_BOOL) {
        if (l.type != VT_BOOL || r.type != VT_BOOL || (op != OP_AND && op != OP_OR && op != OP_XOR)) {
            VM_ExecError(ctx, "%s", names.pair);
            return top;
        }
        rt = VT_BOOL;
        if (op == OP_AND) res.i = (l.i == 1 && r.i == 1) ? 1 : 0;
        else if (op == OP_OR) res.i = (l.i == 1 || r.i == 1) ? 1 : 0;
        else res.i = ((l.i != 0) != (r.i != 0)) ? 1 : 0;
    } else {
        rt = (l.type == VT_DOUBLE || r.type == VT_DOUBLE) ? VT_DOUBLE
             : (l.type == VT_LONG || r.type == VT_LONG) ? VT_LONG : VT_INT;
        switch (op) {
        case OP_ADD: case OP_SUB: case OP_MUL:
            if (rt == VT_DOUBLE) {
                double a = AsReal(l), b = AsReal(r);
                res.d = op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b;
            } else if (rt == VT_LONG) {
                int64_t a = AsInt64(l), b = AsInt64(r);
                res.l = op == OP_ADD ? Add64(a, b) : op == OP_SUB ? Sub64(a, b) : Mul64(a, b);
            } else {
                res.i = op == OP_ADD ? Add32(l.i, r.i) : op == OP_SUB ? Sub32(l.i, r.i) : Mul32(l.i, r.i);
            }
            break;
        case OP_DIV:
            if (rt == VT_DOUBLE) {
                double b = AsReal(r);
                if (std::fabs(b) < 1e-10) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.d = AsReal(l) / b;
            } else if (rt == VT_LONG) {
                int64_t b = AsInt64(r);
                if (b == 0) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.l = Div64(AsInt64(l), b);
            } else {
                if (r.i == 0) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.i = Div32(l.i, r.i);
            }
            break;
        case OP_REM:
            if (rt == VT_DOUBLE) {
                if (l.type == VT_INT && r.type == VT_DOUBLE) {
                    int32_t b = Real_ToInt32(r.d);
                    if (b == 0) { VM_ExecError(ctx, "%s", names.zero); return top; }
                    res.d = (double)Div32(l.i, b);
                } else {
                    int64_t b = AsInt64(r);
                    bool zero = r.type == VT_DOUBLE ? Real_ToInt32(r.d) == 0 : b == 0;
                    if (zero) { VM_ExecError(ctx, "%s", names.zero); return top; }
                    res.d = (double)Div64(AsInt64(l), b);
                }
            } else if (rt == VT_LONG) {
                int64_t b = AsInt64(r);
                if (b == 0) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.l = Div64(AsInt64(l), b);
            } else {
                if (r.i == 0) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.i = Div32(l.i, r.i);
            }
            break;
        case OP_MOD:
            if (rt == VT_DOUBLE) {
                double b = AsReal(r);
                if (std::fabs(b) < 1e-10) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.d = std::fmod(AsReal(l), b);
            } else if (rt == VT_LONG) {
                int64_t b = AsInt64(r);
                if (b == 0) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.l = Mod64(AsInt64(l), b);
            } else {
                if (r.i == 0) { VM_ExecError(ctx, "%s", names.zero); return top; }
                res.i = Mod32(l.i, r.i);
            }
            break;
        case OP_AND: case OP_OR: case OP_XOR: {
            int64_t a = AsInt64(l), b = AsInt64(r);
            int64_t v = op == OP_AND ? (a & b) : op == OP_OR ? (a | b) : (a ^ b);
            if (rt == VT_DOUBLE) res.d = (double)v;
            else if (rt == VT_LONG) res.l = v;
            else res.i = (int32_t)v;
            break;
        }
        case OP_SHL: case OP_SHR:
            if (rt == VT_INT || (l.type == VT_INT && r.type == VT_DOUBLE)) {
                int32_t count = (r.type == VT_DOUBLE ? Real_ToInt32(r.d) : r.i) & 31;
                int32_t v = op == OP_SHL ? (int32_t)((uint32_t)l.i << count) : (l.i >> count);
                if (rt == VT_DOUBLE) res.d = (double)v;
                else res.i = v;
            } else {
                int64_t a = AsInt64(l);
                int32_t count = (int32_t)(AsInt64(r) & 0xFF);
                int64_t v;
                if (count >= 64) v = op == OP_SHL ? 0 : (a < 0 ? -1 : 0);
                else v = op == OP_SHL ? (int64_t)((uint64_t)a << count) : (a >> count);
                if (rt == VT_DOUBLE) res.d = (double)v;
                else res.l = v;
            }
            break;
        default:
            VM_ExecError(ctx, "%s", names.pair);
            return top;
        }
    }

    uint8_t* base = top + sizeR + sizeL;
    if (anyVar) {
        uint8_t* p = base - 16;
        SValue* v = AsV(p);
        v->spare = 0;
        switch (rt) {
        case VT_DOUBLE: v->val = res.d; v->kind = VALUE_REAL; break;
        case VT_LONG: v->v64 = res.l; v->kind = VALUE_INT64; break;
        case VT_STRING: v->str = res.s; v->kind = VALUE_STRING; break;
        default: v->bits = 0; v->v32 = res.i; v->kind = VALUE_INT32; break;
        }
        return p;
    }
    uint8_t* p = base - 8;
    switch (rt) {
    case VT_DOUBLE: WrD(p, res.d); break;
    case VT_LONG: WrL(p, res.l); break;
    case VT_STRING: WrS(p, res.s); break;
    default: WrI(p, res.i); break;
    }
    return p;
}

// ---- comparisons -------------------------------------------------------------------------

int CompareTexts(const char* a, const char* b)
{
    if (!a || !b) {
        bool aEmpty = !a || !*a, bEmpty = !b || !*b;
        if (aEmpty && bEmpty) return 0;
        return 1;
    }
    int c = std::strcmp(a, b); // compares as unsigned bytes
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

uint8_t* Op_Compare(uint32_t op, uint32_t word, uint8_t* top, SVMContext* ctx)
{
    uint32_t tr = VM_Type1(word), tl = VM_Type2(word);
    int32_t sizeR = VM_StackSize(tr), sizeL = VM_StackSize(tl);
    SOperand l, r;
    if (!ReadOperand(tl, top + sizeR, &l, RESOLVE_COMPARE, ctx)) return top;
    if (!ReadOperand(tr, top, &r, RESOLVE_COMPARE, ctx)) return top;

    int result = 0;
    double eps = g_MathEpsilon;
    auto byDiff = [&](double diff) {
        switch (op) {
        case OP_SLT: return diff < -eps;
        case OP_SLE: return diff <= eps;
        case OP_SEQ: return diff >= -eps && diff <= eps;
        case OP_SNE: return diff < -eps || diff > eps;
        case OP_SGE: return diff >= -eps;
        default: return diff > eps;
        }
    };
    auto byOrder = [&](int c) {
        switch (op) {
        case OP_SLT: return c < 0;
        case OP_SLE: return c <= 0;
        case OP_SEQ: return c == 0;
        case OP_SNE: return c != 0;
        case OP_SGE: return c >= 0;
        default: return c > 0;
        }
    };
    uint32_t a = l.type, b = r.type;
    bool numA = a == VT_DOUBLE || a == VT_INT || a == VT_LONG;
    bool numB = b == VT_DOUBLE || b == VT_INT || b == VT_LONG;
    if ((a == VT_DOUBLE && numB) || (b == VT_DOUBLE && numA)) {
        result = byDiff(AsReal(l) - AsReal(r));
    } else if ((a == VT_INT || a == VT_BOOL || a == VT_LONG) && (b == VT_INT || b == VT_BOOL || b == VT_LONG) &&
               !((a == VT_LONG && b == VT_BOOL) || (a == VT_BOOL && b == VT_LONG))) {
        // The exact difference: integers never wrap around in a comparison.
        __int128 diff = (__int128)AsInt64(l) - (__int128)AsInt64(r);
        result = byDiff((double)diff);
    } else if ((a == VT_DOUBLE && b == VT_BOOL) || (a == VT_BOOL && b == VT_DOUBLE)) {
        result = byDiff((double)Real_ToInt64(AsReal(l) - AsReal(r)));
    } else if (a == VT_BOOL && b == VT_STRING) {
        result = byDiff((double)(l.i - (r.s ? 1 : 0)));
    } else if (a == VT_STRING && b == VT_BOOL) {
        result = byDiff((double)((l.s ? 1 : 0) - r.i));
    } else if (a == VT_STRING && b == VT_STRING) {
        result = byOrder(CompareTexts(l.s, r.s));
    } else if (a == VT_UNDEF || b == VT_UNDEF) {
        if (a == VT_UNDEF && b == VT_UNDEF) result = byOrder(l.l == r.l ? 0 : (l.l < r.l ? -1 : 1));
        else result = op == OP_SNE;
    } else {
        VM_ExecError(ctx, "DoSet :: Invalid comparison type");
        return top;
    }
    if (a == VT_STRING) VM_Free(l.s);
    if (b == VT_STRING) VM_Free(r.s);
    uint8_t* p = top + sizeR + sizeL - 8;
    WrI(p, result);
    return p;
}

// ---- unary operators ---------------------------------------------------------------------

uint8_t* Op_Neg(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    switch (VM_Type1(word)) {
    case VT_DOUBLE: WrD(top, -RdD(top)); break;
    case VT_FLOAT: WrF(top, -RdF(top)); break;
    case VT_INT: case VT_BOOL: case VT_ERROR: WrI(top, (int32_t)(0u - (uint32_t)RdI(top))); break;
    case VT_LONG: WrL(top, (int64_t)(0ull - (uint64_t)RdL(top))); break;
    case VT_STRING: VM_ExecError(ctx, "DoNeg :: Execution Engine - Cannot operate on string type"); break;
    case VT_VAR: {
        SValue* v = AsV(top);
        switch (v->kind & VALUE_KIND_MASK) {
        case VALUE_REAL: v->val = -v->val; break;
        case VALUE_INT64: v->v64 = (int64_t)(0ull - (uint64_t)v->v64); break;
        case VALUE_INT32: v->v32 = (int32_t)(0u - (uint32_t)v->v32); break;
        case VALUE_STRING: VM_ExecError(ctx, "DoNeg :: Execution Engine - Cannot operate on string type"); break;
        case VALUE_ARRAY: VM_ExecError(ctx, "illegal array use"); break;
        case VALUE_UNDEFINED: VM_ExecError(ctx, "undefined value"); break;
        case VALUE_PTR: VM_ExecError(ctx, "illegal pointer use"); break;
        default: VM_ExecError(ctx, "Malformed variable"); break;
        }
        break;
    }
    default: break;
    }
    return top;
}

uint8_t* Op_Not(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    switch (VM_Type1(word)) {
    case VT_DOUBLE: WrD(top, (double)~Real_ToInt64(RdD(top))); break;
    case VT_FLOAT: WrF(top, (float)~Real_ToInt32((double)RdF(top))); break;
    case VT_INT: case VT_ERROR: WrI(top, ~RdI(top)); break;
    case VT_LONG: WrL(top, ~RdL(top)); break;
    case VT_BOOL: WrI(top, RdI(top) == 0 ? 1 : 0); break;
    case VT_STRING: VM_ExecError(ctx, "DoNot :: Execution Engine - Cannot operate on string type"); break;
    case VT_VAR: {
        SValue* v = AsV(top);
        switch (v->kind & VALUE_KIND_MASK) {
        case VALUE_REAL: v->val = (double)~Real_ToInt64(v->val); break;
        case VALUE_INT64: v->v64 = ~v->v64; break;
        case VALUE_INT32: v->v32 = ~v->v32; break;
        case VALUE_STRING: VM_ExecError(ctx, "DoNot :: Execution Engine - Cannot operate on string type"); break;
        case VALUE_ARRAY: VM_ExecError(ctx, "illegal array use"); break;
        default: VM_ExecError(ctx, "Malformed variable"); break;
        }
        break;
    }
    default: break;
    }
    return top;
}

// ---- conversion ----------------------------------------------------------------------------

char* NumberText(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* NumberText(const char* format, ...)
{
    char buf[64];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    return VM_DupString(buf);
}

// atoi / atol rules on a 32-bit long: leading blanks, a sign, digits;
// values outside 32 bits saturate.
int32_t TextToInt32(const char* s)
{
    if (!s) return 0;
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

uint8_t* Op_Conv(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    uint32_t from = VM_Type1(word), to = VM_Type2(word);
    // The source as one of d, l, i, b, s (f is kept apart for its float value).
    double d = 0;
    int64_t l = 0;
    char* s = nullptr;
    uint32_t src = from;
    switch (from) {
    case VT_DOUBLE: d = RdD(top); break;
    case VT_FLOAT: d = (double)RdF(top); break;
    case VT_INT: l = RdI(top); break;
    case VT_LONG: l = RdL(top); break;
    case VT_BOOL: l = RdI(top); break;
    case VT_STRING: s = RdS(top); break;
    case VT_VAR: {
        SValue* v = AsV(top);
        switch (v->kind & VALUE_KIND_MASK) {
        case VALUE_REAL: src = VT_DOUBLE; d = v->val; break;
        case VALUE_STRING: src = VT_STRING; s = v->str; break;
        case VALUE_INT64: src = VT_LONG; l = v->v64; break;
        case VALUE_INT32: src = VT_INT; l = v->v32; break;
        case VALUE_UNDEFINED: src = VT_BOOL; l = 0; break;
        case VALUE_ARRAY: VM_ExecError(ctx, "illegal array use"); return top;
        case VALUE_PTR: VM_ExecError(ctx, "illegal pointer use"); return top;
        default: VM_ExecError(ctx, "Malformed variable"); return top;
        }
        break;
    }
    default: VM_ExecError(ctx, "DoConv :: Execution Error"); return top;
    }
    if (to > VT_STRING) { VM_ExecError(ctx, "DoConv :: Execution Error"); return top; }
    bool isFloat = from == VT_FLOAT;

    // Compute the target.
    double rd = 0;
    int64_t rl = 0;
    char* rs = nullptr;
    switch (to) {
    case VT_DOUBLE: case VT_FLOAT: case VT_VAR:
        switch (src) {
        case VT_DOUBLE: case VT_FLOAT: rd = d; break;
        case VT_INT: case VT_LONG: rd = (double)l; break;
        case VT_BOOL: rd = l != 0 ? 1.0 : 0.0; break;
        default:
            if (to == VT_VAR) rs = s;  // the same text becomes the value's
            else rd = s ? std::atof(s) : 0.0;
            break;
        }
        break;
    case VT_INT:
        switch (src) {
        case VT_DOUBLE: case VT_FLOAT: rl = Real_ToInt32(d); break;
        case VT_INT: rl = l; break;
        case VT_LONG: rl = (int32_t)(uint32_t)(uint64_t)l; break;
        case VT_BOOL: rl = l != 0 ? 1 : 0; break;
        default: rl = TextToInt32(s); break;
        }
        break;
    case VT_LONG:
        switch (src) {
        case VT_DOUBLE: case VT_FLOAT: rl = Real_ToInt64(d); break;
        case VT_INT: case VT_LONG: rl = l; break;
        case VT_BOOL: rl = l != 0 ? 1 : 0; break;
        default: rl = TextToInt32(s); break;
        }
        break;
    case VT_BOOL:
        switch (src) {
        case VT_DOUBLE: case VT_FLOAT: rl = d > 0.5 ? 1 : 0; break;
        case VT_INT: case VT_LONG: rl = l > 0 ? 1 : 0; break;
        case VT_BOOL: rl = l != 0 ? 1 : 0; break;
        default: rl = (s && std::strcmp(s, "true") == 0) ? 1 : 0; break;
        }
        break;
    case VT_STRING:
        switch (src) {
        case VT_DOUBLE: case VT_FLOAT: rs = NumberText("%g", d); break;
        case VT_INT: rs = NumberText("%d", (int32_t)l); break;
        case VT_LONG: rs = NumberText("%lld", (long long)l); break;
        case VT_BOOL: rs = VM_DupString(l != 0 ? "true" : "false"); break;
        default: rs = s; break;
        }
        break;
    }
    // A source text is freed unless the result is that text.
    if (src == VT_STRING && rs != s) VM_Free(s);
    (void)isFloat;

    uint8_t* base = top + VM_StackSize(from);
    uint8_t* p = base - VM_StackSize(to);
    switch (to) {
    case VT_DOUBLE: WrD(p, rd); break;
    case VT_FLOAT: WrF(p, (float)rd); break;
    case VT_INT: case VT_BOOL: WrI(p, (int32_t)rl); break;
    case VT_LONG: WrL(p, rl); break;
    case VT_STRING: WrS(p, rs); break;
    case VT_VAR: {
        SValue* v = AsV(p);
        v->spare = 0;
        if (src == VT_STRING) { v->str = rs; v->kind = VALUE_STRING; }
        else { v->val = rd; v->kind = VALUE_REAL; }
        break;
    }
    }
    return p;
}

// ---- variables ---------------------------------------------------------------------------

// The running script's locals list, taken from the pool on first use (a
// script or event whose code names no local takes none).
inline CVariableList* RunLocals(SVMContext* ctx)
{
    if (!ctx->locals) ctx->locals = AcquireLocalsFast();
    return ctx->locals;
}

// The frame slot of local `slot` in the running code, null when its
// layout does not hold it (the locals list does then).
inline SValue* FrameSlot(const SVMContext* ctx, int32_t slot)
{
    int32_t i = FrameIndex(ctx->layout, slot);
    return i >= 0 ? &ctx->localSlots[i] : nullptr;
}

// Reads local slot[index] as the locals list would: a local this call has
// not set reads as one the list does not have.
bool LocalGet(SVMContext* ctx, int32_t slot, int32_t index, SValue* out)
{
    SValue* v = FrameSlot(ctx, slot);
    if (!v) return RunLocals(ctx)->Get(slot, index, out);
    g_VariableIndexError = false;
    g_VariableNoInstance = false;
    if (v->kind != VM_LOCAL_UNSET) return SValue_GetIndexed(out, v, index);
    if (g_VariableUnsetIsError) {
        SValue_SetReal(out, VARIABLE_UNSET_MARKER);
        return false;
    }
    SValue_SetReal(out, 0.0);
    return true;
}

// local slot[index] := value, as the locals list would (a local not set
// yet starts as real 0).
bool LocalSet(SVMContext* ctx, int32_t slot, int32_t index, const SValue* value)
{
    SValue* v = FrameSlot(ctx, slot);
    if (!v) return RunLocals(ctx)->Set(slot, index, value);
    g_VariableIndexError = false;
    if (v->kind == VM_LOCAL_UNSET) *v = SValue_Real(0.0);
    SValue_SetIndexed(v, value, index);
    return !g_VariableIndexError;
}

// Whether this call has local `slot`.
bool LocalContains(SVMContext* ctx, int32_t slot)
{
    SValue* v = FrameSlot(ctx, slot);
    if (!v) return RunLocals(ctx)->Contains(slot);
    return v->kind != VM_LOCAL_UNSET;
}

// The value of local `slot` when this call has it, else null.
inline SValue* LocalValueOf(SVMContext* ctx, int32_t slot)
{
    if (SValue* v = FrameSlot(ctx, slot)) return v->kind != VM_LOCAL_UNSET ? v : nullptr;
    SVariableNode* node = ctx->locals ? ctx->locals->Find(slot) : nullptr;
    return node ? &node->value : nullptr;
}

struct SVarRef {
    int32_t slot;
    int32_t index;
    int32_t instance;
    uint8_t* after; // the stack once the index and instance are taken
};

// Takes the index (top) and the instance of a variable reference.
inline SVarRef TakeRef(uint32_t word, uint32_t ref, uint8_t* p)
{
    SVarRef r;
    r.slot = (int32_t)(ref & VAR_SLOT_MASK);
    r.index = ARRAY_INDEX_NONE;
    if (!(ref & VAR_NO_INDEX)) { r.index = RdI(p); p += 8; }
    if (ref & VAR_INSTANCE_IMM) r.instance = VM_Imm16(word);
    else { r.instance = RdI(p); p += 8; }
    if (ref & VAR_INSTANCE_ADD) r.instance += INSTANCE_ID_BASE;
    r.after = p;
    return r;
}

void PushVarError(SVMContext* ctx, const SVarRef& r);

uint8_t* Op_PushVar(uint32_t word, uint8_t* top, const uint8_t* operand, SVMContext* ctx)
{
    SVarRef r = TakeRef(word, VM_ReadWord(operand), top);
    // The value is read straight into its stack slot (which may overlap the
    // index and instance just taken: plain integers nothing owns). Reading
    // into a local and copying it up would load 16 bytes that were just
    // stored as three fields, which the processor cannot forward.
    uint8_t* p = r.after - 16;
    SValue& v = *AsV(p);
    v = SValue_Real(0.0);
    g_VariableNoInstance = false;
    g_VariableIndexError = false;
    bool ok;
    switch (r.instance) {
    case INSTANCE_LOCAL:
        ok = LocalGet(ctx, r.slot, r.index, &v);
        break;
    case INSTANCE_SELF:
        ok = Variable_GetOnInstance(ctx->self, r.slot, r.index, &v);
        break;
    case INSTANCE_OTHER:
        ok = Variable_GetOnInstance(ctx->other, r.slot, r.index, &v);
        break;
    case INSTANCE_GLOBAL:
        ok = Variable_GetGlobal(r.slot, r.index, &v);
        break;
    case INSTANCE_SELF_OR_GLOBAL:
        ok = Variable_IsDeclaredGlobal(r.slot) ? Variable_GetGlobal(r.slot, r.index, &v)
                                               : Variable_GetOnInstance(ctx->self, r.slot, r.index, &v);
        break;
    case INSTANCE_LOCAL_THEN_SELF:
        ok = LocalContains(ctx, r.slot) && LocalGet(ctx, r.slot, r.index, &v);
        if (!ok) ok = ctx->self && Variable_GetOnInstance(ctx->self, r.slot, r.index, &v);
        break;
    case INSTANCE_NOONE:
        ok = false;
        break;
    default:
        ok = g_ScriptHost.getFromTarget(r.instance, r.slot, r.index, &v);
        break;
    }
    if (!ok) {
        SValue_Free(&v);
        PushVarError(ctx, r);
        return top;
    }
    return p;
}

// The one error a failed variable read raises, chosen by what the read
// recorded (index out of range, no instance, or the read itself failed).
void PushVarError(SVMContext* ctx, const SVarRef& r)
{
    {
        const char* name = Code_Variable_Name(r.slot);
        if (g_VariableIndexError) {
            VM_ExecError(ctx, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                         g_VariableIndexErrorInfo[0], g_VariableIndexErrorInfo[1], g_VariableIndexErrorInfo[2],
                         g_VariableIndexErrorInfo[3], r.instance, name, r.slot, r.index);
        } else if (g_VariableNoInstance || r.instance == INSTANCE_NOONE) {
            VM_ExecError(ctx, "Unable to find any instance for object index '%d' name '%s'", r.instance,
                         g_ScriptHost.objectName(r.instance));
        } else {
            int32_t shown = r.instance == INSTANCE_SELF && ctx->self ? g_ScriptHost.instanceId(ctx->self) : r.instance;
            VM_ExecError(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, name, r.slot, r.index);
        }
    }
}

uint8_t* Op_Push(uint32_t word, uint8_t* top, const uint8_t* operand, SVMContext* ctx)
{
    switch (VM_Type1(word)) {
    case VT_DOUBLE: case VT_LONG: top -= 8; std::memcpy(top, operand, 8); return top;
    case VT_FLOAT: top -= 8; WrF(top, RdF(operand)); return top;
    case VT_INT: case VT_BOOL: top -= 8; WrI(top, VM_ReadInt32(operand)); return top;
    case VT_ERROR: top -= 8; WrI(top, VM_Imm16(word)); return top;
    case VT_STRING: {
        int32_t id = VM_ReadInt32(operand);
        const char* text = (id >= 0 && id < g_VMStringCount) ? g_VMStrings[id] : nullptr;
        top -= 8;
        WrS(top, VM_DupString(text ? text : ""));
        return top;
    }
    case VT_WATCH: {
        int32_t id = VM_ReadInt32(operand);
        const char* text = (id >= 0 && id < g_VMWatchStringCount) ? g_VMWatchStrings[id] : nullptr;
        top -= 8;
        WrS(top, VM_DupString(text));
        return top;
    }
    case VT_VAR: return Op_PushVar(word, top, operand, ctx);
    default: return top;
    }
}

// Pop: stores a value into a variable (first type 5, or 2 with the value on
// top), or with first type 15 moves a stack slot.
void PopVarError(SVMContext* ctx, const SVarRef& r);

uint8_t* Op_Pop(uint32_t word, uint8_t* top, const uint8_t* operand, SVMContext* ctx)
{
    uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    if (t1 == VT_ERROR) {
        // The top item (t2's size) sinks beneath the d bytes below it; then
        // the top moves by 4 x the signed second byte.
        int32_t s = VM_StackSize(t2);
        int32_t d = 4 * (int8_t)(word & 0xFF);
        int32_t adjust = 4 * (int8_t)((word >> 8) & 0xFF);
        if (s <= 0 || d < 0 || top + s + d > StackEnd(ctx) || top + adjust > StackEnd(ctx) ||
            top + adjust < ctx->stackBase) {
            VM_ExecError(ctx, "Pop :: Execution Error - Instruction malformed");
            return top;
        }
        uint8_t saved[16];
        std::memcpy(saved, top, (size_t)s);
        std::memmove(top, top + s, (size_t)d);
        std::memcpy(top + d, saved, (size_t)s);
        return top + adjust;
    }
    if (t1 != VT_VAR && t1 != VT_INT) {
        VM_ExecError(ctx, "Pop :: Execution Error - Instruction malformed");
        return top;
    }
    if (t2 >= 7 || t2 == VT_FLOAT) {
        VM_ExecError(ctx, "Pop :: Execution Engine");
        return top;
    }
    uint32_t ref = VM_ReadWord(operand);
    uint8_t* valueAt;
    SVarRef r;
    if (t1 == VT_VAR) {
        r = TakeRef(word, ref, top);
        valueAt = r.after;
        r.after = valueAt + VM_StackSize(t2);
    } else {
        valueAt = top;
        r = TakeRef(word, ref, top + VM_StackSize(t2));
    }
    SValue value;
    ItemToValue(t2, valueAt, &value);

    g_VariableIndexError = false;
    bool ok = true;
    switch (r.instance) {
    case INSTANCE_LOCAL:
        ok = LocalSet(ctx, r.slot, r.index, &value);
        break;
    case INSTANCE_SELF:
        ok = Variable_SetOnInstance(ctx->self, r.slot, r.index, &value);
        break;
    case INSTANCE_OTHER:
        ok = Variable_SetOnInstance(ctx->other, r.slot, r.index, &value);
        break;
    case INSTANCE_GLOBAL:
        ok = Variable_SetGlobal(r.slot, r.index, &value);
        break;
    case INSTANCE_SELF_OR_GLOBAL:
        ok = Variable_IsDeclaredGlobal(r.slot) ? Variable_SetGlobal(r.slot, r.index, &value)
                                               : Variable_SetOnInstance(ctx->self, r.slot, r.index, &value);
        break;
    case INSTANCE_LOCAL_THEN_SELF:
        if (LocalContains(ctx, r.slot)) ok = LocalSet(ctx, r.slot, r.index, &value);
        else if (ctx->self) ok = Variable_SetOnInstance(ctx->self, r.slot, r.index, &value);
        break;
    default:
        if (r.instance < 0) {
            VM_ExecError(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.instance,
                         Code_Variable_Name(r.slot));
            return top;
        }
        ok = g_ScriptHost.setOnTarget(r.instance, r.slot, r.index, &value);
        break;
    }
    if (!ok || g_VariableIndexError) {
        PopVarError(ctx, r);
        return top;
    }
    SValue_Free(&value);
    return r.after;
}

// The error of a failed variable write.
void PopVarError(SVMContext* ctx, const SVarRef& r)
{
    {
        if (g_VariableIndexError) {
            VM_ExecError(ctx, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                         g_VariableIndexErrorInfo[0], g_VariableIndexErrorInfo[1], g_VariableIndexErrorInfo[2],
                         g_VariableIndexErrorInfo[3], r.instance, Code_Variable_Name(r.slot), r.slot, r.index);
        } else {
            VM_ExecError(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                         Code_Variable_Name(r.slot));
        }
    }
}

uint8_t* Op_Dup(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    int32_t n = (int32_t)VM_Count16(word) + 1;
    uint32_t type = VM_Byte2(word);
    if (type > VT_STRING) return top;
    int32_t size = VM_StackSize(type);
    top = EnsureRoom(ctx, top, n * size);
    if (ctx->stopped) return top;
    switch (type) {
    case VT_VAR: {
        SValue* v = AsV(top);
        for (int32_t i = 0; i < n; i++) {
            top -= 16;
            SValue* c = AsV(top);
            c->kind = VALUE_REAL;
            c->bits = 0;
            SValue_Assign(c, v);
        }
        return top;
    }
    case VT_STRING: {
        char* s = RdS(top);
        for (int32_t i = 0; i < n; i++) {
            top -= 8;
            WrS(top, VM_ShareString(s));
        }
        return top;
    }
    default:
        top -= (size_t)n * 8;
        std::memcpy(top, top + (size_t)n * 8, (size_t)n * 8);
        return top;
    }
}

inline void CountBranch()
{
    if (((++g_BranchCounter) & 0xFFF) == 0) {
        // The pump may run anything: the bound is what the slots hold after it.
        g_ArgumentBound = VM_ARGUMENT_SLOTS;
        Timing_PumpMessages();
        g_ArgumentBound = ArgumentsInUse();
    }
}

// Two branches counted at once (a merged step that stands for two): the
// pump runs when either count would have reached a multiple of 4096.
inline void CountTwoBranches()
{
    if (((g_BranchCounter += 2) & 0xFFF) < 2) {
        g_ArgumentBound = VM_ARGUMENT_SLOTS;
        Timing_PumpMessages();
        g_ArgumentBound = ArgumentsInUse();
    }
}

uint8_t* VM_OpBreak(uint32_t word, uint8_t* top, SVMContext* ctx);

// The array index check: the int32 on top (it stays there) must be a
// column or row number, 0 to 31999.
uint8_t* Op_IndexCheck(uint8_t* top, SVMContext* ctx)
{
    int32_t index = RdI(top);
    if (index < 0) VM_ExecError(ctx, "Array index must be +'ve");
    else if (index >= ARRAY_ROW_STRIDE) VM_ExecError(ctx, "Array index must be < %d", ARRAY_ROW_STRIDE);
    return top;
}

uint8_t* Op_Popz(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    // Every word with top byte 0xFF is the break handler's, whatever its
    // low half says.
    if (VM_TopOf(word) == 0xFF) return VM_OpBreak(word, top, ctx);
    switch (VM_Type1(word)) {
    case VT_DOUBLE: case VT_LONG: case VT_FLOAT: case VT_INT: case VT_BOOL: case VT_ERROR: return top + 8;
    case VT_STRING: case VT_WATCH: VM_Free(RdS(top)); return top + 8;
    case VT_VAR: SValue_Free(AsV(top)); return top + 16;
    default: return top;
    }
}

// ---- calls -------------------------------------------------------------------------------

// Enters a script with byte code: the frame goes below the `argc` arguments
// on top (they stay there as the callee's argument slots). `returnPc` is
// where the caller goes on, `table` the caller's decoded table as of
// `tableGeneration` (null when not known), `layout` the callee's frame
// layout when the caller has it at hand (else null). Returns the callee's
// top.
__attribute__((always_inline)) inline uint8_t* EnterScript(SVMContext* ctx, uint8_t* top, int32_t argc, CCode* code,
                                                           int32_t returnPc, const SVMFusedTable* table,
                                                           uint32_t tableGeneration,
                                                           const SVMFrameLayout* layout = nullptr)
{
    SVMCallFrame* f = (SVMCallFrame*)(top - sizeof(SVMCallFrame));
    f->table = table;
    f->tableGeneration = tableGeneration;
    // The callee reads its arguments where they lie; the caller's slots of
    // g_Arguments (only those below the bound can hold anything but real 0)
    // wait in the frame, so that the callee finds them all real 0.
    f->argumentBase = g_ArgumentBase;
    f->argumentCount = g_ArgumentCount;
    int32_t used = g_ArgumentBound;
    f->argumentBound = used;
    if (__builtin_expect(used != 0, 0)) {
        CopySlots(f->arguments, g_Arguments, used);
        for (int32_t i = 0; i < used; i++) g_Arguments[i] = SValue_Real(0.0);
        g_ArgumentBound = 0;
    }
    g_ArgumentBase = AsV(top);
    f->returnPc = returnPc;
    f->passed = argc;
    f->withBase = ctx->withBase;
    f->frameDistance = StackEnd(ctx) - ctx->framePointer;
    f->byteCode = ctx->byteCode;
    f->script = ctx->script;
    f->locals = ctx->locals;
    f->layout = ctx->layout;

    const VMBuffer* bytes = code->m_pByteCode;
    ctx->pc = 0;
    ctx->byteCode = bytes;
    ctx->code = bytes->m_pBuffer;
    ctx->codeLength = bytes->m_Length;
    ctx->script = code;
    ctx->framePointer = (uint8_t*)f;
    ctx->withBase = ctx->withCount;
    g_ArgumentCount = argc;
    // Taken when the callee first needs them (RunLocals, or as its code
    // starts when the code names a local).
    ctx->locals = nullptr;
    ctx->depth++;
    // The callee's locals: numbered slots right below the frame, none set.
    if (!layout) layout = FrameLayoutOf(bytes);
    SValue* slots = (SValue*)f - layout->count;
    ClearSlots(slots, layout->count);
    ctx->localSlots = slots;
    ctx->layout = layout;
    // A profiler block per script call while the profiler records; the
    // frame remembers it, so the return closes exactly the blocks opened.
    f->profiled = g_ProfilerActive ? 1 : 0;
    if (f->profiled) g_Profiler.BeginBlock(PROFILE_KIND_CODE, Code_ProfileIndex(code));
    return (uint8_t*)slots;
}

uint8_t* Op_Call(uint32_t word, uint8_t* top, const uint8_t* operand, SVMContext* ctx)
{
    if (VM_Type1(word) != VT_INT) {
        VM_ExecError(ctx, "DoCall :: Execution Engine type error");
        return top;
    }
    int32_t id = VM_ReadInt32(operand);
    int32_t argc = (int32_t)VM_Count16(word);
    SValue* args = AsV(top);

    if (id < FUNCTION_ID_SCRIPT || id >= FUNCTION_ID_EXTENSION) {
        SValue result = SValue_Real(0.0);
        if (id < FUNCTION_ID_SCRIPT) {
            if (id < 0 || id >= g_BuiltinFunctions.count) {
                VM_ExecError(ctx, "DoCall :: Execution Engine type error");
                return top;
            }
            SBuiltinFunction* rec = &g_BuiltinFunctions.records[id];
            g_CurrentBuiltin = rec;
            if (g_TraceCalls) g_DebugConsole->Output("func call = %s\n", rec->name);
            // A profiler block around the built-in while the profiler records.
            bool profiled = g_ProfilerActive != 0;
            if (profiled) g_Profiler.BeginBlock(0, id);
            g_ArgumentBound = VM_ARGUMENT_SLOTS; // the built-in may write any slot
            if (rec->handler) rec->handler(&result, ctx->self, ctx->other, argc, args);
            if (profiled) g_Profiler.EndBlock();
        } else if (g_ExtensionCallHook) {
            g_ArgumentBound = VM_ARGUMENT_SLOTS;
            g_ExtensionCallHook(id - FUNCTION_ID_EXTENSION, argc, args, &result);
        }
        g_VMContext = ctx;
        for (int32_t i = 0; i < argc; i++) SValue_Free(&args[i]);
        uint8_t* p = top + 16 * (size_t)argc - 16;
        std::memcpy(p, &result, sizeof(SValue));
        if (g_VMHaltAll) {
            // A fatal error in the built-in ends every run. The stack now
            // holds the result: it is described by the next instruction's
            // layout, so that the stop releases it.
            ctx->currentInstruction = ctx->pc;
            ctx->stopped = true;
        }
        return p;
    }

    if (id == FUNCTION_ID_SCRIPT_EXECUTE) {
        if (argc < 1) {
            VM_ExecError(ctx, "call to non-existent script\n");
            return top;
        }
        int32_t index = Arg_Int32(args, 0);
        SValue_Free(&args[0]);
        top += 16;
        argc--;
        // The range first: the sum with the script base must not overflow.
        id = index >= 0 && index <= INT32_MAX - FUNCTION_ID_SCRIPT ? FUNCTION_ID_SCRIPT + index : -1;
    }
    CScript* script = id >= FUNCTION_ID_SCRIPT ? Script_Get(id - FUNCTION_ID_SCRIPT) : nullptr;
    if (!script) {
        VM_ExecError(ctx, "call to non-existent script\n");
        return top;
    }
    CCode* code = script->GetCode();
    if (!code || !code->m_pByteCode || code->m_pByteCode->m_Length <= 0 || argc > VM_ARGUMENT_SLOTS) {
        if (argc > VM_ARGUMENT_SLOTS) {
            VM_ExecError(ctx, "DoCall :: Execution Engine type error");
            return top;
        }
        args = AsV(top);
        for (int32_t i = 0; i < argc; i++) SValue_Free(&args[i]);
        uint8_t* p = top + 16 * (size_t)argc - 16;
        *AsV(p) = SValue_Real(0.0);
        return p;
    }
    if (g_TraceCalls) g_DebugConsole->Output("script call = %s\n", script->m_pName ? script->m_pName : "");
    return EnterScript(ctx, top, argc, code, ctx->pc, nullptr, 0);
}

uint8_t* Op_Ret(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    if (ctx->depth == 0) {
        ctx->exitOffset = ctx->currentInstruction;
        ctx->pc = ctx->codeLength;
        return top;
    }
    uint32_t type = VM_Type1(word);
    SValue value;
    if (!ItemToValue(type, top, &value)) value = SValue_Real(0.0);
    int32_t size = VM_StackSize(type);
    ReleaseItems(ctx, top + size, (uint8_t*)ctx->localSlots, ctx->currentInstruction, size > 0 ? 1 : 0);
    return LeaveScript(ctx, &value);
}

uint8_t* Op_Exit(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    if (ctx->depth == 0) {
        ctx->exitOffset = ctx->currentInstruction;
        ctx->pc = ctx->codeLength;
        return top;
    }
    return PopFrameAt(ctx, top, ctx->currentInstruction);
}

// ---- with-blocks ---------------------------------------------------------------------------

SVMWithFrame* PushWithFrame(SVMContext* ctx)
{
    if (ctx->withCount == ctx->withCapacity) {
        ctx->withCapacity = ctx->withCapacity ? ctx->withCapacity * 2 : 8;
        ctx->withFrames = (SVMWithFrame*)MemoryManager_Realloc(ctx->withFrames, sizeof(SVMWithFrame) * (size_t)ctx->withCapacity);
    }
    SVMWithFrame* f = &ctx->withFrames[ctx->withCount++];
    f->savedSelf = ctx->self;
    f->savedOther = ctx->other;
    f->pending = nullptr;
    f->array = nullptr;
    f->arrayNext = 0;
    return f;
}

uint8_t* Op_PushEnv(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    int32_t target = RdI(top);
    if (target == INSTANCE_LOCAL) { VM_ExecError(ctx, "Cannot use local in with statement"); return top; }
    if (target == INSTANCE_GLOBAL) { VM_ExecError(ctx, "Cannot use global in with statement"); return top; }
    top += 8;
    SVMWithFrame* f = PushWithFrame(ctx);
    CInstance* savedSelf = ctx->self;
    int32_t popenvAt = ctx->currentInstruction + 4 * VM_BranchWords(word);

    if (target == INSTANCE_SELF || target == INSTANCE_SELF_OR_GLOBAL) {
        ctx->other = savedSelf;
        return top;
    }
    if (target == INSTANCE_OTHER) {
        ctx->self = f->savedOther;
        ctx->other = savedSelf;
        return top;
    }
    if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = g_ScriptHost.findById(target);
        if (inst && g_ScriptHost.isLive(inst)) {
            ctx->self = inst;
            ctx->other = savedSelf;
        } else {
            ctx->pc = popenvAt;
        }
        return top;
    }
    if (target != INSTANCE_ALL && target < 0) {
        ctx->pc = popenvAt;
        return top;
    }
    s_WithCount = 0;
    g_ScriptHost.offerWithInstances(target);
    int32_t k = s_WithCount;
    // The collectors may have nested nothing, but keep the frame pointer fresh.
    f = &ctx->withFrames[ctx->withCount - 1];
    if (k == 0) {
        ctx->pc = popenvAt;
    } else if (k == 1) {
        ctx->self = s_WithList[0];
        ctx->other = savedSelf;
    } else if (k == 2) {
        ctx->self = s_WithList[0];
        f->pending = s_WithList[1];
        ctx->other = savedSelf;
    } else {
        // Visited last-collected first: ck now, then ck-1 back to c1.
        f->array = (CInstance**)MemoryManager_AllocNoClear(sizeof(CInstance*) * (size_t)(k - 1));
        std::memcpy(f->array, s_WithList, sizeof(CInstance*) * (size_t)(k - 1));
        f->arrayNext = k - 1;
        ctx->self = s_WithList[k - 1];
        ctx->other = savedSelf;
    }
    s_WithCount = 0;
    return top;
}

uint8_t* Op_PopEnv(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    if (ctx->withCount <= ctx->withBase) {
        VM_ExecError(ctx, "popenv :: Execution Error - no with-block to end");
        return top;
    }
    SVMWithFrame* f = &ctx->withFrames[ctx->withCount - 1];
    bool leave = VM_Byte2(word) == VM_POPENV_LEAVE;
    if (!leave) {
        if (f->pending) {
            ctx->self = f->pending;
            f->pending = nullptr;
            ctx->pc = ctx->currentInstruction + 4 * VM_BranchWords(word);
            return top;
        }
        if (f->array && f->arrayNext > 0) {
            ctx->self = f->array[--f->arrayNext];
            ctx->pc = ctx->currentInstruction + 4 * VM_BranchWords(word);
            return top;
        }
    }
    if (f->array) MemoryManager_Free(f->array);
    ctx->self = f->savedSelf;
    ctx->other = f->savedOther;
    ctx->withCount--;
    return top;
}

// ---- dispatch ----------------------------------------------------------------------------

// The argument slot that built-in variable `slot` reads (argumentN), or null.
inline const SValue* ArgumentVariable(int32_t slot)
{
    if ((uint32_t)slot >= (uint32_t)g_BuiltinVariableCount) return nullptr;
    int32_t n = g_BuiltinVariables[slot].argumentSlot;
    return n >= 0 ? VM_ArgumentSlot(n) : nullptr;
}


inline bool PlainNumber(uint32_t kind)
{
    static_assert(VALUE_INT32 == VALUE_INT64 + 1, "the two whole kinds side by side");
    return kind == VALUE_REAL || kind - (uint32_t)VALUE_INT64 <= 1u;
}

inline uint8_t* VM_Dispatch(uint32_t word, uint8_t* top, const uint8_t* operand, SVMContext* ctx)
{
    switch (VM_Op(word)) {
    case OP_PUSH:
        if (VM_Type1(word) == VT_VAR) {
            uint32_t ref = VM_ReadWord(operand);
            if (IsLocalWhole(word, ref)) {
                const SValue* value = LocalValueOf(ctx, (int32_t)(ref & VAR_SLOT_MASK));
                if (value && PlainNumber(value->kind)) {
                    top -= 16;
                    std::memcpy(top, value, sizeof(SValue));
                    return top;
                }
            }
        }
        return Op_Push(word, top, operand, ctx);
    case OP_POP:
        if ((word & VM_TYPES_MASK) == VM_TYPES_V_V) { // pop.v.v
            uint32_t ref = VM_ReadWord(operand);
            if (IsLocalWhole(word, ref) && PlainNumber(AsV(top)->kind)) {
                SValue* value = LocalValueOf(ctx, (int32_t)(ref & VAR_SLOT_MASK));
                if (value && PlainNumber(value->kind)) {
                    std::memcpy(value, top, sizeof(SValue));
                    return top + 16;
                }
            }
        }
        return Op_Pop(word, top, operand, ctx);
    case OP_DUP:
        return Op_Dup(word, top, ctx);
    case OP_CONV:
        return Op_Conv(word, top, ctx);
    case OP_ADD: case OP_SUB: case OP_MUL:
        // The common numeric pairs without the general resolution.
        if ((word & VM_TYPES_MASK) == VM_TYPES_D_D) { // d,d
            double a = RdD(top + 8), b = RdD(top);
            uint32_t op = VM_Op(word);
            WrD(top + 8, op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b);
            return top + 8;
        }
        if ((word & VM_TYPES_MASK) == VM_TYPES_I_I) { // i,i
            int32_t a = RdI(top + 8), b = RdI(top);
            uint32_t op = VM_Op(word);
            WrI(top + 8, op == OP_ADD ? Add32(a, b) : op == OP_SUB ? Sub32(a, b) : Mul32(a, b));
            return top + 8;
        }
        if ((word & VM_TYPES_MASK) == VM_TYPES_V_V) { // v,v holding reals
            SValue* r = AsV(top);
            SValue* l = AsV(top + 16);
            if (r->kind == VALUE_REAL && l->kind == VALUE_REAL) {
                uint32_t op = VM_Op(word);
                l->val = op == OP_ADD ? l->val + r->val : op == OP_SUB ? l->val - r->val : l->val * r->val;
                return top + 16;
            }
        }
        if ((word & VM_TYPES_MASK) == VM_TYPES_D_V) { // a real variable and a double
            SValue* l = AsV(top + 8);
            if (l->kind == VALUE_REAL) {
                double b = RdD(top);
                uint32_t op = VM_Op(word);
                l->val = op == OP_ADD ? l->val + b : op == OP_SUB ? l->val - b : l->val * b;
                return top + 8;
            }
        }
        return Op_Binary(VM_Op(word), word, top, ctx);
    case OP_DIV: case OP_REM: case OP_MOD: case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
        return Op_Binary(VM_Op(word), word, top, ctx);
    case OP_NEG:
        return Op_Neg(word, top, ctx);
    case OP_NOT:
        return Op_Not(word, top, ctx);
    case OP_SLT: case OP_SLE: case OP_SEQ: case OP_SNE: case OP_SGE: case OP_SGT:
        if ((word & VM_TYPES_MASK) == VM_TYPES_D_V && AsV(top + 8)->kind == VALUE_REAL) {
            // A real variable against a double: the difference and the epsilon.
            double diff = AsV(top + 8)->val - RdD(top);
            double eps = g_MathEpsilon;
            bool r;
            switch (VM_Op(word)) {
            case OP_SLT: r = diff < -eps; break;
            case OP_SLE: r = diff <= eps; break;
            case OP_SEQ: r = diff >= -eps && diff <= eps; break;
            case OP_SNE: r = diff < -eps || diff > eps; break;
            case OP_SGE: r = diff >= -eps; break;
            default: r = diff > eps; break;
            }
            WrI(top + 16, r ? 1 : 0);
            return top + 16;
        }
        return Op_Compare(VM_Op(word), word, top, ctx);
    case OP_B:
        CountBranch();
        ctx->pc = ctx->currentInstruction + 4 * VM_BranchWords(word);
        return top;
    case OP_BT: case OP_BF: {
        CountBranch();
        bool value = RdI(top) != 0;
        if (value == (VM_Op(word) == OP_BT)) ctx->pc = ctx->currentInstruction + 4 * VM_BranchWords(word);
        return top + 8;
    }
    case OP_CALL:
        return Op_Call(word, top, operand, ctx);
    case OP_PUSHENV:
        return Op_PushEnv(word, top, ctx);
    case OP_POPENV:
        return Op_PopEnv(word, top, ctx);
    case OP_RET:
        return Op_Ret(word, top, ctx);
    case OP_EXIT:
        return Op_Exit(word, top, ctx);
    default:
        return Op_Popz(word, top, ctx);
    }
}

} // namespace
