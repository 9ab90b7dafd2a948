/*
 * Checks CBitmap32, an image of 32-bit pixels that reads back row-major as 0xAARRGGBB values. Most
 * tests build a TBitmap of format 6 or 7 with MakeBitmap and turn it into a CBitmap32 through one
 * of the Construct functions. They then compare the array from Pixels, or check the invalid state:
 * m_Valid false and null pixels. Colours given as script colours are 0xBBGGRR, so filled and
 * gradient images swap red and blue, and in these cases they come out with alpha 0xFF. Each image
 * is owned by a unique_ptr, and bounds arrays are released with MemoryManager_Free.
 */
#include "base/Bitmap32.h"
#include "base/Bitmap.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Image = std::unique_ptr<CBitmap32>;

// A TBitmap of format 6 or 7 whose pixel (x, y) is px[y * w + x] as
// 0x??RRGGBB (format 6 drops the top byte).
std::unique_ptr<TBitmap> MakeBitmap(int32_t format, int32_t w, int32_t h, const std::vector<uint32_t>& px)
{
    // The first bpp bytes of each value's memory go into the pixel, so on a little-endian host a
    // pixel is stored blue, green, red and, for format 7, alpha. The row pointer advances by the
    // bitmap's padded stride.
    std::unique_ptr<TBitmap> b(TBitmap_Create());
    b->SetFormat(format);
    b->SetWidth(w);
    b->SetHeight(h);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    b->Lock(0, &row, &stride);
    const int bpp = format == 6 ? 3 : 4;
    for (int y = 0; y < h; ++y, row += stride)
        for (int x = 0; x < w; ++x) std::memcpy(row + x * bpp, &px[(size_t)y * w + x], (size_t)bpp);
    return b;
}

std::vector<uint32_t> Pixels(const CBitmap32& image)
{
    // Copies width times height pixels from the image's array in row order.
    return std::vector<uint32_t>(image.GetPixels(), image.GetPixels() + (size_t)image.GetWidth() * image.GetHeight());
}

TEST(Bitmap32, FilledImagesTakeAtLeastOnePixel)
{
    // Width 0 and height -5 still make one pixel. Colour 0x123456 (red 0x56, blue 0x12) becomes
    // 0xFF563412, and a 3 x 2 image has byteSize 3 * 2 * 4 = 24.
    const struct {
        int32_t w, h;
        uint32_t colour, pixel;
        int32_t ew, eh;
    } cases[] = {
        {0, -5, 0x0000FF, 0xFFFF0000u, 1, 1},
        {3, 2, 0x123456, 0xFF563412u, 3, 2},
        {1, 1, 0xFF000000u | 0xFF0000, 0xFF0000FFu, 1, 1}, // the top byte of a script colour is ignored
    };
    for (const auto& c : cases) {
        Image img(CBitmap32::ConstructFilled(c.w, c.h, c.colour));
        ASSERT_TRUE(img->m_Valid);
        EXPECT_EQ(img->GetWidth(), c.ew);
        EXPECT_EQ(img->GetHeight(), c.eh);
        EXPECT_EQ(img->GetPixelBlock()->byteSize, c.ew * c.eh * 4);
        for (uint32_t p : Pixels(*img)) EXPECT_EQ(p, c.pixel);
    }
}

TEST(Bitmap32, SubImagesMustLieInsideTheSource)
{
    // The source is 10 x 10 and pixel i holds i with full alpha, so every sub-image pixel can be
    // traced back to its place.
    std::vector<uint32_t> px(100);
    for (int i = 0; i < 100; ++i) px[i] = 0xFF000000u | (uint32_t)i;
    auto bmp = MakeBitmap(7, 10, 10, px);
    Image src(CBitmap32::ConstructFromBitmap32(bmp.get(), 0, 0));
    // A rectangle is taken only when it lies wholly inside the source. x 8 with width 3 reaches
    // column 11 and is refused, while x 7 ends at 10 and is kept. Negative origins, zero sizes, y
    // 9 with height 2, and x 0x7FFFFFFF, whose sum with the width overflows, are all refused.
    const struct {
        int32_t x, y, w, h;
        bool valid;
    } cases[] = {{8, 0, 3, 1, false}, {7, 0, 3, 1, true},  {0, 0, 10, 10, true}, {-1, 0, 2, 2, false},
                 {0, -1, 2, 2, false}, {0, 0, 0, 1, false}, {0, 0, 1, 0, false},  {0, 9, 1, 2, false},
                 {9, 9, 1, 1, true},  {0x7FFFFFFF, 0, 2, 1, false}};
    for (const auto& c : cases) {
        Image sub(CBitmap32::ConstructSubImage(src.get(), c.x, c.y, c.w, c.h));
        EXPECT_EQ(sub->m_Valid != 0, c.valid) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        if (!c.valid) {
            EXPECT_EQ(sub->GetPixels(), nullptr);
            continue;
        }
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(sub->GetPixels()[y * c.w + x], px[(size_t)(c.y + y) * 10 + c.x + x]);
    }
    // A null source still yields an image object, marked invalid, because the result is read
    // directly.
    Image fromInvalid(CBitmap32::ConstructSubImage(nullptr, 0, 0, 1, 1));
    EXPECT_FALSE(fromInvalid->m_Valid);
}

