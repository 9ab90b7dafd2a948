// Region operations of byte buffers: copies, fills, files, Base64, digests
// and the exchange with surfaces. None of them aligns or moves the position.
#include "base/Buffer.h"

#include "base/Checksum.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include <vector>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Maps any offset into [0, size) for a wrapping region; size must be above 0, which every caller
// checks first. C++ % keeps the sign of the left side, so -3 with size 8 gives -3 and the
// correction makes it 5, while 19 gives 3.
inline int64_t WrapInto(int64_t offset, int64_t size)
{
    offset %= size;
    if (offset < 0) offset += size;
    return offset;
}

// The copy shared by buffers and plain memory blocks. `owner`, when given,
// is the buffer whose used size follows the bytes written; `growOwner` lets
// it grow to take the whole region.
int CopyRegion(IBuffer* owner, uint8_t* target, int64_t targetLength, const uint8_t* source,
               int64_t sourceLength, int64_t sourceOffset, int64_t size, int64_t targetOffset,
               bool grow, bool targetWraps, bool sourceWraps)
{
    // An empty or missing source fails with -1, and a negative size copies the whole source; every
    // other return is the target offset just past the last byte written, taken modulo the target
    // length when the copy wrapped.
    if (!source || sourceLength <= 0) return -1;
    if (size < 0) size = sourceLength;

    bool sourceNeedsWrap = false;
    // A wrapping source may be read past its end and on from byte 0, repeating its bytes when size
    // exceeds its length; a plain source has its offset clamped to its last byte and the size cut
    // to what lies after it, so length 10, offset 12 and size 5 read only byte 9.
    if (sourceWraps) {
        sourceOffset = WrapInto(sourceOffset, sourceLength);
        sourceNeedsWrap = sourceOffset + size > sourceLength;
    } else {
        sourceOffset = std::clamp<int64_t>(sourceOffset, 0, sourceLength - 1);
        size = std::min(size, sourceLength - sourceOffset);
    }

    bool targetNeedsWrap = false;
    // A growing owner is asked to resize to offset + size before the copy, and its data pointer
    // and length are read again because Resize may replace the block. The limit keeps the new size
    // inside int with room to spare.
    if (grow && owner) {
        if (targetOffset < 0) targetOffset = 0;
        if (targetOffset + size > targetLength) {
            if (targetOffset + size > INT32_MAX - 512) return -1;
            owner->Resize((int)(targetOffset + size));
            target = owner->GetData();
            targetLength = owner->GetSize();
        }
    } else {
        if (targetLength <= 0) return -1;
        // A target that cannot grow either wraps, or has a negative offset raised to 0 and the
        // size cut at its end; an offset at or past the end copies nothing and fails.
        if (targetWraps) {
            targetOffset = WrapInto(targetOffset, targetLength);
            targetNeedsWrap = targetOffset + size > targetLength;
        } else {
            if (targetOffset < 0) targetOffset = 0;
            if (targetOffset >= targetLength) return -1;
            size = std::min(size, targetLength - targetOffset);
        }
    }

    // Raises the owner's used size to the given end, never past its allocated size; plain memory
    // blocks have no owner and skip it.
    auto touch = [&](int64_t end) {
        if (!owner) return;
        int64_t used = std::max<int64_t>(owner->m_UsedSize, end);
        owner->m_UsedSize = (int32_t)std::min<int64_t>(used, owner->m_Size);
    };

    if (!sourceNeedsWrap && !targetNeedsWrap) {
        // memmove rather than memcpy, because Copy may pass a buffer's own data as both source and
        // target with overlapping regions.
        if (size > 0) std::memmove(target + targetOffset, source + sourceOffset, (size_t)size);
        int64_t end = targetOffset + size;
        touch(end);
        return (int)end;
    }

    // Each piece stops at whichever comes first, the target's end, the source's end or the
    // remaining size, and an offset that reached its end restarts at 0. Target length 8, offset 6
    // and size 5 from a plain source write bytes 6 and 7, then 0 to 2, and return 3.
    int64_t left = size;
    while (left > 0) {
        int64_t piece = std::min({targetLength - targetOffset, left, sourceLength - sourceOffset});
        std::memmove(target + targetOffset, source + sourceOffset, (size_t)piece);
        touch(targetOffset + piece);
        left -= piece;
        targetOffset = (targetOffset + piece) % targetLength;
        sourceOffset = (sourceOffset + piece) % sourceLength;
    }
    return (int)targetOffset;
}

