// CBackground: see Background_Class.h.
#include "assets/Background_Class.h"

#include <cstring>

#include "base/Bitmap32.h"
#include "base/Console.h"
#include "base/DataReader.h"
#include "base/Image_Decode.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/state/TexturesM.h"

namespace {

// Draw calls take degrees from the game and hand radians to the texture layer.
inline float Radians(float degrees) { return (float)((double)degrees * 3.1415927 / 180.0); }

} // namespace

// Reset releases the texture and the owned bitmap.
CBackground::~CBackground() { Reset(); }

// The page entry is only dropped, not freed: it points into the data file. Transparent, smooth and
// preload go back to off.
void CBackground::Reset()
{
    FreeTexture();
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_pPageEntry = nullptr;
    m_Width = m_Height = 0;
    m_Transparent = m_Smooth = m_Preload = 0;
}

// record is the record's offset in the whole file. This reads the words at +4 to +16, and every
// read is checked against fileSize, so a short file gives false with the background already reset.
bool CBackground::LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t record)
{
    Reset();
    CDataReader r(file, fileSize);
    uint32_t transparent, smooth, preload, entry;
    if (!r.U32((size_t)record + 4, &transparent) || !r.U32((size_t)record + 8, &smooth) ||
        !r.U32((size_t)record + 12, &preload) || !r.U32((size_t)record + 16, &entry))
        return false;
    // The whole entry, not just its offset, must fit in the file before it is pointed at.
    if (entry != 0 && !r.Has(entry, sizeof(STexturePageEntry))) return false;
    m_Transparent = transparent != 0;
    m_Smooth = smooth != 0;
    m_Preload = preload != 0;
    // An entry of 0 leaves a 0 by 0 background with no image.
    if (entry != 0) {
        // The data file is the runner's own writable copy: the entry's
        // cropped size may be fixed up in place when it is drawn.
        m_pPageEntry = reinterpret_cast<STexturePageEntry*>(const_cast<uint8_t*>(file) + entry);
        // The size is the uncropped frame size, not the size of the rectangle on the page.
        m_Width = m_pPageEntry->frameWidth;
        m_Height = m_pPageEntry->frameHeight;
    }
    return true;
}

void CBackground::FreeTexture()
{
    // Only a non-negative handle is freed, so repeated calls are harmless.
    if (m_Texture >= 0) Texture_Free(m_Texture);
    m_Texture = -1;
}

void CBackground::InitTexture()
{
    FreeTexture();
    m_Texture = Texture_CreateFromBitmap(m_pBitmap);
    // Preloads only a texture that was actually created.
    if (m_Preload == 1 && m_Texture >= 0) Texture_Preload(m_Texture);
}

// The decoder is chosen by the leading bytes (PNG signature, JPEG FF D8, GIF8). Any other data, or
// a zero size, gives null. The caller owns the returned bitmap.
CBitmap32* Background_DecodeBitmap(const uint8_t* data, int32_t size, bool removeBackground, bool smooth)
{
    if (!data || size <= 0) return nullptr;
    int32_t w = -1, h = -1;
    uint32_t* pixels = nullptr;
    bool owned = true;
    if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) {
        // Also releases any image an earlier call left held.
        PNG_Free(); // the decoder hands out a held image until it is released
        pixels = PNG_Load(data, size, &w, &h, 0);
        owned = false;
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8) {
        pixels = JPEG_Decode(data, size, &w, &h);
    } else if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0) {
        pixels = GIF_Decode(data, size, &w, &h);
    }
    CBitmap32* bitmap = nullptr;
    if (pixels && w > 0 && h > 0) {
        bitmap = CBitmap32::ConstructFilled(w, h, 0);
        // Pixels are 32-bit, so a w by h image is copied as w*h*4 bytes.
        if (bitmap->GetPixels()) std::memcpy(bitmap->GetPixels(), pixels, (size_t)w * h * 4);
        // A keyed image takes its transparency from the key colour alone:
        // the file's own alpha would leave pixels of other colours hidden.
        uint32_t* out = bitmap->GetPixels();
        if (removeBackground && out) {
            // Forcing every pixel opaque first makes RemoveBackground the only source of
            // transparency.
            for (size_t i = 0, n = (size_t)w * h; i < n; ++i) out[i] |= 0xFF000000u;
            bitmap->RemoveBackground();
            if (smooth) bitmap->SmoothEdges();
        }
    }
    if (owned) MemoryManager_Free(pixels);
    else PNG_Free();
    return bitmap;
}