TEST(Bitmap32, ReadsTwentyFourAndThirtyTwoBitBitmaps)
{
    // Alphas 0x80, 0x00 and 0xFF show which readers keep alpha. The 24-bit reader and
    // ConstructFromBitmap force 0xFF, ConstructFromBitmap32 and choice 1 keep it, and choice 0 on
    // the 24-bit bitmap gives opaque pixels.
    const std::vector<uint32_t> px = {0x80112233u, 0x00445566u, 0xFF778899u};
    auto b24 = MakeBitmap(6, 3, 1, px);
    auto b32 = MakeBitmap(7, 3, 1, px);
    struct Case {
        const char* what;
        Image img;
        std::vector<uint32_t> expect;
    };
    Case cases[] = {
        {"24 opaque", Image(CBitmap32::ConstructFromBitmap24Or32(b24.get(), 0, 0)),
         {0xFF112233u, 0xFF445566u, 0xFF778899u}},
        {"32 opaque", Image(CBitmap32::ConstructFromBitmap(b32.get(), 0, 0)), {0xFF112233u, 0xFF445566u, 0xFF778899u}},
        {"32 alpha kept", Image(CBitmap32::ConstructFromBitmap32(b32.get(), 0, 0)), px},
        {"choice keep", Image(CBitmap32::ConstructFromBitmapChoice(b32.get(), 0, 0, 1)), px},
        {"choice opaque", Image(CBitmap32::ConstructFromBitmapChoice(b24.get(), 0, 0, 0)),
         {0xFF112233u, 0xFF445566u, 0xFF778899u}},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.img->m_Valid) << c.what;
        EXPECT_EQ(Pixels(*c.img), c.expect) << c.what;
    }
    // Formats that are not read give invalid images.
    Image a(CBitmap32::ConstructFromBitmap32(b24.get(), 0, 0));
    EXPECT_FALSE(a->m_Valid);
    std::unique_ptr<TBitmap> b8(TBitmap_Create());
    // Format 3 is the 8-bit format, which ConstructFromBitmap does not read.
    b8->SetFormat(3), b8->SetWidth(2), b8->SetHeight(2);
    Image c(CBitmap32::ConstructFromBitmap(b8.get(), 0, 0));
    EXPECT_FALSE(c->m_Valid);
    Image d(CBitmap32::ConstructFromBitmap(nullptr, 0, 0));
    EXPECT_FALSE(d->m_Valid);
    // A bitmap resized after its image was made is refused, not overrun.
    auto grown = MakeBitmap(7, 2, 2, {1, 2, 3, 4});
    // Growing the height after Lock leaves the held image far smaller than 2 x 50 pixels.
    grown->SetHeight(50);
    Image e(CBitmap32::ConstructFromBitmap32(grown.get(), 0, 0));
    EXPECT_FALSE(e->m_Valid);
}

