/*
 * Tests TBitmap and its helpers: the format number chosen from a bit count, and row strides padded
 * to four bytes. They also cover the in-memory block Lock builds, with a 52-byte header before the
 * pixels, the BMP reader LoadFromStream, Assign, BitmapLoader and Attach. File tests build a BMP
 * with MakeBmp, wrap it in a CStream from StreamOf and inspect the bitmap's fields. Read images
 * are stored top row first, and 8-bit ones are expanded to 32 bits through their colour table.
 * Input the reader rejects leaves m_pImage null and m_ImageSize 0, even in a bitmap that already
 * held an image.
 */
#include "base/Bitmap.h"
#include "base/MemoryManager.h"
#include "base/Stream.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each field is written by copying the value's bytes, which matches the little-endian BMP layout
// on a little-endian host.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); }
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(&v[at], &x, 2); }

// A BMP file: 14-byte file header, 40-byte info header, the palette, then the
// rows as given (already in file order, i.e. bottom row first, padded).
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& rows,
                             const std::vector<uint8_t>& palette = {})
{
    // Pixels start after the 14-byte file header, the 40-byte info header and the palette. Width
    // goes at byte 18, height at 22, planes at 26 and bit count at 28, while compression at 30 and
    // the colour counts stay 0.
    const size_t offset = 54 + palette.size();
    std::vector<uint8_t> f(offset + rows.size());
    f[0] = 'B', f[1] = 'M';
    Put32(f, 2, (uint32_t)f.size());
    Put32(f, 10, (uint32_t)offset);
    Put32(f, 14, 40);
    Put32(f, 18, (uint32_t)width);
    Put32(f, 22, (uint32_t)height);
    Put16(f, 26, 1);
    Put16(f, 28, bits);
    if (!palette.empty()) std::memcpy(f.data() + 54, palette.data(), palette.size());
    if (!rows.empty()) std::memcpy(f.data() + offset, rows.data(), rows.size());
    return f;
}

std::unique_ptr<CStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    // The stream is rewound after writing so the reader starts at the signature. An empty vector
    // gives an empty stream.
    auto s = std::make_unique<CStream>(0);
    if (!bytes.empty()) s->Write(bytes.data(), (int64_t)bytes.size());
    s->SetPosition(0);
    return s;
}

