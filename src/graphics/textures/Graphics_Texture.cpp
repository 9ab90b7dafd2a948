// The texture table and texture-page drawing: see Graphics_Texture.h.
#include "graphics/textures/Graphics_Texture.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/Bitmap32.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_DrawColour.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/textures/Graphics_View.h"

// The table starts empty. NewSlot grows it one slot at a time, and Texture_ClearTable returns it
// to this state.
STextureTable g_Textures = {nullptr, 0, 0};
// This is non-zero only between shader_enable_corner_id and Texture_Shutdown. While it is set,
// Corner writes corner bits into page-entry vertices and into Texture_Draw.
uint8_t g_CornerIDEnabled = 0;

namespace {

// The layout of one batch vertex, which Reserve requests as VERTEX_XYZ_COLOUR_UV: position, device
// colour, then texture coordinates.
struct SQuadVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Page entries that scripts hold a handle of, by handle number.
std::vector<const STexturePageEntry*> s_EntryHandles;
// This is the reverse of s_EntryHandles. Asking again for the same entry returns the handle it
// already has instead of adding a second one.
std::unordered_map<const STexturePageEntry*, int32_t> s_EntryHandleOf;

// The loaded data file's bytes (Texture_SetDataSpan).
const uint8_t* s_DataSpan = nullptr;
// This is 0 whenever s_DataSpan is null (see Texture_SetDataSpan).
size_t s_DataSpanSize = 0;

// Returns null for an id outside 0..count-1, and also for a slot that holds no record or has been
// freed. Every id-based call goes through here.
STexture* Slot(int id)
{
    // The table is searched first, so a slot freed by Texture_Free is reused before the table
    // grows. Its record is zeroed so that no field of the old texture survives.
    if (id < 0 || id >= g_Textures.count) return nullptr;
    STexture* t = g_Textures.items[id];
    return t != nullptr && t->inUse ? t : nullptr;
}

// A free slot (reused first), the table growing by one when none is free.
int NewSlot()
{
    for (int i = 0; i < g_Textures.count; ++i)
        if (!g_Textures.items[i]->inUse) {
            std::memset(g_Textures.items[i], 0, sizeof(STexture));
            g_Textures.items[i]->inUse = 1;
            return i;
        }
    // There is no free slot, so the pointer array is reallocated one larger and a new record is
    // allocated for the last index. capacity always equals count.
    const int id = g_Textures.count;
    g_Textures.items =
        static_cast<STexture**>(MemoryManager_Realloc(g_Textures.items, (size_t)(id + 1) * sizeof(STexture*)));
    g_Textures.items[id] = static_cast<STexture*>(MemoryManager_Alloc(sizeof(STexture)));
    g_Textures.items[id]->inUse = 1;
    g_Textures.count = g_Textures.capacity = id + 1;
    return id;
}

// A new slot for a device texture. The texel sizes are kept so that image pixels can be turned
// into 0..1 texture coordinates.
int Store(SDeviceTexture* device, int width, int height, float texelWidth, float texelHeight)
{
    const int id = NewSlot();
    STexture* t = g_Textures.items[id];
    t->texture = device;
    // The width and height are narrowed to int16_t, so sizes above 32767 do not survive unchanged.
    t->width = (int16_t)width;
    t->height = (int16_t)height;
    t->texelWidth = texelWidth;
    t->texelHeight = texelHeight;
    return id;
}

// alpha*255 goes through Real_ToInt32 and is then clamped to 0..255. Texture_DrawGeneral uses
// this; the other draws use AlphaByteRounded or Colour_MakeARGB.
int AlphaByte(float alpha)
{
    const int a = Real_ToInt32(alpha * 255.0f);
    return a < 0 ? 0 : a > 255 ? 255 : a;
}

// Clamped to 0..255 after rounding to the nearest integer.
int AlphaByteRounded(float alpha)
{
    // nearbyint follows the current rounding mode. In the default mode, alpha 0.5 gives 127.5,
    // which rounds to 128.
    const float a = std::nearbyint(alpha * 255.0f);
    return !(a > 0) ? 0 : a > 255 ? 255 : (int)a; // NaN gives 0
}

// Exchanges the low and third bytes and drops the top byte. A script colour 0x00BBGGRR becomes
// 0x00RRGGBB; for example, 0x0000FF becomes 0xFF0000.
uint32_t SwapRedBlue(uint32_t colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// The corner id of a vertex slot (1..6) in the lowest bits of red and blue.
inline uint32_t Corner(uint32_t colour, int id)
{
    // With corner ids off the colour passes unchanged. Otherwise both low bits are cleared first,
    // so the bits of a previous corner never mix in.
    if (!g_CornerIDEnabled) return colour;
    colour &= ~0x00010001u;
    // Bit 0 of the id goes to the lowest bit of blue and bit 1 to the lowest bit of red. For
    // example, corner 3 sets both bits and corner 2 sets only red's.
    if (id & 1) colour |= 0x00000001u;
    if (id & 2) colour |= 0x00010000u;
    return colour;
}
// The corner (0 TL, 1 TR, 2 BR, 3 BL) of each of the six triangle-list slots that WriteQuad
// writes.
constexpr int kSlotCorner[6] = {0, 1, 2, 2, 3, 0};

// The six vertices of a quad: corner points in slot order, each with uv.
SQuadVertex* Reserve(SDeviceTexture* texture) { return static_cast<SQuadVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, texture, VERTEX_XYZ_COLOUR_UV, 6)); }

