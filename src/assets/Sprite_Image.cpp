// Sprites whose frames are pixels made at run time: decoded image files
// (PNG, JPEG, GIF; a ".json" name makes a skeleton sprite instead), strips
// split into frames, bitmaps grabbed from the screen or a surface, frames
// taken from other sprites, and frames read back from the texture pages of
// a data-file sprite. Such a sprite owns one CBitmap32, one texture and one
// local page entry per frame.
#include <cstring>
#include <strings.h>

#include "assets/Skeleton_Class.h"
#include "assets/Sprite_Class.h"
#include "base/Bitmap.h"
#include "base/Bitmap32.h"
#include "base/Console.h"
#include "base/Image_Decode.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/textures/Graphics_Texture.h"
#include "script/VM_Error.h"

namespace {

// The suffix test ignores case, so "a.JSON" matches. Names shorter than five characters never
// match.
bool IsJsonName(const char* path)
{
    size_t n = std::strlen(path);
    return n >= 5 && strcasecmp(path + n - 5, ".json") == 0;
}

// With keepFileAlpha the 32-bit constructor is used, otherwise the plain one. Both receive
// transparent and smooth.
CBitmap32* FrameImage(TBitmap* bitmap, bool transparent, bool smooth, bool keepFileAlpha)
{
    return keepFileAlpha ? CBitmap32::ConstructFromBitmap32(bitmap, transparent, smooth)
                         : CBitmap32::ConstructFromBitmap(bitmap, transparent, smooth);
}

// An image of the size with every pixel 0 (transparent black).
CBitmap32* ClearedImage(int32_t width, int32_t height)
{
    // When the image has pixel storage, its whole block is zeroed byte by byte. An image without
    // pixels is returned as it is.
    CBitmap32* image = CBitmap32::ConstructFilled(width, height, 0);
    if (image->GetPixels()) std::memset(image->GetPixels(), 0, (size_t)image->m_Block.byteSize);
    return image;
}

} // namespace

// ---- files and image data ---------------------------------------------------------------------

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool,
                           int32_t xorigin, int32_t yorigin, bool keepFileAlpha)
{
    // A null path fails at once.
    if (!path) return false;
    // A ".json" file that does not load as a valid skeleton is deleted and then read again below
    // as image data.
    if (IsJsonName(path)) {
        auto* skeleton = new CSkeletonAnimation();
        if (skeleton->LoadFromFile(path) && skeleton->IsValid()) {
            // The old skeleton is destroyed only after the new one has loaded and validated, so a
            // failed load leaves the sprite as it was.
            if (m_pSkeleton) Skeleton_Destroy(m_pSkeleton);
            m_pSkeleton = skeleton;
            m_FrameCount = SPRITE_SKELETON_FRAMES;
            m_Kind = SPRITE_KIND_SKELETON;
            return true;
        }
        delete skeleton;
    }
    // The path is the one the table located (save area first, then the game's files).
    int size = 0;
    // The buffer is freed on every path below.
    uint8_t* data = LoadSave_ReadWholeFile(path, &size);
    if (!data || size <= 0) {
        MemoryManager_Free(data);
        return false;
    }
    bool loaded = false;
    // Decoders are picked by signature: the JPEG start bytes or "GIF8". If neither matches, or the
    // matching decoder fails, the data is tried as PNG.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        loaded = LoadFromJPEG(data, size, frames, precise, transparent, smooth, xorigin, yorigin, keepFileAlpha);
    if (!loaded && size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        loaded = LoadFromGIF(data, size, frames, precise, transparent, smooth, xorigin, yorigin, keepFileAlpha);
    if (!loaded) loaded = LoadFromPNG(data, size, frames, precise, transparent, smooth, xorigin, yorigin, keepFileAlpha);
    MemoryManager_Free(data);
    return loaded;
}

bool CSprite::LoadFromPNG(const void* data, int32_t length, int32_t frames, bool precise, bool transparent,
                          bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha)
{
    int32_t width = 0, height = 0;
    // PNG_Free runs after both failure and success. This means LoadFromPixels must finish with the
    // pixels before that call.
    uint32_t* pixels = PNG_Load(data, length, &width, &height, 0);
    if (!pixels) {
        PNG_Free();
        return false;
    }
    bool ok = LoadFromPixels(pixels, width, height, frames, precise, transparent, smooth, xorigin, yorigin,
                             keepFileAlpha);
    PNG_Free();
    return ok;
}

// JPEG and GIF share this path. The decoder's buffer is freed with MemoryManager_Free after the
// frames are built.
bool CSprite::LoadDecoded(uint32_t* (*decode)(const void* data, int32_t length, int32_t* width, int32_t* height), const void* data, int32_t length, int32_t frames, bool precise,
                          bool transparent, bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha)
{
    int32_t width = 0, height = 0;
    uint32_t* pixels = decode(data, length, &width, &height);
    if (!pixels) return false;
    bool ok = LoadFromPixels(pixels, width, height, frames, precise, transparent, smooth, xorigin, yorigin,
                             keepFileAlpha);
    MemoryManager_Free(pixels);
    return ok;
}

bool CSprite::LoadFromJPEG(const void* data, int32_t length, int32_t frames, bool precise, bool transparent,
                           bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha)
{
    return LoadDecoded(JPEG_Decode, data, length, frames, precise, transparent, smooth, xorigin, yorigin,
                       keepFileAlpha);
}

bool CSprite::LoadFromGIF(const void* data, int32_t length, int32_t frames, bool precise, bool transparent,
                          bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha)
{
    return LoadDecoded(GIF_Decode, data, length, frames, precise, transparent, smooth, xorigin, yorigin,
                       keepFileAlpha);
}

// Images the loader reports as having frames become one sprite frame each, and the frames argument
// is ignored. Otherwise the single image is cut into a strip of that many frames, and only this
// path uses keepFileAlpha. The method returns true even when the strip could not be cut and the
// frame count is 0.
bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool transparent, bool smooth, int32_t xorigin, int32_t yorigin, bool keepFileAlpha)
{
    BitmapLoader* loader = BitmapLoader_Create(pixels, width, height);
    if (!loader) return false;
    if (loader->HasFrames()) LoadFrames(loader, transparent, smooth);
    else LoadStrip(loader, transparent, smooth, frames, keepFileAlpha);
    delete loader;
    // These fields are set after LoadFrames or LoadStrip, so the Clear those loaders run cannot
    // undo them.
    m_XOrigin = xorigin;
    m_YOrigin = yorigin;
    m_Precise = precise;
    m_BBoxMode = 0;
    m_Preload = 1;
    // The texture is built first, then the local page entries, then the bounding box and masks.
    InitTexture();
    InitLocalPageEntries();
    ComputeBoundingBox();
    BuildMasks();
    return true;
}