TEST(Bitmap32, RemovingTheBackgroundKeysAndBleeds)
{
    const uint32_t M = 0xFF00FF, R = 0xFF0000, G = 0x00FF00;
    // 3 x 3, bottom-left magenta.
    const std::vector<uint32_t> px = {M, R, M, /**/ M, M, G, /**/ M, M, M};
    auto bmp = MakeBitmap(6, 3, 3, px);
    // The second argument 1 turns keying on, and here the key is magenta. Each magenta pixel gets
    // alpha 0 and takes the colour of its first opaque neighbour: (0,0) takes R from its right,
    // (2,0) takes R from its left, and (2,2) takes G from above. (0,2) and (1,2) have only keyed
    // neighbours and stay magenta.
    Image img(CBitmap32::ConstructFromBitmap(bmp.get(), 1, 0));
    ASSERT_TRUE(img->m_Valid);
    const auto out = Pixels(*img);
    // Row-major bleeding: left, right, above, below, opaque neighbours only.
    const std::vector<uint32_t> expect = {
        R,           0xFF000000u | R, R,          //
        0x000000u | M, G,               0xFF000000u | G, // (0,1) has no opaque neighbour; (1,1) takes (2,1)
        M,           M,               G,
    };
    EXPECT_EQ(out, expect);

    // Remove-background 0 with smooth 1 leaves the image as it is.
    Image same(CBitmap32::ConstructFromBitmap(bmp.get(), 0, 1));
    // Every pixel is opaque, so smoothing finds no transparent neighbour and each pixel keeps its
    // colour, with alpha set to 0xFF.
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(same->GetPixels()[i], 0xFF000000u | px[i]);
}

TEST(Bitmap32, SmoothingLowersAlphaOncePerTransparentNeighbour)
{
    // 3 x 1: transparent, opaque, transparent.
    auto bmp = MakeBitmap(7, 3, 1, {0x00000000u, 0xFF123456u, 0x00000000u});
    Image img(CBitmap32::ConstructFromBitmap32(bmp.get(), 0, 0));
    // The centre has two transparent neighbours and loses 0x20 of alpha for each: 0xFF - 0x40 =
    // 0xBF.
    img->SmoothEdges();
    EXPECT_EQ(img->GetPixels()[1], 0xBF123456u);
    // Pixels at or below 0x1F are left; one brought to 0 counts as transparent.
    auto bmp2 = MakeBitmap(7, 3, 1, {0x00000000u, 0x20000001u, 0x25000002u});
    Image img2(CBitmap32::ConstructFromBitmap32(bmp2.get(), 0, 0));
    // Pixels are handled left to right and see earlier results. (1,0) drops from 0x20 to 0 for its
    // one transparent neighbour, and (2,0) then drops from 0x25 to 0x05.
    img2->SmoothEdges();
    EXPECT_EQ(img2->GetPixels()[1], 0x00000001u);
    EXPECT_EQ(img2->GetPixels()[2], 0x05000002u); // once from (1,0) turned transparent
    // Keying with smoothing runs both.
    auto bmp3 = MakeBitmap(6, 2, 1, {0x00FF00, 0x112233});
    // Keying makes (0,0) transparent with (1,0)'s colour. Smoothing then takes 0x20 from (1,0):
    // 0xFF - 0x20 = 0xDF.
    Image img3(CBitmap32::ConstructFromBitmap(bmp3.get(), 1, 1));
    EXPECT_EQ(img3->GetPixels()[0], 0x00112233u);
    EXPECT_EQ(img3->GetPixels()[1], 0xDF112233u);
}

