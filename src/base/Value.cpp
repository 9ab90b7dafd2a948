// Script values and arrays: release, copy, indexed access, text forms,
// conversions and equality.
#include "base/Value.h"

#include "base/BaseHost.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool g_VariableIndexError = false;
int32_t g_VariableIndexErrorInfo[4];
double g_MathEpsilon = 1e-10;

// ---- release, copy ---------------------------------------------------------

static void SValueArray_Release(SValueArray* arr, const SValue* holder)
{
    arr->refCount--;
    if (arr->owner == holder) arr->owner = nullptr;
    if (arr->refCount > 0) return;
    for (int32_t r = 0; r < arr->rowCount; r++) {
        SValueArrayRow* row = &arr->rows[r];
        // Only what an element owns is released: the block goes as a whole,
        // so the elements are not cleared one by one first.
        for (int32_t c = 0; c < row->length; c++) {
            uint32_t k = row->values[c].kind & VALUE_KIND_MASK;
            if (k == VALUE_STRING || k == VALUE_ARRAY) SValue_FreeOwned(&row->values[c]);
        }
        MemoryManager_Free(row->values);
    }
    MemoryManager_Free(arr->rows);
    MemoryManager_Free(arr);
}

void SValue_FreeOwned(SValue* v)
{
    uint32_t k = v->kind & VALUE_KIND_MASK;
    if (k == VALUE_STRING) {
        MemoryManager_Free(v->str);
    } else if (k == VALUE_ARRAY && v->arr) {
        SValueArray_Release(v->arr, v);
    }
    v->kind = VALUE_UNDEFINED;
    v->bits = 0;
}

void SValue_AssignOwned(SValue* target, const SValue* source)
{
    if (target == source) return;
    // Take what the target will hold before the target is released: the
    // source may live inside the array the target releases.
    uint32_t kindWord = source->kind;
    uint32_t spare = source->spare;
    uint64_t bits = 0;
    switch (kindWord & VALUE_KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT64:
    case VALUE_INT32:
    case VALUE_PTR:
        bits = source->bits;
        break;
    case VALUE_STRING: {
        char* shared = VM_ShareString(source->str);
        std::memcpy(&bits, &shared, sizeof(shared));
        break;
    }
    case VALUE_ARRAY:
        if (source->arr) source->arr->refCount++;
        bits = source->bits;
        break;
    default: // undefined, vector, matrix: no payload
        break;
    }
    SValue_Free(target);
    target->bits = bits;
    target->spare = spare;
    target->kind = kindWord;
    if ((kindWord & VALUE_KIND_MASK) == VALUE_ARRAY && target->arr && !target->arr->owner)
        target->arr->owner = target;
}

void SValue_CopyInto(SValue* target, const SValue* source)
{
    if (target == source) return;
    uint32_t kindWord = source->kind;
    uint32_t k = kindWord & VALUE_KIND_MASK;
    // The source may live in what the target releases: its text is taken first.
    char* text = k == VALUE_STRING ? VM_ShareString(source->str) : nullptr;
    SValue_Free(target);

    target->spare = source->spare;
    target->kind = kindWord;
    switch (k) {
    case VALUE_REAL:
    case VALUE_INT64:
    case VALUE_INT32:
    case VALUE_PTR:
        target->bits = source->bits;
        break;
    case VALUE_STRING:
        target->str = text;
        break;
    case VALUE_ARRAY:
        target->arr = SValueArray_Clone(source->arr, target);
        break;
    default:
        target->bits = 0;
        break;
    }
}

void SValue_SetReal(SValue* v, double d)
{
    SValue_Free(v);
    v->val = d;
    v->kind = VALUE_REAL;
}

void SValue_SetInt64(SValue* v, int64_t i)
{
    SValue_Free(v);
    v->v64 = i;
    v->kind = VALUE_INT64;
}

void SValue_SetInt32(SValue* v, int32_t i)
{
    SValue_Free(v);
    v->v32 = i;
    v->kind = VALUE_INT32;
}

void SValue_SetPointer(SValue* v, intptr_t p)
{
    SValue_Free(v);
    v->ptr = p;
    v->kind = VALUE_PTR;
}

