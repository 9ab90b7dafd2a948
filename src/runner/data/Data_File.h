// The game's data file as the loader keeps it for the run: its private copy
// and the checked tables of its chunks that the rest of the run reads (the
// loader, Runner_Load.h, fills it).
#pragma once

#include <cstddef>
#include <cstdint>

struct SGameLinkRecord;

// What the loader keeps for the run. Tables hold only checked entries.
struct SDataFileState {
    uint8_t* data;            // the private copy of the file, or null
    size_t size;
    bool formValid;           // the container's header matched the file
    bool failed;              // a check failed: start-up is ending
    // CODE: entry count (first the link record's script count) and the
    // file offset of every entry, each checked (name, length, byte code).
    int32_t codeCount;
    uint32_t* codeOffsets;    // codeCount offsets when the chunk had entries
    bool byteCodePresent;
    // The file has a CODE chunk, empty or not. An empty one marks a game
    // whose code is native, compiled into the carried game's executable.
    bool codeChunkSeen;
    size_t codeBody;          // the chunk body (0 when there is none)
    uint32_t codeLength;
    // STRG: the strings, each a checked NUL-terminated text of the file.
    int32_t stringCount;
    const char** strings;
    // VARI: its entries (in the file) and their number of 32-bit words.
    const uint8_t* variEntries;
    uint32_t variWords;
    // TPAG: the chunk body, kept for TXTR; every entry checked.
    size_t tpagBody;
    uint32_t tpagLength;
    // TXTR: one texture id per entry.
    int32_t* textureIds;
    int32_t textureCount;
    // The debug-information file and its tables (one entry per code index
    // up to debugCount; entries may be null).
    uint8_t* debugData;
    size_t debugSize;
    int32_t debugLineCount;
    const uint8_t** debugLines;   // each: n u32 words of line information
    int32_t* debugLineWords;      // n per entry
    int32_t debugSourceCount;
    const char** debugSources;
    const uint8_t* debugInst;     // the INST table behind its count
    uint32_t debugInstCount;
    uint32_t debugInstLength;     // bytes of the INST body behind the count
    char* iniName;
    char* debugName;
    SGameLinkRecord* link;
    // Patches already made in this copy.
    bool variPatched, funcPatched, tpagPatched;
};
extern SDataFileState g_DataFile;