void CSprite::LoadStrip(IBitmapLoader* loader, bool transparent, bool smooth, int32_t frames, bool keepFileAlpha)
{
    TBitmap* image = loader->CreateBitmap(0);
    Clear();
    m_Transparent = transparent;
    m_Smooth = smooth;
    // A frame count below 1 is treated as 1 once the image has loaded.
    m_FrameCount = frames;
    if (!image) {
        g_OutputConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        m_FrameCount = 0;
        return;
    }
    if (m_FrameCount < 1) m_FrameCount = 1;
    // Integer division drops leftover columns. For example, a 100-wide strip cut into 3 frames
    // gives 33-wide frames, and the last column is lost.
    m_Width = image->GetWidth() / m_FrameCount;
    m_Height = image->GetHeight();
    // With keepFileAlpha, transparent and smooth are passed as 0.
    CBitmap32* whole = keepFileAlpha ? CBitmap32::ConstructFromBitmap32(image, 0, 0)
                                     : CBitmap32::ConstructFromBitmap(image, transparent, smooth);
    delete image;
    // A strip narrower than its frame count has no whole frame to give.
    if (m_Width < 1 || !whole->m_Valid) {
        delete whole;
        m_FrameCount = 0;
        m_Width = 1;
        g_OutputConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    m_ppBitmaps = (CBitmap32**)MemoryManager_Alloc((size_t)m_FrameCount * sizeof(CBitmap32*));
    for (int32_t i = 0; i < m_FrameCount; ++i)
        m_ppBitmaps[i] = CBitmap32::ConstructSubImage(whole, i * m_Width, 0, m_Width, m_Height);
    m_BitmapCount = m_FrameCount;
    delete whole;
}

void CSprite::LoadFrames(IBitmapLoader* loader, bool transparent, bool smooth)
{
    Clear();
    m_Transparent = transparent;
    m_Smooth = smooth;
    int32_t count = loader->GetCount();
    if (count <= 0) return;
    m_ppBitmaps = (CBitmap32**)MemoryManager_Alloc((size_t)count * sizeof(CBitmap32*));
    for (int32_t i = 0; i < count; ++i) {
        TBitmap* image = loader->CreateBitmap(i);
        // Only the first frame sets the size. If it fails, the width and height stay as Clear left
        // them.
        if (i == 0 && image) {
            m_Width = image->GetWidth();
            m_Height = image->GetHeight();
        }
        // A frame that fails to load leaves a null slot but still counts toward the frame count.
        m_ppBitmaps[i] = image ? CBitmap32::ConstructFromBitmap(image, transparent, smooth) : nullptr;
        delete image;
    }
    m_BitmapCount = m_FrameCount = count;
}

// ---- frames from bitmaps and other sprites ----------------------------------------------------

void CSprite::CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                               int32_t xorigin, int32_t yorigin, bool keepFileAlpha)
{
    // The bitmap is dereferenced at once and must not be null.
    Clear();
    m_FrameCount = 1;
    m_Width = bitmap->GetWidth();
    m_Height = bitmap->GetHeight();
    m_Transparent = transparent;
    m_Smooth = smooth;
    m_Preload = preload;
    m_Precise = precise;
    m_XOrigin = xorigin;
    m_YOrigin = yorigin;
    m_BBoxMode = 0;
    m_ppBitmaps = (CBitmap32**)MemoryManager_Alloc(sizeof(CBitmap32*));
    m_ppBitmaps[0] = FrameImage(bitmap, transparent, smooth, keepFileAlpha);
    m_BitmapCount = 1;
    g_DebugConsole->Output("Init Texture\n");
    InitTexture();
    g_DebugConsole->Output("Init local TPE\n");
    InitLocalPageEntries();
    g_DebugConsole->Output("Compute Bounding Box\n");
    ComputeBoundingBox();
    g_DebugConsole->Output("Create Mask\n");
    BuildMasks();
}

