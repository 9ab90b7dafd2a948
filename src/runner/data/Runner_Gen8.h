// The general chunk of the data file (GEN8; older files GEN7 or GENL, read
// the same way): the game's identity, window size, id counters, flags and
// room order. The pre-scan reads it before the window exists; the chunk
// dispatcher reads it again and keeps the header for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

struct CDataReader;

// Info flags of the general chunk (versions 8 and later).
constexpr uint32_t GEN8_INFO_VSYNC = 0x2;
constexpr uint32_t GEN8_INFO_SOFTWARE_VERTICES = 0x4;
constexpr uint32_t GEN8_INFO_INTERPOLATE = 0x8;
constexpr uint32_t GEN8_INFO_EXTERNAL_CALLS_OFF = 0x1000;
constexpr uint32_t GEN8_INFO_ROAMING_SAVES = 0x2000;
// Usage flag: gamepads are polled.
constexpr uint64_t GEN8_USAGE_GAMEPADS = 4;

// The display name a game without one (versions below 10) shows.
extern const char* const GEN8_DEFAULT_DISPLAY_NAME;

// What the runner keeps of the general chunk. The header itself stays in the
// data file; the three names are copies the runner owns.
struct SGen8Header {
    const uint8_t* body;   // the chunk body in the data file, or null
    uint32_t length;       // its length
    uint32_t debugFlag;    // bits 0-7 of word 0
    int32_t version;       // bits 8-15 of word 0: the data format version
    char* gameName;        // owned copies, null when absent
    char* configName;
    char* displayName;
    int32_t gameId;
    uint32_t guid[4];
    int32_t width, height; // window size (versions 8 and later)
    uint32_t infoFlags;
    uint32_t word72;
    uint64_t words76[2];
    int64_t word92;
    uint64_t word104;
    uint64_t usageFlags;   // all bits set for versions below 12
    uint32_t steamAppId;
    uint32_t word124;
    // The room order: count and the offset of the first index in the file.
    uint32_t roomOrderCount;
    size_t roomOrderAt;
    // Initial size of the application surface (the window size).
    int32_t surfaceWidth, surfaceHeight;
};
extern SGen8Header g_Gen8;

// 800 for a data file with a general chunk; 700 for GEN7 and GENL.
extern int32_t g_DataFormatLevel;

// Offset of the room order's count in the general chunk body for a data
// format version.
uint32_t GEN8_RoomOrderOffset(int32_t version);

// The rooms' part of the general chunk: the last instance and tile ids in
// use and the room order go to the rooms, which fill this table when they
// are initialised (Room_Init, before the chunks are read). The reader skips
// a null member.
struct SGen8RoomHost {
    void (*setLastInstanceId)(int32_t id);
    void (*setLastTileId)(int32_t id);
    void (*loadOrder)(const uint8_t* header, uint32_t length, int32_t version);
};
extern SGen8RoomHost g_Gen8RoomHost;

// The pre-scan part and the chunk reader. Both check every field they read
// against the chunk and the file; false (with the reason in *error, a
// static text) for a chunk too short for its version or a bad string field.
bool GEN8_PreScan(const CDataReader& file, size_t body, uint32_t length, const char** error);
bool GEN8_Load(const CDataReader& file, size_t body, uint32_t length, const char** error);
// Frees the owned names and forgets the header.
void GEN8_Free();
