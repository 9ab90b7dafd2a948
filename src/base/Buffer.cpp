/*
 * Reads and writes typed values and raw bytes at a buffer's position, with each buffer kind
 * behaving differently at the end of its block. Typed writes go through IBuffer_EncodeValue, and
 * typed reads and Peek go through Decode; both copy bytes in host order, so what one stores the
 * other reads back. Write and Read first align the position and, for wrapping buffers, bring it
 * back inside the block, where m_WrapOffset keeps the alignment origin continuous across turns.
 * TouchUsed keeps m_UsedSize as a high-water mark, which bounds text reads. Buffer_Fast replaces
 * typed access with unaligned single-byte access.
 */
#include "base/Buffer.h"

#include "base/MemoryManager.h"
#include "base/RealConvert.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace {

// Buffers are made on worker threads too: the counter is atomic.
uint64_t NextSerial()
{
    // The counter is never reset, so serials start at 1 and are not reused while the process runs.
    static std::atomic<uint64_t> s_Last{0};
    return ++s_Last;
}

// ---- script values as the buffer sees them ------------------------------

inline double ValueReal(const SValue* v)
{
    // Any kind other than the three numeric ones reads as 0, so writing a string with a numeric
    // code stores zero.
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL: return v->val;
    case VALUE_INT32: return (double)v->v32;
    case VALUE_INT64: return (double)v->v64;
    default: return 0.0;
    }
}

inline const char* ValueText(const SValue* v)
{
    // Null for every non-string kind; IBuffer_EncodeValue turns that into -1 for the text codes.
    if ((v->kind & VALUE_KIND_MASK) != VALUE_STRING) return nullptr;
    return v->str;
}


// ---- encoding -------------------------------------------------------------

} // namespace

// Encodes a value as a typed write stores it. Numbers land in `scratch`;
// text codes point `bytes` at the text. Returns the byte count, or -1 when
// the code cannot be written.
int IBuffer_EncodeValue(int type, const SValue* value, uint8_t scratch[8], const uint8_t** bytes)
{
    *bytes = scratch;
    // A null value encodes as 0 for every numeric code; only U64 and the text codes refuse it.
    double d = value ? ValueReal(value) : 0.0;
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: {
        // Signed and unsigned bytes share this path, and only the low byte of the 32-bit result is
        // kept: a conversion giving 300 (0x12C) stores 0x2C.
        scratch[0] = (uint8_t)(uint32_t)Real_ToInt32(d);
        return 1;
    }
    case eBuffer_U16:
    case eBuffer_S16: {
        uint16_t x = (uint16_t)(uint32_t)Real_ToInt32(d);
        std::memcpy(scratch, &x, 2);
        return 2;
    }
    case eBuffer_U32: {
        // Goes through 64 bits so that values from 2^31 up to 2^32-1 keep their low 32 bits
        // instead of passing through the 32-bit signed conversion used for S32.
        uint32_t x = (uint32_t)(uint64_t)Real_ToInt64(d);
        std::memcpy(scratch, &x, 4);
        return 4;
    }
    case eBuffer_S32: {
        int32_t x = Real_ToInt32(d);
        std::memcpy(scratch, &x, 4);
        return 4;
    }
    case eBuffer_F32: {
        float f = (float)d;
        std::memcpy(scratch, &f, 4);
        return 4;
    }
    case eBuffer_F64:
        std::memcpy(scratch, &d, 8);
        return 8;
    case eBuffer_Bool:
        // Strictly above 0.5 stores 1, so 0.5 itself stores 0.
        scratch[0] = d > 0.5 ? 1 : 0;
        return 1;
    case eBuffer_U64:
        if (!value) return -1;
        // The 64-bit member is copied as it lies, with no conversion from the value's kind.
        std::memcpy(scratch, &value->v64, 8);
        return 8;
    case eBuffer_String:
    case eBuffer_Text: {
        const char* t = value ? ValueText(value) : nullptr;
        if (!t) return -1;
        *bytes = (const uint8_t*)t;
        // String stores its terminator and Text does not: "ab" is 3 bytes as String and 2 as Text.
        size_t n = std::strlen(t) + (type == eBuffer_String ? 1 : 0);
        // The byte count must fit the int result, so longer text is refused.
        if (n > (size_t)INT_MAX) return -1;
        return (int)n;
    }
    default: // 16-bit floats have no conversion; unknown codes
        return -1;
    }
}

