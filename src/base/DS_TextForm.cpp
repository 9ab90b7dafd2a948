#include "base/DS_TextForm.h"

#include <cstring>

#include "base/DS_Grid.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Priority.h"
#include "base/DS_Queue.h"
#include "base/DS_Stack.h"
#include "base/MemoryManager.h"
#include "base/Stream.h"

// ---- value records ----------------------------------------------------------------

namespace {

void WriteValueAt(CStream* s, const SValue* v, int depth)
{
    if (v->kind == VALUE_ARRAY && depth >= SVALUE_MAX_NESTING) {
        // An array that (through its rows) holds itself would never end;
        // past the nesting limit the array is written as an undefined value.
        s->WriteInteger((int32_t)VALUE_UNDEFINED);
        return;
    }
    s->WriteInteger((int32_t)v->kind);
    switch (v->kind) {
    case VALUE_REAL:
        s->WriteReal(v->val);
        break;
    case VALUE_STRING:
        s->WriteString(v->str);
        break;
    case VALUE_ARRAY: {
        const SValueArray* a = v->arr;
        if (!a) {
            s->WriteInteger(0);
            break;
        }
        int32_t rows = a->rowCount > 0 ? a->rowCount : 0;
        s->WriteInteger(rows);
        for (int32_t r = 0; r < rows; ++r) {
            int32_t len = a->rows[r].length > 0 ? a->rows[r].length : 0;
            s->WriteInteger(len);
            for (int32_t c = 0; c < len; ++c) WriteValueAt(s, &a->rows[r].values[c], depth + 1);
        }
        break;
    }
    default:
        break; // integers, undefined, pointers, marked reals: the kind word alone
    }
}

int64_t Remaining(const CStream* s)
{
    int64_t r = s->m_Size - s->m_Position;
    return r > 0 ? r : 0;
}

// A count of records that must each take at least 4 bytes of what is left.
bool CountFits(const CStream* s, int64_t count) { return count >= 0 && count <= Remaining(s) / 4; }

// Walks one record exactly as the reader will, checking its counts. Reads
// past the end of the text give zeros, so a count alone could promise
// records that cost no bytes; `budget` (records and array rows still
// allowed, a quarter of the text's bytes at the start) bounds their total,
// and with it everything the read will allocate, by the text's size.
bool SkipValue(CStream* s, bool legacy, int depth, int64_t& budget)
{
    if (--budget < 0) return false;
    int32_t kind = s->ReadInteger();
    if (legacy) {
        s->ReadReal();
        if (Remaining(s) >= 4) {
            uint32_t len = (uint32_t)s->ReadInteger();
            int64_t take = Remaining(s) < (int64_t)len ? Remaining(s) : (int64_t)len;
            s->Seek(take, 1);
        }
        return true;
    }
    switch ((uint32_t)kind) {
    case VALUE_REAL:
        s->ReadReal();
        return true;
    case VALUE_STRING:
        if (Remaining(s) >= 4) {
            uint32_t len = (uint32_t)s->ReadInteger();
            int64_t take = Remaining(s) < (int64_t)len ? Remaining(s) : (int64_t)len;
            s->Seek(take, 1);
        }
        return true;
    case VALUE_ARRAY: {
        if (depth >= SVALUE_MAX_NESTING) return false;
        int32_t rows = s->ReadInteger();
        if (rows < 0 || rows > budget || !CountFits(s, rows)) return false;
        for (int32_t r = 0; r < rows; ++r) {
            if (--budget < 0) return false;
            int32_t len = s->ReadInteger();
            if (len < 0 || len > budget || !CountFits(s, len)) return false;
            for (int32_t c = 0; c < len; ++c)
                if (!SkipValue(s, false, depth + 1, budget)) return false;
        }
        return true;
    }
    default:
        return true;
    }
}

bool ReadValueAt(SValue* slot, CStream* s, bool legacy, int depth)
{
    SValue_Free(slot);
    uint32_t kind = (uint32_t)s->ReadInteger();
    // A nested-structure mark never survives a read: the record carries no
    // index for it, and a mark on a value read from outside must not make a
    // later clear destroy a map or list.
    uint32_t stored = kind & ~(VALUE_FLAG_DSMAP | VALUE_FLAG_DSLIST);
    if (legacy) {
        double real = s->ReadReal();
        char* text = nullptr;
        s->ReadString(&text);
        slot->bits = 0;
        if (kind == VALUE_REAL) {
            slot->val = real;
        } else if (kind == VALUE_STRING) {
            slot->str = text;
            text = nullptr;
        }
        MemoryManager_Free(text);
        slot->kind = stored;
        return true;
    }
    slot->bits = 0;
    switch (kind) {
    case VALUE_REAL:
        slot->val = s->ReadReal();
        slot->kind = VALUE_REAL;
        return true;
    case VALUE_STRING: {
        char* text = nullptr;
        s->ReadString(&text);
        slot->str = text;
        slot->kind = VALUE_STRING;
        return true;
    }
    case VALUE_ARRAY: {
        slot->kind = VALUE_ARRAY;
        if (depth >= SVALUE_MAX_NESTING) return false;
        SValueArray* a = SValueArray_New(slot);
        slot->arr = a;
        int32_t rows = s->ReadInteger();
        if (!CountFits(s, rows)) return false;
        if (rows > 0) a->rows = (SValueArrayRow*)MemoryManager_Alloc((size_t)rows * sizeof(SValueArrayRow));
        a->rowCount = rows;
        for (int32_t r = 0; r < rows; ++r) {
            int32_t len = s->ReadInteger();
            if (!CountFits(s, len)) return false;
            if (len > 0) a->rows[r].values = (SValue*)MemoryManager_Alloc((size_t)len * sizeof(SValue));
            a->rows[r].length = len;
            for (int32_t c = 0; c < len; ++c)
                if (!ReadValueAt(&a->rows[r].values[c], s, false, depth + 1)) return false;
        }
        return true;
    }
    default:
        slot->kind = stored;
        return true;
    }
}

// Checks `count` records from the current position and comes back to it.
bool RecordsFit(CStream* s, int64_t count, bool legacy)
{
    if (!CountFits(s, count)) return false;
    int64_t budget = Remaining(s) / 4;
    int64_t start = s->GetPosition();
    bool ok = true;
    for (int64_t i = 0; i < count && ok; ++i) ok = SkipValue(s, legacy, 0, budget);
    s->SetPosition(start);
    return ok;
}

// Decodes the hex text and reads its tag. Null when the tag is not `tag`.
CStream* OpenRecord(const char* text, int32_t tag)
{
    if (!text) return nullptr;
    CStream* s = new CStream();
    s->FromHexString(text);
    if (s->ReadInteger() != tag) {
        delete s;
        return nullptr;
    }
    return s;
}

void FinishWrite(CStream* s, SValue* result)
{
    char* text = nullptr;
    s->ToHexString(&text);
    SValue_TakeString(result, text);
    delete s;
}

} // namespace