// Reads column x of row y as one 32-bit value through Lock, so it suits only formats of four bytes
// per pixel.
uint32_t Pixel32(TBitmap& b, int x, int y)
{
    uint8_t* row = nullptr;
    b.Lock(y, &row, nullptr);
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

TEST(Bitmap, FormatsAndRowStrides)
{
    // Bit counts 1, 4, 8, 15, 16, 24 and 32 map to formats 1 to 7, and any other count (0, 2 or 48
    // here) falls back to 7.
    const struct {
        int32_t bits, format;
    } formats[] = {{1, 1}, {4, 2}, {8, 3}, {15, 4}, {16, 5}, {24, 6}, {32, 7}, {0, 7}, {2, 7}, {48, 7}};
    for (const auto& c : formats) EXPECT_EQ(Bitmap_FormatFromBitCount(c.bits), c.format) << c.bits;

    // The stride is the bits of one row rounded up to whole 4-byte words. Format 1 at width 33
    // needs 33 bits, or 5 bytes, so 8. Format 2 at width 9 needs 36 bits, also 8. Format 4 at
    // width 3 needs 6 bytes, so 8. Width 0, a negative width, and 0x40000000 pixels of 4 bytes,
    // too many for an int32 stride, all give 0.
    const struct {
        int32_t format, width, stride;
    } strides[] = {
        {6, 3, 12}, {7, 3, 12}, {3, 3, 4},  {1, 1, 4},   {1, 32, 4}, {1, 33, 8},  {2, 9, 8},
        {4, 3, 8},  {5, 2, 4},  {6, 1, 4},  {6, 4, 12},  {7, 0, 0},  {6, -3, 0},  {7, 0x40000000, 0},
    };
    for (const auto& c : strides) {
        TBitmap b;
        b.SetFormat(c.format);
        b.SetWidth(c.width);
        b.SetHeight(2);
        EXPECT_EQ(b.m_Stride, c.stride) << "format " << c.format << " width " << c.width;
    }
}

TEST(Bitmap, LockMakesAClearedImageBehindTheHeader)
{
    // A new bitmap is format 7, with width 0 and no flags.
    std::unique_ptr<TBitmap> b(TBitmap_Create());
    EXPECT_EQ(b->GetFormat(), 7);
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetFlags(), 0);
    b->SetFormat(7);
    b->SetWidth(4);
    b->SetHeight(4);
    uint8_t* row2 = nullptr;
    int32_t stride = 0;
    // At 4 x 4 with 4 bytes per pixel, the pixels take 64 bytes after a 52-byte header, 116 in
    // all. Row 2 starts 2 * 16 = 32 bytes in, and the header's offset field at byte 8 holds 52.
    uint8_t* pixels = b->Lock(2, &row2, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(b->m_ImageSize, 116);
    EXPECT_EQ(pixels, b->m_pImage + 52);
    EXPECT_EQ(row2, pixels + 32);
    EXPECT_EQ(stride, 16);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(pixels[i], 0);
    int32_t offset;
    std::memcpy(&offset, b->m_pImage + 8, 4);
    EXPECT_EQ(offset, 52);
    // A second lock returns the same image; null addresses are allowed.
    EXPECT_EQ(b->Lock(0, nullptr, nullptr), pixels);
    b->Unlock(pixels);
    b->Clear();
    EXPECT_EQ(b->m_pImage, nullptr);
}

// A single row of 0x20000000 * 4 bytes and an image of 40000 * 40000 * 4, about 6.4 billion bytes,
// both make Lock return null instead of allocating.
TEST(Bitmap, LockRefusesAnImageTooLargeForMemory)
{
    TBitmap b;
    b.SetFormat(7);
    b.SetWidth(0x20000000); // a row of 2 GB
    b.SetHeight(1);
    EXPECT_EQ(b.Lock(0, nullptr, nullptr), nullptr);
    b.SetWidth(40000);
    b.SetHeight(40000);
    EXPECT_EQ(b.Lock(0, nullptr, nullptr), nullptr);
}

TEST(Bitmap, Reads24BitFilesTopRowFirst)
{
    // 2 x 2, 24-bit: rows of 6 bytes padded to 8; file rows bottom first.
    const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, /* bottom */ 7, 8, 9, 10, 11, 12, 0, 0 /* top */};
    // The file's last row is the image's top, so row 0 holds 7 to 12 and the row one 8-byte stride
    // below it holds 1 to 6.
    auto s = StreamOf(MakeBmp(2, 2, 24, rows));
    TBitmap b;
    b.LoadFromStream(s.get());
    ASSERT_NE(b.m_pImage, nullptr);
    EXPECT_EQ(b.GetFormat(), 6);
    EXPECT_EQ(b.m_Stride, 8);
    EXPECT_EQ(b.GetWidth(), 2);
    EXPECT_EQ(b.GetHeight(), 2);
    uint8_t* row0 = nullptr;
    b.Lock(0, &row0, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 6), std::vector<uint8_t>({7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(std::vector<uint8_t>(row0 + 8, row0 + 14), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
}

TEST(Bitmap, ReadsOddSizesWithRowPadding)
{
    // 3 x 3 of 24 bits (stride 12) and 1 x 5 of 32 bits; pixel (x, y) of the
    // top-down image holds 10 * y + x in every channel byte.
    const struct {
        int32_t w, h;
        uint16_t bits;
        int32_t stride;
    } cases[] = {{3, 3, 24, 12}, {1, 5, 32, 4}, {5, 1, 24, 16}, {1, 1, 24, 4}};
    for (const auto& c : cases) {
        const int bpp = c.bits / 8;
        // Padding bytes stay 0xEE, and only the first byte of each pixel is checked. Strides: 3 *
        // 3 = 9 bytes rounds to 12, 5 * 3 = 15 to 16, and 1 * 3 = 3 to 4.
        std::vector<uint8_t> rows((size_t)c.stride * c.h, 0xEE);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                std::memset(&rows[(size_t)(c.h - 1 - y) * c.stride + x * bpp], 10 * y + x, bpp);
        auto s = StreamOf(MakeBmp(c.w, c.h, c.bits, rows));
        TBitmap b;
        b.LoadFromStream(s.get());
        ASSERT_NE(b.m_pImage, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(b.m_Stride, c.stride);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* row = nullptr;
                b.Lock(y, &row, nullptr);
                EXPECT_EQ(row[x * bpp], 10 * y + x) << c.w << "x" << c.h << " at " << x << "," << y;
            }
    }
}

TEST(Bitmap, EightBitFilesExpandThroughTheColourTable)
{
    // Palette entries are blue, green, red and a fourth byte. Entry 200 has 77 in its fourth byte,
    // which expansion replaces with 0xFF, so index 200 reads 0xFF030201.
    std::vector<uint8_t> palette(256 * 4, 0);
    palette[200 * 4 + 0] = 1, palette[200 * 4 + 1] = 2, palette[200 * 4 + 2] = 3, palette[200 * 4 + 3] = 77;
    palette[5 * 4 + 0] = 0x10, palette[5 * 4 + 1] = 0x20, palette[5 * 4 + 2] = 0x30;
    // 3 x 2: stride 4. Top row 200, 5, 200; bottom row 5, 5, 5.
    const std::vector<uint8_t> rows = {5, 5, 5, 0, 200, 5, 200, 0};
    auto s = StreamOf(MakeBmp(3, 2, 8, rows, palette));
    TBitmap b;
    b.LoadFromStream(s.get());
    ASSERT_NE(b.m_pImage, nullptr);
    // Expansion gives format 7, a stride of 3 * 4 = 12 bytes, 52 + 24 bytes in all, and a header
    // whose bit count now says 32.
    EXPECT_EQ(b.GetFormat(), 7);
    EXPECT_EQ(b.m_Stride, 12);
    EXPECT_EQ(b.m_ImageSize, 52 + 3 * 2 * 4);
    EXPECT_EQ(b.m_pPixels, b.m_pImage + 52);
    EXPECT_EQ(Pixel32(b, 0, 0), 0xFF030201u);
    EXPECT_EQ(Pixel32(b, 1, 0), 0xFF302010u);
    EXPECT_EQ(Pixel32(b, 2, 0), 0xFF030201u);
    EXPECT_EQ(Pixel32(b, 0, 1), 0xFF302010u);
    uint16_t bits;
    std::memcpy(&bits, b.m_pImage + 26, 2);
    EXPECT_EQ(bits, 32);

    // A colour table shorter than the indices used: missing entries are black.
    std::vector<uint8_t> small(2 * 4, 0x40);
    auto s2 = StreamOf(MakeBmp(1, 1, 8, {255, 0, 0, 0}, small));
    TBitmap b2;
    b2.LoadFromStream(s2.get());
    ASSERT_NE(b2.m_pImage, nullptr);
    // Only the alpha is checked, and it is 0xFF even for an index past the table.
    EXPECT_EQ(Pixel32(b2, 0, 0) >> 24, 0xFFu);
}

// A negative height marks rows stored top first. The height reads back as 2, and row 0 is the
// file's first row, holding 1.
TEST(Bitmap, TopDownFilesKeepTheirRowOrder)
{
    const std::vector<uint8_t> rows = {1, 1, 1, 0, 2, 2, 2, 0};
    auto s = StreamOf(MakeBmp(1, -2, 24, rows));
    TBitmap b;
    b.LoadFromStream(s.get());
    ASSERT_NE(b.m_pImage, nullptr);
    EXPECT_EQ(b.GetHeight(), 2);
    uint8_t* row0 = nullptr;
    b.Lock(0, &row0, nullptr);
    EXPECT_EQ(row0[0], 1);
}

TEST(Bitmap, MalformedFilesLeaveAnEmptyBitmap)
{
    const std::vector<uint8_t> rows(8, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty stream", {}});
    cases.push_back({"not BM", {'P', 'K', 0, 0}});
    cases.push_back({"only the signature", {'B', 'M'}});
    auto cut = MakeBmp(2, 2, 24, rows);
    // 40 bytes stop inside the info header.
    cut.resize(40);
    cases.push_back({"header cut short", cut});
    auto big = MakeBmp(2, 2, 24, rows);
    Put32(big, 22, 1000); // height far beyond the data
    cases.push_back({"rows past the end", big});
    auto wide = MakeBmp(2, 2, 24, rows);
    // A row of 0x7FFFFFFF pixels at 3 bytes each does not fit a row size.
    Put32(wide, 18, 0x7FFFFFFF);
    cases.push_back({"width overflowing the row", wide});
    auto negw = MakeBmp(2, 2, 24, rows);
    Put32(negw, 18, (uint32_t)-2);
    cases.push_back({"negative width", negw});
    auto minh = MakeBmp(2, 2, 24, rows);
    // 0x80000000 read as a signed height cannot be made positive.
    Put32(minh, 22, 0x80000000u);
    cases.push_back({"most negative height", minh});
    auto off = MakeBmp(2, 2, 24, rows);
    // Read as signed, 0xFFFFFFF0 is -16, which points before the file.
    Put32(off, 10, 0xFFFFFFF0u);
    cases.push_back({"pixel offset before the file", off});
    auto off2 = MakeBmp(2, 2, 24, rows);
    // The file is 54 + 16 = 70 bytes, so offset 60 leaves only 10 of the 16 row bytes.
    Put32(off2, 10, 60);
    cases.push_back({"pixel offset leaving too few bytes", off2});
    auto wide8 = MakeBmp(1, 0, 8, {}, std::vector<uint8_t>(8, 0));
    Put32(wide8, 18, 0x46000003u); // no rows, but 32-bit rows too long for memory
    cases.push_back({"8-bit row too long to expand", wide8});
    auto rle = MakeBmp(2, 2, 8, rows, std::vector<uint8_t>(8, 0));
    // A compression field of 1 at byte 30 is refused.
    Put32(rle, 30, 1);
    cases.push_back({"run-length compressed", rle});
    for (const auto& c : cases) {
        auto s = StreamOf(c.bytes);
        TBitmap b;
        b.LoadFromStream(s.get());
        EXPECT_EQ(b.m_pImage, nullptr) << c.what;
        EXPECT_EQ(b.m_ImageSize, 0) << c.what;
    }
    // A failed read also empties a bitmap that held an image.
    TBitmap b;
    b.SetWidth(2), b.SetHeight(2);
    // The image Lock made here is thrown away when the next read fails. A null stream is then
    // passed as well.
    b.Lock(0, nullptr, nullptr);
    auto s = StreamOf(big);
    b.LoadFromStream(s.get());
    EXPECT_EQ(b.m_pImage, nullptr);
    b.LoadFromStream(nullptr);
}

TEST(Bitmap, ImagesWithoutPixelsReadQuickly)
{
    // No columns and a billion rows: nothing to flip or expand.
    for (uint16_t bits : {24, 8}) {
        // Width 0 makes the stride 0, so 2^30 rows hold no bytes. The 8-bit case carries a
        // two-entry palette.
        auto s = StreamOf(MakeBmp(0, 0x40000000, bits, {}, std::vector<uint8_t>(bits == 8 ? 8 : 0, 0)));
        TBitmap b;
        b.LoadFromStream(s.get());
        ASSERT_NE(b.m_pImage, nullptr) << bits;
        EXPECT_EQ(b.GetWidth(), 0);
        EXPECT_EQ(b.m_Stride, 0);
    }
}

TEST(Bitmap, AssignCopiesSizeAndImage)
{
    std::vector<uint8_t> palette(4 * 4, 0);
    palette[4 + 2] = 0x99;
    const std::vector<uint8_t> rows = {1, 0, 0, 0, 0, 0, 0, 0}; // 1 x 2: top index 0, bottom index 1
    auto file24 = MakeBmp(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    auto file8 = MakeBmp(1, 2, 8, rows, palette);
    // For both a 24-bit and an 8-bit file, Assign gives the target a block of its own with the
    // same size, format, stride, pixel offset and pixel bytes.
    for (const auto* file : {&file24, &file8}) {
        auto s = StreamOf(*file);
        TBitmap src;
        src.LoadFromStream(s.get());
        ASSERT_NE(src.m_pImage, nullptr);
        TBitmap dst;
        dst.Assign(&src);
        ASSERT_NE(dst.m_pImage, nullptr);
        EXPECT_NE(dst.m_pImage, src.m_pImage);
        EXPECT_EQ(dst.GetWidth(), src.GetWidth());
        EXPECT_EQ(dst.GetHeight(), src.GetHeight());
        EXPECT_EQ(dst.GetFormat(), src.GetFormat());
        EXPECT_EQ(dst.m_Stride, src.m_Stride);
        EXPECT_EQ(dst.m_pPixels - dst.m_pImage, src.m_pPixels - src.m_pImage);
        EXPECT_EQ(0, std::memcmp(dst.m_pPixels, src.m_pPixels, (size_t)src.m_Stride * src.GetHeight()));
    }
    // A bitmap made in memory copies the same way.
    TBitmap mem;
    mem.SetWidth(3), mem.SetHeight(1);
    uint8_t* p = mem.Lock(0, nullptr, nullptr);
    // Byte 11 is set through the locked image and must show up in the copy's own image.
    p[11] = 0x5A;
    TBitmap copy;
    copy.Assign(&mem);
    EXPECT_EQ(copy.Lock(0, nullptr, nullptr)[11], 0x5A);
    // An empty source empties the target but takes its size.
    TBitmap empty;
    empty.SetWidth(5);
    copy.Assign(&empty);
    EXPECT_EQ(copy.m_pImage, nullptr);
    EXPECT_EQ(copy.GetWidth(), 5);
}

TEST(Bitmap, LoaderHandsOutIndependentCopies)
{
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 0xFFFFFFFF};
    // The loader wraps a 3 x 2 array of 32-bit pixels as one image without frames, so only index 0
    // is valid.
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, 3, 2));
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->HasFrames());
    EXPECT_EQ(loader->GetCount(), 1);
    EXPECT_EQ(loader->CreateBitmap(1), nullptr);
    EXPECT_EQ(loader->CreateBitmap(-1), nullptr);
    // Each CreateBitmap call makes its own block: format 7, stride 3 * 4 = 12, pixels 52 bytes in.
    // Pixel32(2, 1) is the array's last value, so rows keep the array's order.
    std::unique_ptr<TBitmap> a(loader->CreateBitmap(0)), b(loader->CreateBitmap(0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->m_pImage, b->m_pImage);
    EXPECT_EQ(a->GetFormat(), 7);
    EXPECT_EQ(a->GetWidth(), 3);
    EXPECT_EQ(a->GetHeight(), 2);
    EXPECT_EQ(a->m_Stride, 12);
    EXPECT_EQ(a->m_pPixels, a->m_pImage + 52);
    EXPECT_EQ(Pixel32(*a, 2, 1), 0xFFFFFFFFu);
    Pixel32(*a, 0, 0);
    // Writing through a's pixels leaves b's first pixel at 1.
    a->m_pPixels[0] = 99;
    EXPECT_EQ(Pixel32(*b, 0, 0), 1u);
    EXPECT_EQ(Pixel32(*a, 0, 0), 99u);
    // The header of the loader's block.
    int32_t v;
    // At byte 12 the header holds 40, the info header size, and at byte 26 it holds a bit count of
    // 32.
    std::memcpy(&v, a->m_pImage + 12, 4);
    EXPECT_EQ(v, 40);
    uint16_t bits;
    std::memcpy(&bits, a->m_pImage + 26, 2);
    EXPECT_EQ(bits, 32);

    // A negative width, and 65536 * 65536 = 2^32 pixels, both give no loader.
    EXPECT_EQ(BitmapLoader_Create(pixels, -1, 2), nullptr);
    EXPECT_EQ(BitmapLoader_Create(pixels, 0x10000, 0x10000), nullptr);
}

TEST(Bitmap, AttachRefusesABlockSmallerThanItsHeader)
{
    // The block holds the 52-byte header plus 8 bytes. Only the offset field at byte 8 and the
    // width and height at 16 and 20 are set, and Attach must leave the bitmap empty.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(52 + 8));
    int32_t v = 52;
    std::memcpy(block + 8, &v, 4);
    v = 4;
    std::memcpy(block + 16, &v, 4); // 4 x 4 pixels claimed, 2 present
    std::memcpy(block + 20, &v, 4);
    TBitmap b;
    b.Attach(block, 60);
    EXPECT_EQ(b.m_pImage, nullptr);
}

} // namespace
