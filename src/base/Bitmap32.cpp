// CBitmap32: see Bitmap32.h.
#include "base/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Bitmap.h"
#include "base/MemoryManager.h"

namespace {

// The largest byte count for one memory block; images that would need more are refused.
constexpr int64_t MAX_BLOCK = 0x7FFFFFFF;

// A script colour 0x00BBGGRR as an opaque pixel 0xFFRRGGBB.
uint32_t OpaquePixel(uint32_t colour)
{
    // Swaps the red and blue bytes and sets alpha. For example, 0x00332211 becomes 0xFF112233.
    return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

} // namespace

CBitmap32::~CBitmap32() { Free(); }

// Only the pixels are freed: width and height stay, and m_Valid drops to 0.
void CBitmap32::Free()
{
    MemoryManager_Free(m_Block.pixels);
    m_Block.pixels = nullptr;
    m_Block.byteSize = 0;
    m_Valid = 0;
}

// Cleared pixels for a width x height image; false (and no pixels) when the
// size is below 1 x 1 or too large for a memory block.
bool CBitmap32::Allocate(int32_t width, int32_t height)
{
    // Width and height are stored before the checks, so a refused image keeps the requested size
    // with m_Valid 0.
    Free();
    m_Width = width;
    m_Height = height;
    const int64_t bytes = (int64_t)width * height * 4;
    if (width < 1 || height < 1 || bytes > MAX_BLOCK) return false;
    m_Block.pixels = static_cast<uint32_t*>(MemoryManager_Alloc(bytes));
    m_Block.byteSize = (int32_t)bytes;
    m_Valid = 1;
    return true;
}

CBitmap32* CBitmap32::CopyConstruct(const CBitmap32* other)
{
    auto* image = new CBitmap32();
    if (other != nullptr) image->Assign(other);
    return image;
}

void CBitmap32::Assign(const CBitmap32* other)
{
    if (other == this || other == nullptr) return;
    Free();
    m_Width = other->m_Width;
    m_Height = other->m_Height;
    // An invalid source leaves this image invalid but with the source's width and height.
    if (!other->m_Valid || other->m_Block.pixels == nullptr) return;
    if (Allocate(other->m_Width, other->m_Height))
        std::memcpy(m_Block.pixels, other->m_Block.pixels, (size_t)m_Block.byteSize);
}

CBitmap32* CBitmap32::ConstructSubImage(const CBitmap32* source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto* image = new CBitmap32();
    // The rectangle must lie wholly inside a valid source. Otherwise the result is a new, empty
    // image, never null.
    if (source == nullptr || !source->m_Valid || x < 0 || y < 0 || width < 1 || height < 1 ||
        (int64_t)x + width > source->m_Width || (int64_t)y + height > source->m_Height)
        return image;
    if (!image->Allocate(width, height)) return image;
    // Rows are copied one at a time because source rows lie source->m_Width pixels apart, while
    // the new rows lie width apart.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(image->m_Block.pixels + (int64_t)row * width,
                    source->m_Block.pixels + (int64_t)(y + row) * source->m_Width + x, (size_t)width * 4);
    return image;
}

CBitmap32* CBitmap32::ConstructFilled(int32_t width, int32_t height, uint32_t colour)
{
    auto* image = new CBitmap32();
    // Sizes below 1 are raised to 1, so the filled image has at least one pixel whenever its block
    // fits.
    if (!image->Allocate(std::max(width, 1), std::max(height, 1))) return image;
    std::fill_n(image->m_Block.pixels, (size_t)image->m_Width * image->m_Height, OpaquePixel(colour));
    return image;
}