void DS_WriteValue(CStream* stream, const SValue* value) { WriteValueAt(stream, value, 0); }

bool DS_ReadValue(SValue* slot, CStream* stream, bool legacy)
{
    // At the end of the stream the record reads as real 0 and needs no
    // check; otherwise the whole record is checked before it is built.
    if (Remaining(stream) >= 4 && !RecordsFit(stream, 1, legacy)) {
        SValue_Free(slot);
        return false;
    }
    return ReadValueAt(slot, stream, legacy, 0);
}

// ---- stack, queue, list, priority queue, grid ------------------------------------------

void CDS_Stack::WriteToString(SValue* result) const
{
    CStream* s = new CStream();
    s->WriteInteger(DS_TAG_STACK);
    s->WriteInteger(m_Count);
    for (int32_t i = 0; i < m_Count; ++i) DS_WriteValue(s, &m_pValues[i]);
    FinishWrite(s, result);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    CStream* s = OpenRecord(text, DS_TAG_STACK);
    if (!s) return false;
    int32_t count = s->ReadInteger();
    if (!RecordsFit(s, count, legacy)) {
        delete s;
        return false;
    }
    Clear();
    if (count > 0) m_pValues = DS_ResizeSlots(nullptr, count);
    m_Capacity = count;
    m_Count = count;
    for (int32_t i = 0; i < count; ++i) ReadValueAt(&m_pValues[i], s, legacy, 0);
    delete s;
    return true;
}