void CSprite::ReleaseSharedPages()
{
    // Only the array of pointers into pages the sprite does not own is freed. Owned local entries
    // are kept.
    if (m_ppPageEntries && !m_OwnsPageEntries) {
        MemoryManager_Free(m_ppPageEntries);
        m_ppPageEntries = nullptr;
        m_PageEntryCount = 0;
    }
}

void CSprite::RebuildFrames()
{
    // Shared page entries are dropped first, so that the local entries come from the current
    // bitmaps.
    ReleaseSharedPages();
    InitTexture();
    InitLocalPageEntries();
    ComputeBoundingBox();
    BuildMasks();
}

void CSprite::AppendFrame(CBitmap32* image)
{
    // The array grows by one slot per call. The frame count follows the bitmap count.
    m_ppBitmaps = (CBitmap32**)MemoryManager_Realloc(m_ppBitmaps, (size_t)(m_BitmapCount + 1) * sizeof(CBitmap32*));
    m_ppBitmaps[m_BitmapCount++] = image;
    m_FrameCount = m_BitmapCount;
}

bool CSprite::AddFrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepFileAlpha)
{
    // A sprite drawing from the data file's pages first reads its frames
    // back, so that they are kept beside the new one.
    if (m_FrameCount > 0 && !OwnsFrameBitmaps() && !ReadFramesFromPages()) return false;
    // The first frame sets the sprite's size, and later frames are resized to it. For example, a
    // 32x48 bitmap added to a 64x64 sprite becomes 64x64.
    if (m_FrameCount == 0 || m_BitmapCount == 0) {
        m_Width = bitmap->GetWidth();
        m_Height = bitmap->GetHeight();
    }
    CBitmap32* image = FrameImage(bitmap, transparent, smooth, keepFileAlpha);
    image->Resize(m_Width, m_Height);
    AppendFrame(image);
    RebuildFrames();
    return true;
}

bool CSprite::OwnsFrameBitmaps() const
{
    // This is false for a sprite that holds page entries without owning them, even when it has
    // bitmaps.
    return m_BitmapCount > 0 && !(m_ppPageEntries && !m_OwnsPageEntries);
}

