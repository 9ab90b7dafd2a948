// TBitmap and BitmapLoader. See Bitmap.h for the image block's layout.
#include "base/Bitmap.h"

#include <cstring>

#include "base/MemoryManager.h"
#include "base/Stream.h"

namespace {

// The largest block size that fits the int32 size fields. Sizes are computed in 64 bits and
// checked against this before they are narrowed.
constexpr int64_t MAX_BLOCK = 0x7FFFFFFF;

// Header fields are read and written with memcpy, so an offset inside the block needs no
// particular alignment.
int32_t ReadI32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (int32_t)v;
}
uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void WriteI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The header a bitmap or loader writes for an image it makes itself.
void WriteMemoryHeader(uint8_t* block, int32_t width, int32_t height, uint16_t bits)
{
    // Only these fields are written: pixel offset 52 (pixels right behind the header), info header
    // size, width, height, planes and bit count. The remaining fields keep what the freshly
    // allocated block held.
    WriteI32(block + 8, BITMAP_HEADER_SIZE);
    WriteI32(block + 12, 40);
    WriteI32(block + 16, width);
    WriteI32(block + 20, height);
    WriteU16(block + 24, 1);
    WriteU16(block + 26, bits);
}

} // namespace

// Any bit count other than 1, 4, 8, 15, 16 and 24, including 0 and 32, maps to the 32-bit format.
int32_t Bitmap_FormatFromBitCount(int32_t bitCount)
{
    switch (bitCount) {
    case 1: return BITMAP_FORMAT_1;
    case 4: return BITMAP_FORMAT_4;
    case 8: return BITMAP_FORMAT_8;
    case 15: return BITMAP_FORMAT_15;
    case 16: return BITMAP_FORMAT_16;
    case 24: return BITMAP_FORMAT_24;
    default: return BITMAP_FORMAT_32;
    }
}

// Formats 15 and 16 both take two bytes per pixel, and any unknown format counts as 32 bits.
int32_t Bitmap_BitsPerPixel(int32_t format)
{
    switch (format) {
    case BITMAP_FORMAT_1: return 1;
    case BITMAP_FORMAT_4: return 4;
    case BITMAP_FORMAT_8: return 8;
    case BITMAP_FORMAT_15:
    case BITMAP_FORMAT_16: return 16;
    case BITMAP_FORMAT_24: return 24;
    default: return 32;
    }
}