// Clamps a region for reading from a buffer that does not wrap.
void ClampRegion(int bufferSize, int* offset, int* size)
{
    // A negative size means the whole buffer, and an empty buffer yields an empty region at 0.
    // Buffer size 10, offset 7 and size 5 give offset 7 and size 3; offset -4 becomes 0.
    if (*size < 0) *size = bufferSize;
    if (bufferSize <= 0) {
        *offset = 0;
        *size = 0;
        return;
    }
    *offset = std::clamp(*offset, 0, bufferSize - 1);
    *size = std::min(*size, bufferSize - *offset);
}

// Gathers a region of a buffer into `out` (size bytes), running on from
// byte 0 when the buffer wraps.
void Gather(const IBuffer* b, int64_t offset, int64_t size, uint8_t* out)
{
    // The buffer must not be empty. After the first piece every read restarts at byte 0, so with
    // size 4, offset 3 and size 6 it takes byte 3, then bytes 0 to 3, then byte 0.
    int64_t n = b->m_Size;
    offset = WrapInto(offset, n);
    while (size > 0) {
        int64_t piece = std::min(size, n - offset);
        std::memcpy(out, b->m_Data + offset, (size_t)piece);
        out += piece;
        size -= piece;
        offset = 0;
    }
}

// Collects the bytes a digest covers. A wrapping buffer runs on from byte 0
// as often as the size asks; other buffers clamp the region.
uint8_t* DigestRegion(const IBuffer* b, int offset, int size, int64_t* length)
{
    int64_t n;
    uint8_t* block;
    // The block is one byte longer than the region and the caller frees it with
    // MemoryManager_Free; for a wrapping buffer a negative size means one full lap starting at
    // offset.
    if (b->m_Kind == eBuffer_Wrap && b->m_Size > 0) {
        n = size < 0 ? b->m_Size : size;
        block = (uint8_t*)MemoryManager_AllocNoClear(n + 1);
        Gather(b, offset, n, block);
    } else {
        ClampRegion(b->m_Size, &offset, &size);
        n = size;
        block = (uint8_t*)MemoryManager_AllocNoClear(n + 1);
        if (n > 0) std::memcpy(block, b->m_Data + offset, (size_t)n);
    }
    *length = n;
    return block;
}

} // namespace

int IBuffer_CopyFromMemory(IBuffer* buffer, const void* source, int sourceLength, int sourceOffset,
                           int size, int targetOffset, bool grow, bool targetWraps, bool sourceWraps)
{
    // Copies into the buffer's own data; the result is CopyRegion's end offset, or -1.
    if (!buffer) return -1;
    return CopyRegion(buffer, buffer->m_Data, buffer->m_Size, (const uint8_t*)source, sourceLength,
                      sourceOffset, size, targetOffset, grow, targetWraps, sourceWraps);
}

int IBuffer_CopyMemoryWrapped(void* target, int targetLength, const void* source, int sourceLength,
                              int sourceOffset, int size, int targetOffset, bool targetWraps,
                              bool sourceWraps)
{
    if (!target || targetLength <= 0) return -1;
    // The same copy between plain memory blocks: no owner whose used size changes and no growing.
    return CopyRegion(nullptr, (uint8_t*)target, targetLength, (const uint8_t*)source, sourceLength,
                      sourceOffset, size, targetOffset, false, targetWraps, sourceWraps);
}

int IBuffer::CopyRegionIn(const void* bytes, int length, int srcOffset, int size, int dstOffset)
{
    if (!bytes) return 0;
    // A grow buffer, or a buffer of any kind that is still empty, is resized to take the region,
    // and a wrap buffer wraps the target; the source never wraps. Returns 1 even when the copy
    // itself failed, 0 only for null bytes.
    IBuffer_CopyFromMemory(this, bytes, length, srcOffset, size, dstOffset,
                           m_Kind == eBuffer_Grow || m_Size == 0, m_Kind == eBuffer_Wrap, false);
    return 1;
}

