#include "base/Stream.h"

#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

#include <cstring>
#include <zlib.h>

namespace {

// The memory manager takes 32-bit sizes; a block never passes this.
constexpr int64_t kMaxStreamSize = 0x7FFFFFFF;

inline bool IsHexDigit(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The digit's value: its low four bits, plus 9 for letters (bit 0x40).
inline uint8_t HexValue(uint8_t c)
{
    return (uint8_t)((c & 0x0F) + ((c & 0x40) ? 9 : 0));
}

// Bytes a read at the position may take, never negative.
inline int64_t Available(const CStream* s)
{
    if (!s->m_pData || s->m_Position < 0 || s->m_Position >= s->m_Size) return 0;
    return s->m_Size - s->m_Position;
}

// Reads a whole file the way every reader of game files does: from the save
// area when it is there (a file the game wrote shadows the one it came
// with), else from the game's folder.
uint8_t* ReadSaveOrGameFile(const char* name, int* size)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_GameFileExists(name)) return LoadSave_ReadGameFile(name, size);
    return nullptr;
}

} // namespace

CStream::CStream(int32_t initialSize)
{
    m_Borrowed = 0;
    m_Position = 0;
    if (initialSize > 0) {
        m_pData = (uint8_t*)MemoryManager_Alloc(initialSize);
        m_Size = initialSize;
    } else {
        m_pData = nullptr;
        m_Size = 0;
    }
}

CStream::~CStream()
{
    ReleaseBlock();
}

void CStream::ReleaseBlock()
{
    if (!m_Borrowed && m_pData) MemoryManager_Free(m_pData);
    m_pData = nullptr;
    m_Borrowed = 0;
}

void Stream_Delete(CStream* stream)
{
    delete stream;
}

int64_t CStream::Seek(int64_t offset, int origin)
{
    switch (origin) {
    case 0: m_Position = offset; break;
    case 1: m_Position += offset; break;
    case 2: m_Position = m_Size + offset; break;
    default: break;
    }
    return m_Position;
}

int64_t CStream::Read(void* dest, int64_t n)
{
    int64_t k = Available(this);
    if (n < k) k = n;
    if (k <= 0 || !dest) return 0;
    std::memcpy(dest, m_pData + m_Position, (size_t)k);
    m_Position += k;
    return k;
}

int32_t CStream::ReadInteger()
{
    if (Available(this) < 4) return 0;
    const uint8_t* p = m_pData + m_Position;
    uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    m_Position += 4;
    return (int32_t)v;
}

double CStream::ReadReal()
{
    if (Available(this) < 8) return 0.0;
    const uint8_t* p = m_pData + m_Position;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    m_Position += 8;
    return d;
}

void CStream::ReadString(char** out)
{
    if (!out) return;
    *out = nullptr;
    if (Available(this) < 4) return;
    uint32_t length = (uint32_t)ReadInteger();
    if (length == 0) return;
    // A length word larger than what is left (a damaged or hostile stream)
    // gives the bytes that are there, in a block sized to them.
    int64_t take = Available(this);
    if ((int64_t)length < take) take = length;
    char* text = (char*)MemoryManager_Alloc((int32_t)(take + 1));
    Read(text, take);
    *out = text;
}

bool CStream::Reserve(int64_t n)
{
    if (m_Position < 0 || n > kMaxStreamSize || m_Position > kMaxStreamSize - n) return false;
    if (m_Size - m_Position >= n && m_pData) return true;
    if (m_Borrowed) return false; // someone else's block is never grown
    int64_t newSize = m_Size * 2;
    if (newSize > kMaxStreamSize) newSize = kMaxStreamSize;
    if (m_Position + n > newSize) newSize = m_Position + n;
    int64_t oldSize = m_pData ? m_Size : 0;
    m_pData = (uint8_t*)MemoryManager_Realloc(m_pData, (uint32_t)newSize);
    if (!m_pData) {
        m_Size = 0;
        return false;
    }
    // The block may be larger than the old size (it never shrinks), so the
    // bytes between the old and the new size are cleared here.
    if (newSize > oldSize) std::memset(m_pData + oldSize, 0, (size_t)(newSize - oldSize));
    m_Size = newSize;
    return true;
}

