// The font table: see Font_Main.h.
#include "assets/Font_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/Sprite_Main.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"

// fonts and names are parallel arrays indexed by font id. count is the number of slots in use out
// of capacity, and a slot's font is null after Font_Delete.
SFontTable g_Fonts = {nullptr, nullptr, 0, 0};
// Holds 256 character codes, filled from the last 512 bytes of the FONT chunk and used by
// Font_AddSprite to map frame numbers to characters.
uint16_t g_FontCharTable[256];

namespace {

// The reason for the last failed Font_Load. It is emptied at the start of every call.
char s_LoadError[256] = "";

void DeleteAll()
{
    for (int32_t i = 0; i < g_Fonts.count; ++i) {
        delete g_Fonts.fonts[i];
        MemoryManager_Free(g_Fonts.names[i]);
    }
    MemoryManager_Free(g_Fonts.fonts);
    MemoryManager_Free(g_Fonts.names);
    // Resetting to zero count and capacity makes the next Append allocate fresh arrays.
    g_Fonts = SFontTable{nullptr, nullptr, 0, 0};
}

// Stores a new font in slot count (growing both arrays by 5 slots when
// full), named "__newfont" and its index.
int32_t Append(CFontFW* font)
{
    // For example, a full table of capacity 5 grows to 10. Append never reuses a deleted slot and
    // always takes slot count, naming slot 7 "__newfont7".
    if (g_Fonts.count == g_Fonts.capacity) {
        g_Fonts.capacity += 5;
        g_Fonts.fonts = (CFontFW**)MemoryManager_Realloc(g_Fonts.fonts, (size_t)g_Fonts.capacity * sizeof(CFontFW*));
        g_Fonts.names = (char**)MemoryManager_Realloc(g_Fonts.names, (size_t)g_Fonts.capacity * sizeof(char*));
    }
    const int32_t index = g_Fonts.count++;
    char name[40];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    g_Fonts.fonts[index] = font;
    g_Fonts.names[index] = MemStrDup(name);
    return index;
}

// Replaces the font in a slot, keeping the slot's name (an empty slot is
// named as an appended one would be).
bool Store(int32_t index, CFontFW* font)
{
    if (index < 0 || index >= g_Fonts.count) {
        // Deleting a font whose index is out of range keeps the caller from leaking it.
        delete font;
        return false;
    }
    delete g_Fonts.fonts[index];
    g_Fonts.fonts[index] = font;
    // Keeping the old name lets Font_Find by that name reach the replacement. A slot emptied by
    // Font_Delete gets "__newfont" and its index.
    if (g_Fonts.names[index] == nullptr) {
        char name[40];
        std::snprintf(name, sizeof name, "__newfont%d", index);
        g_Fonts.names[index] = MemStrDup(name);
    }
    return true;
}

// The codes of a sprite font's frames: `first`, `first` + 1, ... read from
// the character table (entries past its end do not exist) or taken as they
// are, one per frame.
std::vector<uint16_t> FrameCodes(int32_t sprite, int32_t first, bool fromTable)
{
    std::vector<uint16_t> codes;
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return codes;
    for (int64_t i = 0; i < s->m_FrameCount; ++i) {
        const int64_t code = (int64_t)first + i;
        // Frames before code 0 get code 0. For example, first -2 gives frames 0 and 1 code 0, and
        // frame 2 gets table entry 0 or code 0.
        if (code < 0) {
            codes.push_back(0); // no character: the frame gets no glyph that text can reach
            continue;
        }
        // Codes stop past the table's end or past 16 bits. For example, first 250 from the table
        // with 10 frames yields 6 codes, so frames 6 to 9 get no glyph.
        if (fromTable ? code > 255 : code > 0xFFFF) break;
        codes.push_back(fromTable ? g_FontCharTable[code] : (uint16_t)code);
    }
    return codes;
}

} // namespace

const char* Font_LoadError() { return s_LoadError; }

void Font_Init()
{
    // FreeType is started before the table is emptied.
    FreeType_Init();
    DeleteAll();
}