void CDS_Queue::WriteToString(SValue* result) const
{
    CStream* s = new CStream();
    s->WriteInteger(DS_TAG_QUEUE);
    s->WriteInteger(m_Tail);
    s->WriteInteger(m_Head);
    s->WriteInteger(m_Capacity);
    for (int32_t i = 0; i < m_Capacity; ++i) DS_WriteValue(s, &m_pValues[i]);
    FinishWrite(s, result);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    CStream* s = OpenRecord(text, DS_TAG_QUEUE);
    if (!s) return false;
    int32_t tail = s->ReadInteger();
    int32_t head = s->ReadInteger();
    int32_t capacity = s->ReadInteger();
    // The live range head..tail-1 must lie inside the slots the text gives.
    if (head < 0 || head > tail || tail > capacity || !RecordsFit(s, capacity, legacy)) {
        delete s;
        return false;
    }
    Clear();
    if (capacity > 0) m_pValues = DS_ResizeSlots(m_pValues, capacity);
    m_Capacity = capacity;
    m_Tail = tail;
    m_Head = head;
    for (int32_t i = 0; i < capacity; ++i) ReadValueAt(&m_pValues[i], s, legacy, 0);
    delete s;
    return true;
}

void CDS_List::WriteToString(SValue* result) const
{
    CStream* s = new CStream();
    s->WriteInteger(DS_TAG_LIST);
    s->WriteInteger(m_Count);
    for (int32_t i = 0; i < m_Count; ++i) DS_WriteValue(s, &m_pValues[i]);
    FinishWrite(s, result);
}

bool CDS_List::ReadFromString(const char* text, bool legacy)
{
    CStream* s = OpenRecord(text, DS_TAG_LIST);
    if (!s) return false;
    int32_t count = s->ReadInteger();
    if (!RecordsFit(s, count, legacy)) {
        delete s;
        return false;
    }
    Clear();
    // Slots beyond the old count own nothing after the clear; the array
    // is resized (never shrunk) to the count.
    if (count > 0) m_pValues = DS_ResizeSlots(m_pValues, count);
    for (int32_t i = count; i < m_Capacity; ++i) m_pValues[i] = SValue_Real(0.0);
    m_Capacity = count;
    m_Count = count;
    for (int32_t i = 0; i < count; ++i) ReadValueAt(&m_pValues[i], s, legacy, 0);
    delete s;
    return true;
}

void CDS_Priority::WriteToString(SValue* result) const
{
    CStream* s = new CStream();
    s->WriteInteger(DS_TAG_PRIORITY);
    s->WriteInteger(m_Count);
    for (int32_t i = 0; i < m_Count; ++i) DS_WriteValue(s, &m_pPriorities[i]);
    for (int32_t i = 0; i < m_Count; ++i) DS_WriteValue(s, &m_pValues[i]);
    FinishWrite(s, result);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    CStream* s = OpenRecord(text, DS_TAG_PRIORITY);
    if (!s) return false;
    int32_t count = s->ReadInteger();
    if (count < 0 || !RecordsFit(s, 2 * (int64_t)count, legacy)) {
        delete s;
        return false;
    }
    Clear();
    if (count > 0) {
        m_pValues = DS_ResizeSlots(nullptr, count);
        m_pPriorities = DS_ResizeSlots(nullptr, count);
    }
    m_ValueCapacity = m_PriorityCapacity = count;
    m_Count = count;
    for (int32_t i = 0; i < count; ++i) ReadValueAt(&m_pPriorities[i], s, legacy, 0);
    for (int32_t i = 0; i < count; ++i) ReadValueAt(&m_pValues[i], s, legacy, 0);
    delete s;
    return true;
}

void CDS_Grid::WriteToString(SValue* result) const
{
    CStream* s = new CStream();
    s->WriteInteger(DS_TAG_GRID);
    s->WriteInteger(m_Width);
    s->WriteInteger(m_Height);
    // A grid with no cells (one side 0) may still be very wide or tall.
    if (m_Width > 0 && m_Height > 0) {
        for (int32_t x = 0; x < m_Width; ++x)
            for (int32_t y = 0; y < m_Height; ++y) DS_WriteValue(s, &m_pCells[x + (int64_t)y * m_Width]);
    }
    FinishWrite(s, result);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    CStream* s = OpenRecord(text, DS_TAG_GRID);
    if (!s) return false;
    int32_t width = s->ReadInteger();
    int32_t height = s->ReadInteger();
    if (width < 0 || height < 0 || !RecordsFit(s, (int64_t)width * height, legacy)) {
        delete s;
        return false;
    }
    Allocate(width, height);
    if (m_Width > 0 && m_Height > 0) {
        for (int32_t x = 0; x < m_Width; ++x)
            for (int32_t y = 0; y < m_Height; ++y) ReadValueAt(&m_pCells[x + (int64_t)y * m_Width], s, legacy, 0);
    }
    delete s;
    return true;
}

