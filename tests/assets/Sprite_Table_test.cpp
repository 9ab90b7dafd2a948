// The sprite table's run-time operations and the sprite record's box, copy
// and default rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DataFileWriter.h"
#include "SpriteTestSupport.h"
#include "assets/Sprite_Main.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "common/CaptureConsole.h"
#include "base/Async_Queue.h"
#include "base/Value.h"

namespace {

using sprite_test::BitmapSprite;
using sprite_test::MaskRows;

// A data file with one 8 x 8 sprite of four frames on page entries, loaded.
std::vector<uint8_t> LoadOneSprite()
{
    fwpack::Game g;
    fwpack::TexturePage page;
    // The ten fields are copied into all four page entries below, so frames 0 to 2 get identical
    // entries and only frame 3 is changed afterwards.
    int16_t fields[10] = {0, 0, 6, 5, 1, 2, 6, 5, 8, 8};
    std::memcpy(page.fields, fields, sizeof fields);
    g.texturePages = {page, page, page, page};
    g.texturePages[3].fields[4] = 3;  // frame 3's x offset
    fwpack::Sprite s;
    s.name = "spr_player";
    s.width = s.height = 8;
    s.bboxLeft = 1, s.bboxTop = 2, s.bboxRight = 6, s.bboxBottom = 6;
    // Frames 0 to 3 name the four texture page entries in order, giving the sprite four frames.
    s.frames = {0, 1, 2, 3};
    s.maskKind = fwpack::MaskKind::Rectangle;
    g.sprites = {s};
    std::vector<uint8_t> file;
    std::string error;
    // These checks use EXPECT_TRUE, not ASSERT_TRUE, because gtest's fatal assertions can only be
    // used in functions returning void.
    EXPECT_TRUE(fwpack::BuildDataFile(g, &file, &error)) << error;
    size_t body;
    uint32_t length;
    EXPECT_TRUE(fwpack::FindChunk(file, "SPRT", &body, &length));
    // Sprite_Load is handed pointers into these bytes, so every caller keeps the returned vector
    // alive for the rest of its test.
    EXPECT_TRUE(Sprite_Load(file.data() + body, length, file.data(), file.size())) << Sprite_LoadError();
    return file;
}

TEST(SpriteTable, RunTimeSlotsFollowTheFilesAndAFailedAddLeavesNoGap)
{
    std::vector<uint8_t> file = LoadOneSprite();
    // The loaded sprite holds slot 0, so the first empty sprite takes slot 1.
    EXPECT_EQ(Sprite_AddEmpty(), 1);
    // Not in the save area nor among the game's files: no slot is kept.
    EXPECT_EQ(Sprite_Add("no_such_image.png", 1, false, false, false, false, 0, 0), -1);
    // Upper-case schemes are file names, not URLs.
    EXPECT_EQ(Sprite_Add("HTTP://example.invalid/a.png", 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_AddAlpha("no_such_image.png", 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_AddEmpty(), 2);
    // Count and capacity are both 3, so none of the three failed adds grew the table.
    EXPECT_EQ(g_Sprites.count, 3);
    EXPECT_EQ(g_Sprites.capacity, 3);
    // Empty sprites are named "__newsprite" followed by their slot index.
    EXPECT_STREQ(Sprite_GetName(1), "__newsprite1");
    EXPECT_STREQ(Sprite_GetName(2), "__newsprite2");
    EXPECT_EQ(Sprite_Find("__newsprite2"), 2);
    // The record's name pointer and the table's name entry are the same pointer, not two copies of
    // the text.
    EXPECT_EQ(Sprite_Get(2)->m_pName, g_Sprites.names[2]);
    // A URL add gives its slot at once; the sprite has no frames until its
    // download arrives.
    int32_t url = Sprite_Add("https://example.invalid/a.png", 1, false, false, false, false, 0, 0);
    // The URL add takes the next slot, 3, after the two empty sprites.
    EXPECT_EQ(url, 3);
    EXPECT_EQ(Sprite_GetFrameCount(url), 0);
    // Replace fails when the file is missing on an existing slot, and fails at index 17, which is
    // past the table, even with a URL.
    EXPECT_FALSE(Sprite_Replace(0, "no_such_image.png", 1, false, false, false, false, 0, 0));
    EXPECT_FALSE(Sprite_Replace(17, "https://example.invalid/a.png", 1, false, false, false, false, 0, 0));
}

TEST(SpriteTable, DeleteEmptiesTheSlotForGood)
{
    std::vector<uint8_t> file = LoadOneSprite();
    // Only slot 0 exists after loading one sprite, so deleting slot 1 fails.
    EXPECT_FALSE(Sprite_Delete(1));
    EXPECT_TRUE(Sprite_Delete(0));
    // The slot is empty after the first delete, so a second delete of it fails.
    EXPECT_FALSE(Sprite_Delete(0));
    // The count stays 1, so deleting empties the slot but never shrinks the table.
    EXPECT_EQ(g_Sprites.count, 1);
    EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_player"), -1);
    // Neither a duplicate nor an assignment can use an empty slot as its source.
    EXPECT_EQ(Sprite_Duplicate(0), -1);
    EXPECT_FALSE(Sprite_Assign(0, 0));
}

TEST(SpriteTable, CopiesOfADataFileSpriteShareItsPagesAndHaveNoMasks)
{
    std::vector<uint8_t> file = LoadOneSprite();
    CSprite* source = Sprite_Get(0);
    // The data-file sprite has its masks built after loading (its mask kind is Rectangle), which
    // the copy below does not inherit.
    ASSERT_EQ(source->m_MasksBuilt, 1);
    int32_t copy = Sprite_Duplicate(0);
    ASSERT_EQ(copy, 1);
    CSprite* c = Sprite_Get(copy);
    EXPECT_STREQ(c->m_pName, "__newsprite1");
    EXPECT_EQ(c->m_Index, 1);
    EXPECT_EQ(c->m_FrameCount, 4);
    EXPECT_EQ(c->m_BBoxLeft, 1);
    // The copy points at the source's page entries instead of owning its own: entry 2 is the same
    // pointer, and no texture id or masks are made.
    EXPECT_EQ(c->m_OwnsPageEntries, 0);
    EXPECT_EQ(c->GetPageEntry(2), source->GetPageEntry(2));
    EXPECT_EQ(c->GetTextureId(0), -1);
    EXPECT_EQ(c->m_MasksBuilt, 0);
    // Assigning onto an empty slot makes a sprite there.
    ASSERT_TRUE(Sprite_Delete(1));
    ASSERT_TRUE(Sprite_Assign(1, 0));
    // Page entry -1 of the new sprite is the same pointer as the source's entry for frame 3, the
    // last of its four frames.
    EXPECT_EQ(Sprite_Get(1)->GetPageEntry(-1), source->GetPageEntry(3));
    EXPECT_EQ(Sprite_Get(1)->m_Index, 1);
    // The source is untouched by freeing its copies.
    Sprite_Delete(1);
    // Freeing the copy leaves the shared entries readable, so the source's entry still reports its
    // width of 6.
    EXPECT_EQ(source->GetPageEntry(0)->width, 6);
}

TEST(SpriteTable, FrameBoundsAndTexturesOfAPageSprite)
{
    std::vector<uint8_t> file = LoadOneSprite();
    CSprite* s = Sprite_Get(0);
    // The expected values match frame 3's fields: left and top are 3 and 2, and right and bottom
    // add 6 and 5 to them, giving 9 and 7.
    SCollisionRect r = s->GetFrameBounds(3);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 9);
    EXPECT_EQ(r.bottom, 7);
    // Frame 4 is past the four frames, so every side is 0 and their sum is 0.
    r = s->GetFrameBounds(4);  // outside: all zero
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
    Sprite_InitTextures();
    // Its frames stay the data file's entries; it makes no textures.
    EXPECT_EQ(s->m_OwnsPageEntries, 0);
    EXPECT_EQ(s->m_TextureCount, 0);
}

TEST(SpriteRecord, ClearGivesTheDefaults)
{
    auto s = BitmapSprite({{"#"}});
    // Precise and smooth are first set away from their defaults so the checks show that Clear
    // resets them to 1 and 0.
    s->m_Precise = 0;
    s->m_Smooth = 1;
    s->Clear();
    EXPECT_EQ(s->m_Width, 1);
    EXPECT_EQ(s->m_Height, 1);
    EXPECT_EQ(s->m_Transparent, 1);
    EXPECT_EQ(s->m_Preload, 1);
    EXPECT_EQ(s->m_Precise, 1);
    EXPECT_EQ(s->m_Smooth, 0);
    EXPECT_EQ(s->m_FrameCount, 0);
    EXPECT_EQ(s->m_BitmapCount, 0);
    EXPECT_EQ(s->m_SeparateMasks, 1);
}

TEST(SpriteRecord, BoxRules)
{
    // There are two 4 x 3 frames, opaque only at (1, 1) in the first and (2, 2) in the second;
    // their union is the inclusive box 1..2 on both axes.
    auto s = BitmapSprite({{"....", ".#..", "...."}, {"....", "....", "..#."}});
    s->m_BBoxMode = 1;
    s->SetBBoxMode(0);  // automatic: the union of the frames' opaque pixels
    EXPECT_EQ(s->m_BBoxLeft, 1);
    EXPECT_EQ(s->m_BBoxTop, 1);
    EXPECT_EQ(s->m_BBoxRight, 2);
    EXPECT_EQ(s->m_BBoxBottom, 2);
    // The box is still in mode 0, so this call leaves the computed box as it was.
    s->SetBBox(0, 0, 3, 3);  // only in manual mode
    EXPECT_EQ(s->m_BBoxLeft, 1);
    s->SetBBoxMode(2);
    s->SetBBox(3, 0, 1, 2);  // stored as given, even reversed
    EXPECT_EQ(s->m_BBoxLeft, 3);
    EXPECT_EQ(s->m_BBoxRight, 1);
    // Mode 5 is ignored, so the mode stays 2.
    s->SetBBoxMode(5);  // outside 0..2: nothing
    EXPECT_EQ(s->m_BBoxMode, 2);

    auto clear = BitmapSprite({{"...", "..."}});
    clear->m_BBoxMode = 1;
    clear->SetBBoxMode(0);  // nothing opaque: the starting box
    // With no opaque pixel, left and top stay at width - 1 and height - 1 while right and bottom
    // stay at 0, leaving a reversed box.
    EXPECT_EQ(clear->m_BBoxLeft, 2);
    EXPECT_EQ(clear->m_BBoxTop, 1);
    EXPECT_EQ(clear->m_BBoxRight, 0);
    EXPECT_EQ(clear->m_BBoxBottom, 0);
}

TEST(SpriteRecord, ASpriteWithoutPixelsKeepsItsBoxInAutomaticMode)
{
    std::vector<uint8_t> file = LoadOneSprite();
    CSprite* s = Sprite_Get(0);
    s->m_BBoxMode = 2;
    // A page sprite has no pixel bitmaps to scan, so mode 0 keeps the box it was loaded with (1,
    // 2, 6, 6).
    s->SetBBoxMode(0);
    EXPECT_EQ(s->m_BBoxLeft, 1);
    EXPECT_EQ(s->m_BBoxBottom, 6);
    s->SetBBoxMode(1);
    // Mode 1 gives the whole 8 x 8 image as an inclusive box, 0..7 on both axes.
    EXPECT_EQ(s->m_BBoxLeft, 0);
    EXPECT_EQ(s->m_BBoxTop, 0);
    EXPECT_EQ(s->m_BBoxRight, 7);
    EXPECT_EQ(s->m_BBoxBottom, 7);
}

TEST(SpriteRecord, CopyOfABitmapSpriteOwnsEverything)
{
    auto source = BitmapSprite({{"#.", ".#"}, {"..", "##"}});
    auto copy = std::make_unique<CSprite>();
    copy->CopyFrom(source.get());
    EXPECT_EQ(copy->m_FrameCount, 2);
    ASSERT_EQ(copy->m_BitmapCount, 2);
    // The copy's bitmaps are distinct objects, not the source's pointers.
    EXPECT_NE(copy->m_ppBitmaps[0], source->m_ppBitmaps[0]);
    // Own page entries, one per bitmap, and masks from the pixels.
    EXPECT_EQ(copy->m_OwnsPageEntries, 1);
    ASSERT_NE(copy->GetPageEntry(1), nullptr);
    EXPECT_EQ(copy->GetPageEntry(1)->frameWidth, 2);
    ASSERT_EQ(copy->m_MasksBuilt, 1);
    // The second frame's mask reproduces that frame's opaque pixels row by row.
    EXPECT_EQ(MaskRows(copy->m_pMasks[1], 2, 2), (std::vector<std::string>{"..", "##"}));
    // A vector source changes nothing.
    CSprite vector;
    vector.m_Kind = SPRITE_KIND_VECTOR;
    // A vector-kind source leaves the copy as it was, still with its two frames.
    copy->CopyFrom(&vector);
    EXPECT_EQ(copy->m_FrameCount, 2);
}

} // namespace

namespace {

// Returns a map entry as a real. The temporary string key is freed after the lookup, and a missing
// key gives -999, which no expected value in the cases equals.
double MapReal(CDS_Map* map, const char* key)
{
    SValue k{};
    SValue_SetString(&k, key);
    SMapEntry* e = map->Find(&k);
    SValue_Free(&k);
    return e ? SValue_ToReal(&e->m_Value) : -999;
}

TEST(SpriteTable, UrlCompletionFillsTheEventMapAndReportsUndecodableData)
{
    struct {
        const char* what;
        int32_t status;
        std::vector<uint8_t> data;
        double statusValue;
        bool decodeReported;
    } cases[] = {
        {"not found", 404, {1, 2, 3}, 0, false},
        {"nothing received", 200, {}, -1, false},
        {"a BMP is no format of ours", 200, {'B', 'M', 0, 0}, 0, true},
        // JPEG's mark first, then the GIF and PNG tests: none decodes here.
        {"JPEG mark that does not decode", 200, {0xFF, 0xD8, 0xFF, 0}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sprite_Reset();
        int32_t index = Sprite_AddEmpty();
        TCaptureConsole console;
        // Output goes to the capture console during the callback; the old console is restored
        // before the text is checked.
        tagIConsole* saved = g_OutputConsole;
        g_OutputConsole = &console;
        auto* info = (SSpriteUrlRequest*)MemoryManager_Alloc(sizeof(SSpriteUrlRequest));
        info->index = index;
        auto* request = new HTTP_REQ_CONTEXT("http://127.0.0.1/x.png", (int32_t)c.data.size(), Sprite_AddCallback,
                                             Sprite_AddCleanup, info);
        g_AsyncRequests = nullptr;
        // The copy is skipped for empty data because memcpy with a null pointer is undefined even
        // when the size is 0.
        if (!c.data.empty()) std::memcpy(request->m_pData, c.data.data(), c.data.size());
        request->m_Received = (int32_t)c.data.size();
        request->m_Status = c.status;
        int32_t map = -1;
        // The callback is called directly with the faked status and bytes; it writes the index of
        // the event map it fills into map.
        EXPECT_EQ(Sprite_AddCallback(request, info, &map), 60);
        CDS_Map* m = DS_MapFromIndex(map);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(MapReal(m, "id"), index);
        EXPECT_EQ(MapReal(m, "http_status"), c.status);
        // Status is -1 when nothing was received and 0 in the other cases.
        EXPECT_EQ(MapReal(m, "status"), c.statusValue);
        g_OutputConsole = saved;
        EXPECT_EQ(console.text.find("Failed to decode data in Sprite_Add http://127.0.0.1/x.png\n") !=
                      std::string::npos,
                  c.decodeReported)
            << console.text;
        // No case gives the slot any frames, whether or not a decode was reported.
        EXPECT_EQ(Sprite_GetFrameCount(index), 0);
        DS_MapDestroy(map);
        Sprite_AddCleanup(request);
        // Cleanup clears the request's user pointer, so the request can then be deleted here.
        EXPECT_EQ(request->m_pUser, nullptr);
        delete request;
    }
}

} // namespace