void CSprite::Merge(const CSprite* source)
{
    // An empty destination takes the source's size. Every copied frame is then resized to the
    // destination's size.
    if (m_FrameCount == 0) {
        m_Width = source->m_Width;
        m_Height = source->m_Height;
    } else if (!OwnsFrameBitmaps()) {
        Code_Error_Runtime("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (!source->OwnsFrameBitmaps()) {
        Code_Error_Runtime("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    // Counted first: merging a sprite with itself appends each frame once.
    int32_t n = source->m_BitmapCount;
    for (int32_t i = 0; i < n; ++i) {
        // Null source frames are skipped, so fewer than n frames can be added.
        if (!source->m_ppBitmaps[i]) continue;
        CBitmap32* copy = CBitmap32::CopyConstruct(source->m_ppBitmaps[i]);
        copy->Resize(m_Width, m_Height);
        AppendFrame(copy);
    }
    RebuildFrames();
}

void CSprite::SetAlphaFromSprite(const CSprite* source)
{
    if (source->m_FrameCount <= 0) return;
    if (!OwnsFrameBitmaps()) {
        Code_Error_Runtime("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                           false);
        return;
    }
    if (!source->OwnsFrameBitmaps()) {
        Code_Error_Runtime("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    for (int32_t i = 0; i < m_BitmapCount; ++i) {
        // Source frames are reused in a cycle. For example, 5 destination frames and 2 source
        // frames use 0, 1, 0, 1, 0. The source's bitmap count is above 0 here, because it passed
        // OwnsFrameBitmaps.
        const CBitmap32* from = source->m_ppBitmaps[i % source->m_BitmapCount];
        if (m_ppBitmaps[i] && from) m_ppBitmaps[i]->AlphaFromIntensity(from);
    }
    // The box and the masks stay as they were.
    InitTexture();
    InitLocalPageEntries();
}

// ---- frames back from texture pages ------------------------------------------------------------

bool CSprite::ReadFramesFromPages()
{
    // Only bitmap sprites drawing from page entries can be read back.
    if (m_Kind != SPRITE_KIND_BITMAP || !m_ppPageEntries || m_FrameCount <= 0) return false;
    for (int32_t i = 0; i < m_BitmapCount; ++i)
        if (m_ppBitmaps[i]) Bitmap32_Delete(m_ppBitmaps[i]);
    // Old bitmaps are deleted and the array is resized to the frame count and zeroed. A failure
    // partway leaves the frames read so far, with the remaining slots null.
    m_ppBitmaps = (CBitmap32**)MemoryManager_Realloc(m_ppBitmaps, (size_t)m_FrameCount * sizeof(CBitmap32*));
    std::memset(m_ppBitmaps, 0, (size_t)m_FrameCount * sizeof(CBitmap32*));
    m_BitmapCount = 0;
    for (int32_t i = 0; i < m_FrameCount; ++i) {
        const STexturePageEntry* e = i < m_PageEntryCount ? m_ppPageEntries[i] : nullptr;
        // A missing entry, or one with an empty frame size, stops reading and returns false.
        if (!e || e->frameWidth <= 0 || e->frameHeight <= 0) return false;
        SDeviceTexture* device = Texture_GetDeviceTexture(e->texture);
        uint32_t* rect = nullptr;
        if (device && e->width > 0 && e->height > 0)
            rect = Graphics_GetTextureData(device, e->x, e->y, e->width, e->height);
        if (!rect) return false;
        // The trimmed rectangle goes back to its place in the whole frame;
        // whatever of it lies outside the frame is left out.
        CBitmap32* frame = ClearedImage(e->frameWidth, e->frameHeight);
        uint32_t* out = frame->GetPixels();
        // For example, with xOffset 4, width 10 and frameWidth 12, columns 0 to 7 land on 4 to 11,
        // and columns 8 and 9 are dropped.
        for (int32_t y = 0; y < e->height && out; ++y) {
            int32_t fy = e->yOffset + y;
            if (fy < 0 || fy >= e->frameHeight) continue;
            for (int32_t x = 0; x < e->width; ++x) {
                int32_t fx = e->xOffset + x;
                if (fx < 0 || fx >= e->frameWidth) continue;
                out[(size_t)fy * (size_t)e->frameWidth + (size_t)fx] = rect[(size_t)y * (size_t)e->width + (size_t)x];
            }
        }
        MemoryManager_Free(rect);
        m_ppBitmaps[i] = frame;
        // The bitmap count grows one frame at a time, so it always matches the frames actually
        // read.
        m_BitmapCount = i + 1;
    }
    return true;
}

TBitmap* CSprite::GetFrameBitmap(int32_t frame) const
{
    // A result comes only from a bitmap sprite that owns its bitmaps, for a frame in range whose
    // slot is not null; anything else gives nullptr.
    if (m_Kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= m_FrameCount || !OwnsFrameBitmaps() ||
        frame >= m_BitmapCount || !m_ppBitmaps[frame])
        return nullptr;
    return m_ppBitmaps[frame]->ToTBitmap();
}