// Depth is not an argument: every vertex takes the current g_DrawDepth.
inline void Put(SQuadVertex& v, float x, float y, uint32_t colour, float u, float tv)
{
    v.x = x;
    v.y = y;
    // The z comes from g_DrawDepth at the moment of the draw, so a depth change between two draws
    // separates them.
    v.z = g_DrawDepth;
    v.colour = colour;
    v.u = u;
    v.v = tv;
}

// Writes the quad TL, TR, BR, BR, BL, TL; points in the order TL, TR, BR, BL.
void WriteQuad(SQuadVertex* v, const float p[8], float u0, float v0, float u1, float v1, uint32_t colour,
               bool cornerIds)
{
    // The six slots form two triangles, TL-TR-BR and BR-BL-TL, which share the diagonal from TL to
    // BR.
    const float px[6] = {p[0], p[2], p[4], p[4], p[6], p[0]};
    const float py[6] = {p[1], p[3], p[5], p[5], p[7], p[1]};
    // u0/v0 go with the left/top edge and u1/v1 with the right/bottom, so the image is never
    // flipped here. A mirrored draw comes from corner points given in mirrored order.
    const float pu[6] = {u0, u1, u1, u1, u0, u0};
    const float pv[6] = {v0, v0, v1, v1, v1, v0};
    for (int i = 0; i < 6; ++i)
        Put(v[i], px[i], py[i], cornerIds ? Corner(colour, kSlotCorner[i]) : colour, pu[i], pv[i]);
}

// The corners of the rectangle (left, top)-(right, bottom) given relative to
// the pivot (x, y), rotated about it unless the angle is below the threshold.
void Corners(float p[8], float x, float y, float left, float top, float right, float bottom, float angle,
             float threshold)
{
    // The offsets are taken in TL, TR, BR, BL order, which is the point order that WriteQuad and
    // Texture_DrawQuad expect.
    const float dx[4] = {left, right, right, left};
    const float dy[4] = {top, top, bottom, bottom};
    // Below the threshold the rectangle stays axis-aligned and no cos/sin is computed. Callers
    // pass 0.001 or 0.01.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) p[2 * i] = x + dx[i], p[2 * i + 1] = y + dy[i];
        return;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        // x' = c*dx + s*dy and y' = -s*dx + c*dy. For example, at angle π/2 the offset (10, 0)
        // goes to (0, -10), which is above the pivot on a y-down screen.
        p[2 * i] = x + c * dx[i] + s * dy[i];
        p[2 * i + 1] = y - s * dx[i] + c * dy[i];
    }
}

// Returns null for a null entry and for an entry whose texture index is not a live slot. The Entry
// draws report false in both cases.
STexture* EntryTexture(const STexturePageEntry* entry)
{
    return entry != nullptr ? Slot(entry->texture) : nullptr;
}

// The part of a frame to draw (frame pixels), after the trimmed border is
// taken off: the start column and row on the cropped image, the size, and
// the pivot moved by the cut-off amount.
struct SEntryPart {
    // column/row are where on the cropped image the draw starts, w/h are the size kept, and x/y is
    // the moved draw position.
    float column, row, w, h, x, y;
};
SEntryPart CutPart(const STexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xs,
                   float ys, float angle)
{
    // When the asked-for left edge lies in the trimmed border, the border's width is taken from w.
    // The position then moves along the rotated x axis, so the visible pixels stay where they
    // would have been. For example, with xOffset 4, left 0, w 16, angle 0 and xs 1, w becomes 12
    // and x moves 4 to the right.
    const float s = std::sin(angle), c = std::cos(angle);
    SEntryPart part{};
    if (e->xOffset > left) {
        const float d = e->xOffset - left;
        w -= d;
        x += std::trunc(d * c * xs);
        y -= std::trunc(d * s * ys);
    } else {
        // When left is inside the cropped image, drawing starts that many columns into it. For
        // example, left 6 with xOffset 4 gives column 2.
        part.column = left - e->xOffset;
    }
    if (e->yOffset > top) {
        const float d = e->yOffset - top;
        h -= d;
        x += std::trunc(d * s * xs);
        y += std::trunc(d * c * ys);
    } else {
        part.row = top - e->yOffset;
    }
    // The size is capped to the cropped image, so the part never reaches past the crop.
    if (w > e->cropWidth) w = e->cropWidth;
    if (h > e->cropHeight) h = e->cropHeight;
    part.w = w;
    part.h = h;
    part.x = x;
    part.y = y;
    return part;
}

