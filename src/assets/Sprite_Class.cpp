// The sprite record: clearing, the SPRT record reader, copies, textures and
// page entries, the bounding box and the cull radius (see Sprite_Class.h).
#include "assets/Sprite_Class.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/DataReader.h"
#include "base/MemoryManager.h"

namespace {

// Offsets inside a SPRT record.
constexpr uint32_t kRecordFixed = 60;      // the fixed fields, up to the frame count
// Offsets from the record start: the special kind word, the special data (vector bytes, or five
// skeleton words), and the skeleton bytes after those five words.
constexpr uint32_t kSpecialKindAt = 64;
constexpr uint32_t kSpecialDataAt = 72;
constexpr uint32_t kSkeletonDataAt = 92;

// Reads through memcpy, so `at` needs no alignment. The byte order is the machine's. Callers must
// have checked the 4 bytes with CDataReader::Has first.
int32_t Word(const uint8_t* file, size_t at)
{
    int32_t v;
    std::memcpy(&v, file + at, 4);
    return v;
}

// The attribute lets the compiler check the format arguments. The message is written only when a
// buffer is given, and the result is always false so a caller can write `return Fail(...)`.
bool Fail(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool Fail(char* buffer, size_t size, const char* format, ...)
{
    if (buffer && size > 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, size, format, args);
        va_end(args);
    }
    return false;
}

// The rectangle of the pixels whose alpha is not zero; false when there is none.
bool OpaqueBounds(const SFramePixels& frame, SCollisionRect* out)
{
    // Starts inverted (left = width, right = -1) so the first opaque pixel sets all four sides.
    // The bounds are inclusive. In a 4×4 frame whose only opaque pixel is (1, 2), the result is
    // left = right = 1 and top = bottom = 2. Alpha is taken as the top byte of each pixel.
    bool any = false;
    SCollisionRect r = {frame.width, frame.height, -1, -1};
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint32_t* row = frame.pixels + (size_t)y * (size_t)frame.width;
        for (int32_t x = 0; x < frame.width; ++x) {
            if ((row[x] & 0xFF000000u) == 0) continue;
            any = true;
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x);
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y);
        }
    }
    // On a fully transparent frame `out` is left untouched.
    if (any) *out = r;
    return any;
}

} // namespace

CSprite::CSprite()
{
    Clear();
}

CSprite::~CSprite()
{
    Clear();
}

// Wraps any frame number into [0, count). Frame -1 with count 4 gives -1 % 4 = -1, then 3. Frame 9
// gives 1. A count of zero or less gives 0.
int32_t CSprite::ReduceFrame(int32_t frame, int32_t count)
{
    if (count <= 0) return 0;
    int32_t f = frame % count;
    return f < 0 ? f + count : f;
}

void CSprite::Clear()
{
    if (m_ppVectorItems || m_pVectorBounds) FreeVectorData();
    if (m_pSkeleton) {
        Skeleton_Destroy(m_pSkeleton);
        m_pSkeleton = nullptr;
    }
    if (m_ppPageEntries) {
        // Only entries this sprite allocated are forgotten and freed. Entries that point into the
        // data file are left alone.
        if (m_OwnsPageEntries)
            for (int32_t i = 0; i < m_PageEntryCount; ++i) {
                // A script may still hold a handle of the entry: it goes stale.
                Texture_ForgetEntry(m_ppPageEntries[i]);
                MemoryManager_Free(m_ppPageEntries[i]);
            }
        // The pointer array is always this sprite's own, even when the
        // entries it points at belong to the data file.
        MemoryManager_Free(m_ppPageEntries);
        m_ppPageEntries = nullptr;
    }
    m_PageEntryCount = 0;
    m_OwnsPageEntries = 0;
    m_OwnedPageEntryCount = 0;
    for (int32_t i = 0; i < m_BitmapCount; ++i)
        if (m_ppBitmaps[i]) Bitmap32_Delete(m_ppBitmaps[i]);
    for (int32_t i = 0; i < m_TextureCount; ++i)
        if (m_pTextureIds[i] >= 0) Texture_Free(m_pTextureIds[i]);
    MemoryManager_Free(m_ppBitmaps);
    MemoryManager_Free(m_pTextureIds);
    m_ppBitmaps = nullptr;
    m_pTextureIds = nullptr;
    // Counts are zeroed only after both loops have used them to free each element.
    m_BitmapCount = m_TextureCount = m_FrameCount = 0;

    // These defaults are what a record or a copy overwrites: a 1×1 size, transparent, preloaded,
    // precise, with separate masks.
    m_BBoxLeft = m_BBoxTop = m_BBoxRight = m_BBoxBottom = 0;
    m_Width = m_Height = 1;
    m_Transparent = 1;
    m_Smooth = 0;
    m_Preload = 1;
    m_BBoxMode = 0;
    m_Precise = 1;
    m_XOrigin = m_YOrigin = 0;
    m_CullRadius = 0;
    FreeMasks();
    m_SeparateMasks = 1;
    // The name pointer is dropped, not freed.
    m_pName = nullptr;
    m_Index = 0;
    m_Kind = SPRITE_KIND_BITMAP;
    m_FromDataFile = 0;
}