int64_t CStream::Write(const void* src, int64_t n)
{
    if (n <= 0 || !src) return 0;
    if (!Reserve(n)) return 0;
    std::memmove(m_pData + m_Position, src, (size_t)n);
    m_Position += n;
    return n;
}

void CStream::WriteInteger(int32_t value)
{
    uint32_t v = (uint32_t)value;
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    Write(b, 4);
}

void CStream::WriteReal(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = (uint8_t)(bits >> (8 * i));
    Write(b, 8);
}

void CStream::WriteString(const char* text)
{
    size_t len = text ? std::strlen(text) : 0;
    if (len > (size_t)kMaxStreamSize) len = 0;
    WriteInteger((int32_t)len);
    if (len) Write(text, (int64_t)len);
}

int64_t CStream::ToHexString(char** out)
{
    static const char digits[] = "0123456789ABCDEF";
    if (!out) return 0;
    *out = nullptr;
    // Only bytes that exist are converted, whatever the position says.
    int64_t count = m_Position;
    if (count > m_Size) count = m_Size;
    if (!m_pData || count <= 0 || count > (kMaxStreamSize - 1) / 2) return 0;
    char* text = (char*)MemoryManager_AllocNoClear((int32_t)(count * 2 + 1));
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = digits[m_pData[i] >> 4];
        text[2 * i + 1] = digits[m_pData[i] & 0x0F];
    }
    text[count * 2] = 0;
    *out = text;
    return count;
}

void CStream::FromHexString(const char* text)
{
    if (!text || !*text) return;
    const uint8_t* t = (const uint8_t*)text;
    size_t len = std::strlen(text);
    int64_t count = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        if (IsHexDigit(t[i]) && IsHexDigit(t[i + 1])) ++count;

    if (m_Borrowed) {
        // Someone else's block is never resized: take a block of our own.
        m_pData = nullptr;
        m_Borrowed = 0;
    }
    if (count > 0) m_pData = (uint8_t*)MemoryManager_Realloc(m_pData, (uint32_t)count);
    m_Size = count;
    m_Position = 0;
    int64_t o = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        if (IsHexDigit(t[i]) && IsHexDigit(t[i + 1]))
            m_pData[o++] = (uint8_t)((HexValue(t[i]) << 4) | HexValue(t[i + 1]));
}

// Three forms:
//  - n != 0 and borrow: this stream becomes a view of the source's next n
//    bytes (never more than the source has); size = position = n; the source
//    moves on by n.
//  - n != 0, no borrow: up to n of the source's remaining bytes are written
//    at this stream's position; the source moves on by as many.
//  - n == 0: the whole source is written and its position set to its size.
int64_t CStream::CopyFrom(CStream* source, int64_t n, bool borrow)
{
    if (!source || source == this) return 0;
    if (n != 0 && borrow) {
        int64_t take = Available(source);
        if (n < take) take = n;
        if (take < 0) take = 0;
        uint8_t* view = take > 0 ? source->m_pData + source->m_Position : nullptr;
        ReleaseBlock();
        m_pData = view;
        m_Borrowed = 1;
        m_Size = m_Position = take;
        source->m_Position += take;
        return take;
    }
    if (n != 0) {
        int64_t take = Available(source);
        if (n < take) take = n;
        if (take <= 0) return 0;
        int64_t written = Write(source->m_pData + source->m_Position, take);
        source->m_Position += take;
        return written;
    }
    int64_t whole = source->m_pData ? source->m_Size : 0;
    int64_t written = Write(source->m_pData, whole);
    source->m_Position = source->m_Size;
    return written;
}

bool CStream::LoadFile(const char* name, int32_t skip)
{
    ReleaseBlock();
    m_Size = 0;
    int fileSize = 0;
    uint8_t* bytes = name ? ReadSaveOrGameFile(name, &fileSize) : nullptr;
    if (!bytes) return false;
    if (skip < 0) skip = 0;
    int64_t size = (int64_t)fileSize - skip;
    if (size < 0) size = 0;
    if (size > 0) {
        m_pData = (uint8_t*)MemoryManager_Alloc((int32_t)size);
        std::memcpy(m_pData, bytes + skip, (size_t)size);
    }
    m_Size = size;
    MemoryManager_Free(bytes);
    return true;
}