// A zero crop size becomes 1. This keeps the width/cropWidth ratios in Texture_DrawEntryPart from
// dividing by zero.
void FixCrop(STexturePageEntry* e)
{
    if (e->cropWidth == 0) e->cropWidth = 1;
    if (e->cropHeight == 0) e->cropHeight = 1;
}

} // namespace

// ---- the table ----------------------------------------------------------------------------------

int Texture_Create(int width, int height, bool renderTarget)
{
    // A single-level A8R8G8B8 texture. The texel size uses the size the device texture reports,
    // which may be larger than width/height.
    SDeviceTexture* device = TexturesM_Create(width, height, 1, renderTarget, TEXTURE_FORMAT_A8R8G8B8);
    float tw = 1.0f, th = 1.0f;
    // If creation fails, the slot is still filled, with a null device texture and texel size 1.
    if (device != nullptr) {
        tw = 1.0f / (float)TexturesM_Width(device);
        th = 1.0f / (float)TexturesM_Height(device);
    }
    return Store(device, width, height, tw, th);
}

// The texel size comes from the given size here, not from the device texture, so width and height
// must be non-zero.
int Texture_CreateFromDeviceTexture(SDeviceTexture* texture, int width, int height)
{
    return Store(texture, width, height, 1.0f / (float)width, 1.0f / (float)height);
}

// A size equal to width*height*4 is taken as raw 32-bit pixels. Anything else is handed over as an
// encoded image. For example, 2×2 with 16 bytes takes the raw path.
int Texture_CreateFromData(int width, int height, const void* data, int size)
{
    STextureInfo info{};
    SDeviceTexture* device;
    if ((int64_t)width * height * 4 == size)
        device = TexturesM_CreateFromPixels(data, width, height, &info);
    else
        device = TexturesM_CreateFromMemory(data, size, &info, TEXTURE_FORMAT_A8R8G8B8);
    // The texel size comes from the size the loader reports, or 1 when it reports none.
    const float tw = info.width > 0 ? 1.0f / (float)info.width : 1.0f;
    const float th = info.height > 0 ? 1.0f / (float)info.height : 1.0f;
    return Store(device, width, height, tw, th);
}

int Texture_CreateFromBitmap(CBitmap32* bitmap)
{
    if (bitmap == nullptr) return -1;
    // The size passed is exactly width*height*4, so Texture_CreateFromData always takes the
    // raw-pixel path.
    return Texture_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixels(),
                                  bitmap->GetWidth() * bitmap->GetHeight() * 4);
}

int Texture_CreateFromAlpha(int width, int height, const uint8_t* alpha)
{
    // Each alpha byte becomes a white pixel with that alpha: 0x80 gives 0x80FFFFFF.
    if (width <= 0 || height <= 0 || alpha == nullptr) return -1;
    const size_t n = (size_t)width * (size_t)height;
    auto* pixels = static_cast<uint32_t*>(MemoryManager_AllocNoClear(n * 4));
    for (size_t i = 0; i < n; ++i) pixels[i] = 0x00FFFFFFu | (uint32_t)alpha[i] << 24;
    const int id = Texture_Create(width, height, false);
    // If the upload fails, the new slot is freed again and the caller gets -1. The staging pixels
    // are freed on both paths.
    if (!TexturesM_Upload(Texture_GetDeviceTexture(id), 0, width, height, pixels)) {
        Texture_Free(id);
        MemoryManager_Free(pixels);
        return -1;
    }
    MemoryManager_Free(pixels);
    return id;
}

void Texture_SetDataSpan(const uint8_t* data, size_t size)
{
    s_DataSpan = data;
    // With no data, the size is forced to 0 so that the span test in Texture_LoadTXTR can never
    // match.
    s_DataSpanSize = data != nullptr ? size : 0;
}

