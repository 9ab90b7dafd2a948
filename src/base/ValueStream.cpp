// The byte form of script values (see ValueStream.h for the layout).
#include "base/ValueStream.h"

#include "base/Buffer.h"
#include "base/MemoryManager.h"

#include <cstring>

namespace {

// The most values (or rows) one block may hold: the memory manager sizes
// blocks with 32-bit counts of bytes.
constexpr int32_t MAX_BLOCK_COUNT = INT32_MAX / (int32_t)sizeof(SValue);

// Kinds whose 8-byte payload travels behind the marker bit.
bool HasRawPayload(uint32_t kindWord)
{
    uint32_t k = kindWord & VALUE_KIND_MASK;
    if (k == VALUE_REAL) return kindWord != VALUE_REAL; // a flagged real
    return k == VALUE_INT64 || k == VALUE_INT32 || k == VALUE_PTR;
}

bool Write(const SValue* v, IValueStream* s, int depth)
{
    uint32_t kindWord = v->kind;
    if (kindWord == VALUE_REAL) return s->WriteS32(0) && s->WriteF64(v->val);
    if (kindWord == VALUE_STRING) return s->WriteS32(VALUE_STRING) && s->WriteString(v->str);
    if (kindWord == VALUE_ARRAY) {
        // An array nested deeper than any real data (an array that holds
        // itself) is cut off as undefined.
        if (depth >= SVALUE_MAX_NESTING) return s->WriteS32(VALUE_UNDEFINED);
        if (!s->WriteS32(VALUE_ARRAY)) return false;
        const SValueArray* arr = v->arr;
        // A null array is written as an empty one, so that the reader, which
        // always expects a row count, stays in step.
        if (!arr) return s->WriteS32(0);
        if (!s->WriteS32(arr->rowCount)) return false;
        for (int32_t r = 0; r < arr->rowCount; r++) {
            const SValueArrayRow* row = &arr->rows[r];
            if (!s->WriteS32(row->length)) return false;
            for (int32_t c = 0; c < row->length; c++)
                if (!Write(&row->values[c], s, depth + 1)) return false;
        }
        return true;
    }
    if (HasRawPayload(kindWord))
        return s->WriteS32((int32_t)(kindWord | VALUE_STREAM_PAYLOAD)) && s->WriteRaw64(v->bits);
    return s->WriteS32((int32_t)kindWord);
}

bool Read(SValue* v, IValueStream* s, int depth)
{
    uint32_t k = SValue_Kind(v);
    if (k == VALUE_STRING || k == VALUE_ARRAY) SValue_Free(v);

    int32_t word;
    if (!s->ReadS32(&word)) return false;
    uint32_t kindWord = (uint32_t)word;

    if (kindWord & VALUE_STREAM_PAYLOAD) {
        kindWord &= ~VALUE_STREAM_PAYLOAD;
        if (!HasRawPayload(kindWord)) return false;
        uint64_t bits;
        if (!s->ReadRaw64(&bits)) return false;
        v->bits = bits;
        v->kind = kindWord;
        return true;
    }
    if (kindWord == VALUE_REAL) {
        double d;
        if (!s->ReadF64(&d)) return false;
        v->val = d;
        v->kind = VALUE_REAL;
        return true;
    }
    if (kindWord == VALUE_STRING) {
        bool ok;
        char* text = s->ReadString(&ok);
        if (!ok) return false;
        v->str = text;
        v->kind = VALUE_STRING;
        return true;
    }
    if (kindWord == VALUE_ARRAY) {
        if (depth >= SVALUE_MAX_NESTING) return false;
        v->kind = VALUE_ARRAY;
        v->arr = SValueArray_New(v);
        int32_t rows;
        // Every row needs at least its 4-byte length, every value its
        // 4-byte kind word: counts the data cannot hold are refused before
        // anything is allocated for them.
        if (!s->ReadS32(&rows) || rows < 0 || rows > MAX_BLOCK_COUNT || rows > s->Remaining() / 4) return false;
        if (rows > 0) {
            v->arr->rows = (SValueArrayRow*)MemoryManager_Alloc((size_t)rows * sizeof(SValueArrayRow));
            v->arr->rowCount = rows;
        }
        for (int32_t r = 0; r < rows; r++) {
            SValueArrayRow* row = &v->arr->rows[r];
            int32_t length;
            if (!s->ReadS32(&length) || length < 0 || length > MAX_BLOCK_COUNT || length > s->Remaining() / 4) return false;
            if (length == 0) continue;
            row->values = (SValue*)MemoryManager_Alloc((size_t)length * sizeof(SValue));
            row->length = length;
            for (int32_t c = 0; c < length; c++)
                if (!Read(&row->values[c], s, depth + 1)) return false;
        }
        return true;
    }
    // Undefined, vector, matrix, and the older form of the payload kinds:
    // the kind word alone. A kind that holds a pointer never keeps a stale
    // payload (it was released above and reads as a null text or array).
    v->kind = kindWord;
    return true;
}

} // namespace