int IBuffer::CopyRegionOut(uint8_t** outBlock, int* outSize, int offset, int size, bool wrap)
{
    if (!outBlock || !outSize) return 0;
    int64_t n;
    uint8_t* block;
    // The block (region size + 1 bytes) becomes the caller's, to be released with
    // MemoryManager_Free as Save does; with wrap the region runs on from byte 0 through Gather,
    // otherwise it is clamped.
    if (wrap && m_Size > 0) {
        n = size < 0 ? m_Size : size;
        block = (uint8_t*)MemoryManager_Alloc(n + 1);
        Gather(this, offset, n, block);
    } else {
        ClampRegion(m_Size, &offset, &size);
        n = size;
        block = (uint8_t*)MemoryManager_Alloc(n + 1);
        if (n > 0) std::memcpy(block, m_Data + offset, (size_t)n);
    }
    *outBlock = block;
    *outSize = (int)n;
    return 1;
}

void IBuffer::Copy(int srcOffset, int size, IBuffer* target, int dstOffset)
{
    if (!target) return;
    // The source wraps when this buffer is a wrap buffer; the target grows or wraps by its own
    // kind, as in CopyRegionIn.
    IBuffer_CopyFromMemory(target, m_Data, m_Size, srcOffset, size, dstOffset,
                           target->m_Kind == eBuffer_Grow || target->m_Size == 0,
                           target->m_Kind == eBuffer_Wrap, m_Kind == eBuffer_Wrap);
}

void IBuffer::Fill(int offset, int size, int type, const SValue* value, int stride, bool zeroGaps)
{
    if (m_Size <= 0) return;

    // The element is encoded as a typed write would encode it.
    if (type == eBuffer_F16 || type == eBuffer_U64) return;
    uint8_t element[8];
    const uint8_t* bytes;
    // The encoded element, len bytes at `bytes`, is what gets written again and again; a type that
    // encodes to nothing leaves the buffer alone.
    int64_t len = IBuffer_EncodeValue(type, value, element, &bytes);
    if (len <= 0) return;

    int64_t bufferSize = m_Size;
    int64_t off = offset, sz = size;
    if (sz < 0) sz = bufferSize;
    // A wrap buffer keeps the full size and writes past its end on from byte 0; other buffers
    // reject an offset outside the data and cut the size at the end.
    if (m_Kind == eBuffer_Wrap) {
        off = WrapInto(off, bufferSize);
    } else {
        if (off < 0 || off >= bufferSize) return;
        sz = std::min(sz, bufferSize - off);
    }
    int64_t end = off + sz;
    int64_t cursor = off;
    int64_t filled = 0;

    // With a stride, each element starts stride bytes after the previous one and is cut to the
    // stride; without one, elements start on multiples of m_Alignment, so the first is written at
    // once only when the offset is already aligned and the element fits.
    if (stride > 0 && len > stride) len = stride;
    bool due = stride > 0 ? len <= sz : (len <= sz && off % m_Alignment == 0);
    int64_t elementStart = off;

    // Writes n bytes, or zeros when `zero` is set, at a position taken modulo the buffer size,
    // splitting the write at the end of the data.
    auto store = [&](int64_t at, const uint8_t* src, int64_t n, bool zero) {
        while (n > 0) {
            int64_t pos = at % bufferSize;
            int64_t piece = std::min(n, bufferSize - pos);
            if (zero) std::memset(m_Data + pos, 0, (size_t)piece);
            else std::memcpy(m_Data + pos, src, (size_t)piece);
            if (src) src += piece;
            n -= piece;
            at += piece;
        }
    };
    // Raises the used size to the region end, capped at the buffer size; it is passed the region's
    // end rather than the cursor, so the whole region counts as used once the loop runs.
    auto touch = [&](int64_t e) {
        int64_t used = std::max<int64_t>(m_UsedSize, std::min(e, bufferSize));
        m_UsedSize = (int32_t)std::min<int64_t>(used, bufferSize);
    };

    while (filled < sz) {
        if (due) {
            elementStart = cursor;
            store(cursor, bytes, len, false);
            cursor += len;
            filled += len;
            touch(end);
            due = false;
            continue;
        }
        // Between elements the cursor skips a gap up to the next element start, clipped to the
        // region end; the gap is zeroed only with zeroGaps, otherwise its old bytes stay.
        // Alignment 4, a 2-byte element, offset 0 and size 10 write bytes 0-1, 4-5 and 8-9.
        int64_t gapEnd;
        if (stride > 0) {
            gapEnd = elementStart + stride;
        } else {
            int64_t a = m_Alignment;
            gapEnd = (cursor + a - 1) / a * a;
        }
        gapEnd = std::min(gapEnd, end);
        int64_t gap = std::max<int64_t>(gapEnd - cursor, 0);
        if (zeroGaps && gap > 0) store(cursor, nullptr, gap, true);
        touch(end);
        cursor += gap;
        filled += gap;
        due = filled + len <= sz;
        // With no gap left and no room for another element nothing can advance, so the loop stops
        // here instead of spinning.
        if (gap == 0 && !due) break;
    }
}