// The last two arguments are unused.
int Texture_LoadTXTR(const uint8_t* image, uint32_t available, int, int)
{
    // The loader knows where the image starts, not where it ends: reads stop
    // at the end of the data file as well.
    int64_t size = available;
    // The bound applies only when image points into the current span. For example, with available
    // 1000 and an image 300 bytes before the span's end, only 300 bytes are read.
    if (s_DataSpan != nullptr && image >= s_DataSpan && image < s_DataSpan + s_DataSpanSize) {
        const int64_t rest = (int64_t)(s_DataSpan + s_DataSpanSize - image);
        if (rest < size) size = rest;
    }
    // The loader's size argument is an int, so the byte count is capped at INT32_MAX.
    if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
    STextureInfo info{};
    SDeviceTexture* device = TexturesM_CreateFromMemory(image, (int)size, &info, TEXTURE_FORMAT_A8R8G8B8);
    const float tw = info.width > 0 ? 1.0f / (float)info.width : 1.0f;
    const float th = info.height > 0 ? 1.0f / (float)info.height : 1.0f;
    // The size is masked to 16 bits before Store narrows it to int16_t.
    return Store(device, info.width & 0xFFFF, info.height & 0xFFFF, tw, th);
}

// True only for an id in range whose slot is in use.
bool Texture_Exists(int id) { return Slot(id) != nullptr; }

// Freeing the same id twice, or an out-of-range id, does nothing.
void Texture_Free(int id)
{
    STexture* t = Slot(id);
    if (t == nullptr) return;
    // The view being drawn into a surface that a draw event frees lets go of it.
    if (g_ViewSurfaceTexture != nullptr && g_ViewSurfaceTexture == t->texture) g_ViewSurfaceTexture = nullptr;
    TexturesM_Free(t->texture);
    // The slot keeps its STexture record. NewSlot zeroes and reuses it later, and ids after it
    // keep their numbers.
    t->texture = nullptr;
    t->inUse = 0;
}

// The fraction of the device texture's width that the image uses. For example, a 100-wide image on
// a texture reporting 128 gives 0.78125. An invalid id gives 1.
float Texture_GetWidth(int id)
{
    const STexture* t = Slot(id);
    return t ? (float)t->width * t->texelWidth : 1.0f;
}

float Texture_GetHeight(int id)
{
    const STexture* t = Slot(id);
    return t ? (float)t->height * t->texelHeight : 1.0f;
}

// Does nothing for a slot with no device texture or no inner texture object.
void Texture_Preload(int id)
{
    const STexture* t = Slot(id);
    if (t && t->texture && t->texture->texture) t->texture->texture->PreLoad();
}

void Texture_SetPriority(int id, int priority)
{
    const STexture* t = Slot(id);
    if (t && t->texture && t->texture->texture) t->texture->texture->SetPriority((uint32_t)priority);
}

SDeviceTexture* Texture_GetDeviceTexture(int id)
{
    const STexture* t = Slot(id);
    return t ? t->texture : nullptr;
}

// Frees only the STexture records and the array, not the device textures. Texture_Shutdown frees
// those first.
void Texture_ClearTable()
{
    for (int i = 0; i < g_Textures.count; ++i) MemoryManager_Free(g_Textures.items[i]);
    MemoryManager_Free(g_Textures.items);
    g_Textures = STextureTable{nullptr, 0, 0};
}

void Texture_Shutdown()
{
    // Free slots already had their device textures released by Texture_Free, so only in-use slots
    // are freed here.
    for (int i = 0; i < g_Textures.count; ++i)
        if (g_Textures.items[i]->inUse) TexturesM_Free(g_Textures.items[i]->texture);
    Texture_ClearTable();
    // Page-entry handles die with the game, so the next game numbers from PAGE_ENTRY_HANDLE_BASE
    // again.
    s_EntryHandles.clear();
    s_EntryHandleOf.clear();
    // Corner ids were the ending game's choice; the next game draws plain.
    g_CornerIDEnabled = 0;
}

// ---- handles --------------------------------------------------------------------------------------

int32_t Texture_EntryHandle(const STexturePageEntry* entry)
{
    // Handles count up from the base. The first entry asked for gets 0x20000000 and the next new
    // one 0x20000001.
    if (entry == nullptr) return -1;
    auto found = s_EntryHandleOf.find(entry);
    if (found != s_EntryHandleOf.end()) return found->second;
    const int32_t handle = PAGE_ENTRY_HANDLE_BASE + (int32_t)s_EntryHandles.size();
    s_EntryHandles.push_back(entry);
    s_EntryHandleOf.emplace(entry, handle);
    return handle;
}