void SValue_SetUndefined(SValue* v) { SValue_Free(v); }

void SValue_SetString(SValue* v, const char* text)
{
    char* copy = VM_DupString(text); // before the release: text may be v's own
    SValue_Free(v);
    v->str = copy;
    v->kind = VALUE_STRING;
}

void SValue_TakeString(SValue* v, char* block)
{
    MemoryManager_MarkText(block);
    SValue_Free(v);
    v->str = block;
    v->kind = VALUE_STRING;
}

// ---- arrays ------------------------------------------------------------------

SValueArray* SValueArray_New(SValue* owner)
{
    SValueArray* arr = (SValueArray*)MemoryManager_Alloc(sizeof(SValueArray));
    arr->refCount = 1;
    arr->owner = owner;
    return arr;
}

SValueArray* SValueArray_Clone(const SValueArray* array, SValue* newOwner)
{
    if (!array) return nullptr;
    SValueArray* copy = SValueArray_New(newOwner);
    int32_t rows = array->rowCount > 0 ? array->rowCount : 0;
    copy->rowCount = rows;
    if (rows > 0) copy->rows = (SValueArrayRow*)MemoryManager_Alloc((size_t)rows * sizeof(SValueArrayRow));
    for (int32_t r = 0; r < rows; r++) {
        const SValueArrayRow* from = &array->rows[r];
        SValueArrayRow* to = &copy->rows[r];
        if (from->length <= 0) continue;
        to->length = from->length;
        to->values = (SValue*)MemoryManager_Alloc((size_t)from->length * sizeof(SValue));
        for (int32_t c = 0; c < from->length; c++) SValue_Assign(&to->values[c], &from->values[c]);
    }
    return copy;
}

static void RecordIndexError(const SValueArray* arr, int32_t row, int32_t column)
{
    g_VariableIndexError = true;
    g_VariableIndexErrorInfo[0] = row;
    g_VariableIndexErrorInfo[1] = column;
    g_VariableIndexErrorInfo[2] = arr ? arr->rowCount : 0;
    g_VariableIndexErrorInfo[3] = (arr && row >= 0 && row < arr->rowCount) ? arr->rows[row].length : -1;
}

bool SValue_GetIndexed(SValue* out, SValue* source, int32_t index)
{
    if (SValue_Kind(source) == VALUE_ARRAY) {
        if (index != ARRAY_INDEX_NONE) {
            int32_t row = index / ARRAY_ROW_STRIDE;
            int32_t column = index % ARRAY_ROW_STRIDE;
            SValueArray* arr = source->arr;
            if (arr && row >= 0 && row < arr->rowCount && column >= 0 && column < arr->rows[row].length) {
                SValue_Assign(out, &arr->rows[row].values[column]);
                return true;
            }
            RecordIndexError(arr, row, column);
            SValue_Free(out);
            std::memset(out, 0, sizeof(SValue));
            return false;
        }
        if (source->arr && !source->arr->owner) source->arr->owner = source;
        SValue_Assign(out, source);
        return true;
    }
    if (index != ARRAY_INDEX_NONE) Base_RuntimeError("trying to index a variable which is not an array");
    SValue_Assign(out, source);
    return true;
}