bool Font_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    s_LoadError[0] = '\0';
    // Each check is made before the subtraction that depends on it, so no size can wrap. The chunk
    // needs at least a 4-byte count and the 512-byte character table.
    if (!file || !body || body < file || (size_t)(body - file) > fileSize || length > fileSize - (size_t)(body - file) ||
        length < 4 + 512) {
        std::snprintf(s_LoadError, sizeof s_LoadError, "the FONT chunk is shorter than its count and character table");
        return false;
    }
    uint32_t count;
    std::memcpy(&count, body, 4);
    // Each font needs a 4-byte offset between the count and the table. For example, a length of 4
    // + 512 + 12 allows at most 3 fonts. Dividing avoids the overflow count * 4 could cause.
    if (count > (length - 4 - 512) / 4) {
        std::snprintf(s_LoadError, sizeof s_LoadError, "the FONT chunk's count %u is larger than its %u bytes hold",
                      count, length);
        return false;
    }
    // The old fonts are deleted only after the header checks pass. A failing record further on
    // returns with the fonts before it already in the table.
    DeleteAll();
    // The character table is the chunk's last 512 bytes, after the offset list.
    std::memcpy(g_FontCharTable, body + length - 512, 512);
    if (count > 0) {
        g_Fonts.fonts = (CFontFW**)MemoryManager_Alloc((size_t)count * sizeof(CFontFW*));
        g_Fonts.names = (char**)MemoryManager_Alloc((size_t)count * sizeof(char*));
    }
    g_Fonts.count = g_Fonts.capacity = (int32_t)count;
    CDataReader r(file, fileSize);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, body + 4 + 4 * (size_t)i, 4);
        // An offset of 0 means there is no font at this index.
        if (offset == 0) continue;
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        // A record starts with its name offset. An offset of 0 means no name, which is stored as
        // an empty string.
        if (!r.U32(offset, &nameOffset) || (nameOffset != 0 && !r.StringField(nameOffset, &name))) {
            std::snprintf(s_LoadError, sizeof s_LoadError,
                          "the record or name of font %u (offset %u) lies outside the file", i, offset);
            return false;
        }
        auto* font = new CFontFW();
        char reason[160];
        if (!font->LoadFromChunk(file, fileSize, offset, reason, sizeof reason)) {
            delete font;
            std::snprintf(s_LoadError, sizeof s_LoadError, "font %u: %s", i, reason);
            return false;
        }
        g_Fonts.fonts[i] = font;
        g_Fonts.names[i] = MemStrDup(name ? name : "");
    }
    return true;
}

void Font_InitTextures()
{
    for (int32_t i = 0; i < g_Fonts.count; ++i)
        if (g_Fonts.fonts[i]) g_Fonts.fonts[i]->InitTexture();
}

void Font_FreeTextures()
{
    for (int32_t i = 0; i < g_Fonts.count; ++i)
        if (g_Fonts.fonts[i]) g_Fonts.fonts[i]->FreeTexture();
}

void Font_Shutdown()
{
    // Textures are freed first, then the fonts and names, and FreeType is shut down last, after
    // every font is deleted.
    Font_FreeTextures();
    DeleteAll();
    FreeType_Shutdown();
}

// A deleted slot counts as not existing, although its index stays below count.
bool Font_Exists(int32_t index) { return index >= 0 && index < g_Fonts.count && g_Fonts.fonts[index] != nullptr; }

CFontFW* Font_Get(int32_t index) { return Font_Exists(index) ? g_Fonts.fonts[index] : nullptr; }

const char* Font_GetName(int32_t index)
{
    // A missing font or a null name yields "<undefined>".
    return Font_Exists(index) && g_Fonts.names[index] ? g_Fonts.names[index] : "<undefined>";
}

bool Font_GetInfo(int32_t index, SFontInfo* info)
{
    const CFontFW* font = Font_Get(index);
    if (!font || !info) return false;
    info->faceName = font->GetFontName();
    info->size = font->GetSize();
    info->bold = font->IsBold();
    info->italic = font->IsItalic();
    info->first = font->GetFirst();
    info->last = font->GetLast();
    return true;
}

int32_t Font_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_Fonts.count; ++i)
        if (g_Fonts.fonts[i] && g_Fonts.names[i] && std::strcmp(g_Fonts.names[i], name) == 0) return i;
    return -1;
}

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last)
{
    // The font is appended even when its file cannot be loaded. That slot then holds a font
    // without glyphs.
    return Append(new CFontFW(fileName, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    // Frame codes here go through g_FontCharTable, while Font_ReplaceSprite uses the raw codes.
    const std::vector<uint16_t> codes = FrameCodes(sprite, first, true);
    return Append(new CFontFW(sprite, codes.data(), (int32_t)codes.size(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    return Append(new CFontFW(sprite, characters, proportional, separation));
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last)
{
    // The range is checked before the font is built, so an out-of-range index builds nothing. A
    // deleted slot in range can be refilled.
    if (index < 0 || index >= g_Fonts.count) return false;
    return Store(index, new CFontFW(fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    if (index < 0 || index >= g_Fonts.count) return false;
    // Unlike Font_AddSprite, frame i gets code first + i without the character table.
    const std::vector<uint16_t> codes = FrameCodes(sprite, first, false);
    return Store(index, new CFontFW(sprite, codes.data(), (int32_t)codes.size(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation)
{
    if (index < 0 || index >= g_Fonts.count) return false;
    return Store(index, new CFontFW(sprite, characters, proportional, separation));
}

bool Font_Delete(int32_t index)
{
    // The slot stays in place and count is unchanged, so later Append calls never reuse this
    // index.
    if (!Font_Exists(index)) return false;
    delete g_Fonts.fonts[index];
    g_Fonts.fonts[index] = nullptr;
    MemoryManager_Free(g_Fonts.names[index]);
    g_Fonts.names[index] = nullptr;
    return true;
}