STexturePageEntry* Texture_EntryFromHandle(int64_t handle)
{
    // The range first: a handle from game code may be any 64-bit number.
    if (handle < PAGE_ENTRY_HANDLE_BASE) return nullptr;
    // The index is checked against the vector, not the map. A forgotten entry's index is still in
    // range, but its element is null, so null comes back.
    const int64_t index = handle - PAGE_ENTRY_HANDLE_BASE;
    if (index >= (int64_t)s_EntryHandles.size()) return nullptr;
    return const_cast<STexturePageEntry*>(s_EntryHandles[(size_t)index]);
}

void Texture_ForgetEntry(const STexturePageEntry* entry)
{
    auto found = s_EntryHandleOf.find(entry);
    if (found == s_EntryHandleOf.end()) return;
    // The vector never shrinks, so a forgotten entry's number is never given to another entry. If
    // the same entry is asked for again, it gets a fresh handle.
    s_EntryHandles[(size_t)(found->second - PAGE_ENTRY_HANDLE_BASE)] = nullptr;
    s_EntryHandleOf.erase(found);
}

int32_t Texture_IdFromHandle(int64_t handle)
{
    // A handle that names a live texture id is returned as it is. Only after that is it tried as a
    // page-entry handle. Anything else gives -1.
    if (handle >= INT32_MIN && handle <= INT32_MAX && Texture_Exists((int)handle)) return (int32_t)handle;
    const STexturePageEntry* e = Texture_EntryFromHandle(handle);
    return e ? e->texture : -1;
}

// ---- colour ---------------------------------------------------------------------------------------

uint32_t Colour_MakeARGB(uint32_t colour, float alpha)
{
    // Truncated toward zero, then clamped (in double, so that a huge alpha
    // does not overflow the conversion); NaN gives 0.
    const double a = std::trunc((double)alpha * 255.0);
    // For example, alpha 0.5 gives trunc(127.5) = 127. With colour 0x0000FF the result is
    // 0x7FFF0000.
    const uint32_t byte = a >= 256.0 ? 255u : !(a > 0.0) ? 0u : (uint32_t)a;
    return byte << 24 | SwapRedBlue(colour);
}

// ---- drawing --------------------------------------------------------------------------------------

bool Texture_Draw(int id, float x, float y)
{
    // An invalid id gives false. A valid one gives true even when the batch has no room and
    // nothing is drawn.
    STexture* t = Slot(id);
    if (t == nullptr) return false;
    SQuadVertex* v = Reserve(t->texture);
    if (v == nullptr) return true;
    // The alpha comes from the low byte of g_DrawAlpha, and the colour is always white.
    const uint32_t colour = (uint32_t)(g_DrawAlpha & 0xFF) << 24 | 0xFFFFFFu;
    // The quad is drawn at the image's size in pixels, unscaled, with its top-left corner at (x,
    // y).
    const float p[8] = {x, y, x + t->width, y, x + t->width, y + t->height, x, y + t->height};
    WriteQuad(v, p, 0, 0, t->width * t->texelWidth, t->height * t->texelHeight, colour, true);
    return true;
}

bool Texture_DrawEntry(STexturePageEntry* e, float x, float y)
{
    STexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    // This changes the entry itself: a zero crop size is stored back as 1.
    FixCrop(e);
    SQuadVertex* v = Reserve(t->texture);
    if (v == nullptr) return true;
    const uint32_t colour = (uint32_t)(g_DrawAlpha & 0xFF) << 24 | 0xFFFFFFu;
    // The quad covers only the cropped image, moved by the trimmed border, while the uvs span the
    // entry's full rectangle on the page.
    const float l = x + e->xOffset, tp = y + e->yOffset, r = l + e->cropWidth, b = tp + e->cropHeight;
    const float p[8] = {l, tp, r, tp, r, b, l, b};
    WriteQuad(v, p, e->x * t->texelWidth, e->y * t->texelHeight, (e->x + e->width) * t->texelWidth,
              (e->y + e->height) * t->texelHeight, colour, true);
    return true;
}

bool Texture_DrawExt(int id, float xo, float yo, float x, float y, float xs, float ys, float angle, uint32_t colour,
                     float alpha)
{
    STexture* t = Slot(id);
    if (t == nullptr) return false;
    // A texture of zero size is set to 8×8 with texel size 1/8, so the slot keeps this from now on
    // and its uvs run 0..1.
    if (t->width == 0 || t->height == 0) {
        t->width = t->height = 8;
        t->texelWidth = t->texelHeight = 0.125f;
    }
    SQuadVertex* v = Reserve(t->texture);
    if (v == nullptr) return true;
    // The origin (xo, yo) is scaled along with the image, so the pivot (x, y) lands on that
    // origin.
    const float left = -xo * xs, top = -yo * ys;
    float p[8];
    Corners(p, x, y, left, top, left + t->width * xs, top + t->height * ys, angle, 0.001f);
    WriteQuad(v, p, 0, 0, t->width * t->texelWidth, t->height * t->texelHeight, Colour_MakeARGB(colour, alpha), false);
    return true;
}