void SValueArray_SetElement(SValue* holder, const SValue* value, int32_t index)
{
    int32_t row = index / ARRAY_ROW_STRIDE;
    int32_t column = index % ARRAY_ROW_STRIDE;
    SValueArray* arr = holder->arr;
    if (row < 0 || column < 0) {
        RecordIndexError(arr, row, column);
        return;
    }
    if (!arr) arr = holder->arr = SValueArray_New(holder);

    // Copy the value out first: it may be an element of this very array,
    // whose blocks move when they grow.
    SValue copy;
    std::memset(&copy, 0, sizeof(copy));
    SValue_Assign(&copy, value);

    if (row >= arr->rowCount) {
        arr->rows = (SValueArrayRow*)MemoryManager_Realloc(arr->rows, (size_t)(row + 1) * sizeof(SValueArrayRow));
        arr->rowCount = row + 1; // the memory manager clears the new rows
    }
    SValueArrayRow* r = &arr->rows[row];
    if (column >= r->length) {
        // The row's block grows geometrically, so filling an array one
        // index after another costs amortised constant time per element;
        // the length stays exactly the highest index written + 1.
        int32_t capacity = r->capacity;
        if (capacity <= 0 && r->values) capacity = MemoryManager_BlockSize(r->values) / (int32_t)sizeof(SValue);
        if (column >= capacity) {
            int32_t grown = capacity < 4 ? 4 : capacity * 2;
            if (grown < column + 1) grown = column + 1;
            r->values = (SValue*)MemoryManager_Realloc(r->values, (size_t)grown * sizeof(SValue));
            capacity = MemoryManager_BlockSize(r->values) / (int32_t)sizeof(SValue);
        }
        // Kept with the row, so that the next append needs no look at the block.
        r->capacity = capacity;
        // New values are real 0 (all-zero bytes), whatever the spare room held.
        std::memset(&r->values[r->length], 0, (size_t)(column + 1 - r->length) * sizeof(SValue));
        r->length = column + 1;
    }
    SValue* element = &r->values[column];
    SValue_Free(element);
    *element = copy;
    if (SValue_Kind(element) == VALUE_ARRAY && element->arr && element->arr->owner == &copy)
        element->arr->owner = element;
}

void SValue_SetIndexed(SValue* target, const SValue* value, int32_t index)
{
    if (index == ARRAY_INDEX_NONE) {
        if (SValue_Kind(value) == VALUE_ARRAY && value->arr && !value->arr->owner)
            value->arr->owner = const_cast<SValue*>(value);
        SValue_Assign(target, value);
        return;
    }
    if (SValue_Kind(target) != VALUE_ARRAY) {
        SValue_Free(target);
        target->arr = nullptr;
        target->kind = VALUE_ARRAY;
    }
    SValueArray* arr = target->arr;
    if (!arr) {
        target->arr = SValueArray_New(target);
    } else if (arr->owner != target && arr->refCount != 1) {
        // Copy-on-write: this holder gets a copy of its own. The shared
        // array keeps its owner; the count was above 1, so it stays alive.
        target->arr = SValueArray_Clone(arr, target);
        arr->refCount--;
    } else if (!arr->owner) {
        arr->owner = target;
    }
    SValueArray_SetElement(target, value, index);
}

// ---- text ----------------------------------------------------------------------

void Code_AppendText(STextBuffer* text, const char* s)
{
    if (!s) s = "";
    size_t len = std::strlen(s);
    size_t used = text->base ? (size_t)(text->write - text->base) : 0;
    if (!text->base || used + len + 1 > (size_t)text->capacity) {
        size_t grown = (size_t)text->capacity * 2;
        size_t needed = used + len + 2;
        size_t capacity = grown > needed ? grown : needed;
        // Blocks are sized with 32-bit counts; a text that cannot have one
        // is an exhausted heap as far as the runner is concerned.
        if (capacity > (size_t)INT32_MAX) {
            if (needed > (size_t)INT32_MAX) Memory_OnOutOfMemory();
            capacity = (size_t)INT32_MAX;
        }
        text->base = (char*)MemoryManager_Realloc(text->base, capacity);
        text->capacity = (int32_t)capacity;
        text->write = text->base + used;
    }
    std::memcpy(text->write, s, len + 1);
    text->write += len;
}