CBitmap32* CBitmap32::FromBitmap(TBitmap* bitmap, bool keepAlpha, uint8_t removeBackground, uint8_t smooth)
{
    auto* image = new CBitmap32();
    if (bitmap == nullptr) return image;
    const int32_t format = bitmap->GetFormat();
    // With keepAlpha only 32-bit input is taken; without it, 24- or 32-bit input is taken. Any
    // other format gives an empty image.
    if (format != BITMAP_FORMAT_32 && (keepAlpha || format != BITMAP_FORMAT_24)) return image;
    // Refuses a bitmap whose size changed after its image was made, or whose stride is shorter
    // than its width needs.
    if (!bitmap->HoldsRows() || bitmap->m_Stride < Bitmap_RowStride(format, bitmap->GetWidth())) return image;
    if (!image->Allocate(bitmap->GetWidth(), bitmap->GetHeight())) return image;
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (bitmap->Lock(0, &row, &stride) == nullptr || row == nullptr) {
        image->Free();
        return image;
    }
    const int32_t w = image->m_Width;
    uint32_t* out = image->m_Block.pixels;
    for (int32_t y = 0; y < image->m_Height; ++y, row += stride) {
        const uint8_t* p = row;
        if (format == BITMAP_FORMAT_24) {
            for (int32_t x = 0; x < w; ++x, p += 3)
                *out++ = 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
        } else if (keepAlpha) {
            // When alpha is kept, the row's bytes are copied unchanged.
            std::memcpy(out, p, (size_t)w * 4);
            out += w;
        } else {
            for (int32_t x = 0; x < w; ++x, p += 4)
                *out++ = 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
        }
    }
    bitmap->Unlock(row);
    // Smoothing happens only together with background removal, and only when both values are
    // exactly 1.
    if (removeBackground == 1) {
        image->RemoveBackground();
        if (smooth == 1) image->SmoothEdges();
    }
    return image;
}

CBitmap32* CBitmap32::ConstructFromBitmap24Or32(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth)
{
    return FromBitmap(bitmap, false, removeBackground, smooth);
}

CBitmap32* CBitmap32::ConstructFromBitmap32(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth)
{
    return FromBitmap(bitmap, true, removeBackground, smooth);
}

CBitmap32* CBitmap32::ConstructFromBitmap(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth)
{
    return FromBitmap(bitmap, false, removeBackground, smooth);
}

CBitmap32* CBitmap32::ConstructFromBitmapChoice(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth,
                                                uint8_t keepAlpha)
{
    return keepAlpha == 1 ? ConstructFromBitmap32(bitmap, removeBackground, smooth)
                          : ConstructFromBitmap(bitmap, removeBackground, smooth);
}

// Mixes each of the three low bytes separately; t 0 gives a, t 1 gives b, and the top byte of the
// result is 0. For example, a channel from 0x00 to 0xFF at t 0.5 is 127.5, which rounds to even,
// 128.
uint32_t Bitmap32_LerpColour(uint32_t a, uint32_t b, double t)
{
    uint32_t result = 0;
    for (int k = 0; k < 3; ++k) {
        const double ca = (double)(a >> (8 * k) & 0xFF), cb = (double)(b >> (8 * k) & 0xFF);
        // The default rounding mode rounds halves to even.
        const long v = std::lrint(ca * (1.0 - t) + cb * t);
        result |= ((uint32_t)v & 0xFF) << (8 * k);
    }
    return result;
}