int32_t Bitmap_RowStride(int32_t format, int32_t width)
{
    if (width < 1) return 0;
    // Rounds the row's bits up to whole 32-bit words. For example, width 10 at 24 bits is 240
    // bits, and (240 + 31) / 32 = 8 words, which is 32 bytes. The product is formed in 64 bits, so
    // a huge width returns 0 instead of a wrapped stride.
    const int64_t bytes = ((int64_t)width * Bitmap_BitsPerPixel(format) + 31) / 32 * 4;
    return bytes > MAX_BLOCK ? 0 : (int32_t)bytes;
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmap* TBitmap_Create() { return new TBitmap(); }

TBitmap::~TBitmap() { Clear(); }

// Each setter records its value and recomputes the stride without touching an existing image.
// After such a change HoldsRows reports false until the image is cleared and remade.
void TBitmap::SetWidth(int32_t width)
{
    m_Width = width;
    UpdateStride();
}

void TBitmap::SetHeight(int32_t height)
{
    m_Height = height;
    UpdateStride();
}

void TBitmap::SetFormat(int32_t format)
{
    m_Format = format;
    UpdateStride();
}

void TBitmap::Clear()
{
    // Width, height, format and stride are kept, so the next Lock makes a fresh cleared image of
    // the same size.
    MemoryManager_Free(m_pImage);
    m_pImage = nullptr;
    m_pPixels = nullptr;
    m_ImageSize = 0;
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowAddress, int32_t* stride)
{
    if (m_pImage == nullptr) {
        // A positive width with stride 0 means Bitmap_RowStride rejected the row as too long.
        if (m_Width > 0 && m_Stride == 0) return nullptr; // a row too long for memory
        const int64_t rows = m_Height > 0 ? m_Height : 0;
        // The block is the 52-byte header plus height rows. A height below 1 gives a block that
        // holds only the header.
        const int64_t size = (int64_t)m_Stride * rows + BITMAP_HEADER_SIZE;
        if (size > MAX_BLOCK) return nullptr;
        m_pImage = static_cast<uint8_t*>(MemoryManager_Alloc(size));
        m_ImageSize = (int32_t)size;
        // Only the pixel offset is written, so the pixels start right behind the header as in any
        // block made in memory.
        WriteI32(m_pImage + 8, BITMAP_HEADER_SIZE);
        m_pPixels = m_pImage + BITMAP_HEADER_SIZE;
    }
    if (stride != nullptr) *stride = m_Stride;
    // Row is used as given; the address is meaningful only for rows 0 to height-1.
    if (rowAddress != nullptr) *rowAddress = m_pPixels + (int64_t)row * m_Stride;
    return m_pPixels;
}

void TBitmap::Attach(uint8_t* block, int32_t size)
{
    Clear();
    if (block == nullptr) return;
    // The header must be present, and width x height 32-bit pixels must fit between the pixel
    // offset and the block's end. For example, offset 52 with a 2 x 3 image needs 52 + 24 = 76
    // bytes.
    bool fits = size >= BITMAP_HEADER_SIZE;
    int32_t offset = 0, width = 0, height = 0;
    if (fits) {
        offset = ReadI32(block + 8);
        width = ReadI32(block + 16);
        height = ReadI32(block + 20);
        fits = offset >= BITMAP_HEADER_SIZE && width >= 0 && height >= 0 && (int64_t)width * 4 <= MAX_BLOCK &&
               (int64_t)offset + (int64_t)width * height * 4 <= size;
    }
    if (!fits) {
        // The block is freed even when it is rejected: Attach owns it either way.
        MemoryManager_Free(block);
        return;
    }
    m_pImage = block;
    m_ImageSize = size;
    m_pPixels = block + offset;
    m_Width = width;
    m_Height = height;
    m_Format = BITMAP_FORMAT_32;
    m_Stride = 4 * width;
}

void TBitmap::Assign(IBitmap* other)
{
    // Other must be a TBitmap or null, because the static cast does not check its type.
    auto* src = static_cast<TBitmap*>(other);
    if (src == this) return;
    // The self-check comes before Clear, since assigning to itself would otherwise free the image
    // it is about to copy.
    Clear();
    if (src == nullptr) return;
    m_Width = src->m_Width;
    m_Height = src->m_Height;
    m_Format = src->m_Format;
    m_Stride = src->m_Stride;
    // A source without an image gives a bitmap with the same size and format but no pixels; Lock
    // makes them when first called.
    if (src->m_pImage == nullptr) return;
    m_pImage = static_cast<uint8_t*>(MemoryManager_AllocNoClear(src->m_ImageSize));
    std::memcpy(m_pImage, src->m_pImage, (size_t)src->m_ImageSize);
    m_ImageSize = src->m_ImageSize;
    // The pixels sit where they sit in the source, whichever way its block
    // was made (read from a file, expanded from a palette, made in memory).
    m_pPixels = m_pImage + (src->m_pPixels - src->m_pImage);
}

// Reads the header of a block read from a file (pixels at offset - 2) and
// checks that every row lies inside the block.
bool TBitmap::ReadFileHeader()
{
    if (m_ImageSize < BITMAP_HEADER_SIZE) return false;
    // File offsets count the two signature bytes that LoadFromStream did not store, hence the -2.
    const int64_t offset = (int64_t)ReadI32(m_pImage + 8) - 2;
    const int32_t width = ReadI32(m_pImage + 16);
    int32_t height = ReadI32(m_pImage + 20);
    const int32_t bits = ReadU16(m_pImage + 26);
    const int32_t compression = ReadI32(m_pImage + 28);
    // Only plain rows (compression 0, or 3: plain rows with channel masks)
    // can be read as rows; a negative height stores the top row first.
    if (compression != 0 && compression != 3) return false;
    // INT32_MIN is refused because negating it to get a top-down height would overflow.
    if (width < 0 || height == INT32_MIN) return false;
    const bool topDown = height < 0;
    if (topDown) height = -height;
    const int32_t format = Bitmap_FormatFromBitCount(bits);
    const int32_t stride = Bitmap_RowStride(format, width);
    if (width > 0 && stride == 0) return false;
    // Every row must lie inside the block. For example, file offset 54 (52 here) with a 4 x 2
    // image at 24 bits gives stride 12 and needs 52 + 24 = 76 bytes.
    if (offset < BITMAP_HEADER_SIZE || offset + (int64_t)stride * height > m_ImageSize) return false;
    m_pPixels = m_pImage + offset;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_Stride = stride;
    if (!topDown && stride > 0) {
        // Files store the bottom row first; row 0 becomes the top row.
        for (int32_t n = 0; n < height / 2; ++n) {
            uint8_t* a = m_pPixels + (int64_t)n * stride;
            uint8_t* b = m_pPixels + (int64_t)(height - 1 - n) * stride;
            for (int32_t i = 0; i < stride; ++i) {
                const uint8_t t = a[i];
                a[i] = b[i];
                b[i] = t;
            }
        }
    }
    return true;
}

// An 8-bit image becomes a 32-bit one through its colour table. Entries the
// block does not hold read as black.
bool TBitmap::ExpandPalette()
{
    // The expanded image takes width x height x 4 bytes behind a new 52-byte header. The 8-bit
    // rows, padded to their stride, are read from the old block.
    const int64_t size = BITMAP_HEADER_SIZE + (int64_t)m_Width * m_Height * 4;
    if (size > MAX_BLOCK || (int64_t)m_Width * 4 > MAX_BLOCK) return false;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size));
    std::memcpy(block, m_pImage, BITMAP_HEADER_SIZE);
    WriteU16(block + 26, 32);
    WriteI32(block + 8, BITMAP_HEADER_SIZE);
    // The colour table follows the info header (40 bytes in the usual files).
    int64_t table = 12 + (int64_t)ReadI32(m_pImage + 12);
    if (table < BITMAP_HEADER_SIZE) table = BITMAP_HEADER_SIZE;
    uint8_t* out = block + BITMAP_HEADER_SIZE;
    for (int32_t y = 0; y < m_Height && m_Width > 0; ++y) {
        const uint8_t* row = m_pPixels + (int64_t)y * m_Stride;
        for (int32_t x = 0; x < m_Width; ++x, out += 4) {
            // Each index selects a 4-byte table entry, and only its first three bytes (blue,
            // green, red) are copied. For example, index 2 reads bytes table+8 to table+10.
            const int64_t entry = table + (int64_t)row[x] * 4;
            // An entry past the block's end leaves the pixel's colour bytes as the freshly
            // allocated block held them; alpha is 0xFF either way.
            if (entry + 3 <= m_ImageSize) std::memcpy(out, m_pImage + entry, 3);
            out[3] = 0xFF;
        }
    }
    MemoryManager_Free(m_pImage);
    m_pImage = block;
    m_ImageSize = (int32_t)size;
    m_pPixels = block + BITMAP_HEADER_SIZE;
    m_Format = BITMAP_FORMAT_32;
    m_Stride = 4 * m_Width;
    return true;
}