bool SValue_WriteToStream(const SValue* value, IValueStream* stream) { return Write(value, stream, 0); }

bool SValue_ReadFromStream(SValue* value, IValueStream* stream)
{
    if (Read(value, stream, 0)) return true;
    SValue_Free(value);
    return false;
}

// ---- MemoryValueStream -------------------------------------------------------

bool MemoryValueStream::Put(const void* p, size_t n)
{
    const uint8_t* b = (const uint8_t*)p; // the host is little-endian
    m_Bytes.insert(m_Bytes.end(), b, b + n);
    return true;
}

bool MemoryValueStream::Take(void* p, size_t n)
{
    if (m_Bytes.size() - m_Read < n) return false;
    std::memcpy(p, m_Bytes.data() + m_Read, n);
    m_Read += n;
    return true;
}

bool MemoryValueStream::WriteString(const char* text)
{
    if (!text) text = "\x04";
    return Put(text, std::strlen(text) + 1);
}

char* MemoryValueStream::ReadString(bool* ok)
{
    *ok = false;
    if (m_Read >= m_Bytes.size()) return nullptr;
    const uint8_t* start = m_Bytes.data() + m_Read;
    const void* nul = std::memchr(start, 0, m_Bytes.size() - m_Read);
    if (!nul) return nullptr;
    *ok = true;
    size_t len = (const uint8_t*)nul - start;
    m_Read += len + 1;
    if (len == 1 && start[0] == 0x04) return nullptr;
    char* text = (char*)MemoryManager_AllocNoClear(len + 1);
    std::memcpy(text, start, len + 1);
    return text;
}

// ---- BufferValueStream ---------------------------------------------------------

namespace {

// Where the buffer's next typed access happens: the position rounded up to
// the alignment, as the buffer itself rounds it.
int64_t AlignedPosition(const IBuffer* b)
{
    int64_t align = b->GetAlignment() > 0 ? b->GetAlignment() : 1;
    int64_t p = b->GetPosition() < 0 ? 0 : b->GetPosition();
    int64_t wrap = b->GetWrapOffset();
    return ((p + wrap + align - 1) / align) * align - wrap;
}

bool WriteTyped(IBuffer* b, int type, const SValue* v) { return b->Write(type, v) == BUFFER_OK; }

} // namespace

bool BufferValueStream::WriteS32(int32_t v)
{
    SValue x = SValue_Real(v);
    return WriteTyped(m_Buffer, eBuffer_S32, &x);
}

bool BufferValueStream::WriteF64(double v)
{
    SValue x = SValue_Real(v);
    return WriteTyped(m_Buffer, eBuffer_F64, &x);
}

bool BufferValueStream::WriteRaw64(uint64_t bits)
{
    SValue x = SValue_Real(0);
    x.bits = bits;
    return WriteTyped(m_Buffer, eBuffer_U64, &x);
}

bool BufferValueStream::WriteString(const char* text) { return m_Buffer->WriteString(text) == BUFFER_OK; }

int64_t BufferValueStream::Remaining() const
{
    if (m_Buffer->GetKind() == eBuffer_Wrap) return m_Buffer->GetSize();
    int64_t left = (int64_t)m_Buffer->GetSize() - AlignedPosition(m_Buffer);
    return left > 0 ? left : 0;
}

bool BufferValueStream::Read(int type, int size, SValue* out)
{
    if (m_Buffer->GetKind() == eBuffer_Wrap ? m_Buffer->GetSize() <= 0 : Remaining() < size) return false;
    return m_Buffer->Read(type, out) == BUFFER_OK;
}

bool BufferValueStream::ReadS32(int32_t* v)
{
    SValue x = SValue_Real(0);
    if (!Read(eBuffer_S32, 4, &x)) return false;
    *v = (int32_t)x.val; // an s32 read back is always in range
    return true;
}

bool BufferValueStream::ReadF64(double* v)
{
    SValue x = SValue_Real(0);
    if (!Read(eBuffer_F64, 8, &x)) return false;
    *v = x.val;
    return true;
}

bool BufferValueStream::ReadRaw64(uint64_t* bits)
{
    SValue x = SValue_Real(0);
    if (!Read(eBuffer_U64, 8, &x)) return false;
    *bits = x.bits;
    return true;
}

char* BufferValueStream::ReadString(bool* ok)
{
    *ok = m_Buffer->GetKind() == eBuffer_Wrap ? m_Buffer->GetSize() > 0 : Remaining() > 0;
    if (!*ok) return nullptr;
    return m_Buffer->ReadString();
}

bool SValue_WriteToBuffer(const SValue* value, IBuffer* buffer)
{
    BufferValueStream s(buffer);
    return SValue_WriteToStream(value, &s);
}

bool SValue_ReadFromBuffer(SValue* value, IBuffer* buffer)
{
    BufferValueStream s(buffer);
    return SValue_ReadFromStream(value, &s);
}
