/*
 * Reads the general chunk of the data file into g_Gen8 and the game settings that the entry module
 * uses. Both readers first run Check, which takes the version from the second byte of the first
 * word, requires the body length that version needs, bounds the room order and validates the name
 * fields. GEN8_PreScan fills the names, the window size, the flags and the version-dependent
 * fields. GEN8_Load refills the common fields and hands the last instance and tile ids and the
 * room order to the optional hooks in g_Gen8RoomHost. Both readers publish the project to the save
 * paths, and GEN8_Free undoes that and zeroes the header.
 */
#include "runner/data/Runner_Gen8.h"

#include "base/Console.h"
#include "base/DataReader.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "runner/data/GameSettings.h"
#include "runner/control/Run_Control.h"
#include "script/ExtDLL.h"

#include <cstring>

// The display name used while the chunk gives none: below version 10, or when the field at 100
// yields no text.
const char* const GEN8_DEFAULT_DISPLAY_NAME = "Made with Fablewick: Morlan";

SGen8Header g_Gen8 = {};
SGen8RoomHost g_Gen8RoomHost = {};
int32_t g_DataFormatLevel = 0;

// The entry module reads these before or without the chunk reader; this
// module owns and fills them.
char* g_GameProjectName = nullptr;
bool g_GameHeaderLoaded = false;
uint32_t g_GameInfoFlags = 0;
const char* g_GameDisplayName = GEN8_DEFAULT_DISPLAY_NAME;

// Offset of the room order's count word in the body. Versions 0 to 7 keep it at 36; versions 8 to
// 14 put it behind that version's last fixed field. Any other version, including those above 14,
// gives 100.
uint32_t GEN8_RoomOrderOffset(int32_t version)
{
    if (version >= 0 && version <= 7) return 36;
    switch (version) {
    case 8:
    case 9: return 100;
    case 10: return 104;
    case 11: return 112;
    case 12: return 120;
    case 13: return 124;
    case 14: return 128;
    default: return 100;
    }
}

namespace {

// The bytes of the body that a version's fields need (the room order's
// count included, its indexes checked separately).
uint32_t RequiredLength(int32_t version)
{
    // For example, version 7 needs 44 against an order end of 40, so 44. Version 9 needs 96
    // against 104, so 104. Version 20 needs 128 against 104, so 128.
    uint32_t need = 44; // up to the project name
    if (version >= 8) need = 96;
    if (version >= 10) need = 104;
    if (version >= 11) need = 112;
    if (version >= 12) need = 120;
    if (version >= 13) need = 124;
    if (version >= 14) need = 128;
    uint32_t order = GEN8_RoomOrderOffset(version) + 4;
    return need > order ? need : order;
}

uint32_t Word(const CDataReader& file, size_t at)
{
    uint32_t v = 0;
    file.U32(at, &v);
    return v;
}

// A string field of the chunk. For some versions the room order stands
// where a name would be (versions 0-7: the project name; versions beyond 14:
// the display name); those bytes are room indexes, so the name is absent.
bool StringAt(const CDataReader& file, size_t body, uint32_t length, int32_t version, uint32_t at, const char** text)
{
    *text = nullptr;
    uint32_t orderAt = GEN8_RoomOrderOffset(version);
    // The order's end is computed in 64 bits from its count, and any field that overlaps it yields
    // true with a null text. At version 3 the order sits at 36 with count 2 and covers bytes 36 to
    // 47, so the project name at 40 is skipped.
    uint64_t orderEnd = (uint64_t)orderAt + 4 + 4 * (uint64_t)Word(file, body + orderAt);
    if (at + 4 > orderAt && at < orderEnd) return true;
    (void)length;
    return file.StringField(Word(file, body + at), text);
}

// Checks what both readers rely on: the body is long enough for its version,
// the string fields are real strings of the file, and the room order lies
// inside the body.
bool Check(const CDataReader& file, size_t body, uint32_t length, int32_t* version, const char** error)
{
    if (!file.Has(body, length) || length < 4) {
        *error = "the general chunk is too short";
        return false;
    }
    *version = (int32_t)((Word(file, body) >> 8) & 0xFF);
    if (length < RequiredLength(*version)) {
        *error = "the general chunk is too short for its version";
        return false;
    }
    uint32_t orderAt = GEN8_RoomOrderOffset(*version);
    uint32_t count = Word(file, body + orderAt);
    // length - orderAt - 4 cannot wrap, because RequiredLength already ensured the count word
    // fits. A version 14 body of 136 bytes leaves 136 - 128 - 4 = 4 bytes, room for one room
    // index.
    if ((uint64_t)count * 4 > length - orderAt - 4) {
        *error = "the room order runs past the general chunk";
        return false;
    }
    const char* text;
    // PreScan stores the fields at 4, 8 and 40 as the game, config and project names. 100 is the
    // display name and only exists from version 10, where the order has moved to 104.
    static const uint32_t kStrings[] = {4, 8, 40, 100};
    for (uint32_t at : kStrings) {
        if (at == 100 && *version < 10) continue;
        if (!StringAt(file, body, length, *version, at, &text)) {
            *error = "a name in the general chunk is not a string of the file";
            return false;
        }
    }
    return true;
}

// Only called for version 8 and above. The info flags also go to g_GameInfoFlags so that
// TellProject sees the roaming bit.
void ReadWindow(const CDataReader& file, size_t body)
{
    g_Gen8.width = (int32_t)Word(file, body + 60);
    g_Gen8.height = (int32_t)Word(file, body + 64);
    g_Gen8.infoFlags = Word(file, body + 68);
    g_GameInfoFlags = g_Gen8.infoFlags;
}

// The save area is named after the project, under the roaming folder when
// the info flags ask for it.
void TellProject()
{
    GamePaths_SetProject(g_GameProjectName, (g_GameInfoFlags & GAME_INFO_ROAMING_SAVES) != 0);
}

} // namespace

