// Script values and arrays.
//
// Every value a script computes, stores or passes is an SValue: 16 bytes
// made of an 8-byte payload, 4 bytes that travel with the value but mean
// nothing, and a kind word (low 24 bits the kind, top 8 bits flags).
// Strings are immutable texts shared by every value that holds them: a copy
// of a string value takes one more hold on the same block (counted in the
// block's header, see MemoryManager.h), a release drops one, and only a
// text held by one value alone is ever written (grown in place by an append).
// Arrays are reference-counted two-dimensional SValueArrays shared between
// the values that hold them, with one "owner" through which writes happen in
// place; any other holder copies the array before it writes (copy-on-write).
//
// The rules here are the only copy and release rules of the runner: every
// store (variables, array elements, containers, constants) uses
// SValue_Assign, every release SValue_Free.
#pragma once

#include <cstddef>
#include <cstdint>

struct SValueArray;

// Kinds (kind word AND VALUE_KIND_MASK).
enum eValueKind : uint32_t {
    VALUE_REAL = 0,      // double
    VALUE_STRING = 1,    // UTF-8 text in a memory-manager block shared by its holders, or null
    VALUE_ARRAY = 2,     // shared SValueArray, or null
    VALUE_INT64 = 3,
    VALUE_INT32 = 4,     // in the low half of the payload
    VALUE_UNDEFINED = 5, // payload cleared
    VALUE_PTR = 6,       // pointer-sized integer
    VALUE_VECTOR = 7,    // reserved; no operation carries its payload
    VALUE_MATRIX = 8,    // reserved; as above
};

constexpr uint32_t VALUE_KIND_MASK = 0x00FFFFFFu;
// Flags in the top byte: a real that is the index of a nested ds_map or
// ds_list (set by the data-structure containers, which destroy the nested
// container with the one that holds it).
constexpr uint32_t VALUE_FLAG_DSMAP = 0x80000000u;
constexpr uint32_t VALUE_FLAG_DSLIST = 0x40000000u;

// An array element is addressed by row * 32000 + column; this index means
// "no index: the whole value".
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;
constexpr int32_t ARRAY_ROW_STRIDE = 32000;

struct SValue {
    union {
        double val;        // VALUE_REAL
        int64_t v64;       // VALUE_INT64
        int32_t v32;       // VALUE_INT32 (low half)
        char* str;         // VALUE_STRING
        SValueArray* arr;  // VALUE_ARRAY
        intptr_t ptr;      // VALUE_PTR
        uint64_t bits;     // the raw payload
    };
    uint32_t spare; // copied with the value, never read
    uint32_t kind;  // kind and flags
};
static_assert(sizeof(SValue) == 16, "a script value is 16 bytes");
static_assert(offsetof(SValue, spare) == 8 && offsetof(SValue, kind) == 12, "payload, spare, kind word");

struct SValueArrayRow {
    int32_t length;   // number of values in the row
    // Values the row's block has room for, when the element writes of this
    // module know it (they grow rows geometrically); 0 when not known (a row
    // filled elsewhere), and the block itself tells.
    int32_t capacity;
    SValue* values;   // at least `length` values (null when 0)
};

struct SValueArray {
    int32_t refCount;      // values holding the array
    SValueArrayRow* rows;  // exactly `rowCount` rows
    // The holder whose writes change the array in place; null once that
    // holder released it. Only ever compared, never followed: a holder that
    // moved in memory simply stops being recognised as the owner.
    SValue* owner;
    int32_t rowCount;
};

// ---- kinds ------------------------------------------------------------

inline uint32_t SValue_Kind(const SValue* v) { return v->kind & VALUE_KIND_MASK; }
inline bool SValue_IsReal(const SValue* v) { return SValue_Kind(v) == VALUE_REAL; }
inline bool SValue_IsString(const SValue* v) { return SValue_Kind(v) == VALUE_STRING; }
inline bool SValue_IsArray(const SValue* v) { return SValue_Kind(v) == VALUE_ARRAY; }
// Numbers as the argument readers accept them: real, 64-bit and 32-bit integer.
inline bool SValue_IsNumber(const SValue* v)
{
    uint32_t k = SValue_Kind(v);
    return k == VALUE_REAL || k == VALUE_INT64 || k == VALUE_INT32;
}

// ---- release, copy -------------------------------------------------------

void SValue_FreeOwned(SValue* v);

// Releases the payload (frees a string, drops an array reference) and leaves
// the value undefined with its payload cleared.
inline void SValue_Free(SValue* v)
{
    uint32_t k = v->kind & VALUE_KIND_MASK;
    if (k == VALUE_STRING || k == VALUE_ARRAY) {
        SValue_FreeOwned(v);
        return;
    }
    v->kind = VALUE_UNDEFINED;
    v->bits = 0;
}

void SValue_AssignOwned(SValue* target, const SValue* source);

// The copy every store performs: the target is released, the kind word
// copied whole (flags too), a string's text shared, an array shared (the target
// becomes its owner when it has none), other payloads copied. Values that
// own nothing on either side take the inline path.
inline void SValue_Assign(SValue* target, const SValue* source)
{
    uint32_t tk = target->kind & VALUE_KIND_MASK, sk = source->kind & VALUE_KIND_MASK;
    if (tk == VALUE_STRING || tk == VALUE_ARRAY || sk == VALUE_STRING || sk == VALUE_ARRAY) {
        SValue_AssignOwned(target, source);
        return;
    }
    // Real, int64, int32 and pointer carry their payload; undefined, vector
    // and matrix leave it cleared.
    constexpr uint32_t kPayloadKinds = (1u << VALUE_REAL) | (1u << VALUE_INT64) | (1u << VALUE_INT32) | (1u << VALUE_PTR);
    target->bits = (sk < 32 && ((kPayloadKinds >> sk) & 1u)) ? source->bits : 0;
    target->spare = source->spare;
    target->kind = source->kind;
}

