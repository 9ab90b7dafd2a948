// The game's data file: finding and reading it (RunnerLoadGame), the
// options beside it ("options.ini") and its debug-information file, the
// pre-scan before the window exists (general settings, byte code, strings,
// variable references), the load of the rest (LoadGameData), and the
// readers of its own chunks. The walks hand every chunk to the reader that
// the loader host names for its tag (SLoaderHost, below).
//
// The data file is an IFF-style container: "FORM", u32 length of the rest
// of the file, then chunks (4-byte tag, u32 body length, body) back to back.
// Every offset, count, string and reference chain is checked against the
// file before it is used. A file that fails a check ends start-up with a
// message naming the fault and exit code 1 (or the game end, for a game
// started with a game to return to); nothing is read out of bounds.
//
// The runner patches the byte code's variable and function references and
// the texture-page entries in place, in a private writable copy of the
// file that each load makes afresh; a copy is never patched twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/DataReader.h"
#include "runner/data/Data_File.h"

class CIniFile;
struct SGameLinkRecord;

// The compiled scripts' global table (the link record's count of 16-byte
// script values), or null.
extern void* g_CompiledGlobals;

// Orientations that "options.ini" allows (all when a key is absent).
extern bool g_OrientLandscape;
extern bool g_OrientLandscapeFlipped;
extern bool g_OrientPortrait;
extern bool g_OrientPortraitFlipped;

// Test seam: where a failed check's message goes: null (the runner's value)
// shows it in a message box; a test, bench or fuzz target replaces it to
// take it. Either way the start-up then ends (exit code 1, or the game end
// with a return game).
extern void (*g_RunnerLoadFailReport_TestSeam)(const char* message);

// One chunk of a file, as a walk over its chunks hands it to the chunk's
// reader: the whole file (writable: the loader's own copy, which readers
// patch), and where the chunk's body lies in it.
struct SChunk {
    uint8_t* data;
    size_t size;
    size_t body;      // offset of the body in data
    uint32_t length;  // length of the body, above 0
    CDataReader File() const { return CDataReader(data, size); }
    uint8_t* Body() const { return data + body; }
};

// The reader of one chunk tag in one walk. A reader that finds its chunk
// malformed says why through Runner_LoadFail, which stops the walk. A null
// read: the walk knows the tag and has nothing to read in it.
struct SChunkReader {
    char tag[4];
    void (*read)(const SChunk& chunk);
};

// The walks over chunks: the pre-scan of the data file before the window
// exists, the load of the rest of it, and the debug-information file.
enum class EChunkWalk { PreScan, Load, DebugFile };

// What the loader needs of the layers above it, filled by start-up.
struct SLoaderHost {
    // The reader of a chunk tag (4 bytes) in a walk, or null for a tag the
    // walk does not know: the pre-scan and the debug file skip such a
    // chunk, the load fails on it.
    const SChunkReader* (*chunkReader)(EChunkWalk walk, const uint8_t* tag);
    // Tells the built-ins the orientations the game's ini allows, once read.
    void (*allowedOrientations)(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
};
extern SLoaderHost g_LoaderHost;

void RunnerLoadGame();
void Runner_PreScan(uint8_t* data, size_t size);
bool LoadGameData();
bool VARI_Load(const uint8_t* entries, uint32_t length, uint8_t* data, size_t size);
bool FUNC_Load(const uint8_t* entries, uint32_t length, uint8_t* data, size_t size);
bool TXTR_Load(const uint8_t* body, uint32_t length);
bool Runner_LoadDebugFile(uint8_t* bytes, size_t size);

// Ends start-up with "Cannot load the game <name>:" and the reason (see
// g_RunnerLoadFailReport_TestSeam). Only the first failure of a load is reported.
void Runner_LoadFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// For a chunk reader that failed: when the file's CODE chunk is empty, no
// link record claims it, and a code field named no string of the file
// (g_CodeFieldNotText), its code is native code of another executable:
// the load ends saying so, and the result is true. Otherwise false, and
// the reader's own message stands.
bool Runner_RefuseNativeCode();

// The readers of the loader's own chunks.
// Pre-scan: the general chunk (GEN7, GEN8, GENL) as far as the start-up
// needs it before the window exists; false when it failed.
bool Runner_PreScanGeneral(const SChunk& chunk);
// Pre-scan: the byte code's entries (CODE), the strings (STRG), the
// variable references (VARI; patched once per copy of the file).
void Runner_ReadCodeTable(const SChunk& chunk);
void Runner_ReadStringTable(const SChunk& chunk);
void Runner_ReadVariables(const SChunk& chunk);
// Load: the function references (FUNC; patched once per copy of the file),
// the texture-page list (TPAG, kept for TXTR) and the textures (TXTR).
void Runner_ReadFunctions(const SChunk& chunk);
void Runner_KeepTexturePages(const SChunk& chunk);
void Runner_ReadTextures(const SChunk& chunk);
// Debug-information file: the line tables (DBGI), the source texts (SCPT)
// and the instance table (INST). An entry that lies outside the file is left
// out; these never fail the load.
void Runner_ReadDebugLines(const SChunk& chunk);
void Runner_ReadDebugSources(const SChunk& chunk);
void Runner_ReadDebugInstances(const SChunk& chunk);
void Runner_ReadIniOptions(CIniFile* ini);
void Runner_FreeGameData();
// Frees the copy of the data that Runner_FreeGameData let go of (resources
// of that run may still point into it while they are freed, so it is kept
// until the next load, or until this is called once nothing refers to it).
void Runner_ReleaseRetiredData();

// Takes over bytes as the loaded data file (the loader's own copy), as
// RunnerLoadGame does after reading; for tests and tools that hold the bytes
// already. Returns false (with the message reported) when the container's
// header does not match.
bool Runner_UseData(uint8_t* data, size_t size);
// The container check: "FORM" (or "MROF") and a length of size - 8.
// Null when it matches, else the reason.
const char* Runner_CheckContainer(const uint8_t* data, size_t size);