namespace {

// Decodes the bytes of a numeric code into a real. False for codes that
// carry no number.
bool Decode(int type, const uint8_t* b, double* out)
{
    // Bool decodes the raw byte, so a byte poked as 2 reads back as 2.
    switch (type) {
    case eBuffer_U8: *out = b[0]; return true;
    case eBuffer_S8: *out = (int8_t)b[0]; return true;
    case eBuffer_U16: { uint16_t x; std::memcpy(&x, b, 2); *out = x; return true; }
    case eBuffer_S16: { int16_t x; std::memcpy(&x, b, 2); *out = x; return true; }
    case eBuffer_U32: { uint32_t x; std::memcpy(&x, b, 4); *out = x; return true; }
    case eBuffer_S32: { int32_t x; std::memcpy(&x, b, 4); *out = x; return true; }
    case eBuffer_F32: { float x; std::memcpy(&x, b, 4); *out = x; return true; }
    case eBuffer_F64: { double x; std::memcpy(&x, b, 8); *out = x; return true; }
    case eBuffer_Bool: *out = b[0]; return true;
    default: return false;
    }
}

// The request is taken modulo 512, raised to at least 1 and rounded up to a power of two: 3 gives
// 4, 600 gives 128 (600 % 512 = 88), and 512 or -5 give 1.
inline int RoundAlignment(int alignment)
{
    int a = alignment % 512;
    if (a < 1) a = 1;
    int p = 1;
    while (p < a) p <<= 1;
    return p;
}

inline uint8_t* AlignPointer(uint8_t* p, int alignment)
{
    uintptr_t u = (uintptr_t)p;
    // Rounds up to the next multiple of a power-of-two alignment: 0x1003 with alignment 8 becomes
    // 0x1008. The slack of alignment bytes added to each block covers the shift of at most
    // alignment - 1.
    u = (u + (uintptr_t)alignment - 1) & ~((uintptr_t)alignment - 1);
    return (uint8_t*)u;
}

// Brings an offset into 0..size-1 (size > 0).
inline int64_t WrapInto(int64_t offset, int64_t size)
{
    // C++ % keeps the dividend's sign, so a negative remainder is moved up: -3 in a size of 10
    // gives 7.
    offset %= size;
    if (offset < 0) offset += size;
    return offset;
}

} // namespace

// F16 has a size of 2 even though IBuffer_EncodeValue refuses to write it.
int IBuffer_TypeSize(int type)
{
    switch (type) {
    case eBuffer_U8: case eBuffer_S8: case eBuffer_Bool: return 1;
    case eBuffer_U16: case eBuffer_S16: case eBuffer_F16: return 2;
    case eBuffer_U32: case eBuffer_S32: case eBuffer_F32: return 4;
    case eBuffer_F64: case eBuffer_U64: return 8;
    default: return 0;
    }
}

// ---- construction -----------------------------------------------------------

IBuffer::IBuffer()
    : m_Allocation(nullptr), m_AllocatedSize(0), m_Data(nullptr), m_Size(0), m_Alignment(1),
      m_Kind(eBuffer_Grow), m_Position(0), m_UsedSize(0), m_WrapOffset(0), m_Spare(0), m_Scratch{},
      m_OwnsMemory(true), m_Serial(NextSerial())
{
}