CBitmap32* CBitmap32::ConstructGradient(int32_t width, int32_t height, uint32_t colourA, uint32_t colourB, int32_t kind)
{
    auto* image = new CBitmap32();
    const int32_t w = std::max(width, 1), h = std::max(height, 1);
    if (!image->Allocate(w, h)) return image;
    uint32_t* px = image->m_Block.pixels;
    // g is half the shorter side, which is the distance from an edge to the centre and the scale
    // for kinds 2 and 3.
    const double g = std::min(w, h) / 2.0;
    auto colourAt = [&](double t) { return OpaquePixel(Bitmap32_LerpColour(colourA, colourB, t)); };
    if (kind == 3) {
        // Ever smaller ellipses, nearer to colour b, painted over larger ones.
        std::fill_n(px, (size_t)w * h, OpaquePixel(colourA & 0xFFFFFF));
        // Ellipse i is inset i pixels on each side and painted with t = i / g. For example, a 10 x
        // 6 image has g 3, so ellipses 0, 1 and 2 use t 0, 1/3 and 2/3.
        for (int32_t i = 0; i < g; ++i) {
            const uint32_t c = colourAt(i / g);
            const double rx = (w - 2.0 * i) / 2.0, ry = (h - 2.0 * i) / 2.0;
            for (int32_t y = i; y <= h - 1 - i; ++y)
                for (int32_t x = i; x <= w - 1 - i; ++x) {
                    const double dx = x - w / 2.0, dy = y - h / 2.0;
                    if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0) px[(int64_t)y * w + x] = c;
                }
        }
        return image;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double t;
            // Kinds 0 and 1 run from a at the left or top edge towards b. Kind 2 grows with the
            // distance to the nearest edge, and kinds 4 and 5 peak at the middle column or row.
            // Any other kind paints opaque black.
            switch (kind) {
            case 0: t = (double)x / w; break;
            case 1: t = (double)y / h; break;
            case 2: t = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)) / g; break;
            case 4: t = std::min(x, w - 1 - x) / (w / 2.0); break;
            case 5: t = std::min(y, h - 1 - y) / (h / 2.0); break;
            default: px[(int64_t)y * w + x] = 0xFF000000u; continue;
            }
            px[(int64_t)y * w + x] = colourAt(t);
        }
    return image;
}

void CBitmap32::Resize(int32_t width, int32_t height)
{
    // Does nothing for an invalid image, an unchanged size or a target below 1 x 1.
    if (!m_Valid || (width == m_Width && height == m_Height) || width < 1 || height < 1) return;
    const int64_t bytes = (int64_t)width * height * 4;
    if (bytes > MAX_BLOCK) return;
    auto* out = static_cast<uint32_t*>(MemoryManager_Alloc(bytes));
    for (int32_t y = 0; y < height; ++y) {
        // Uses nearest neighbour, rounding down: target (x, y) takes source (W*x/width,
        // H*y/height). For example, halving width 4 to 2 takes columns 0 and 2.
        const int64_t sy = (int64_t)m_Height * y / height;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t sx = (int64_t)m_Width * x / width;
            out[(int64_t)y * width + x] = m_Block.pixels[sy * m_Width + sx];
        }
    }
    MemoryManager_Free(m_Block.pixels);
    m_Block.pixels = out;
    m_Block.byteSize = (int32_t)bytes;
    m_Width = width;
    m_Height = height;
}

int32_t* CBitmap32::GetOpaqueBounds() const
{
    // The caller owns the 16-byte box (x0, y0, x1, y1) from the memory manager. For an image with
    // no pixel of nonzero alpha, the box stays (width-1, height-1, 0, 0).
    auto* box = static_cast<int32_t*>(MemoryManager_Alloc(16));
    if (!m_Valid || m_Block.pixels == nullptr || m_Width < 1 || m_Height < 1) return box;
    box[0] = m_Width - 1;
    box[1] = m_Height - 1;
    const uint32_t* p = m_Block.pixels;
    for (int32_t y = 0; y < m_Height; ++y)
        for (int32_t x = 0; x < m_Width; ++x)
            if (*p++ >> 24) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
    return box;
}