// ---- inflate ----------------------------------------------------------------

// A shuffle of the identity driven by a 32-bit linear congruential
// generator (full period, so seed 0 shuffles as well as any other). Each
// draw uses the generator's high bits, which are the well-mixed ones.
void Stream_BuildDescrambleTable(uint32_t seed, uint8_t table[256])
{
    for (int i = 0; i < 256; i++) table[i] = (uint8_t)i;
    uint32_t state = seed;
    for (int i = 255; i > 0; i--) {
        state = state * 1664525u + 1013904223u;
        int j = (int)(((uint64_t)(state >> 8) * (uint32_t)(i + 1)) >> 24);
        uint8_t t = table[i];
        table[i] = table[j];
        table[j] = t;
    }
}

void CStream::Descramble(uint32_t seed, int64_t start, int64_t count)
{
    if (!m_pData || start < 0 || start >= m_Size) return;
    int64_t end = count <= 0 || count > m_Size - start ? m_Size : start + count;
    uint8_t table[256];
    Stream_BuildDescrambleTable(seed, table);
    for (int64_t i = start; i < end; i++) m_pData[i] = table[m_pData[i]];
}

void* Stream_ZAlloc(void* opaque, unsigned int count, unsigned int size)
{
    (void)opaque;
    uint64_t total = (uint64_t)count * size;
    if (total == 0 || total > (uint64_t)kMaxStreamSize) return Z_NULL;
    return MemoryManager_Alloc((int32_t)total);
}

void Stream_ZFree(void* opaque, void* p)
{
    (void)opaque;
    MemoryManager_Free(p);
}

int Stream_Inflate(CStream* source, CStream* dest)
{
    constexpr int kChunk = 16384;
    if (!source || !dest) return Z_STREAM_ERROR;

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = Stream_ZAlloc;
    zs.zfree = Stream_ZFree;
    int ret = inflateInit(&zs);
    if (ret != Z_OK) return ret;

    uint8_t in[kChunk];
    uint8_t out[kChunk];
    int status = Z_OK;
    do {
        int64_t got = source->Read(in, kChunk);
        if (got <= 0) break;
        zs.next_in = in;
        zs.avail_in = (uInt)got;
        do {
            zs.next_out = out;
            zs.avail_out = kChunk;
            status = inflate(&zs, Z_NO_FLUSH);
            if (status == Z_NEED_DICT || status == Z_DATA_ERROR) {
                inflateEnd(&zs);
                return Z_DATA_ERROR;
            }
            if (status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
                inflateEnd(&zs);
                return status;
            }
            int64_t produced = kChunk - zs.avail_out;
            if (produced > 0 && dest->Write(out, produced) != produced) {
                inflateEnd(&zs);
                return -1;
            }
        } while (zs.avail_out == 0);
    } while (status != Z_STREAM_END);

    inflateEnd(&zs);
    return status == Z_STREAM_END ? 0 : Z_DATA_ERROR;
}

CStream* ZDecompressStream(CStream* source)
{
    if (!source) return nullptr;
    uint32_t length = (uint32_t)source->ReadInteger();

    CStream* packed = new CStream(0);
    if (length != 0) packed->CopyFrom(source, (int64_t)length, true);
    packed->SetPosition(0);
    g_DebugConsole->Output("ZDecompressStream %d\n", (int)length);

    CStream* result = new CStream(0);
    int ret = Stream_Inflate(packed, result);
    Stream_Delete(packed);
    if (ret != 0) {
        Stream_Delete(result);
        return nullptr;
    }
    g_DebugConsole->Output("Done ZDecompressStream\n");
    // The block grows by doubling, so its size can run past the inflated
    // bytes; the result's size is exactly what was inflated.
    result->m_Size = result->m_Position;
    result->SetPosition(0);
    return result;
}