// Clears first, so a failed read can free partial state. Every error path clears again, leaving an
// empty sprite behind. The fixed fields are 4-byte words at 4…56: size, box (left, right, bottom,
// top), flags, box mode, origin and frame count.
bool CSprite::LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t record, char* error, size_t errorSize)
{
    Clear();
    CDataReader r(file, fileSize);
    // Only the 60 fixed bytes are checked here. Each later part is checked before it is read.
    if (!r.Has(record, kRecordFixed)) return Fail(error, errorSize, "its record at offset %u runs past the end of the file", record);
    const size_t at = record;
    m_Width = Word(file, at + 4);
    m_Height = Word(file, at + 8);
    m_BBoxLeft = Word(file, at + 12);
    m_BBoxRight = Word(file, at + 16);
    m_BBoxBottom = Word(file, at + 20);
    m_BBoxTop = Word(file, at + 24);
    m_Transparent = Word(file, at + 28) != 0;
    m_Smooth = Word(file, at + 32) != 0;
    m_Preload = Word(file, at + 36) != 0;
    m_BBoxMode = Word(file, at + 40);
    m_Precise = Word(file, at + 44) != 0;
    m_XOrigin = Word(file, at + 48);
    m_YOrigin = Word(file, at + 52);
    int32_t frames = Word(file, at + 56);

    // A frame count of -1 marks a special (vector or skeleton) record instead of frame offsets.
    if (frames == -1) {
        // 72 bytes from the record cover the kind word at 64.
        if (!r.Has(at, kSpecialDataAt)) {
            Clear();
            return Fail(error, errorSize, "its special record at offset %u runs past the end of the file", record);
        }
        int32_t kind = Word(file, at + kSpecialKindAt);
        m_FrameCount = 0;
        if (kind == SPRITE_KIND_VECTOR) {
            m_Kind = kind;
            m_FromDataFile = 1;
            // The vector reader is handed the bytes up to the end of the file.
            if (!LoadVectorData(file + at + kSpecialDataAt, fileSize - at - kSpecialDataAt, m_XOrigin, m_YOrigin))
                m_FrameCount = 0;
        } else if (kind == SPRITE_KIND_SKELETON) {
            // 92 bytes cover the five skeleton words at 72…88.
            if (!r.Has(at, kSkeletonDataAt)) {
                Clear();
                return Fail(error, errorSize, "its skeleton record at offset %u runs past the end of the file", record);
            }
            m_Kind = kind;
            int32_t values[5];
            for (int i = 0; i < 5; ++i) values[i] = Word(file, at + kSpecialDataAt + 4 * (size_t)i);
            m_pSkeleton = Skeleton_CreateFromData(file + at + kSkeletonDataAt, fileSize - at - kSkeletonDataAt, values);
            m_FrameCount = SPRITE_SKELETON_FRAMES;
        } else {
            Clear();
            return Fail(error, errorSize, "its special kind %d is neither vector (1) nor skeleton (2)", kind);
        }
        // Special records return here, skipping frame offsets and masks. Their cull radius comes
        // from size and origin alone.
        ComputeCullRadius();
        return true;
    }
    if (frames < 0) {
        Clear();
        return Fail(error, errorSize, "its frame count %d is negative", frames);
    }

    // The frame offsets and the mask count behind them.
    size_t framesAt = at + kRecordFixed;
    // One check covers the `frames` 4-byte offsets and the 4-byte mask count that follows them.
    if (!r.Has(framesAt, (size_t)frames * 4 + 4)) {
        Clear();
        return Fail(error, errorSize, "its %d frame offsets run past the end of the file", frames);
    }
    m_Kind = SPRITE_KIND_BITMAP;
    if (frames > 0) {
        // One pointer per frame. A frame whose offset word is 0 gets no entry, and its slot is
        // never written by the loop.
        m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc((size_t)frames * sizeof(STexturePageEntry*));
        m_PageEntryCount = frames;
    }
    for (int32_t i = 0; i < frames; ++i) {
        uint32_t entry = (uint32_t)Word(file, framesAt + 4 * (size_t)i);
        if (entry == 0) continue;
        // Each entry's whole struct must lie inside the file before a pointer to it is kept.
        if (!r.Has(entry, sizeof(STexturePageEntry))) {
            Clear();
            return Fail(error, errorSize, "the page entry of frame %d at offset %u runs past the end of the file", i, entry);
        }
        // The data file's private copy is writable and lives for the run.
        m_ppPageEntries[i] = reinterpret_cast<STexturePageEntry*>(const_cast<uint8_t*>(file) + entry);
    }
    m_FrameCount = frames;

    size_t masksAt = framesAt + (size_t)frames * 4;
    // Read as unsigned: a negative word becomes a very large count, which the size test below
    // refuses.
    uint32_t maskCount = (uint32_t)Word(file, masksAt);
    masksAt += 4;
    if (maskCount > 0) {
        // Rows and pixel counts derive from the size, so masks need a positive width and height.
        if (m_Width <= 0 || m_Height <= 0) {
            int32_t w = m_Width, h = m_Height;
            Clear();
            return Fail(error, errorSize, "it has %u masks but its size is %d x %d", maskCount, w, h);
        }
        // Masks are stored at one bit per pixel, with each row padded to whole bytes, and are
        // unpacked to one byte per pixel. Width 10 and height 3 give rowBytes 2, packed 6 bytes
        // and pixels 30.
        uint64_t rowBytes = ((uint64_t)m_Width + 7) / 8;
        uint64_t packed = rowBytes * (uint64_t)m_Height;
        uint64_t pixels = (uint64_t)m_Width * (uint64_t)m_Height;
        // `pixels` must fit mask.size (int32). The product maskCount × packed is compared in 64
        // bits against the bytes left, so it cannot wrap before Has sees it.
        if (pixels > (uint64_t)INT32_MAX || (uint64_t)maskCount * packed > fileSize - masksAt ||
            !r.Has(masksAt, (size_t)((uint64_t)maskCount * packed))) {
            int32_t w = m_Width, h = m_Height;
            Clear();
            return Fail(error, errorSize, "its %u masks of %" PRId32 " x %" PRId32 " pixels run past the end of the file",
                        maskCount, w, h);
        }
        m_pMasks = (SSpriteMask*)MemoryManager_Alloc((size_t)maskCount * sizeof(SSpriteMask));
        m_MaskCount = (int32_t)maskCount;
        const uint8_t* src = file + masksAt;
        for (uint32_t k = 0; k < maskCount; ++k) {
            SSpriteMask& mask = m_pMasks[k];
            mask.size = (int32_t)pixels;
            mask.bits = (uint8_t*)MemoryManager_AllocNoClear((size_t)pixels);
            for (int32_t y = 0; y < m_Height; ++y) {
                const uint8_t* row = src + (size_t)y * rowBytes;
                uint8_t* out = mask.bits + (size_t)y * (size_t)m_Width;
                // Most significant bit first: x = 9 reads row[1] shifted right by 7 − 1 = 6.
                for (int32_t x = 0; x < m_Width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
            src += packed;
        }
        // One mask per frame means separate masks. Any other count marks the masks as shared.
        m_SeparateMasks = (m_MaskCount == frames) ? 1 : 0;
        m_MasksBuilt = 1;
    }
    ComputeCullRadius();
    return true;
}

void CSprite::ComputeCullRadius()
{
    // The largest distance from the origin to a frame corner, each in single
    // precision from the integer squares and rounded up.
    int64_t xo = m_XOrigin, yo = m_YOrigin;
    // Origin (3, 4) in a 10×8 frame gives dx {3, 7} and dy {4, 4}. The corners are 5 and √65 ≈
    // 8.06, which rounds up to 9, so the radius is 9.
    int64_t dx[2] = {xo, (int64_t)m_Width - xo};
    int64_t dy[2] = {yo, (int64_t)m_Height - yo};
    double best = 0;
    for (int64_t a : dx)
        for (int64_t b : dy) {
            // The squares in double precision: offsets near the 32-bit
            // limits square beyond 64 bits when added.
            float d = std::sqrt((float)((double)a * (double)a + (double)b * (double)b));
            best = std::max(best, (double)std::ceil(d));
        }
    // Saturates instead of overflowing the int32 radius.
    m_CullRadius = best >= (double)INT32_MAX ? INT32_MAX : (int32_t)best;
}

// The cull radius is recomputed in every mode. Box mode 2 keeps whatever SetBBox stored, mode 1
// takes the whole frame, and other modes are computed from pixels where there are any.
void CSprite::ComputeBoundingBox()
{
    ComputeCullRadius();
    if (m_BBoxMode == 2) return;
    if (m_Kind == SPRITE_KIND_VECTOR) {
        // The overall bounds of a vector sprite come with its reader; without
        // them the frame (or nothing, without frames) is the box.
        if (!m_Transparent || m_BBoxMode == 1) {
            m_BBoxLeft = 0;
            m_BBoxTop = 0;
            m_BBoxRight = m_Width - 1;
            m_BBoxBottom = m_Height - 1;
        }
        // A vector sprite without frames gets a zero box, whatever its mode.
        if (m_FrameCount == 0) m_BBoxLeft = m_BBoxTop = m_BBoxRight = m_BBoxBottom = 0;
        return;
    }
    // A sprite that draws from the data file's pages, or a skeleton, has no
    // pixels here to measure: "full image" is the whole frame and
    // "automatic" keeps the box it has (its record's).
    bool sharedPages = m_ppPageEntries && !m_OwnsPageEntries;
    // Without local bitmaps there are no pixels to measure.
    if ((sharedPages || m_Kind == SPRITE_KIND_SKELETON) && m_BitmapCount == 0) {
        if (m_BBoxMode == 1) {
            m_BBoxLeft = 0;
            m_BBoxTop = 0;
            m_BBoxRight = m_Width - 1;
            m_BBoxBottom = m_Height - 1;
        }
        return;
    }
    // The box is the union of every frame's opaque bounds. Width 8 with one frame opaque in x 2…3
    // and another in 5…6 gives left 2 and right 6. With no opaque pixel anywhere it stays (w−1,
    // h−1, 0, 0).
    SCollisionRect box = {m_Width - 1, m_Height - 1, 0, 0};
    for (int32_t i = 0; i < m_BitmapCount; ++i) {
        SFramePixels frame;
        SCollisionRect opaque;
        // Null bitmaps, bitmaps without pixels and fully transparent frames add nothing.
        if (!m_ppBitmaps[i] || !Bitmap32_GetPixels(m_ppBitmaps[i], &frame) || !OpaqueBounds(frame, &opaque)) continue;
        box.left = std::min(box.left, opaque.left);
        box.top = std::min(box.top, opaque.top);
        box.right = std::max(box.right, opaque.right);
        box.bottom = std::max(box.bottom, opaque.bottom);
    }
    m_BBoxLeft = box.left;
    m_BBoxTop = box.top;
    m_BBoxRight = box.right;
    m_BBoxBottom = box.bottom;
}

void CSprite::SetBBoxMode(int32_t mode)
{
    // Out-of-range and unchanged modes are ignored. A real change recomputes the box at once.
    if (mode < 0 || mode > 2 || mode == m_BBoxMode) return;
    m_BBoxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Only mode 2 takes a box by hand. In the other modes ComputeBoundingBox owns the box and
    // would overwrite it.
    if (m_BBoxMode != 2) return;
    m_BBoxLeft = left;
    m_BBoxTop = top;
    m_BBoxRight = right;
    m_BBoxBottom = bottom;
}

void CSprite::FreeTextures()
{
    // Ids are reset to -1 but the array and its count stay, so later lookups return -1.
    for (int32_t i = 0; i < m_TextureCount; ++i) {
        if (m_pTextureIds[i] >= 0) Texture_Free(m_pTextureIds[i]);
        m_pTextureIds[i] = -1;
    }
}

void CSprite::InitTexture()
{
    FreeTextures();
    // With the data file's pages, only texture freeing happens; the id array is kept.
    if (m_ppPageEntries && !m_OwnsPageEntries) return;
    MemoryManager_Free(m_pTextureIds);
    m_pTextureIds = nullptr;
    m_TextureCount = 0;
    // Only bitmap sprites with frames get ids. One id per frame, and frames past the bitmap count
    // or with a null bitmap get -1.
    if (m_FrameCount <= 0 || m_Kind != SPRITE_KIND_BITMAP) return;
    m_pTextureIds = (int32_t*)MemoryManager_Alloc((size_t)m_FrameCount * sizeof(int32_t));
    m_TextureCount = m_FrameCount;
    for (int32_t i = 0; i < m_FrameCount; ++i) {
        CBitmap32* bitmap = i < m_BitmapCount ? m_ppBitmaps[i] : nullptr;
        m_pTextureIds[i] = bitmap ? Texture_CreateFromBitmap(bitmap) : -1;
        if (m_Preload && m_pTextureIds[i] >= 0) Texture_Preload(m_pTextureIds[i]);
    }
}

void CSprite::InitLocalPageEntries()
{
    // Entries that belong to the data file are never replaced.
    if (m_ppPageEntries && !m_OwnsPageEntries) return;
    if (m_ppPageEntries) {
        for (int32_t i = 0; i < m_PageEntryCount; ++i) MemoryManager_Free(m_ppPageEntries[i]);
        MemoryManager_Free(m_ppPageEntries);
        m_ppPageEntries = nullptr;
    }
    m_PageEntryCount = 0;
    if (m_BitmapCount > 0) {
        m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc((size_t)m_BitmapCount * sizeof(STexturePageEntry*));
        for (int32_t i = 0; i < m_BitmapCount; ++i) {
            SFramePixels frame;
            if (m_ppBitmaps[i]) Bitmap32_GetPixels(m_ppBitmaps[i], &frame);
            auto* e = (STexturePageEntry*)MemoryManager_Alloc(sizeof(STexturePageEntry));
            // Width, crop and frame size are all the bitmap's own, with no trim.
            e->width = e->cropWidth = e->frameWidth = (int16_t)frame.width;
            e->height = e->cropHeight = e->frameHeight = (int16_t)frame.height;
            int32_t texture = i < m_TextureCount ? m_pTextureIds[i] : -1;
            // The id is narrowed to 16 bits. An id of -1 becomes 0xFFFF, which reads back as -1 in
            // int16.
            e->texture = (int16_t)(texture & 0xFFFF);
            m_ppPageEntries[i] = e;
        }
        m_PageEntryCount = m_BitmapCount;
    }
    // Marks the entries as this sprite's, so Clear will forget and free them.
    m_OwnsPageEntries = 1;
    m_OwnedPageEntryCount = m_BitmapCount;
}

const STexturePageEntry* CSprite::GetPageEntry(int32_t frame) const
{
    // Vector sprites have no entries. The frame wraps like GetTextureId, and a wrapped frame past
    // the entry count gives null.
    if (m_Kind == SPRITE_KIND_VECTOR || m_FrameCount <= 0 || !m_ppPageEntries) return nullptr;
    int32_t f = ReduceFrame(frame, m_FrameCount);
    return f < m_PageEntryCount ? m_ppPageEntries[f] : nullptr;
}

int32_t CSprite::GetTextureId(int32_t frame) const
{
    if (m_Kind == SPRITE_KIND_VECTOR || m_FrameCount <= 0) return -1;
    int32_t f = ReduceFrame(frame, m_FrameCount);
    return f < m_TextureCount ? m_pTextureIds[f] : -1;
}

// Unlike the lookups above, the frame does not wrap: out of range gives an all-zero rect.
SCollisionRect CSprite::GetFrameBounds(int32_t frame) const
{
    SCollisionRect r = {0, 0, 0, 0};
    if (frame < 0 || frame >= m_FrameCount) return r;
    if (m_ppPageEntries) {
        const STexturePageEntry* e = frame < m_PageEntryCount ? m_ppPageEntries[frame] : nullptr;
        if (!e) return r;
        // From page entries: offset to offset plus size, so xOffset 2 with width 5 gives left 2
        // and right 7.
        r.left = e->xOffset;
        r.top = e->yOffset;
        r.right = e->xOffset + e->width;
        r.bottom = e->yOffset + e->height;
        return r;
    }
    SFramePixels pixels;
    // From pixels: the inclusive opaque bounds. A fully transparent frame leaves the zero rect.
    if (m_Kind == SPRITE_KIND_BITMAP && frame < m_BitmapCount && m_ppBitmaps[frame] &&
        Bitmap32_GetPixels(m_ppBitmaps[frame], &pixels))
        OpaqueBounds(pixels, &r);
    return r;
}

void CSprite::CopyFrom(const CSprite* source)
{
    // Only bitmap sprites are copied. A null source or a copy onto itself does nothing.
    if (!source || source == this || source->m_Kind != SPRITE_KIND_BITMAP) return;
    // Clear also resets the kind to bitmap, matching the source. Name and index are not copied.
    Clear();
    m_Width = source->m_Width;
    m_Height = source->m_Height;
    m_BBoxLeft = source->m_BBoxLeft;
    m_BBoxTop = source->m_BBoxTop;
    m_BBoxRight = source->m_BBoxRight;
    m_BBoxBottom = source->m_BBoxBottom;
    m_Transparent = source->m_Transparent;
    m_Smooth = source->m_Smooth;
    m_Preload = source->m_Preload;
    m_BBoxMode = source->m_BBoxMode;
    m_Precise = source->m_Precise;
    m_XOrigin = source->m_XOrigin;
    m_YOrigin = source->m_YOrigin;
    m_FrameCount = source->m_FrameCount;
    m_CullRadius = source->m_CullRadius;
    // Shared entries keep pointing into the data file; only the array holding them is new.
    bool sharedPages = source->m_ppPageEntries && !source->m_OwnsPageEntries;
    if (sharedPages) {
        // The entries are the data file's; the pointer array is copied so
        // that each sprite frees only its own.
        m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc((size_t)source->m_PageEntryCount *
                                                                   sizeof(STexturePageEntry*));
        std::memcpy(m_ppPageEntries, source->m_ppPageEntries,
                    (size_t)source->m_PageEntryCount * sizeof(STexturePageEntry*));
        m_PageEntryCount = source->m_PageEntryCount;
        m_OwnsPageEntries = 0;
    }
    // Bitmaps are copied one by one, so each sprite deletes only its own.
    if (source->m_BitmapCount > 0) {
        m_ppBitmaps = (CBitmap32**)MemoryManager_Alloc((size_t)source->m_BitmapCount * sizeof(CBitmap32*));
        m_BitmapCount = source->m_BitmapCount;
        for (int32_t i = 0; i < m_BitmapCount; ++i)
            m_ppBitmaps[i] = source->m_ppBitmaps[i] ? Bitmap32_Copy(source->m_ppBitmaps[i]) : nullptr;
    }
    // Textures come first so that InitLocalPageEntries can store their ids. Masks are built last,
    // after bitmaps and entries exist.
    InitTexture();
    if (!sharedPages) InitLocalPageEntries();
    BuildMasks();
}