IBuffer::IBuffer(int size, int kind, int alignment)
    : IBuffer()
{
    // A negative size gives an empty buffer.
    if (size < 0) size = 0;
    m_Alignment = RoundAlignment(alignment);
    m_Kind = kind;
    m_Size = size;
    // The alignment slack on top of the largest sizes passes what a block
    // holds: the sum is made in 64 bits, so such a request fails instead of
    // wrapping to a small block.
    const int64_t allocated = (int64_t)size + m_Alignment;
    m_Allocation = (uint8_t*)MemoryManager_Alloc(allocated);
    m_AllocatedSize = (int32_t)allocated;
    // m_Data is the aligned start, while m_Allocation keeps the block's own address for freeing.
    m_Data = AlignPointer(m_Allocation, m_Alignment);
    // A new buffer counts all of its bytes as used, so text reads may run to its end.
    m_UsedSize = size;
}

// Wraps caller memory as it is: the pointer is not aligned, and the alignment only governs
// positions. The owns flag decides whether the destructor frees it.
IBuffer::IBuffer(void* data, int size, int kind, int alignment, bool owns)
    : IBuffer()
{
    m_Alignment = RoundAlignment(alignment);
    m_Kind = kind;
    m_Allocation = (uint8_t*)data;
    m_Data = (uint8_t*)data;
    m_Size = size < 0 ? 0 : size;
    m_AllocatedSize = m_Size;
    m_UsedSize = m_Size;
    m_OwnsMemory = owns;
}