TBitmap* CBitmap32::ToTBitmap() const
{
    // Null when there is no image, or when Lock cannot make the new bitmap's block.
    if (!m_Valid || m_Block.pixels == nullptr) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(m_Width);
    bitmap->SetHeight(m_Height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (bitmap->Lock(0, &row, &stride) == nullptr) {
        delete bitmap;
        return nullptr;
    }
    const uint32_t* p = m_Block.pixels;
    for (int32_t y = 0; y < m_Height; ++y, row += stride) {
        uint8_t* out = row;
        for (int32_t x = 0; x < m_Width; ++x, out += 4) {
            const uint32_t c = *p++;
            out[0] = (uint8_t)(c >> 16);
            out[1] = (uint8_t)(c >> 8);
            out[2] = (uint8_t)c;
            out[3] = (uint8_t)(c >> 24);
        }
    }
    bitmap->Unlock(row);
    return bitmap;
}

void CBitmap32::RemoveBackground()
{
    if (!m_Valid || m_Block.pixels == nullptr || m_Width < 1 || m_Height < 1) return;
    uint32_t* p = m_Block.pixels;
    // The key is the bottom-left pixel's RGB. Every pixel of exactly that RGB gets alpha 0 but
    // keeps its colour bits.
    const uint32_t key = p[(int64_t)(m_Height - 1) * m_Width] & 0xFFFFFF;
    const int64_t n = (int64_t)m_Width * m_Height;
    for (int64_t i = 0; i < n; ++i)
        if ((p[i] & 0xFFFFFF) == key) p[i] &= 0xFFFFFF;
    // Afterwards, transparent pixels next to an opaque one take that neighbour's colour.
    Bitmap32_BleedColour(this);
}

void Bitmap32_BleedColour(CBitmap32* image)
{
    if (image == nullptr || !image->m_Valid || image->m_Block.pixels == nullptr) return;
    const int32_t w = image->m_Width, h = image->m_Height;
    uint32_t* p = image->m_Block.pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& c = p[(int64_t)y * w + x];
            // Only fully transparent pixels change, each taking the RGB of its first opaque
            // 4-neighbour in the order left, right, up, down, with alpha staying 0. The pass works
            // in place, so a pixel filled in this pass still has alpha 0 and spreads nothing
            // further.
            if (c >> 24) continue;
            const int32_t nx[4] = {x - 1, x + 1, x, x};
            const int32_t ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
                const uint32_t n = p[(int64_t)ny[k] * w + nx[k]];
                if (n >> 24) {
                    c = n & 0xFFFFFF;
                    break;
                }
            }
        }
}

void CBitmap32::SmoothEdges()
{
    if (!m_Valid || m_Block.pixels == nullptr) return;
    const int32_t w = m_Width, h = m_Height;
    uint32_t* p = m_Block.pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // For each fully transparent pixel, every pixel of its 3 x 3 block (clipped at the
            // edges) with alpha at least 0x20 loses 0x20 of alpha. A pixel beside two transparent
            // ones loses it twice, so 0xFF becomes 0xBF.
            if (p[(int64_t)y * w + x] >> 24) continue;
            for (int32_t yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
                for (int32_t xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
                    uint32_t& c = p[(int64_t)yy * w + xx];
                    if ((c >> 24) >= 0x20) c -= 0x20000000u;
                }
        }
}

void CBitmap32::AlphaFromIntensity(const CBitmap32* other)
{
    if (!m_Valid || other == nullptr || !other->m_Valid || m_Block.pixels == nullptr || other->m_Block.pixels == nullptr)
        return;
    // Only the overlap of the two images changes. Each alpha becomes the smaller of its own alpha
    // and the mean of the other pixel's three colour bytes. For example, other 0x00306090 gives
    // (0x30 + 0x60 + 0x90) / 3 = 0x60.
    const int32_t w = std::min(m_Width, other->m_Width), h = std::min(m_Height, other->m_Height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& c = m_Block.pixels[(int64_t)y * m_Width + x];
            const uint32_t o = other->m_Block.pixels[(int64_t)y * other->m_Width + x];
            const uint32_t mean = ((o >> 16 & 0xFF) + (o >> 8 & 0xFF) + (o & 0xFF)) / 3;
            const uint32_t alpha = std::min(c >> 24, mean);
            c = alpha << 24 | (c & 0xFFFFFF);
        }
}