TEST(Bitmap32, ResizeIsNearestNeighbour)
{
    auto bmp = MakeBitmap(7, 2, 2, {1, 2, 3, 4});
    Image img(CBitmap32::ConstructFromBitmap32(bmp.get(), 0, 0));
    // Each source pixel fills a 2 x 2 block, and byteSize becomes 4 * 4 * 4 = 64. Shrinking to 1 x
    // 1 keeps the top-left pixel.
    img->Resize(4, 4);
    EXPECT_EQ(img->GetPixelBlock()->byteSize, 64);
    EXPECT_EQ(Pixels(*img), std::vector<uint32_t>({1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    img->Resize(1, 1);
    EXPECT_EQ(Pixels(*img), std::vector<uint32_t>({1}));
    img->Resize(0, 3); // refused
    EXPECT_EQ(img->GetWidth(), 1);
    CBitmap32 invalid;
    // An image without pixels still has none after a resize.
    invalid.Resize(3, 3);
    EXPECT_EQ(invalid.GetPixels(), nullptr);
}

TEST(Bitmap32, OpaqueBounds)
{
    // Boxes are {left, top, right, bottom}. Any alpha above 0 counts as opaque, so a centre pixel
    // with alpha 1 gives {1,1,1,1}. With no opaque pixel the box comes back inverted as {w-1, h-1,
    // 0, 0}.
    struct Case {
        int32_t w, h;
        std::vector<uint32_t> px;
        int32_t box[4];
    } cases[] = {
        {5, 4, std::vector<uint32_t>(20, 0x00FFFFFF), {4, 3, 0, 0}},
        {3, 3, {0, 0, 0, 0, 0x01000000u, 0, 0, 0, 0}, {1, 1, 1, 1}},
        {3, 2, {0, 0, 0xFF000000u, 0xFF000000u, 0, 0}, {0, 0, 2, 1}},
    };
    for (const auto& c : cases) {
        auto bmp = MakeBitmap(7, c.w, c.h, c.px);
        Image img(CBitmap32::ConstructFromBitmap32(bmp.get(), 0, 0));
        int32_t* box = img->GetOpaqueBounds();
        EXPECT_EQ(std::vector<int32_t>(box, box + 4), std::vector<int32_t>(c.box, c.box + 4));
        // The caller owns the returned array and releases it with MemoryManager_Free.
        MemoryManager_Free(box);
    }
    CBitmap32 invalid;
    int32_t* box = invalid.GetOpaqueBounds();
    // An invalid image still returns an array, with all four values 0.
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), std::vector<int32_t>(4, 0));
    MemoryManager_Free(box);
}

TEST(Bitmap32, AlphaFromIntensityOverTheCommonArea)
{
    auto a = MakeBitmap(7, 2, 1, {0xFF102030u, 0x10FFFFFFu});
    auto b = MakeBitmap(7, 1, 1, {0x00030609u}); // mean 6
    Image img(CBitmap32::ConstructFromBitmap32(a.get(), 0, 0));
    Image other(CBitmap32::ConstructFromBitmap32(b.get(), 0, 0));
    // The common area is 1 x 1, so only pixel 0 gets a new alpha: the mean of other's red, green
    // and blue, (3 + 6 + 9) / 3 = 6. Pixel 1 keeps alpha 0x10.
    img->AlphaFromIntensity(other.get());
    EXPECT_EQ(img->GetPixels()[0], 0x06102030u);
    EXPECT_EQ(img->GetPixels()[1], 0x10FFFFFFu);
}

TEST(Bitmap32, ToTBitmapWritesRedGreenBlueAlpha)
{
    auto src = MakeBitmap(7, 3, 1, {0x80112233u, 0x00445566u, 0xFF778899u});
    Image img(CBitmap32::ConstructFromBitmap32(src.get(), 0, 0));
    std::unique_ptr<TBitmap> out(img->ToTBitmap());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetFormat(), 7);
    EXPECT_EQ(out->GetWidth(), 3);
    uint8_t* row = nullptr;
    out->Lock(0, &row, nullptr);
    // Pixel 0x80112233 comes out as bytes 11 22 33 80: red, green, blue, alpha. MakeBitmap stores
    // the same value blue first, so the order differs.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 12),
              std::vector<uint8_t>({0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0x00, 0x77, 0x88, 0x99, 0xFF}));
    CBitmap32 invalid;
    // An invalid image gives no TBitmap.
    EXPECT_EQ(invalid.ToTBitmap(), nullptr);
}

TEST(Bitmap32, CopiesAreIndependent)
{
    Image a(CBitmap32::ConstructFilled(2, 2, 0x0000FF));
    Image b(CBitmap32::CopyConstruct(a.get()));
    ASSERT_TRUE(b->m_Valid);
    // Writing to the copy leaves the original's 0xFFFF0000 in place, so the copy has pixels of its
    // own.
    b->GetPixels()[0] = 7;
    EXPECT_EQ(a->GetPixels()[0], 0xFFFF0000u);
    CBitmap32 invalid;
    // A copy of an image without pixels keeps its width and height but stays invalid, with null
    // pixels.
    invalid.m_Width = 4, invalid.m_Height = 3;
    Image c(CBitmap32::CopyConstruct(&invalid));
    EXPECT_FALSE(c->m_Valid);
    EXPECT_EQ(c->GetWidth(), 4);
    EXPECT_EQ(c->GetPixels(), nullptr);
    b->Assign(a.get());
    EXPECT_EQ(b->GetPixels()[0], 0xFFFF0000u);
    // Assigning an image to itself must leave its pixels intact.
    b->Assign(b.get());
    EXPECT_EQ(b->GetPixels()[0], 0xFFFF0000u);
}