void TBitmap::LoadFromStream(CStream* stream)
{
    Clear();
    // An empty stream, or one already at its end, leaves the bitmap cleared.
    if (stream == nullptr || stream->GetPosition() >= stream->GetSize()) return;
    char signature[2] = {};
    if (stream->Read(signature, 2) != 2 || signature[0] != 'B' || signature[1] != 'M') return;
    const int64_t size = stream->GetSize();
    if (size - 2 < BITMAP_HEADER_SIZE || size > MAX_BLOCK) return;
    m_pImage = static_cast<uint8_t*>(MemoryManager_Alloc(size - 2));
    m_ImageSize = (int32_t)(size - 2);
    // Reading resumes at absolute position 2, so the image is always the whole stream from its
    // start, whatever the position was on entry.
    stream->SetPosition(2);
    // A short read, a rejected header or a failed palette expansion leaves an empty 32-bit bitmap
    // with no image and zero size.
    if (stream->Read(m_pImage, size - 2) != size - 2 || !ReadFileHeader() ||
        (m_Format == BITMAP_FORMAT_8 && !ExpandPalette())) {
        Clear();
        m_Width = m_Height = 0;
        m_Format = BITMAP_FORMAT_32;
        m_Stride = 0;
    }
}

// ---------------------------------------------------------------------------
// BitmapLoader

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height)
{
    if (width < 0 || height < 0) return nullptr;
    // The block is the 52-byte header followed by width x height pixels. For example, 100 x 50
    // needs 52 + 20000 = 20052 bytes.
    const int64_t size = BITMAP_HEADER_SIZE + (int64_t)width * height * 4;
    if (size > MAX_BLOCK) return nullptr;
    auto* loader = new BitmapLoader();
    loader->m_pImage = static_cast<uint8_t*>(MemoryManager_Alloc(size));
    loader->m_ImageSize = (int32_t)size;
    WriteMemoryHeader(loader->m_pImage, width, height, 32);
    if (pixels != nullptr) std::memcpy(loader->m_pImage + BITMAP_HEADER_SIZE, pixels, (size_t)(size - BITMAP_HEADER_SIZE));
    return loader;
}

BitmapLoader::~BitmapLoader() { MemoryManager_Free(m_pImage); }

TBitmap* BitmapLoader::CreateBitmap(int32_t index)
{
    // Indexes are checked against m_Count, and every valid index copies the same single image.
    if (index < 0 || index >= m_Count || m_pImage == nullptr) return nullptr;
    // The copy passes to Attach, which owns it from then on and frees it if its header does not
    // fit the size.
    auto* copy = static_cast<uint8_t*>(MemoryManager_AllocNoClear(m_ImageSize));
    std::memcpy(copy, m_pImage, (size_t)m_ImageSize);
    TBitmap* bitmap = TBitmap_Create();
    bitmap->Attach(copy, m_ImageSize);
    return bitmap;
}