bool Texture_DrawEntryExt(STexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle,
                          uint32_t colour, float alpha)
{
    STexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    FixCrop(e);
    SQuadVertex* v = Reserve(t->texture);
    if (v == nullptr) return true;
    // The origin is given in frame pixels. Taking away the trimmed border puts the cropped image
    // where it sits in the full frame.
    const float left = -(xo - e->xOffset) * xs, top = -(yo - e->yOffset) * ys;
    float p[8];
    Corners(p, x, y, left, top, left + e->cropWidth * xs, top + e->cropHeight * ys, angle, 0.001f);
    WriteQuad(v, p, e->x * t->texelWidth, e->y * t->texelHeight, (e->x + e->width) * t->texelWidth,
              (e->y + e->height) * t->texelHeight, Colour_MakeARGB(colour, alpha), true);
    return true;
}

bool Texture_DrawPart(int id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                      float angle, uint32_t colour, float alpha)
{
    STexture* t = Slot(id);
    if (t == nullptr) return false;
    SQuadVertex* v = Reserve(t->texture);
    if (v == nullptr) return true;
    float p[8];
    // The part's top-left corner is at (x, y), and the rotation is about that corner.
    Corners(p, x, y, 0, 0, w * xs, h * ys, angle, 0.001f);
    WriteQuad(v, p, left * t->texelWidth, top * t->texelHeight, (left + w) * t->texelWidth, (top + h) * t->texelHeight,
              Colour_MakeARGB(colour, alpha), false);
    return true;
}

bool Texture_DrawEntryPart(STexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xs,
                           float ys, float angle, uint32_t colour, float alpha)
{
    STexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    FixCrop(e);
    // The border cut is worked out before Reserve, so it happens even when the batch has no room.
    const SEntryPart part = CutPart(e, left, top, w, h, x, y, xs, ys, angle);
    SQuadVertex* v = Reserve(t->texture);
    if (v == nullptr) return true;
    float p[8];
    Corners(p, part.x, part.y, 0, 0, part.w * xs, part.h * ys, angle, 0.001f);
    // Page texels per frame pixel. For example, an entry 32 wide on the page with cropWidth 16
    // gives kx = 2.
    const float kx = (float)e->width / e->cropWidth, ky = (float)e->height / e->cropHeight;
    const float u0 = (e->x + kx * part.column) * t->texelWidth, u1 = u0 + kx * part.w * t->texelWidth;
    const float v0 = (e->y + ky * part.row) * t->texelHeight, v1 = v0 + ky * part.h * t->texelHeight;
    const uint32_t c = Colour_MakeARGB(colour, alpha);
    // Slots: top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
    const int corner[6] = {0, 1, 3, 1, 2, 3};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        Put(v[i], p[2 * k], p[2 * k + 1], Corner(c, kSlotCorner[i]), us[k], vs[k]);
    }
    return true;
}

bool Texture_DrawQuad(SDeviceTexture* texture, const float p[8], float u0, float v0, float u1, float v1,
                      const uint32_t colours[4])
{
    // The four points each carry their own colour, and the six slots repeat corners 0, 1, 2, 2, 3,
    // 0.
    SQuadVertex* v = Reserve(texture);
    if (v == nullptr) return true;
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        Put(v[i], p[2 * k], p[2 * k + 1], colours[k], us[k], vs[k]);
    }
    return true;
}

bool Texture_DrawGeneral(int id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                         float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    STexture* t = Slot(id);
    if (t == nullptr) return false;
    float p[8];
    // Below 0.01 radians no rotation is applied. The other non-tiled transformed draws use 0.001.
    Corners(p, x, y, 0, 0, w * xs, h * ys, angle, 0.01f);
    // AlphaByte, not Colour_MakeARGB, so the alpha byte comes from Real_ToInt32 and is then
    // clamped.
    const uint32_t a = (uint32_t)AlphaByte(alpha) << 24;
    const uint32_t colours[4] = {a | SwapRedBlue(c1), a | SwapRedBlue(c2), a | SwapRedBlue(c3), a | SwapRedBlue(c4)};
    return Texture_DrawQuad(t->texture, p, left * t->texelWidth, top * t->texelHeight, (left + w) * t->texelWidth,
                            (top + h) * t->texelHeight, colours);
}