// Deep copy used when a whole variable list is copied: a string's text is
// shared, an array is cloned for the target. The target is expected to hold
// nothing but possibly a string.
void SValue_CopyInto(SValue* target, const SValue* source);

// Setters: each releases what the value held first.
void SValue_SetReal(SValue* v, double d);
void SValue_SetInt64(SValue* v, int64_t i);
void SValue_SetInt32(SValue* v, int32_t i);
void SValue_SetPointer(SValue* v, intptr_t p);
void SValue_SetUndefined(SValue* v);
// A string value holding a copy of `text` of its own (null gives a string
// without text): the caller may still change the copy's bytes before the
// value is copied anywhere.
void SValue_SetString(SValue* v, const char* text);
// A string value taking over `block`, a memory-manager block (or null),
// which other values may then share.
void SValue_TakeString(SValue* v, char* block);

// A fresh real, for declarations: SValue v = SValue_Real(3.0);
inline SValue SValue_Real(double d)
{
    SValue v;
    v.val = d;
    v.spare = 0;
    v.kind = VALUE_REAL;
    return v;
}

// ---- arrays -------------------------------------------------------------

// The last out-of-range index seen by an indexed read or write, for the
// interpreter's message: row, column, row count of the array, length of the
// addressed row (-1 when the row does not exist).
extern bool g_VariableIndexError;
extern int32_t g_VariableIndexErrorInfo[4];

SValueArray* SValueArray_New(SValue* owner);
// Top-level copy: fresh rows, elements copied by SValue_Assign (nested arrays
// stay shared). Null gives null.
SValueArray* SValueArray_Clone(const SValueArray* array, SValue* newOwner);

// out := source[index] (index may be ARRAY_INDEX_NONE). False, with out real
// 0 and the error details recorded, when the index is outside the array.
bool SValue_GetIndexed(SValue* out, SValue* source, int32_t index);
// Writes one element of the array `holder` holds, growing the row table
// exactly to the index and the row's length exactly to the column (the
// row's block keeps spare room for later growth). A negative row or column
// writes nothing.
void SValueArray_SetElement(SValue* holder, const SValue* value, int32_t index);
// Every variable write: whole-value assignment for ARRAY_INDEX_NONE, else an
// element write with copy-on-write for holders that are not the owner.
void SValue_SetIndexed(SValue* target, const SValue* value, int32_t index);

// ---- text ---------------------------------------------------------------

// A growing text in a memory-manager block. Start from {nullptr, nullptr, 0};
// `write` always points at the terminating NUL once something was appended.
struct STextBuffer {
    char* write;
    char* base;
    int32_t capacity;
};

void Code_AppendText(STextBuffer* text, const char* s);
// Appends the text form of a value: reals "%lld" when integral, else "%.2f"
// ("NaN" for a NaN); strings as they are; arrays "{ { a,b }, { c },  }";
// int64 "%lld", int32 "%d", "undefined", pointers "%p".
void SValue_AppendText(STextBuffer* text, const SValue* value);
// The text form as a new memory-manager block the caller frees.
char* SValue_ToText(const SValue* value);
// Frees the buffer's block and empties it.
void STextBuffer_Free(STextBuffer* text);

// ---- conversions (real, int64, ptr built-ins) ------------------------------

double SValue_ToReal(const SValue* v);
int64_t SValue_ToInt64(const SValue* v);
intptr_t SValue_ToPointer(const SValue* v);

// ---- equality -------------------------------------------------------------

// The math epsilon: reals closer than this are equal, in SValue_Equal and in
// every comparison of the interpreter. math_set_epsilon changes it.
extern double g_MathEpsilon;

bool SValue_Equal(const SValue* a, const SValue* b);

// ---- strings and blocks --------------------------------------------------

// A new text block holding a copy of `text`, which values may share.
char* VM_DupString(const char* text);
char* VM_ConcatStrings(const char* first, const char* second);
// The text of a string value for one more holder: the same block when it is
// a value text (see VM_DupString), else a copy. Released by VM_Free.
char* VM_ShareString(char* text);
// The length of a value's text; a text grown by VM_AppendString keeps it,
// others are measured.
size_t VM_StringLength(const char* text);
// Appends `add` to `text`, a value text that no one else holds (or null),
// growing its block in place with room for later appends. Returns the text,
// which may have moved. `add` may be `text` itself (the text doubles).
char* VM_AppendString(char* text, const char* add);
void VM_Free(void* block);
void* Code_Alloc(size_t size);  // not cleared
void Code_Free(void* block);
// Bytes before the first NUL within `limit`, or `limit`.
int VM_StringLengthWithin(const char* bytes, int limit);

// How deep arrays nested in arrays are followed by the text forms and the
// byte form. Scripts can make an array that holds itself; past this depth
// the text form shows "..." and the byte form writes an undefined value.
constexpr int SVALUE_MAX_NESTING = 256;