CBitmap32* Background_ReadImageFile(const char* name, bool removeBackground, bool smooth)
{
    if (!name) return nullptr;
    int size = 0;
    uint8_t* data = nullptr;
    // A save-area file wins over a game file of the same name; a name found in neither returns
    // null without a log line.
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_GameFileExists(name)) data = LoadSave_ReadGameFile(name, &size);
    else return nullptr;
    CBitmap32* bitmap = Background_DecodeBitmap(data, size, removeBackground, smooth);
    MemoryManager_Free(data);
    if (!bitmap) g_DebugConsole->Output("Failed to decode background data in %s\n", name);
    return bitmap;
}

// Takes ownership of bitmap, which must not be null; any page entry is dropped, so drawing uses
// the new texture.
void CBackground::SetBitmap(CBitmap32* bitmap, bool transparent, bool smooth, bool preload)
{
    Reset();
    m_Transparent = transparent;
    m_Smooth = smooth;
    m_Preload = preload;
    m_Width = bitmap->GetWidth();
    m_Height = bitmap->GetHeight();
    // A texture cannot hold more: the image would be drawn squeezed or cut.
    // The background keeps the largest size there is, in plain blue, so the
    // game sees that its image did not fit.
    const int32_t limit = TexturesM_GetMaxTextureSize();
    if (m_Width > limit || m_Height > limit) {
        g_DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                               limit);
        // Example: with a limit of 4096, a 5000 by 300 image becomes a 4096 by 300 filled bitmap.
        if (m_Width > limit) m_Width = limit;
        if (m_Height > limit) m_Height = limit;
        delete bitmap;
        bitmap = CBitmap32::ConstructFilled(m_Width, m_Height, 0xFF0000);
    }
    m_pBitmap = bitmap;
    InitTexture();
}

bool CBackground::DecodeImage(const char* name, const uint8_t* data, int32_t size, bool transparent, bool smooth,
                              bool preload)
{
    // transparent doubles as the request for keyed transparency, as in LoadFromFile.
    CBitmap32* bitmap = Background_DecodeBitmap(data, size, transparent, smooth);
    if (!bitmap) {
        g_DebugConsole->Output("Failed to decode background data in %s\n", name ? name : "");
        return false;
    }
    SetBitmap(bitmap, transparent, smooth, preload);
    return true;
}

bool CBackground::LoadFromFile(const char* name, bool transparent, bool smooth, bool preload)
{
    CBitmap32* bitmap = Background_ReadImageFile(name, transparent, smooth);
    // Background_ReadImageFile has already logged a decoding failure.
    if (!bitmap) return false;
    SetBitmap(bitmap, transparent, smooth, preload);
    return true;
}

// Copies the page rectangle out of the device texture into a bitmap of the background's own.
// Returns false when it already has one, has no usable entry, or the texture data cannot be read.
bool CBackground::MakeOwnBitmap()
{
    if (m_pBitmap) return false;
    const STexturePageEntry* e = m_pPageEntry;
    if (!e || e->width <= 0 || e->height <= 0) return false;
    SDeviceTexture* device = Texture_GetDeviceTexture(e->texture);
    uint32_t* rect = device ? Graphics_GetTextureData(device, e->x, e->y, e->width, e->height) : nullptr;
    if (!rect) return false;
    // A page rectangle cropped out of a larger image goes back to its place
    // in the whole image, the rest left clear, as the page entry draws it.
    const int32_t w = e->frameWidth > 0 ? e->frameWidth : e->width;
    const int32_t h = e->frameHeight > 0 ? e->frameHeight : e->height;
    // Example: frame 64 by 64, rectangle 40 by 30 at offset (10,20): the bitmap is 64 by 64 with
    // the rectangle at x 10 to 49, y 20 to 49.
    const int32_t dx = e->frameWidth > 0 ? e->xOffset : 0, dy = e->frameHeight > 0 ? e->yOffset : 0;
    CBitmap32* image = CBitmap32::ConstructFilled(w, h, 0);
    uint32_t* out = image->GetPixels();
    if (out) {
        std::memset(out, 0, (size_t)w * (size_t)h * 4);
        for (int32_t y = 0; y < e->height; ++y) {
            const int32_t fy = dy + y;
            if (fy < 0 || fy >= h) continue;
            for (int32_t x = 0; x < e->width; ++x) {
                const int32_t fx = dx + x;
                if (fx >= 0 && fx < w) out[(size_t)fy * (size_t)w + (size_t)fx] = rect[(size_t)y * (size_t)e->width + (size_t)x];
            }
        }
    }
    MemoryManager_Free(rect);
    FreeTexture();
    m_pBitmap = image;
    // Drawing now goes to the own texture that InitTexture creates.
    m_pPageEntry = nullptr;
    InitTexture();
    return true;
}