bool IBuffer::Save(const char* fileName, int offset, int size)
{
    uint8_t* block = nullptr;
    int n = 0;
    // The region is clamped, never wrapped; the temporary block is freed whatever the write
    // returns.
    CopyRegionOut(&block, &n, offset, size, false);
    bool ok = LoadSave_WriteFile(fileName, block, n);
    MemoryManager_Free(block);
    return ok;
}

int IBuffer::Load(const char* fileName, int srcOffset, int size, int dstOffset)
{
    if (!fileName) return 0;
    if (std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0)
        return 0;
    void* data = nullptr;
    int length = 0;
    // A file in the save area is preferred over a game file of the same name; 0 when neither
    // exists or the read gives no data.
    if (LoadSave_SaveFileExists(fileName)) data = LoadSave_ReadSaveFile(fileName, &length);
    else if (LoadSave_GameFileExists(fileName)) data = LoadSave_ReadGameFile(fileName, &length);
    if (!data) return 0;
    // The data goes in as CopyRegionIn places it, so a grow or empty buffer is resized; the result
    // is 1 once the file was read.
    CopyRegionIn(data, length, srcOffset, size, dstOffset);
    MemoryManager_Free(data);
    return 1;
}

void IBuffer::Base64Encode(SValue* result, int offset, int size)
{
    if (!result) return;
    ClampRegion(m_Size, &offset, &size);
    // Four characters for every three bytes, with room for padding and the terminator: 4 bytes
    // give 5 + 4 = 9 for 8 characters and the nul. The text is handed to result and not freed
    // here.
    int64_t capacity = (int64_t)size * 4 / 3 + 4;
    char* text = (char*)MemoryManager_Alloc(capacity);
    Base64_EncodeBytes(m_Data + offset, size, text);
    SValue_TakeString(result, text);
}

int IBuffer::Base64Decode(const char* text, int offset, int size)
{
    if (!text) return 0;
    size_t textLength = std::strlen(text);
    // The limit keeps the capacity estimate within int.
    if (textLength > (size_t)INT32_MAX / 3) return 0;
    int capacity = (int)(textLength * 3 / 4 + 4);
    uint8_t* block = (uint8_t*)MemoryManager_Alloc(capacity);
    Base64_DecodeText(text, capacity, block, 0);

    // Three bytes for every four alphabet characters before the first "="
    // or the first character outside the alphabet; a last group of two or
    // three characters gives one or two.
    size_t chars = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '+' || c == '/';
        if (!alpha) break;
        ++chars;
    }
    // Seven alphabet characters give 3 + 2 = 5 bytes; the count never exceeds capacity - 1, the
    // most Base64_DecodeText writes.
    int64_t count = (int64_t)(chars / 4) * 3;
    if (chars % 4 == 2) count += 1;
    if (chars % 4 == 3) count += 2;
    count = std::min<int64_t>(count, capacity - 1);
    // The decoded bytes go in at offset through CopyRegionIn, so a grow or empty buffer is
    // resized; size limits how many of them are taken.
    if (count > 0) CopyRegionIn(block, (int)count, 0, size, offset);
    MemoryManager_Free(block);
    return 1;
}