TEST(Bitmap32, LerpRoundsHalvesToEven)
{
    // Each channel moves from a towards b by t and rounds halves to even. 0.25 of 255 is 63.75,
    // giving 0x40; 0.5 is 127.5, giving 128; 1 to 2 at 0.5 is 1.5, giving 2; 2 to 3 is 2.5, giving
    // 2. The top byte of a and b is dropped from the result.
    const struct {
        uint32_t a, b;
        double t;
        uint32_t expect;
    } cases[] = {
        {0x000000, 0xFFFFFF, 0.25, 0x404040}, {0x000000, 0xFFFFFF, 0.5, 0x808080},
        {0x000000, 0xFFFFFF, 0.75, 0xBFBFBF}, {0x000001, 0x000002, 0.5, 0x000002},
        {0x000003, 0x000004, 0.5, 0x000004},  {0x000002, 0x000003, 0.5, 0x000002},
        {0xFF123456, 0x00123456, 0.3, 0x123456}, {0x0000FF, 0xFF0000, 0.0, 0x0000FF},
        {0x0000FF, 0xFF0000, 1.0, 0xFF0000},
    };
    for (const auto& c : cases) EXPECT_EQ(Bitmap32_LerpColour(c.a, c.b, c.t), c.expect) << c.t;
}

// Kinds used here: 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double horizontal and 5
// double vertical. A horizontal gradient of width 4 steps t by 1/4 from 0, so its last pixel sits
// 0.75 of the way, at 191, and the end colour itself is not reached.
TEST(Bitmap32, Gradients)
{
    // Horizontal, black to white: 0, 64, 128, 191.
    Image h(CBitmap32::ConstructGradient(4, 1, 0x000000, 0xFFFFFF, 0));
    EXPECT_EQ(Pixels(*h), std::vector<uint32_t>({0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFBFBFBFu}));
    // Vertical from red (script 0x0000FF) to blue: the pixels hold red in bits 16-23.
    Image v(CBitmap32::ConstructGradient(1, 2, 0x0000FF, 0xFF0000, 1));
    EXPECT_EQ(Pixels(*v), std::vector<uint32_t>({0xFFFF0000u, 0xFF800080u}));
    // Rectangle: 0 on the border, 1 / g inside (g = 1.5 for 3 x 3).
    Image r(CBitmap32::ConstructGradient(3, 3, 0x000000, 0x0000FF, 2));
    EXPECT_EQ(r->GetPixels()[0], 0xFF000000u);
    EXPECT_EQ(r->GetPixels()[4], 0xFFAA0000u); // 255 / 1.5 = 170
    // Double horizontal of width 4: t = 0, 0.5, 0.5, 0.
    Image dh(CBitmap32::ConstructGradient(4, 1, 0x000000, 0xFFFFFF, 4));
    EXPECT_EQ(Pixels(*dh), std::vector<uint32_t>({0xFF000000u, 0xFF808080u, 0xFF808080u, 0xFF000000u}));
    // A double vertical gradient of height 4 gives the same values down its column as the double
    // horizontal one gives across its row.
    Image dv(CBitmap32::ConstructGradient(1, 4, 0x000000, 0xFFFFFF, 5));
    EXPECT_EQ(Pixels(*dv), Pixels(*dh));
    // An unknown kind is black; sizes below 1 count as 1.
    Image none(CBitmap32::ConstructGradient(0, 0, 0x123456, 0xFFFFFF, 9));
    EXPECT_EQ(Pixels(*none), std::vector<uint32_t>({0xFF000000u}));
    // Ellipse of 4 x 4: corners keep colour a, the centre is painted last.
    Image e(CBitmap32::ConstructGradient(4, 4, 0x000000, 0xFFFFFF, 3));
    EXPECT_EQ(e->GetPixels()[0], 0xFF000000u);
    EXPECT_EQ(e->GetPixels()[2 * 4 + 2], 0xFF808080u); // i = 1: t = 1 / 2
    EXPECT_EQ(e->GetPixels()[2 * 4 + 0], 0xFF000000u); // on the first ellipse, t = 0
}

} // namespace