static void AppendText(STextBuffer* text, const SValue* v, int depth)
{
    char buf[512];
    switch (SValue_Kind(v)) {
    case VALUE_REAL: {
        double d = v->val;
        if (std::isnan(d)) {
            Code_AppendText(text, "NaN");
            break;
        }
        int64_t i = Real_ToInt64(d);
        if ((double)i == d) snprintf(buf, 256, "%lld", (long long)i);
        else snprintf(buf, sizeof(buf), "%.2f", d);
        Code_AppendText(text, buf);
        break;
    }
    case VALUE_STRING:
        if (v->str) Code_AppendText(text, v->str);
        break;
    case VALUE_ARRAY: {
        if (depth >= SVALUE_MAX_NESTING) {
            Code_AppendText(text, "...");
            break;
        }
        Code_AppendText(text, "{ ");
        const SValueArray* arr = v->arr;
        if (arr) {
            for (int32_t r = 0; r < arr->rowCount; r++) {
                Code_AppendText(text, "{ ");
                const SValueArrayRow* row = &arr->rows[r];
                for (int32_t c = 0; c < row->length; c++) {
                    if (c > 0) Code_AppendText(text, ",");
                    AppendText(text, &row->values[c], depth + 1);
                }
                Code_AppendText(text, " }, ");
            }
        }
        Code_AppendText(text, " }");
        break;
    }
    case VALUE_INT64:
        snprintf(buf, 256, "%lld", (long long)v->v64);
        Code_AppendText(text, buf);
        break;
    case VALUE_INT32:
        snprintf(buf, 256, "%d", v->v32);
        Code_AppendText(text, buf);
        break;
    case VALUE_UNDEFINED:
        Code_AppendText(text, "undefined");
        break;
    case VALUE_PTR:
        snprintf(buf, 256, "%p", (void*)v->ptr);
        Code_AppendText(text, buf);
        break;
    default: // vector, matrix and unknown kinds append nothing
        break;
    }
}

void SValue_AppendText(STextBuffer* text, const SValue* value) { AppendText(text, value, 0); }

char* SValue_ToText(const SValue* value)
{
    STextBuffer text = {nullptr, nullptr, 0};
    AppendText(&text, value, 0);
    if (!text.base) return (char*)MemoryManager_Alloc(1);
    return text.base;
}

void STextBuffer_Free(STextBuffer* text)
{
    MemoryManager_Free(text->base);
    text->base = text->write = nullptr;
    text->capacity = 0;
}

// ---- conversions ---------------------------------------------------------------

double SValue_ToReal(const SValue* v)
{
    switch (SValue_Kind(v)) {
    case VALUE_REAL:
        return v->val;
    case VALUE_STRING:
        return v->str ? std::atof(v->str) : 0.0;
    case VALUE_INT64: {
        double d = (double)v->v64;
        if (Real_ToInt64(d) != v->v64) Base_RuntimeError("%s conversion results in loss of data", Base_CurrentFunctionName());
        return d;
    }
    case VALUE_INT32:
        return (double)v->v32;
    case VALUE_PTR: {
        double d = (double)v->ptr;
        if (Real_ToIntPtr(d) != v->ptr) Base_RuntimeError("%s conversion results in loss of data", Base_CurrentFunctionName());
        return d;
    }
    default:
        Base_RuntimeError("%s argument incorrect type", Base_CurrentFunctionName());
        return 0.0;
    }
}

int64_t SValue_ToInt64(const SValue* v)
{
    switch (SValue_Kind(v)) {
    case VALUE_REAL:
        return Real_ToInt64(v->val);
    case VALUE_STRING:
        return v->str ? (int64_t)std::strtoll(v->str, nullptr, 10) : 0;
    case VALUE_INT64:
        return v->v64;
    case VALUE_INT32:
        return v->v32;
    case VALUE_PTR:
        return (int64_t)v->ptr;
    default:
        Base_RuntimeError("%s argument incorrect type", Base_CurrentFunctionName());
        return 0;
    }
}

intptr_t SValue_ToPointer(const SValue* v)
{
    switch (SValue_Kind(v)) {
    case VALUE_REAL:
        return Real_ToIntPtr(v->val);
    case VALUE_STRING:
        return v->str ? (intptr_t)std::strtoll(v->str, nullptr, 16) : 0;
    case VALUE_INT64:
        return (intptr_t)v->v64;
    case VALUE_INT32:
        return v->v32;
    case VALUE_PTR:
        return v->ptr;
    default:
        Base_RuntimeError("%s argument incorrect type", Base_CurrentFunctionName());
        return 0;
    }
}

// ---- equality --------------------------------------------------------------------

bool SValue_Equal(const SValue* a, const SValue* b)
{
    uint32_t k = SValue_Kind(a);
    if (k != SValue_Kind(b)) return false;
    switch (k) {
    case VALUE_REAL:
        return std::fabs(a->val - b->val) < g_MathEpsilon;
    case VALUE_STRING:
        if (a->str == b->str) return true;
        return a->str && b->str && std::strcmp(a->str, b->str) == 0;
    case VALUE_UNDEFINED:
        return true;
    case VALUE_INT64:
        return a->v64 == b->v64;
    case VALUE_INT32:
        return a->v32 == b->v32;
    case VALUE_PTR:
        return a->ptr == b->ptr;
    default: // arrays, vectors, matrices
        return false;
    }
}