void IBuffer::MD5(SValue* result, int offset, int size)
{
    // An empty buffer leaves result untouched, whereas SHA1 below still gives the digest of no
    // bytes.
    if (!result || m_Size == 0) return;
    int64_t n;
    uint8_t* bytes = DigestRegion(this, offset, size, &n);
    SMD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, bytes, (int)n);
    MD5_Final(&ctx);
    MemoryManager_Free(bytes);
    // 32 hex digits plus the terminator; each snprintf writes two digits and a nul that the next
    // one overwrites.
    char* hex = (char*)MemoryManager_Alloc(33);
    for (int i = 0; i < 16; ++i) std::snprintf(hex + i * 2, 3, "%02x", ctx.digest[i]);
    SValue_TakeString(result, hex);
}

void IBuffer::SHA1(SValue* result, int offset, int size)
{
    if (!result) return;
    int64_t n = 0;
    // For an empty buffer no region is collected and the digest covers zero bytes.
    uint8_t* bytes = m_Size > 0 ? DigestRegion(this, offset, size, &n) : nullptr;
    SSHA1Context ctx;
    SHA1_Reset(&ctx);
    if (n > 0) SHA1_Input(&ctx, bytes, (int)n);
    SHA1_Result(&ctx);
    MemoryManager_Free(bytes);
    char* hex = (char*)MemoryManager_Alloc(41);
    // Five 32-bit words at eight hex digits each give 40 digits, plus the terminator.
    for (int i = 0; i < 5; ++i) std::snprintf(hex + i * 8, 9, "%08x", ctx.Intermediate_Hash[i]);
    SValue_TakeString(result, hex);
}

// Zero-initialised, so the surface calls do nothing until size and read or write are set.
SBufferSurfaceHost g_BufferSurfaceHost = {};

// The rows of a surface go to offset, one after the other, rowGap bytes
// apart; the mode is not used.
void IBuffer::GetSurface(int surfaceId, int mode, int offset, int rowGap)
{
    const SBufferSurfaceHost& host = g_BufferSurfaceHost;
    int w = 0, h = 0;
    if (!host.size || !host.read || !host.size(surfaceId, &w, &h) || w <= 0 || h <= 0) return;
    const int64_t row = (int64_t)w * 4;
    // The last row ends at offset + (h - 1) * (row + rowGap) + row; width 2, height 3, rowGap 4
    // and offset 0 give 8-byte rows and need 32 bytes. Nothing is read unless that fits.
    const int64_t end = offset + (int64_t)(h - 1) * (row + rowGap) + row;
    if (offset < 0 || rowGap < 0 || end > m_Size) return;
    std::vector<uint32_t> pixels((size_t)w * (size_t)h);
    if (!host.read(surfaceId, pixels.data())) return;
    // Each pixel is four bytes, so a row copies w * 4 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(m_Data + offset + (int64_t)y * (row + rowGap), pixels.data() + (size_t)y * (size_t)w, (size_t)row);
}

// The pixels are taken from offset on, rows one after the other; the row
// gap is not used.
void IBuffer::SetSurface(int surfaceId, int offset, int rowGap)
{
    const SBufferSurfaceHost& host = g_BufferSurfaceHost;
    int w = 0, h = 0;
    if (!host.size || !host.write || !host.size(surfaceId, &w, &h) || w <= 0 || h <= 0) return;
    // The whole surface, w * h * 4 bytes, must lie within the buffer from offset on.
    const int64_t bytes = (int64_t)w * h * 4;
    if (offset < 0 || offset + bytes > m_Size) return;
    std::vector<uint32_t> pixels((size_t)w * (size_t)h);
    std::memcpy(pixels.data(), m_Data + offset, (size_t)bytes);
    host.write(surfaceId, pixels.data());
}