IBuffer::~IBuffer()
{
    // Resize always leaves the buffer owning its block, so memory replaced by Resize is freed here
    // too.
    if (m_OwnsMemory) MemoryManager_Free(m_Allocation);
    m_Allocation = nullptr;
    m_Data = nullptr;
    SValue_Free(&m_Scratch);
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

// ---- helpers ------------------------------------------------------------

void IBuffer::AlignPosition()
{
    if (m_Alignment == 1) return;
    // The alignment is a power of two.
    int64_t mask = (int64_t)m_Alignment - 1;
    // Rounds the stream offset (position plus wrap offset), not the index. For example, with size
    // 10 and alignment 4, one turn gives wrap offset 2, and position 1 becomes (1+2+3)&~3 - 2 = 2.
    int64_t p = (((int64_t)m_Position + m_WrapOffset + mask) & ~mask) - m_WrapOffset;
    m_Position = (int32_t)std::clamp<int64_t>(p, INT32_MIN, INT32_MAX);
}

// Brings the position of a wrapping buffer back below its size, keeping the
// alignment continuous across the wrap. False for a wrapping buffer of size 0.
bool IBuffer::WrapPosition()
{
    // A wrapping buffer of size 0 has no byte to point at; Write reports no room and Read reports
    // end of data.
    if (m_Size <= 0) return false;
    if (m_Position < 0) m_Position = 0;
    while (m_Position >= m_Size) {
        m_Position -= m_Size;
        // Each full turn moves the origin by size mod alignment: with size 10 and alignment 4 the
        // offset goes 0, 2, 0.
        m_WrapOffset = (int32_t)(((int64_t)m_WrapOffset + m_Size) % m_Alignment);
    }
    return true;
}

// One byte forward in a wrapping buffer: at the end the position restarts at
// 0 and the alignment origin moves with it.
void IBuffer::StepWrapped()
{
    if (++m_Position >= m_Size) {
        m_Position = 0;
        m_WrapOffset = (int32_t)(((int64_t)m_WrapOffset + m_Size) % m_Alignment);
    }
}

// Used size only grows here, but it is capped at the current size, so after Resize shrinks the
// block it drops to the new size.
void IBuffer::TouchUsed(int64_t end)
{
    int64_t u = std::max<int64_t>(m_UsedSize, end);
    m_UsedSize = (int32_t)std::min<int64_t>(u, m_Size);
}

// Needs 0 <= offset < m_Size and m_Size > 0. It copies up to the block's end and then continues
// from 0: with size 8, offset 6 and 4 bytes, it writes 6..7 and then 0..1.
void IBuffer::StoreWrapped(int offset, const uint8_t* bytes, int n)
{
    int64_t at = offset;
    while (n > 0) {
        int piece = (int)std::min<int64_t>(n, m_Size - at);
        std::memcpy(m_Data + at, bytes, (size_t)piece);
        bytes += piece;
        n -= piece;
        at = (at + piece) % m_Size;
    }
}

void IBuffer::LoadWrapped(int offset, uint8_t* bytes, int n) const
{
    int64_t at = offset;
    while (n > 0) {
        int piece = (int)std::min<int64_t>(n, m_Size - at);
        std::memcpy(bytes, m_Data + at, (size_t)piece);
        bytes += piece;
        n -= piece;
        at = (at + piece) % m_Size;
    }
}

// ---- typed access -------------------------------------------------------

int IBuffer::Write(int type, const SValue* value)
{
    // Aligning first makes every typed value start on an aligned stream offset.
    AlignPosition();
    bool wrapping = m_Kind == eBuffer_Wrap;
    if (wrapping && !WrapPosition()) return BUFFER_NO_ROOM;
    if (m_Position < 0) m_Position = 0;
    // For wrapping buffers WrapPosition has already brought the position below the size, so this
    // refuses only fixed and other non-growing kinds.
    if (m_Position >= m_Size && m_Kind != eBuffer_Grow) return BUFFER_NO_ROOM;

    uint8_t scratch[8];
    const uint8_t* bytes;
    int n = IBuffer_EncodeValue(type, value, scratch, &bytes);
    // The type is checked after the room check, so a full buffer reports no room even for a bad
    // code.
    if (n < 0) return BUFFER_BAD_TYPE;

    // Example: with size 6, writing 8 bytes at position 4 gives end 12, and the block doubles from
    // 6 to 12. An empty buffer grows 1, 2, 4, 8.
    int64_t end = (int64_t)m_Position + n;
    if (end > m_Size) {
        if (m_Kind == eBuffer_Grow) {
            // Double until the value fits; an empty buffer starts from one byte.
            int64_t newSize = m_Size > 0 ? m_Size : 1;
            while (newSize < end) newSize *= 2;
            if (newSize > BUFFER_MAX_SIZE) return BUFFER_NO_ROOM;
            Resize((int)newSize);
        } else if (!wrapping) {
            return BUFFER_NO_ROOM;
        }
    }

    if (wrapping) {
        // Bytes go one at a time through StepWrapped so that a value crossing the end continues at
        // 0 and the wrap offset moves exactly once.
        for (int i = 0; i < n; ++i) {
            m_Data[m_Position] = bytes[i];
            StepWrapped();
        }
        TouchUsed(m_Position);
    } else {
        std::memcpy(m_Data + m_Position, bytes, (size_t)n);
        m_Position += n;
        TouchUsed(m_Position);
    }
    return BUFFER_OK;
}

int IBuffer::Read(int type, SValue* result)
{
    // The result is set to a real first, so every exit leaves a defined value.
    SValue_SetReal(result, 0.0);
    AlignPosition();
    bool wrapping = m_Kind == eBuffer_Wrap;
    if (wrapping && !WrapPosition()) {
        // End of data is returned as the read value with status OK, not as the status.
        result->val = BUFFER_END_OF_DATA;
        return BUFFER_OK;
    }
    if (m_Position < 0) m_Position = 0;
    if (m_Position >= m_Size) {
        result->val = BUFFER_END_OF_DATA;
        return BUFFER_OK;
    }

    // Text is measured only within the used part. At or past the used size the result is an empty
    // string.
    if (type == eBuffer_String || type == eBuffer_Text) {
        int len = 0;
        if (m_Position < m_UsedSize)
            len = VM_StringLengthWithin((const char*)m_Data + m_Position, m_UsedSize - m_Position);
        char* text = (char*)MemoryManager_AllocNoClear(len + 1);
        std::memcpy(text, m_Data + m_Position, (size_t)len);
        text[len] = 0;
        SValue_TakeString(result, text);
        // The position skips one byte past the text as its terminator.
        m_Position += len + 1;
        return BUFFER_OK;
    }

    int n = IBuffer_TypeSize(type);
    // Non-wrapping buffers need all n bytes before the end; wrapping buffers read across it.
    if ((int64_t)m_Position + n > m_Size && !wrapping) {
        result->val = BUFFER_END_OF_DATA;
        return BUFFER_OK;
    }
    uint8_t bytes[8] = {};
    if (wrapping) {
        for (int i = 0; i < n; ++i) {
            bytes[i] = m_Data[m_Position];
            StepWrapped();
        }
    } else {
        std::memcpy(bytes, m_Data + m_Position, (size_t)n);
        m_Position += n;
    }

    // The 8 bytes are placed into the real field unchanged, with no numeric conversion.
    if (type == eBuffer_U64) {
        std::memcpy(&result->val, bytes, 8);
        return BUFFER_OK;
    }
    double d;
    // The bytes are already consumed at this point, so F16 moves the position by 2 before
    // reporting a bad type; an unknown code has size 0 and leaves it in place.
    if (!Decode(type, bytes, &d)) return BUFFER_BAD_TYPE;
    result->val = d;
    return BUFFER_OK;
}

// Base 0 counts from the start, 1 from the position and 2 back from the end; any other base leaves
// the position. Absolute seeks reset the wrap offset and clamp only below 0.
int IBuffer::Seek(int base, int offset)
{
    switch (base) {
    case 0:
        m_WrapOffset = 0;
        m_Position = std::max(offset, 0);
        break;
    case 1: {
        int64_t p = (int64_t)m_Position + offset;
        if (m_Kind == eBuffer_Wrap && m_Size > 0) {
            // Whole turns at once; the alignment origin moves once per turn.
            while (p < 0) {
                // Whole turns needed to reach 0 or above: size 10 and p -13 give 2 turns, so p
                // becomes 7.
                int64_t turns = (-p + m_Size - 1) / m_Size;
                // Going back one turn shifts the origin by -size mod alignment; with size 10 and
                // alignment 4 that is 2.
                int64_t back = (m_Alignment - (m_Size % m_Alignment)) % m_Alignment;
                m_WrapOffset = (int32_t)(((int64_t)m_WrapOffset + back * (turns % m_Alignment)) % m_Alignment);
                p += turns * m_Size;
            }
            if (p >= m_Size) {
                int64_t turns = p / m_Size;
                // Forward example: size 10, alignment 4, p 25 gives 2 turns, offset + 2*2 = 0 mod
                // 4, and p 5.
                m_WrapOffset = (int32_t)(((int64_t)m_WrapOffset + (m_Size % m_Alignment) * (turns % m_Alignment)) % m_Alignment);
                p -= turns * m_Size;
            }
        } else if (p < 0) {
            p = 0;
        }
        m_Position = (int32_t)std::min<int64_t>(p, INT32_MAX);
        break;
    }
    case 2:
        m_WrapOffset = 0;
        // The offset is clamped to 0..size, so size 10 with offset 3 gives 7, and offset 20 gives
        // 0.
        m_Position = m_Size - std::min(m_Size, std::max(offset, 0));
        break;
    default:
        break;
    }
    return m_Position;
}

// Reads without moving the position; text, F16 and U64 codes leave 0.
void IBuffer::Peek(int offset, int type, SValue* result)
{
    SValue_SetReal(result, 0.0);
    if (offset < 0) return;
    int n = IBuffer_TypeSize(type);
    if (n == 0 || type == eBuffer_F16 || type == eBuffer_U64) return;
    uint8_t bytes[8] = {};
    if (m_Kind == eBuffer_Wrap) {
        if (m_Size <= 0) return;
        LoadWrapped((int)WrapInto(offset, m_Size), bytes, n);
    } else {
        // The whole value must lie inside the block, or the result stays 0.
        if ((int64_t)offset > (int64_t)m_Size - n) return;
        std::memcpy(bytes, m_Data + offset, (size_t)n);
    }
    double d;
    if (Decode(type, bytes, &d)) result->val = d;
}

void IBuffer::Poke(int offset, int type, const SValue* value)
{
    if (offset < 0) return;
    bool wrapping = m_Kind == eBuffer_Wrap;
    if (wrapping && m_Size <= 0) return;
    // Byte codes always encode exactly one byte, so their result is not checked.
    if (type == eBuffer_U8 || type == eBuffer_S8) {
        if (wrapping) offset = (int)WrapInto(offset, m_Size);
        else if (offset >= m_Size) return;
        uint8_t scratch[8];
        const uint8_t* bytes;
        IBuffer_EncodeValue(type, value, scratch, &bytes);
        m_Data[offset] = bytes[0];
        TouchUsed((int64_t)offset + 1);
        return;
    }
    // Text codes may be poked, and in a wrapping buffer a text longer than the block goes round it
    // more than once.
    if (type == eBuffer_U64) return;
    uint8_t scratch[8];
    const uint8_t* bytes;
    int n = IBuffer_EncodeValue(type, value, scratch, &bytes);
    if (n < 0) return;
    if (wrapping) {
        offset = (int)WrapInto(offset, m_Size);
        TouchUsed((int64_t)offset + n);
        StoreWrapped(offset, bytes, n);
    } else {
        // A value that does not fit entirely before the end is not written at all.
        if ((int64_t)offset > (int64_t)m_Size - n) return;
        TouchUsed((int64_t)offset + n);
        std::memcpy(m_Data + offset, bytes, (size_t)n);
    }
}

int IBuffer::WriteString(const char* text)
{
    // A null text is written as this one-byte marker, which ReadString turns back into null.
    static const char kMissing[] = "\x04";
    SValue v{};
    v.kind = VALUE_STRING;
    v.str = (char*)(text ? text : kMissing);
    int r = Write(eBuffer_String, &v);
    v.str = nullptr; // borrowed, not ours to free
    return r;
}

// Returns a copy the caller owns. A failed read leaves a real in the scratch value, which gives
// null.
char* IBuffer::ReadString()
{
    Read(eBuffer_String, &m_Scratch);
    const char* t = ValueText(&m_Scratch);
    char* copy = nullptr;
    if (t && !(t[0] == 0x04 && t[1] == 0)) copy = MemStrDup(t);
    SValue_Free(&m_Scratch);
    return copy;
}

// Returns the number of bytes copied; it is 0 for null input, a non-positive count or a count over
// INT32_MAX.
int IBuffer::WriteBytes(const void* bytes, int elementSize, int count)
{
    int64_t n64 = (int64_t)elementSize * count;
    if (!bytes || n64 <= 0 || n64 > INT32_MAX) return 0;
    int n = (int)n64;
    const uint8_t* src = (const uint8_t*)bytes;
    if (m_Kind == eBuffer_Wrap) {
        if (m_Size <= 0) return 0;
        m_Position = (int32_t)WrapInto(m_Position, m_Size);
        // A run that fits before the end falls through to the plain copy below.
        if ((int64_t)m_Position + n > m_Size) {
            int64_t at = m_Position;
            int left = n;
            while (left > 0) {
                int piece = (int)std::min<int64_t>(left, m_Size - at);
                std::memcpy(m_Data + at, src, (size_t)piece);
                src += piece;
                left -= piece;
                TouchUsed(at + piece);
                at = (at + piece) % m_Size;
            }
            m_Position = (int32_t)(((int64_t)m_Position + n) % m_Size);
            return n;
        }
    } else if (m_Kind == eBuffer_Grow) {
        if (m_Position < 0) m_Position = 0;
        int64_t end = (int64_t)m_Position + n;
        if (end > BUFFER_MAX_SIZE) return 0;
        // Growing here takes exactly the bytes needed, without the doubling used by Write.
        if (end > m_Size) Resize((int)end);
    } else {
        if (m_Position < 0) m_Position = 0;
        if (m_Position >= m_Size) return 0;
        // Fixed kinds copy only what fits, and the return value shows how much that was.
        n = (int)std::min<int64_t>(n, (int64_t)m_Size - m_Position);
    }
    std::memcpy(m_Data + m_Position, src, (size_t)n);
    m_Position += n;
    TouchUsed(m_Position);
    return n;
}

int IBuffer::ReadBytes(void* dest, int elementSize, int count)
{
    int64_t n64 = (int64_t)elementSize * count;
    if (!dest || n64 <= 0 || n64 > INT32_MAX) return 0;
    int n = (int)n64;
    if (m_Kind == eBuffer_Wrap) {
        if (m_Size <= 0) return 0;
        m_Position = (int32_t)WrapInto(m_Position, m_Size);
        // Reads n bytes going round the block as often as needed; the used size is not consulted.
        LoadWrapped(m_Position, (uint8_t*)dest, n);
        m_Position = (int32_t)(((int64_t)m_Position + n) % m_Size);
        return n;
    }
    if (m_Position < 0) m_Position = 0;
    if (m_Position >= m_Size) return 0;
    n = (int)std::min<int64_t>(n, (int64_t)m_Size - m_Position);
    std::memcpy(dest, m_Data + m_Position, (size_t)n);
    m_Position += n;
    return n;
}

int IBuffer::Resize(int newSize)
{
    if (newSize < 0) newSize = 0;
    // A size whose block (with the alignment slack) would pass the largest
    // one leaves the buffer as it is, as growing past that does.
    if (newSize > BUFFER_MAX_SIZE) return m_UsedSize;
    // BUFFER_MAX_SIZE leaves room for the largest alignment of 512, so this sum stays within int.
    const int allocated = newSize + m_Alignment;
    uint8_t* allocation = (uint8_t*)MemoryManager_AllocNoClear(allocated);
    uint8_t* data = AlignPointer(allocation, m_Alignment);
    int keep = std::min(m_Size, newSize);
    if (keep > 0 && m_Data) std::memcpy(data, m_Data, (size_t)keep);
    // Bytes past the old contents are zeroed, because the block comes uncleared.
    std::memset(data + std::max(keep, 0), 0, (size_t)(newSize - std::max(keep, 0)));
    if (m_OwnsMemory) MemoryManager_Free(m_Allocation);
    m_Allocation = allocation;
    m_Data = data;
    m_OwnsMemory = true;
    m_Size = newSize;
    m_AllocatedSize = allocated;
    // A position past the new end starts again at 0 with a fresh alignment origin.
    if (m_Position >= newSize) {
        m_Position = 0;
        m_WrapOffset = 0;
    }
    TouchUsed(m_Position);
    return m_UsedSize;
}

// ---- the fast kind ------------------------------------------------------

int Buffer_Fast::Write(int type, const SValue* value)
{
    // Only unsigned bytes are accepted. There is no alignment, growing or wrapping, and the used
    // size is not updated.
    if (type != eBuffer_U8) return BUFFER_FAST_WRONG_TYPE;
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_NO_ROOM;
    m_Data[m_Position++] = (uint8_t)(uint32_t)Real_ToInt32(value ? ValueReal(value) : 0.0);
    return BUFFER_OK;
}

int Buffer_Fast::Read(int type, SValue* result)
{
    SValue_SetReal(result, 0.0);
    if (type != eBuffer_U8) return BUFFER_FAST_WRONG_TYPE;
    // Past the end the status is no room, not the end-of-data value that IBuffer::Read gives.
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_NO_ROOM;
    result->val = m_Data[m_Position++];
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int offset, int type, SValue* result)
{
    SValue_SetReal(result, 0.0);
    // Other codes or offsets outside the block leave 0.
    if (type == eBuffer_U8 && offset >= 0 && offset < m_Size) result->val = m_Data[offset];
}

void Buffer_Fast::Poke(int offset, int type, const SValue* value)
{
    if (type == eBuffer_U8 && offset >= 0 && offset < m_Size)
        m_Data[offset] = (uint8_t)(uint32_t)Real_ToInt32(value ? ValueReal(value) : 0.0);
}