// ---- strings and blocks ------------------------------------------------------------

char* VM_DupString(const char* text)
{
    if (!text) return nullptr;
    size_t n = VM_StringLength(text) + 1;
    char* copy = (char*)MemoryManager_AllocNoClear(n);
    std::memcpy(copy, text, n);
    *MemoryManager_SpareWord(copy) = MEM_TEXT_SHARED;
    return copy;
}

char* VM_ConcatStrings(const char* first, const char* second)
{
    if (!first) return VM_DupString(second);
    if (!second) return VM_DupString(first);
    size_t a = VM_StringLength(first), b = VM_StringLength(second);
    if (a + b + 1 > (size_t)INT32_MAX) Memory_OnOutOfMemory(); // no block can hold it
    char* s = (char*)MemoryManager_AllocNoClear(a + b + 1);
    std::memcpy(s, first, a);
    std::memcpy(s + a, second, b);
    s[a + b] = 0;
    *MemoryManager_SpareWord(s) = MEM_TEXT_SHARED;
    return s;
}

char* VM_ShareString(char* text)
{
    if (!text) return nullptr;
    if (MemoryManager_ShareText(text)) return text;
    return VM_DupString(text);
}

// A text grown by VM_AppendString keeps its length in the last 4 bytes of
// its block (which it always leaves free), marked in the block's header; any
// resize of the block or a write outside this function drops the mark.
size_t VM_StringLength(const char* text)
{
    if (!text) return 0;
    if (MemoryManager_TextState(text) & MEM_TEXT_LENGTH) {
        uint32_t kept;
        std::memcpy(&kept, text + MemoryManager_BlockSize(text) - 4, 4);
        return kept;
    }
    return std::strlen(text);
}

char* VM_AppendString(char* text, const char* add)
{
    // A text appended to itself ("s += s") is read from where it is after
    // the grow below, which may move it.
    const bool self = add && add == text;
    size_t la = VM_StringLength(text), lb = self ? la : add ? std::strlen(add) : 0;
    // The text, its terminator and the kept length.
    size_t need = la + lb + 1 + 4;
    if (need > MEM_MAX_BLOCK) Memory_OnOutOfMemory(); // no block can hold it
    size_t capacity = text ? (size_t)MemoryManager_BlockSize(text) : 0;
    // A text someone else holds is never written: the resize gives a copy.
    bool shared = text && (MemoryManager_TextState(text) & MEM_TEXT_HOLDERS) != 0;
    if (need > capacity || shared) {
        // Half as much again as it had: a text appended to over and over
        // moves (and has its new room cleared) a number of times that
        // grows with the logarithm of its length only.
        size_t grown = capacity + capacity / 2;
        if (grown < need) grown = need;
        if (grown > MEM_MAX_BLOCK) grown = MEM_MAX_BLOCK;
        // Not cleared: the text is written below and the room after it is
        // never read (the kept length marks where it ends).
        text = (char*)MemoryManager_ReallocNoClear(text, grown);
        capacity = (size_t)MemoryManager_BlockSize(text);
    }
    if (self) add = text;
    if (lb) std::memcpy(text + la, add, lb);
    text[la + lb] = 0;
    uint32_t kept = (uint32_t)(la + lb);
    std::memcpy(text + capacity - 4, &kept, 4);
    *MemoryManager_SpareWord(text) = MEM_TEXT_SHARED | MEM_TEXT_LENGTH;
    return text;
}

void VM_Free(void* block) { MemoryManager_Free(block); }

void* Code_Alloc(size_t size) { return MemoryManager_AllocNoClear(size); }

void Code_Free(void* block) { MemoryManager_Free(block); }

int VM_StringLengthWithin(const char* bytes, int limit)
{
    if (!bytes || limit <= 0) return 0;
    const void* nul = std::memchr(bytes, 0, (size_t)limit);
    return nul ? (int)((const char*)nul - bytes) : limit;
}
