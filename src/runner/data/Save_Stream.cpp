// The typed stream of a game save (see Save_Stream.h).
#include "runner/data/Save_Stream.h"

#include "base/Buffer.h"
#include "base/Value.h"

// ---- typed writes and reads -------------------------------------------------------------------

void CSaveWriter::Typed(int type, double v)
{
    if (!m_Ok) return;
    SValue x = SValue_Real(v);
    if (m_Buffer->Write(type, &x) != BUFFER_OK) m_Ok = false;
}

void CSaveWriter::S32(int32_t v) { Typed(eBuffer_S32, v); }
void CSaveWriter::U32(uint32_t v) { Typed(eBuffer_U32, v); }
void CSaveWriter::F32(float v) { Typed(eBuffer_F32, v); }
void CSaveWriter::F64(double v) { Typed(eBuffer_F64, v); }

void CSaveWriter::String(const char* text)
{
    if (m_Ok && !m_Values.WriteString(text)) m_Ok = false;
}

double CSaveReader::Typed(int type, int size)
{
    if (!m_Ok) return 0;
    // The buffer hands back a marker value at the end of its data; the
    // stream needs to know, so the bytes left are checked first.
    if (m_Values.Remaining() < size) {
        m_Ok = false;
        return 0;
    }
    SValue x = SValue_Real(0);
    if (m_Buffer->Read(type, &x) != BUFFER_OK) {
        m_Ok = false;
        return 0;
    }
    return x.val;
}

// Integer reads of 32-bit types are always in range.
int32_t CSaveReader::S32() { return (int32_t)Typed(eBuffer_S32, 4); }
uint32_t CSaveReader::U32() { return (uint32_t)Typed(eBuffer_U32, 4); }
float CSaveReader::F32() { return (float)Typed(eBuffer_F32, 4); }
double CSaveReader::F64() { return Typed(eBuffer_F64, 8); }

char* CSaveReader::String()
{
    if (!m_Ok) return nullptr;
    bool ok = false;
    char* text = m_Values.ReadString(&ok);
    if (!ok) m_Ok = false;
    return text;
}

int32_t CSaveReader::Count(int32_t minBytes)
{
    int32_t n = S32();
    if (!m_Ok) return 0;
    if (n < 0 || (int64_t)n * minBytes > Remaining()) {
        m_Ok = false;
        return 0;
    }
    return n;
}