// ---- maps ----------------------------------------------------------------------------

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int HexNibble(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

} // namespace

int DS_WriteRealHex(uint64_t bits, char* out)
{
    int n = 0;
    for (int shift = 56; shift >= 0 && (bits << (56 - shift)) != 0; shift -= 8) {
        // The bytes still to write, from this one down, are not all zero.
        uint8_t byte = (uint8_t)(bits >> shift);
        out[n++] = kHexDigits[byte >> 4];
        out[n++] = kHexDigits[byte & 0xF];
    }
    return n;
}

uint64_t DS_ReadHexReal(const char* begin, const char* end)
{
    uint64_t bits = 0;
    int shift = 56;
    for (const char* p = begin; p + 1 < end && shift >= 0; p += 2, shift -= 8)
        bits |= (uint64_t)((HexNibble(p[0]) << 4) | HexNibble(p[1])) << shift;
    return bits;
}

char* DS_ReadHexString(const char* begin, const char* end)
{
    int64_t pairs = (end - begin) / 2;
    char* text = (char*)MemoryManager_Alloc((size_t)pairs + 1);
    for (int64_t i = 0; i < pairs; ++i) text[i] = (char)((HexNibble(begin[2 * i]) << 4) | HexNibble(begin[2 * i + 1]));
    return text;
}

void CDS_Map::WriteToString(SValue* result) const
{
    // Sized from the entries first: two digits per text byte, sixteen per
    // other field, and the digit and separators of each entry.
    int64_t size = 1;
    HashIterator<SMapEntry> it;
    for (SMapEntry* e = m_pHash->First(it).Value(); e; e = it.Next()) {
        size += 4;
        size += e->m_Key.kind == VALUE_STRING ? 2 * (int64_t)(e->m_Key.str ? std::strlen(e->m_Key.str) : 0) : 16;
        size += e->m_Value.kind == VALUE_STRING ? 2 * (int64_t)(e->m_Value.str ? std::strlen(e->m_Value.str) : 0) : 16;
    }
    if (size > INT32_MAX - 64) Memory_OnOutOfMemory();
    char* text = (char*)MemoryManager_AllocNoClear((size_t)size);
    char* o = text;
    auto field = [&](const SValue* v) {
        if (v->kind == VALUE_STRING) {
            for (const uint8_t* p = (const uint8_t*)(v->str ? v->str : ""); *p; ++p) {
                *o++ = kHexDigits[*p >> 4];
                *o++ = kHexDigits[*p & 0xF];
            }
        } else {
            o += DS_WriteRealHex(v->bits, o);
        }
    };
    bool first = true;
    for (SMapEntry* e = m_pHash->First(it).Value(); e; e = it.Next()) {
        if (!first) *o++ = ',';
        first = false;
        *o++ = (char)('0' + (e->m_Key.kind == VALUE_STRING ? 1 : 0) + (e->m_Value.kind == VALUE_STRING ? 2 : 0));
        *o++ = ':';
        field(&e->m_Key);
        *o++ = ':';
        field(&e->m_Value);
    }
    *o = 0;
    SValue_TakeString(result, text);
}

bool CDS_Map::ReadFromString(const char* text)
{
    RemoveAll();
    if (!text) return true;
    const char* p = text;
    while (*p) {
        int kinds = (uint8_t)*p++;
        if (*p) ++p; // the ":" after the digit (whatever stands there)
        const char* keyBegin = p;
        while (*p && *p != ':' && *p != ',') ++p;
        const char* keyEnd = p;
        if (*p == ':') ++p;
        const char* valueBegin = p;
        while (*p && *p != ',') ++p;
        const char* valueEnd = p;

        SValue key = SValue_Real(0.0), value = SValue_Real(0.0);
        if (kinds & 1) SValue_TakeString(&key, DS_ReadHexString(keyBegin, keyEnd));
        else key.bits = DS_ReadHexReal(keyBegin, keyEnd);
        if (kinds & 2) SValue_TakeString(&value, DS_ReadHexString(valueBegin, valueEnd));
        else value.bits = DS_ReadHexReal(valueBegin, valueEnd);
        // Inserted at the tail of its bucket without looking for the key:
        // a text with a repeated key keeps both, and finds meet the first.
        InsertEntry(&key, &value);
        SValue_Free(&key);
        SValue_Free(&value);
        if (*p == ',') ++p;
    }
    return true;
}
