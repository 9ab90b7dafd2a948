// The high-score table (see Score.h).
#include "runner/files/Score.h"

#include "base/LoadSave.h"
#include "base/MemoryManager.h"

#include <cstring>

namespace {

struct SScorePlace {
    char* name; // owned; null for a place without a name
    int32_t score;
};

// The ten places, index 0 being place 1, best first. As a static array every name starts null, so
// SetName's free is skipped until the defaults are first set.
SScorePlace s_Places[SCORE_PLACES];
bool s_Initialised = false;
bool s_Changed = false;

const char kDefaultName[] = "<nobody>";
const char kFileName[] = "hiscore.dat";
constexpr uint8_t kPadByte = 0xF0;
constexpr int kMapBuffer = 1024;

// Frees the old name, then copies length bytes of text and adds a terminator. A null text leaves
// the place without a name, so the place always owns its name.
void SetName(SScorePlace& place, const char* text, size_t length)
{
    if (place.name) MemoryManager_Free(place.name);
    place.name = nullptr;
    if (!text) return;
    place.name = (char*)MemoryManager_Alloc(length + 1);
    std::memcpy(place.name, text, length);
    place.name[length] = 0;
}

void SetDefaults()
{
    for (SScorePlace& place : s_Places) {
        SetName(place, kDefaultName, sizeof kDefaultName - 1);
        place.score = 0;
    }
}

// The table starts with its defaults even when nothing called Score_Init.
void EnsureInitialised()
{
    if (s_Initialised) return;
    s_Initialised = true;
    SetDefaults();
}

// Little-endian, matching the file layout. WriteU32 below is its inverse.
uint32_t ReadU32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Bytes needed to bring n up to a multiple of 4: n=5 gives (4-1)&3=3, and n=8 gives 0.
size_t Padding(size_t n) { return (4 - (n & 3)) & 3; }

} // namespace

void Score_Init()
{
    s_Initialised = true;
    SetDefaults();
    s_Changed = false;
}

void Score_SetEntry(int place, const char* name, int32_t score)
{
    EnsureInitialised();
    if (place < 1 || place > SCORE_PLACES) return;
    SScorePlace& p = s_Places[place - 1];
    if (!name) name = "";
    SetName(p, name, std::strlen(name));
    p.score = score;
}

void Score_Clear()
{
    EnsureInitialised();
    SetDefaults();
}

int32_t Score_GetValue(int place)
{
    EnsureInitialised();
    if (place < 1 || place > SCORE_PLACES) return 0;
    return s_Places[place - 1].score;
}

const char* Score_GetName(int place)
{
    EnsureInitialised();
    if (place < 1 || place > SCORE_PLACES) return nullptr;
    return s_Places[place - 1].name;
}

void Score_Add(const char* name, int32_t score)
{
    EnsureInitialised();
    // Equal scores stay above the new entry.
    int at = 0;
    while (at < SCORE_PLACES && s_Places[at].score >= score) at++;
    // Every place scores at least as much as the new entry, so it does not make the table.
    if (at == SCORE_PLACES) return;
    // Place 10 drops out; the rest move down one place.
    SetName(s_Places[SCORE_PLACES - 1], nullptr, 0);
    for (int i = SCORE_PLACES - 1; i > at; i--) s_Places[i] = s_Places[i - 1];
    // The struct copies moved each name pointer down one place, so slot at and slot at+1 now share
    // a pointer. Nulling it first stops SetName from freeing the name that place at+1 now owns.
    // Example: scores 100,90,90,80 and adding 90 gives at=3, so the new entry becomes place 4.
    s_Places[at].name = nullptr;
    SetName(s_Places[at], name, name ? std::strlen(name) : 0);
    s_Places[at].score = score;
    s_Changed = true;
}

void Score_Show(int32_t) {}

bool Score_Changed() { return s_Changed; }

uint8_t* Score_Serialise(int* pSize)
{
    EnsureInitialised();
    // 8 header bytes, plus 4+n+padding+4 for each place. The ten default "<nobody>" places take 16
    // bytes each, 168 in all.
    size_t total = 8;
    for (const SScorePlace& place : s_Places) {
        size_t n = place.name ? std::strlen(place.name) : 0;
        total += 4 + n + Padding(n) + 4;
    }
    auto* bytes = (uint8_t*)MemoryManager_Alloc(total);
    std::memcpy(bytes, "HISC", 4);
    WriteU32(bytes + 4, (uint32_t)total);
    size_t at = 8;
    for (const SScorePlace& place : s_Places) {
        size_t n = place.name ? std::strlen(place.name) : 0;
        WriteU32(bytes + at, (uint32_t)n);
        at += 4;
        if (n > 0) std::memcpy(bytes + at, place.name, n);
        at += n;
        std::memset(bytes + at, kPadByte, Padding(n));
        at += Padding(n);
        WriteU32(bytes + at, (uint32_t)place.score);
        at += 4;
    }
    if (pSize) *pSize = (int)total;
    return bytes;
}

bool Score_Deserialise(const uint8_t* bytes, int size)
{
    EnsureInitialised();
    if (!bytes || size < 8 || std::memcmp(bytes, "HISC", 4) != 0) return false;
    const size_t available = (size_t)size;
    // A stated length larger than the bytes given rejects the image before any place changes.
    // After that, records are bounded by the bytes actually given.
    if (available < ReadU32(bytes + 4)) return false;

    size_t at = 8;
    for (SScorePlace& place : s_Places) {
        // Each break leaves this place and the ones after it as they were, so a short image still
        // returns true.
        if (available - at < 4) break;
        uint32_t n = ReadU32(bytes + at);
        // Capping n also keeps the record sum below from overflowing.
        if (n > SCORE_MAX_NAME) break;
        // The whole record must be there before the place changes.
        size_t record = 4 + (size_t)n + Padding(n) + 4;
        if (available - at < record) break;
        const uint8_t* name = bytes + at + 4;
        // A zero length leaves the place without a name, and Score_GetName then returns null.
        SetName(place, n > 0 ? (const char*)name : nullptr, n);
        place.score = (int32_t)ReadU32(name + n + Padding(n));
        at += record;
    }
    // Cleared once the header was accepted, however many places were read.
    s_Changed = false;
    return true;
}

void Score_WriteFile(const char* path)
{
    int size = 0;
    uint8_t* bytes = Score_Serialise(&size);
    // The writer creates the save area's folders first; a failure loses the
    // changes silently.
    if (path && path[0]) (void)LoadSave_WriteFile(path, bytes, size);
    MemoryManager_Free(bytes);
    s_Changed = false;
}

void Score_ReadFile(const char* path)
{
    EnsureInitialised();
    if (!path || !path[0]) return;
    int size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(path, &size);
    if (!bytes) return;
    Score_Deserialise(bytes, size);
    MemoryManager_Free(bytes);
}

void Score_Load()
{
    // Defaults come first, so a missing or rejected file leaves the default table.
    Score_Init();
    char path[kMapBuffer];
    LoadSave_MapSavePath(path, sizeof path, kFileName);
    Score_ReadFile(path);
}

void Score_Save()
{
    // Of the functions here, only Score_Add sets the flag, so a table changed only by
    // Score_SetEntry or Score_Clear is not written.
    if (!s_Changed) return;
    char path[kMapBuffer];
    LoadSave_MapSavePath(path, sizeof path, kFileName);
    Score_WriteFile(path);
}

void Score_CreateForm() {}

void Score_Free()
{
    for (SScorePlace& place : s_Places) SetName(place, nullptr, 0);
    // The next call of any accessor sets the defaults again.
    s_Initialised = false;
    s_Changed = false;
}