bool Texture_DrawEntryGeneral(STexturePageEntry* e, float left, float top, float w, float h, float x, float y,
                              float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha)
{
    STexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    FixCrop(e);
    const SEntryPart part = CutPart(e, left, top, w, h, x, y, xs, ys, angle);
    float p[8];
    Corners(p, part.x, part.y, 0, 0, part.w * xs, part.h * ys, angle, 0.01f);
    const uint32_t a = (uint32_t)AlphaByteRounded(alpha) << 24;
    // The corner id of each colour is its place in the list: c1 top-left through c4 bottom-left.
    const uint32_t colours[4] = {Corner(a | SwapRedBlue(c1), 0), Corner(a | SwapRedBlue(c2), 1),
                                 Corner(a | SwapRedBlue(c3), 2), Corner(a | SwapRedBlue(c4), 3)};
    // Unlike Texture_DrawEntryPart, the uvs here add column/row and the part size directly, with
    // no scaling by width/cropWidth.
    return Texture_DrawQuad(t->texture, p, (e->x + part.column) * t->texelWidth, (e->y + part.row) * t->texelHeight,
                            (e->x + part.column + part.w) * t->texelWidth, (e->y + part.row + part.h) * t->texelHeight,
                            colours);
}

// No crop or offset applies here: the four points are used as given, and the whole page rectangle
// is mapped onto them.
bool Texture_DrawEntryPos(STexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, uint32_t colour, float alpha)
{
    STexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    SQuadVertex* v = Reserve(t->texture);
    if (v == nullptr) return true;
    const float p[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    WriteQuad(v, p, e->x * t->texelWidth, e->y * t->texelHeight, (e->x + e->width) * t->texelWidth,
              (e->y + e->height) * t->texelHeight, Colour_MakeARGB(colour, alpha), true);
    return true;
}

bool Texture_DrawTiled(int id, float xo, float yo, float x, float y, float xs, float ys, bool htile, bool vtile,
                       float aleft, float atop, float awidth, float aheight, uint32_t colour, float alpha)
{
    STexture* t = Slot(id);
    if (t == nullptr) return false;
    // A scale beyond the 32-bit range gives the nearest tile size (NaN: 0,
    // nothing drawn).
    const int tw = Real_ToInt32Saturated(std::trunc(t->width * xs));
    const int th = Real_ToInt32Saturated(std::trunc(t->height * ys));
    if (tw <= 0 || th <= 0) return false;
    const uint32_t c = (uint32_t)AlphaByteRounded(alpha) << 24 | SwapRedBlue(colour);
    const float left = -xo * xs, top = -yo * ys;
    const float qw = t->width * xs, qh = t->height * ys;
    const float u1 = t->width * t->texelWidth, v1 = t->height * t->texelHeight;

    // Cells are counted in 64 bits: a position anywhere in single precision
    // keeps its exact remainder, and stepping to the area never wraps. An
    // untiled position beyond the 32-bit range is at the nearest value; an
    // infinite or NaN position tiles from 0.
    auto first = [](float pos, int step, bool tile, float areaStart) -> int64_t {
        // For an axis that is not tiled, the quad is drawn once, at the position rounded to an
        // integer.
        if (!tile) return Real_RoundToInt32Saturated(pos);
        // fmod gives a remainder with the sign of pos. A positive remainder is moved back one
        // step, so the first cell starts at or left of 0. For example, pos 37 with step 16 gives
        // 5, then -11; pos -37 gives -5.
        const double rest = std::fmod(std::nearbyint((double)pos), (double)step); // the sign of the dividend
        int64_t cell = std::isfinite(rest) ? (int64_t)rest : 0;
        if (cell > 0) cell -= step;
        // The jump skips whole steps up to the area. For example, cell -11, step 16 and area start
        // 100 give -11 + 5*16 = 69. The loop then steps once more to 85, the first cell whose end
        // (101) passes 100.
        if ((float)(cell + step) < areaStart)
            cell += (int64_t)std::floor(((double)areaStart - (double)(cell + step)) / step) * step;
        while ((float)(cell + step) < areaStart) cell += step;
        return cell;
    };
    const int64_t x0 = first(x, tw, htile, aleft), y0 = first(y, th, vtile, atop);
    // Each cell is a 4-vertex triangle fan, reserved on its own.
    for (int64_t cy = y0; (float)cy < atop + aheight; cy += th) {
        for (int64_t cx = x0; (float)cx < aleft + awidth; cx += tw) {
            auto* v = static_cast<SQuadVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLEFAN, t->texture, VERTEX_XYZ_COLOUR_UV, 4));
            if (v == nullptr) return true;
            const float l = (float)cx + left, tp = (float)cy + top;
            Put(v[0], l, tp, c, 0, 0);
            Put(v[1], l + qw, tp, c, u1, 0);
            Put(v[2], l + qw, tp + qh, c, u1, v1);
            Put(v[3], l, tp + qh, c, 0, v1);
            // An untiled axis draws a single cell, which is why these breaks exist.
            if (!htile) break;
        }
        if (!vtile) break;
    }
    return true;
}