// It is -1 when there is neither a page entry nor a texture.
int32_t CBackground::GetTexture() const { return m_pPageEntry ? Texture_EntryHandle(m_pPageEntry) : m_Texture; }

int32_t CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload)
{
    // Reset also turns transparency and smoothing off.
    Reset();
    m_Preload = preload;
    m_Width = width;
    m_Height = height;
    m_pBitmap = CBitmap32::ConstructFilled(width, height, colour);
    InitTexture();
    return m_Texture;
}

int32_t CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                    bool preload)
{
    Reset();
    m_Preload = preload;
    m_Width = width;
    m_Height = height;
    // The bitmap is at least 1 by 1, while m_Width and m_Height keep the values given.
    m_pBitmap = CBitmap32::ConstructGradient(width < 1 ? 1 : width, height < 1 ? 1 : height, colour1, colour2, kind);
    InitTexture();
    return m_Texture;
}

void CBackground::Assign(const CBackground* other)
{
    // Reset comes first, so Assign(nullptr) or assigning a background to itself leaves it empty.
    Reset();
    if (other == nullptr || other == this) return;
    m_Width = other->m_Width;
    m_Height = other->m_Height;
    m_Transparent = other->m_Transparent;
    m_Smooth = other->m_Smooth;
    m_Preload = other->m_Preload;
    // The page entry is shared, the bitmap is copied, and a new texture is made from the copy.
    m_pPageEntry = other->m_pPageEntry;
    if (other->m_pBitmap) m_pBitmap = CBitmap32::CopyConstruct(other->m_pBitmap);
    InitTexture();
}

bool CBackground::Draw(float x, float y)
{
    // A background loaded from the data file draws through its page entry, any other through its
    // own texture.
    if (m_pPageEntry) return Texture_DrawEntry(m_pPageEntry, x, y);
    return Texture_Draw(m_Texture, x, y);
}

bool CBackground::DrawExt(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha)
{
    if (m_pPageEntry) return Texture_DrawEntryExt(m_pPageEntry, 0, 0, x, y, xs, ys, Radians(angle), colour, alpha);
    return Texture_DrawExt(m_Texture, 0, 0, x, y, xs, ys, Radians(angle), colour, alpha);
}

// Example: a 64-wide background drawn 128 wide gives an x scale of 2. Returns false for a zero or
// negative size, given or own.
bool CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha)
{
    if (width <= 0 || height <= 0 || m_Width <= 0 || m_Height <= 0) return false;
    return DrawExt(x, y, width / (float)m_Width, height / (float)m_Height, 0, colour, alpha);
}

bool CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xs, float ys,
                           uint32_t colour, float alpha)
{
    // Parts are drawn without rotation.
    if (m_pPageEntry) return Texture_DrawEntryPart(m_pPageEntry, left, top, width, height, x, y, xs, ys, 0, colour, alpha);
    return Texture_DrawPart(m_Texture, left, top, width, height, x, y, xs, ys, 0, colour, alpha);
}

bool CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xs, float ys,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    // c1 to c4 are passed through to the texture layer as they are.
    if (m_pPageEntry)
        return Texture_DrawEntryGeneral(m_pPageEntry, left, top, width, height, x, y, xs, ys, Radians(angle), c1, c2,
                                        c3, c4, alpha);
    return Texture_DrawGeneral(m_Texture, left, top, width, height, x, y, xs, ys, Radians(angle), c1, c2, c3, c4,
                               alpha);
}

bool CBackground::DrawTiled(float x, float y, float xs, float ys, bool htile, bool vtile, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    // htile and vtile repeat the image across the given area.
    if (m_pPageEntry)
        return Texture_DrawEntryTiled(m_pPageEntry, 0, 0, x, y, xs, ys, htile, vtile, areaLeft, areaTop, areaWidth,
                                      areaHeight, colour, alpha);
    return Texture_DrawTiled(m_Texture, 0, 0, x, y, xs, ys, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight,
                             colour, alpha);
}