bool GEN8_PreScan(const CDataReader& file, size_t body, uint32_t length, const char** error)
{
    int32_t version;
    if (!Check(file, body, length, &version, error)) return false;
    g_DebugConsole->Output("Get Header Information\n");
    g_Gen8.body = file.base + body;
    g_Gen8.length = length;
    uint32_t word0 = Word(file, body);
    g_Gen8.debugFlag = word0 & 0xFF;
    g_Gen8.version = version;
    const char* text;
    // Check has already validated these fields, so their results are ignored. A field that
    // overlaps the room order passes null to its slot.
    StringAt(file, body, length, version, 4, &text);
    TextSlot_Set(g_Gen8.gameName, text);
    StringAt(file, body, length, version, 8, &text);
    TextSlot_Set(g_Gen8.configName, text);
    StringAt(file, body, length, version, 40, &text);
    TextSlot_Set(g_GameProjectName, text);
    g_Gen8.gameId = (int32_t)Word(file, body + 20);
    if (version >= 8) ReadWindow(file, body);
    // External calls are switched off either by the chunk's flag or by running as a game with a
    // game to return to. Nothing here switches them back on.
    if ((g_Gen8.infoFlags & GEN8_INFO_EXTERNAL_CALLS_OFF) || g_LaunchedWithReturn) g_ExternalCallsDisabled = true;
    // A display name left from an earlier load is kept; only an empty slot gets the default, and
    // from version 10 a present name replaces either.
    if (!g_Gen8.displayName) g_Gen8.displayName = MemStrDup(GEN8_DEFAULT_DISPLAY_NAME);
    if (version >= 10) {
        StringAt(file, body, length, version, 100, &text);
        if (text) TextSlot_Set(g_Gen8.displayName, text);
    }
    if (version >= 11) file.U64(body + 104, &g_Gen8.word104);
    // All bits are set by default, so chunks older than version 12 keep every usage bit on.
    g_Gen8.usageFlags = ~(uint64_t)0;
    if (version >= 12) file.U64(body + 112, &g_Gen8.usageFlags);
    if (version >= 13) g_Gen8.steamAppId = Word(file, body + 120);
    if (version >= 14) g_Gen8.word124 = Word(file, body + 124);
    if (version >= 8) {
        g_Gen8.surfaceWidth = g_Gen8.width;
        g_Gen8.surfaceHeight = g_Gen8.height;
    }
    uint32_t orderAt = GEN8_RoomOrderOffset(version);
    g_Gen8.roomOrderCount = Word(file, body + orderAt);
    // roomOrderAt is an offset into the file, whereas g_Gen8.body is a pointer into the data.
    g_Gen8.roomOrderAt = body + orderAt + 4;
    g_GameHeaderLoaded = true;
    TellProject();
    return true;
}

// Unlike PreScan, this leaves the name slots and the fields from version 11 on alone. It adds the
// four GUID words, the id hooks and the version 8 words at 72 to 95.
bool GEN8_Load(const CDataReader& file, size_t body, uint32_t length, const char** error)
{
    int32_t version;
    if (!Check(file, body, length, &version, error)) return false;
    g_Gen8.body = file.base + body;
    g_Gen8.length = length;
    g_Gen8.version = version;
    g_Gen8.debugFlag = Word(file, body) & 0xFF;
    g_Gen8.gameId = (int32_t)Word(file, body + 20);
    for (int i = 0; i < 4; ++i) g_Gen8.guid[i] = Word(file, body + 24 + 4 * i);
    // Unset hooks are skipped, so the last instance and tile ids are only applied when the hooks
    // are installed.
    if (g_Gen8RoomHost.setLastInstanceId) g_Gen8RoomHost.setLastInstanceId((int32_t)Word(file, body + 12));
    if (g_Gen8RoomHost.setLastTileId) g_Gen8RoomHost.setLastTileId((int32_t)Word(file, body + 16));
    if (version >= 8) {
        ReadWindow(file, body);
        g_Gen8.word72 = Word(file, body + 72);
        file.U64(body + 76, &g_Gen8.words76[0]);
        file.U64(body + 84, &g_Gen8.words76[1]);
        g_Gen8.word92 = (int32_t)Word(file, body + 92);
    }
    uint32_t orderAt = GEN8_RoomOrderOffset(version);
    g_Gen8.roomOrderCount = Word(file, body + orderAt);
    g_Gen8.roomOrderAt = body + orderAt + 4;
    g_GameHeaderLoaded = true;
    TellProject();
    // The room order is handed over last, after the header fields are stored. The hook gets the
    // body pointer, its length and the version.
    if (g_Gen8RoomHost.loadOrder) g_Gen8RoomHost.loadOrder(g_Gen8.body, length, version);
    return true;
}

// The text slots are cleared before the whole header is reset, so their blocks are released while
// the pointers still exist. g_Gen8RoomHost is left as it is.
void GEN8_Free()
{
    TextSlot_Set(g_Gen8.gameName, nullptr);
    TextSlot_Set(g_Gen8.configName, nullptr);
    TextSlot_Set(g_Gen8.displayName, nullptr);
    TextSlot_Set(g_GameProjectName, nullptr);
    g_Gen8 = SGen8Header{};
    g_GameHeaderLoaded = false;
    g_GameInfoFlags = 0;
    GamePaths_SetProject(nullptr, false);
}