bool Texture_DrawEntryTiled(STexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool htile,
                            bool vtile, float, float, float, float, uint32_t colour, float alpha)
{
    // A tiny or negative scale gives false before the entry is even checked.
    if (xs < 0.0001f || ys < 0.0001f) return false;
    STexture* t = EntryTexture(e);
    if (t == nullptr) return false;
    // With neither axis tiled this is a plain Texture_DrawEntryExt at angle 0.
    if (!htile && !vtile) return Texture_DrawEntryExt(e, xo, yo, x, y, xs, ys, 0, colour, alpha);
    FixCrop(e);
    // The tile step is the full frame scaled, so trimmed borders leave gaps between the tiles.
    const float sw = e->frameWidth * xs, sh = e->frameHeight * ys;
    if (!(sw > 0) || !(sh > 0)) return false;
    const SIntRect& vb = g_ViewBounds;
    // The view's extent is taken in 64 bits; a count beyond the 32-bit range
    // is the nearest one, and an infinite tile (NaN count) draws nothing.
    int columns = 1, rows = 1;
    if (htile) {
        // The start is pulled back to one step left of the view. For example, view left 0, x 100
        // and sw 64 give 36 - 64 = -28.
        x = vb.left + std::fmod(x - vb.left, sw) - sw;
        // This is the view width divided by the step, rounded up, plus two spare columns. For
        // example, a width of 640 with sw 64 gives trunc(703/64 + 2) = 12 columns, which reach
        // from -28 to 740.
        columns = Real_ToInt32Saturated(std::trunc(((float)((int64_t)vb.right - vb.left) + sw - 1) / sw + 2));
    }
    if (vtile) {
        y = vb.top + std::fmod(y - vb.top, sh) - sh;
        rows = Real_ToInt32Saturated(std::trunc(((float)((int64_t)vb.bottom - vb.top) + sh - 1) / sh + 2));
    }
    if (columns <= 0 || rows <= 0) return true;
    const uint32_t c = Colour_MakeARGB(colour, alpha);
    const float u0 = e->x * t->texelWidth, u1 = (e->x + e->width) * t->texelWidth;
    const float v0 = e->y * t->texelHeight, v1 = (e->y + e->height) * t->texelHeight;
    const float cw = e->cropWidth * xs, ch = e->cropHeight * ys;
    int rowsPerChunk = rows;
    // Too many vertices are split into chunks of whole rows. For example, 2000 columns × 10 rows
    // need 120000 vertices, which exceeds 65536, so each chunk holds 65536/12000 = 5 rows.
    if ((int64_t)columns * rows * 6 > TEXTURE_MAX_BATCH_VERTS) {
        rowsPerChunk = TEXTURE_MAX_BATCH_VERTS / (columns * 6);
        if (rowsPerChunk < 1) rowsPerChunk = 1; // one row still goes as one reservation
    }
    // Each cell is placed at the trimmed border inside its frame, and rowY carries over from one
    // chunk to the next.
    float rowY = y + e->yOffset * ys;
    for (int done = 0; done < rows;) {
        const int n = rows - done < rowsPerChunk ? rows - done : rowsPerChunk;
        // The reservation covers exactly n rows of columns cells at six vertices each, which the
        // inner loops fill completely.
        auto* v = static_cast<SQuadVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, t->texture, VERTEX_XYZ_COLOUR_UV, n * columns * 6));
        if (v == nullptr) return true;
        for (int r = 0; r < n; ++r, rowY += sh) {
            float cellX = x + e->xOffset * xs;
            for (int col = 0; col < columns; ++col, cellX += sw, v += 6) {
                // Slots: bottom-left, top-left, top-right, top-right, bottom-right, bottom-left.
                Put(v[0], cellX, rowY + ch, Corner(c, 0), u0, v1);
                Put(v[1], cellX, rowY, Corner(c, 1), u0, v0);
                Put(v[2], cellX + cw, rowY, Corner(c, 2), u1, v0);
                Put(v[3], cellX + cw, rowY, Corner(c, 2), u1, v0);
                Put(v[4], cellX + cw, rowY + ch, Corner(c, 3), u1, v1);
                Put(v[5], cellX, rowY + ch, Corner(c, 0), u0, v1);
            }
        }
        // The last chunk holds whatever rows remain, which may be fewer than rowsPerChunk.
        done += n;
    }
    return true;
}
