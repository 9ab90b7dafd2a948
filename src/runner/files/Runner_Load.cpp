#include "runner/files/Runner_Load.h"

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "audio/SoundHardware.h"
#include "audio/Sound_Legacy.h"
#include "base/Console.h"
#include "base/FileM.h"
#include "base/GamePaths.h"
#include "base/IniFile.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "graphics/textures/Graphics_Texture.h"
#include "physics/PhysicsWorld_Class.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "runner/data/GameLink.h"
#include "runner/control/Game_End.h"
#include "runner/input/IO_Input.h"
#include "runner/control/Run_Control.h"
#include "runner/data/Option_Main.h"
#include "runner/path/Path_Main.h"
#include "runner/data/Runner_Gen8.h"
#include "runner/world/Object_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Table.h"
#include "script/Code_Variable.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VM_Strings.h"
#include "base/Value.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void* g_CompiledGlobals = nullptr;
// The code table of a game whose event scripts are compiled into the
// executable: one entry per code index, made from the link record's script
// table, so that the code objects run the native entries.
static SNativeCodeEntry* s_LinkedCode = nullptr;

void (*g_GameLinkFill)(SGameLinkRecord* record) = nullptr;

static void InstallLinkedCode(const SGameLinkRecord* link)
{
    if (s_LinkedCode || !link || !link->scripts || link->scriptCount <= 0) return;
    s_LinkedCode = (SNativeCodeEntry*)MemoryManager_Alloc(sizeof(SNativeCodeEntry) * (size_t)link->scriptCount);
    for (int32_t i = 0; i < link->scriptCount; i++) {
        s_LinkedCode[i].name = link->scripts[i].name;
        s_LinkedCode[i].function = nullptr;
        s_LinkedCode[i].event = link->scripts[i].entry;
    }
    g_NativeCodeTable = s_LinkedCode;
    g_NativeCodeCount = link->scriptCount;
    g_CodeIsNative = true;
}

static void FreeLinkedCode()
{
    if (!s_LinkedCode) return;
    if (g_NativeCodeTable == s_LinkedCode) {
        g_NativeCodeTable = nullptr;
        g_NativeCodeCount = 0;
        g_CodeIsNative = false;
    }
    MemoryManager_Free(s_LinkedCode);
    s_LinkedCode = nullptr;
}
bool g_OrientLandscape = true;
bool g_OrientLandscapeFlipped = true;
bool g_OrientPortrait = true;
bool g_OrientPortraitFlipped = true;
void (*g_RunnerLoadFailReport_TestSeam)(const char* message) = nullptr;
SLoaderHost g_LoaderHost = {};

namespace {

// The copy of the previous run. Resources of that run may still point into
// it while they are freed, so it is released when the next copy is made.
uint8_t* s_RetiredData = nullptr;

constexpr size_t kFormHeader = 8;

bool TagIs(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

// The tag as printable text for the log.
void TagText(const uint8_t* tag, char out[5])
{
    for (int i = 0; i < 4; ++i) out[i] = (tag[i] >= 32 && tag[i] < 127) ? (char)tag[i] : '?';
    out[4] = 0;
}

uint32_t Word(const CDataReader& r, size_t at)
{
    uint32_t v = 0;
    r.U32(at, &v);
    return v;
}

// Shows the message and ends start-up: exit code 1, or the game end when
// this game was started with one to return to. Only the first failure of a
// load is reported; every later step sees the failed flag and does nothing.
void EndWithMessage(const char* message)
{
    if (g_DataFile.failed) return;
    g_DataFile.failed = true;
    g_DebugConsole->Output("%s\n", message);
    if (g_RunnerLoadFailReport_TestSeam) g_RunnerLoadFailReport_TestSeam(message);
    else Platform_ShowMessageBox(message);
    if (g_LaunchedWithReturn) Game_RequestEnd();
    else Main_EndProcess(1);
}

} // namespace

void Runner_LoadFail(const char* format, ...)
{
    char reason[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    char message[2048];
    std::snprintf(message, sizeof message, "Cannot load the game %s:\n%s", g_GameFileName ? g_GameFileName : "",
                  reason);
    EndWithMessage(message);
}

namespace {

// Walks the chunks from offset 8 to the end of the file. A chunk header or
// body that runs past the end fails the load. visit(tag, body, length)
// returns false to stop the walk.
template <typename Visit>
bool WalkChunks(const CDataReader& r, const char* what, Visit visit)
{
    size_t at = kFormHeader;
    while (at < r.size) {
        uint32_t length;
        if (!r.Has(at, 8) || !r.U32(at + 4, &length)) {
            Runner_LoadFail("%s: a chunk header at offset %zu runs past the end of the file", what, at);
            return false;
        }
        if (!r.Has(at + 8, length)) {
            char tag[5];
            TagText(r.base + at, tag);
            Runner_LoadFail("%s: the chunk %s at offset %zu (%u bytes) runs past the end of the file", what, tag, at,
                            length);
            return false;
        }
        if (!visit(r.base + at, at + 8, length)) return false;
        at += 8 + (size_t)length;
    }
    return true;
}

// Hands a chunk to the reader the loader host names for its tag in this
// walk; false when the walk does not know the tag.
bool ReadChunk(EChunkWalk walk, const uint8_t* tag, const SChunk& chunk)
{
    const SChunkReader* reader = g_LoaderHost.chunkReader(walk, tag);
    if (!reader) return false;
    if (reader->read) reader->read(chunk);
    return true;
}

void RetireData()
{
    if (!g_DataFile.data) return;
    if (s_RetiredData && s_RetiredData != g_DataFile.data) MemoryManager_Free(s_RetiredData);
    s_RetiredData = g_DataFile.data;
    g_DataFile.data = nullptr;
    g_DataFile.size = 0;
    Texture_SetDataSpan(nullptr, 0);
}

void FreeDebugFile()
{
    if (g_DataFile.debugData) MemoryManager_Free(g_DataFile.debugData);
    if (g_DataFile.debugLines) MemoryManager_Free(g_DataFile.debugLines);
    if (g_DataFile.debugLineWords) MemoryManager_Free(g_DataFile.debugLineWords);
    if (g_DataFile.debugSources) MemoryManager_Free(g_DataFile.debugSources);
    g_DataFile.debugData = nullptr;
    g_DataFile.debugSize = 0;
    g_DataFile.debugLines = nullptr;
    g_DataFile.debugLineWords = nullptr;
    g_DataFile.debugLineCount = 0;
    g_DataFile.debugSources = nullptr;
    g_DataFile.debugSourceCount = 0;
    g_DataFile.debugInst = nullptr;
    g_DataFile.debugInstCount = 0;
    g_DataFile.debugInstLength = 0;
}

// Frees the tables made from the current copy of the data and clears what
// was read from it; the link record, the file names and the debug file stay.
void ForgetDataTables()
{
    g_CodeChunk = SCodeChunk{};
    g_CodeChunkPresent = false;
    VM_Strings_Free();
    if (g_DataFile.codeOffsets) MemoryManager_Free(g_DataFile.codeOffsets);
    if (g_DataFile.strings) MemoryManager_Free(g_DataFile.strings);
    if (g_DataFile.textureIds) MemoryManager_Free(g_DataFile.textureIds);
    g_DataFile.codeOffsets = nullptr;
    g_DataFile.strings = nullptr;
    g_DataFile.textureIds = nullptr;
    g_DataFile.codeCount = g_DataFile.link ? g_DataFile.link->scriptCount : 0;
    g_DataFile.byteCodePresent = false;
    g_DataFile.codeChunkSeen = false;
    g_DataFile.codeBody = 0;
    g_DataFile.codeLength = 0;
    g_DataFile.stringCount = 0;
    g_DataFile.variEntries = nullptr;
    g_DataFile.variWords = 0;
    g_DataFile.tpagBody = 0;
    g_DataFile.tpagLength = 0;
    g_DataFile.textureCount = 0;
    g_DataFile.formValid = false;
    g_DataFile.variPatched = g_DataFile.funcPatched = g_DataFile.tpagPatched = false;
}

// Frees every table made from the previous copy and starts a fresh state.
void ResetState()
{
    RetireData();
    FreeDebugFile();
    ForgetDataTables();
    if (g_DataFile.iniName) MemoryManager_Free(g_DataFile.iniName);
    if (g_DataFile.debugName) MemoryManager_Free(g_DataFile.debugName);
    if (g_DataFile.link) MemoryManager_Free(g_DataFile.link);
    g_DataFile = SDataFileState{};
}

// The working directory of the run: the folder part of the game's name,
// set once per run.
void SetWorkingDirectory(const char* name)
{
    if (LoadSave_GetWorkingDirectory() || !name) return;
    const char* slash = std::strrchr(name, '/');
    size_t keep = slash ? (size_t)(slash - name) + 1 : 0;
    char* dir = (char*)MemoryManager_Alloc(keep + 1);
    std::memcpy(dir, name, keep);
    dir[keep] = 0;
    static const char kHashes[] = "#########################################################################";
    static_assert(sizeof kHashes == 74, "73 hashes");
    g_DebugConsole->Output("%s\n", kHashes);
    g_DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", dir);
    g_DebugConsole->Output("%s\n", kHashes);
    LoadSave_SetWorkingDirectory(dir);
    MemoryManager_Free(dir);
}

void ReadOptionsIni(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash) slash = std::strrchr(path, '\\');
    if (!slash) return;
    size_t keep = (size_t)(slash - path);
    static const char kIni[] = "/options.ini";
    char* name = (char*)MemoryManager_Alloc(keep + sizeof kIni);
    std::memcpy(name, path, keep);
    std::memcpy(name + keep, kIni, sizeof kIni);
    g_DataFile.iniName = name;
    g_DebugConsole->Output("Checking if INIFile %s Exists\n", name);
    if (!FileM_FileExists(name)) {
        g_DebugConsole->Output("!!!!No INI File %s\n", name);
        return;
    }
    CIniFile ini;
    ini.Open(name, false);
    IO_LoadVirtualButtons(&ini);
    SoundHW_LoadSettings(&ini);
    Runner_ReadIniOptions(&ini);
}

void ReadDebugFile(const char* path)
{
    // The extension is the text from the last "." of the file's own name; a
    // dot in a folder name is not an extension.
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    if (!dot || (slash && dot < slash)) return;
    size_t keep = (size_t)(dot - path);
    static const char kExt[] = ".zzdebug";
    char* name = (char*)MemoryManager_Alloc(keep + sizeof kExt);
    std::memcpy(name, path, keep);
    std::memcpy(name + keep, kExt, sizeof kExt);
    g_DataFile.debugName = name;
    if (!LoadSave_GameFileExists(name)) return;
    int size = 0;
    uint8_t* bytes = LoadSave_ReadGameFile(name, &size);
    if (bytes) Runner_LoadDebugFile(bytes, (size_t)size);
}

// No file to load: none was chosen, or it is not there. The message names
// the file looked for (the game's, else "data.win" beside the executable);
// the system's reason follows on a line of its own when there is one.
void NoGame(const char* lookedFor, const char* reason = nullptr)
{
    char message[2048];
    std::snprintf(message, sizeof message, "Unable to find game!!: %s%s%s", lookedFor ? lookedFor : "",
                  reason && *reason ? "\n" : "", reason && *reason ? reason : "");
    EndWithMessage(message);
}

// "data.win" beside the executable: the file a run that names no game
// looks for.
std::string DataFileBesideExecutable()
{
    std::string exe = GamePaths_ExePath();
    size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "data.win";
}

// ---- pre-scan tables --------------------------------------------------------------

// A count-and-offsets list at the start of a chunk body, inside the chunk.
bool ChunkList(const CDataReader& r, const char* tag, size_t body, uint32_t length, uint32_t* count, size_t* at)
{
    if (length < 4 || !r.List(body, count, at) || (uint64_t)*count * 4 > length - 4) {
        Runner_LoadFail("the %s chunk's list of %u entries runs past the chunk", tag, length >= 4 ? Word(r, body) : 0);
        return false;
    }
    return true;
}

bool LoadCodeTable(const CDataReader& r, size_t body, uint32_t length)
{
    uint32_t count;
    size_t at;
    if (!ChunkList(r, "CODE", body, length, &count, &at)) return false;
    g_DataFile.codeBody = body;
    g_DataFile.codeLength = length;
    if (count == 0) return true;
    uint32_t* offsets = (uint32_t*)MemoryManager_AllocNoClear((size_t)count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Word(r, at + 4 * (size_t)i);
        uint32_t nameOffset, codeLength;
        const char* name;
        if (!r.U32(entry, &nameOffset) || !r.U32((size_t)entry + 4, &codeLength) ||
            !r.Has((size_t)entry + 8, codeLength)) {
            MemoryManager_Free(offsets);
            Runner_LoadFail("code entry %u at offset %u runs past the end of the file", i, entry);
            return false;
        }
        if (!r.StringField(nameOffset, &name)) {
            MemoryManager_Free(offsets);
            Runner_LoadFail("the name of code entry %u is not a string of the file", i);
            return false;
        }
        offsets[i] = entry;
    }
    if (g_DataFile.codeOffsets) MemoryManager_Free(g_DataFile.codeOffsets);
    g_DataFile.codeOffsets = offsets;
    g_DataFile.codeCount = (int32_t)count;
    g_DataFile.byteCodePresent = true;
    return true;
}

bool LoadStringTable(const CDataReader& r, size_t body, uint32_t length)
{
    uint32_t count;
    size_t at;
    if (!ChunkList(r, "STRG", body, length, &count, &at)) return false;
    const char** strings = (const char**)MemoryManager_Alloc(((size_t)count + 1) * sizeof(char*));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = Word(r, at + 4 * (size_t)i);
        // The list points at the length word; the text follows it.
        if (offset > r.size - 4 || !r.StringField(offset + 4, &strings[i])) {
            MemoryManager_Free(strings);
            Runner_LoadFail("string %u at offset %u is not a string of the file", i, offset);
            return false;
        }
    }
    if (g_DataFile.strings) MemoryManager_Free(g_DataFile.strings);
    g_DataFile.strings = strings;
    g_DataFile.stringCount = (int32_t)count;
    return true;
}

// Every entry of the texture-page list is 22 bytes inside the file.
bool KeepTexturePages(const CDataReader& r, size_t body, uint32_t length)
{
    uint32_t count;
    size_t at;
    if (!ChunkList(r, "TPAG", body, length, &count, &at)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Word(r, at + 4 * (size_t)i);
        if (!r.Has(entry, 22)) {
            Runner_LoadFail("texture-page entry %u at offset %u runs past the end of the file", i, entry);
            return false;
        }
    }
    g_DataFile.tpagBody = body;
    g_DataFile.tpagLength = length;
    return true;
}

// Resolves the names of a VARI or FUNC chunk and rewrites the chains of
// referring instructions (see VARI_Load, FUNC_Load).
bool PatchReferences(bool variables, const uint8_t* entries, uint32_t length, uint8_t* data, size_t size)
{
    const char* tag = variables ? "VARI" : "FUNC";
    CDataReader r(data, size);
    if (!data || entries < data || (size_t)(entries - data) > size || length > size - (size_t)(entries - data)) {
        Runner_LoadFail("the %s chunk lies outside the file", tag);
        return false;
    }
    if (length % 12 != 0) {
        Runner_LoadFail("the %s chunk's length %u is not a whole number of 12-byte entries", tag, length);
        return false;
    }
    // Referring instructions lie in the byte code: inside the CODE chunk
    // when the file has one (read before VARI and FUNC), else the file.
    size_t low = kFormHeader, high = size;
    if (data == g_DataFile.data && g_DataFile.codeLength > 0) {
        low = g_DataFile.codeBody;
        high = g_DataFile.codeBody + g_DataFile.codeLength;
    }
    size_t first = (size_t)(entries - data);
    for (size_t e = first; e < first + length; e += 12) {
        uint32_t nameOffset = Word(r, e), count = Word(r, e + 4), at = Word(r, e + 8);
        const char* name;
        if (!r.StringField(nameOffset, &name) || !name) {
            Runner_LoadFail("the name of %s entry %zu is not a string of the file", tag, (e - first) / 12);
            return false;
        }
        int32_t id;
        if (variables) {
            id = Code_Variable_Id(name);
        } else if (!Code_Function_Resolve(name, &id)) {
            id = -1;
        }
        if (id < 0) {
            char message[1024];
            std::snprintf(message, sizeof message, variables ? "Error on load\nUnable to find variable %s\n"
                                                             : "Error on load\nUnable to find function %s\n",
                          name);
            if (!g_LaunchedWithReturn) {
                EndWithMessage(message);
                return false;
            }
            // A game with a game to return to ends, and the patching goes on.
            g_DebugConsole->Output("%s", message);
            Game_RequestEnd();
        }
        // Each referring instruction with its operand takes 8 bytes.
        if (count > (high - low) / 8) {
            Runner_LoadFail("%s entry %s claims %u references, more than the byte code can hold", tag, name, count);
            return false;
        }
        int64_t pos = at;
        for (uint32_t k = 0; k < count; ++k) {
            if (pos < (int64_t)low || pos > (int64_t)high - 8) {
                Runner_LoadFail("reference %u of %s %s at offset %lld lies outside the byte code", k, tag, name,
                                (long long)pos);
                return false;
            }
            uint32_t w;
            std::memcpy(&w, data + pos + 4, 4);
            uint32_t patched;
            int64_t distance;
            if (variables) {
                patched = (w & 0xE0000000u) | ((uint32_t)id & 0x1FFFFFFFu);
                // The low 29 bits as a signed number.
                distance = (int64_t)((int32_t)(w << 3) >> 3);
            } else {
                patched = (uint32_t)id;
                distance = (int32_t)w;
            }
            std::memcpy(data + pos + 4, &patched, 4);
            pos += distance;
        }
    }
    return true;
}

} // namespace

// ---- the container ---------------------------------------------------------------------

const char* Runner_CheckContainer(const uint8_t* data, size_t size)
{
    if (!data || size < kFormHeader) return "the file is too short to be a game data file";
    if (!TagIs(data, "FORM") && !TagIs(data, "MROF")) return "the file does not begin with FORM";
    uint32_t length;
    std::memcpy(&length, data + 4, 4);
    if ((uint64_t)length != (uint64_t)size - kFormHeader) return "the FORM length does not match the file size";
    return nullptr;
}

bool Runner_UseData(uint8_t* data, size_t size)
{
    if (data != g_DataFile.data) {
        // Tables of another copy must not outlive it.
        RetireData();
        ForgetDataTables();
        g_DataFile.data = data;
        g_DataFile.size = size;
        Texture_SetDataSpan(data, size);
    }
    const char* problem = Runner_CheckContainer(data, size);
    if (problem) {
        if (data && size >= kFormHeader) {
            uint32_t length;
            std::memcpy(&length, data + 4, 4);
            Runner_LoadFail("%s (FORM length %u, file size %zu)", problem, length, size);
        } else {
            Runner_LoadFail("%s (%zu bytes)", problem, size);
        }
        return false;
    }
    g_DataFile.formValid = true;
    return true;
}

void RunnerLoadGame()
{
    g_DebugConsole->Output("RunnerLoadGame: %s\n", g_GameFileName ? g_GameFileName : "(null)");
    ResetState();
    g_DataFile.link = (SGameLinkRecord*)MemoryManager_Alloc(sizeof(SGameLinkRecord));
    if (g_GameLinkFill) g_GameLinkFill(g_DataFile.link);
    const SGameLinkRecord& link = *g_DataFile.link;
    g_DataFile.codeCount = link.scriptCount;

    char* path = nullptr;
    enum { FROM_EMBEDDED, FROM_GAME_FOLDER, FROM_SAVE_AREA, FROM_CHOSEN } source;
    if (link.data) {
        source = FROM_EMBEDDED;
        path = MemStrDup(GamePaths_ExePath());
    } else if (g_GameFileName && *g_GameFileName) {
        const char* folder = GamePaths_DataFolder();
        SetWorkingDirectory(g_GameFileName);
        size_t capacity = std::strlen(g_GameFileName) + std::strlen(folder) + 1;
        path = (char*)MemoryManager_Alloc(capacity);
        if (LoadSave_GameFileExists(g_GameFileName)) {
            source = FROM_GAME_FOLDER;
            LoadSave_MapLoadPath(path, (int)capacity, g_GameFileName);
        } else {
            source = FROM_SAVE_AREA;
            LoadSave_MapSavePath(path, (int)capacity, g_GameFileName);
        }
    } else {
        source = FROM_CHOSEN;
        // No game named and no "data.win": the player chooses one.
        path = Platform_ChooseGameFile();
        if (!path) {
            NoGame(DataFileBesideExecutable().c_str());
            return;
        }
    }
    if (source != FROM_EMBEDDED) g_DebugConsole->Output("RunnerLoadGame() - %s\n", path);
    if (g_GameFileName != path) {
        if (g_GameFileName) MemoryManager_Free(g_GameFileName);
        g_GameFileName = path;
    }
    SetWorkingDirectory(g_GameFileName);

    ReadOptionsIni(g_GameFileName);
    ReadDebugFile(g_GameFileName);

    g_DebugConsole->Output("Reading File %s\n", g_GameFileName);
    uint8_t* data = nullptr;
    size_t size = 0;
    int readErrno = 0;
    const char* readError = nullptr;
    if (source == FROM_EMBEDDED) {
        // The embedded bytes are read-only and shared by every run: patch a
        // copy of them.
        size = link.dataSize;
        data = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
        std::memcpy(data, link.data, size);
    } else {
        int read = 0;
        if (source == FROM_GAME_FOLDER) data = LoadSave_ReadGameFile(g_GameFileName, &read);
        else if (source == FROM_SAVE_AREA) data = LoadSave_ReadSaveFile(g_GameFileName, &read);
        else data = LoadSave_ReadWholeFile(g_GameFileName, &read);
        size = data ? (size_t)read : 0;
        if (data) {
            g_DebugConsole->Output("Loaded File %s(%d)\n", g_GameFileName, read);
        } else {
            readError = LoadSave_LastReadError(&readErrno);
            g_DebugConsole->Output("FAILED to load File %s\n", g_GameFileName);
        }
    }
    if (data && size >= 4 && (TagIs(data, "FORM") || TagIs(data, "MROF"))) g_DebugConsole->Output("IFF wad found\n");
    if (!data) {
        // A file that is not there is not found; one that is there but
        // cannot be read says why.
        if (readErrno == ENOENT || readErrno == ENOTDIR || readErrno == 0) NoGame(g_GameFileName, readError);
        else Runner_LoadFail("the file cannot be read: %s", readError);
        return;
    }
    if (size == 0) {
        MemoryManager_Free(data);
        Runner_LoadFail("the file is empty (0 bytes)");
        return;
    }
    if (!g_FirstGameFileName) g_FirstGameFileName = MemStrDup(g_GameFileName);
    Runner_UseData(data, size);
}

// ---- pre-scan ------------------------------------------------------------------------------

void Runner_PreScan(uint8_t* data, size_t size)
{
    if (g_DataFile.failed || !data) return;
    if (!Runner_UseData(data, size)) return;
    CDataReader r(data, size);
    WalkChunks(r, "pre-scan", [&](const uint8_t* tag, size_t body, uint32_t length) {
        if (TagIs(tag, "CODE")) g_DataFile.codeChunkSeen = true;
        if (length == 0) return true;
        ReadChunk(EChunkWalk::PreScan, tag, SChunk{data, size, body, length});
        return !g_DataFile.failed;
    });
    if (g_DataFile.failed) return;
    g_DataFile.variPatched = true;
}

bool Runner_PreScanGeneral(const SChunk& chunk)
{
    const char* error = nullptr;
    if (!GEN8_PreScan(chunk.File(), chunk.body, chunk.length, &error)) {
        Runner_LoadFail("%s", error);
        return false;
    }
    g_DataFormatLevel = 800;
    g_DebugConsole->Output("InitFWLFunctions\n");
    return true;
}

bool Runner_RefuseNativeCode()
{
    // An empty CODE chunk in a file that no link record claims: its code is
    // source text, unless a code field names no string of the file. Then the
    // fields are indices into the native code of the executable that
    // carries the game, which this one lacks.
    const SGameLinkRecord* link = g_DataFile.link;
    const bool carried = link && (link->data || link->scriptCount > 0);
    if (!g_DataFile.codeChunkSeen || g_DataFile.byteCodePresent || carried || !g_CodeFieldNotText) return false;
    Runner_LoadFail("the game's code is native code compiled into another executable (the carried game's "
                    "executable); this data file does not hold it: play the game with that executable");
    return true;
}

void Runner_ReadCodeTable(const SChunk& chunk)
{
    g_DebugConsole->Output("Code_Load()\n");
    LoadCodeTable(chunk.File(), chunk.body, chunk.length);
}

void Runner_ReadStringTable(const SChunk& chunk)
{
    g_DebugConsole->Output("ID_STRG\n");
    LoadStringTable(chunk.File(), chunk.body, chunk.length);
}

// The references are patched in the first pre-scan of a copy of the file;
// a later one only takes the entries.
void Runner_ReadVariables(const SChunk& chunk)
{
    g_DebugConsole->Output("VARI_Load()\n");
    if (!g_DataFile.variPatched && !VARI_Load(chunk.Body(), chunk.length, chunk.data, chunk.size)) return;
    g_DataFile.variEntries = chunk.Body();
    g_DataFile.variWords = chunk.length / 4;
}

bool VARI_Load(const uint8_t* entries, uint32_t length, uint8_t* data, size_t size)
{
    return PatchReferences(true, entries, length, data, size);
}

bool FUNC_Load(const uint8_t* entries, uint32_t length, uint8_t* data, size_t size)
{
    return PatchReferences(false, entries, length, data, size);
}

// Like the variables, the function references are patched once per copy.
void Runner_ReadFunctions(const SChunk& chunk)
{
    if (!g_DataFile.funcPatched) FUNC_Load(chunk.Body(), chunk.length, chunk.data, chunk.size);
}

void Runner_KeepTexturePages(const SChunk& chunk)
{
    KeepTexturePages(chunk.File(), chunk.body, chunk.length);
}

// ---- textures --------------------------------------------------------------------------------

bool TXTR_Load(const uint8_t* body, uint32_t length)
{
    CDataReader r(g_DataFile.data, g_DataFile.size);
    if (!r.base || body < r.base || !r.Has((size_t)(body - r.base), length)) {
        Runner_LoadFail("the TXTR chunk lies outside the file");
        return false;
    }
    size_t at0 = (size_t)(body - r.base);
    uint32_t count;
    size_t at;
    if (!ChunkList(r, "TXTR", at0, length, &count, &at)) return false;
    // Check every entry before any texture is made.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Word(r, at + 4 * (size_t)i);
        uint32_t image;
        if (!r.Has(entry, 8) || !r.U32((size_t)entry + 4, &image) || image < kFormHeader || image >= r.size) {
            Runner_LoadFail("texture %u at offset %u does not point at image data in the file", i, entry);
            return false;
        }
    }
    if (g_DataFile.textureIds) MemoryManager_Free(g_DataFile.textureIds);
    g_DataFile.textureIds = (int32_t*)MemoryManager_Alloc(((size_t)count + 1) * sizeof(int32_t));
    g_DataFile.textureCount = (int32_t)count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Word(r, at + 4 * (size_t)i);
        uint32_t flags = Word(r, entry), image = Word(r, (size_t)entry + 4);
        g_DataFile.textureIds[i] = Texture_LoadTXTR(r.base + image, length, 0, (int)(flags & 1));
    }
    if (g_DataFile.tpagLength == 0 || g_DataFile.tpagPatched) return true;
    uint32_t pages = Word(r, g_DataFile.tpagBody);
    for (uint32_t i = 0; i < pages; ++i) {
        uint32_t entry = Word(r, g_DataFile.tpagBody + 4 + 4 * (size_t)i);
        int16_t index = -1;
        r.I16((size_t)entry + 20, &index);
        if (index >= 0 && index < (int32_t)count) {
            int16_t id = (int16_t)(uint16_t)(g_DataFile.textureIds[index] & 0xFFFF);
            std::memcpy(g_DataFile.data + entry + 20, &id, 2);
        } else {
            g_DebugConsole->Output("what!!!!\n");
        }
    }
    g_DataFile.tpagPatched = true;
    return true;
}

void Runner_ReadTextures(const SChunk& chunk)
{
    TXTR_Load(chunk.Body(), chunk.length);
}

// ---- the dispatcher ------------------------------------------------------------------------

// Hands the pre-scanned code and string tables to the script engine: code
// objects made from a code index read their byte code through them, and
// string pushes index the string table. Debug sources and tables are passed
// only when they cover every code entry.
void InstallCodeTables()
{
    SCodeChunk chunk{};
    chunk.file = g_DataFile.data;
    chunk.fileSize = g_DataFile.size;
    if (g_DataFile.byteCodePresent) {
        chunk.count = g_DataFile.codeCount;
        chunk.entryOffsets = g_DataFile.codeOffsets;
        if (g_DataFile.debugSources && g_DataFile.debugSourceCount >= chunk.count) chunk.sources = g_DataFile.debugSources;
        if (g_DataFile.debugLines && g_DataFile.debugLineCount >= chunk.count) {
            chunk.debugTables = g_DataFile.debugLines;
            chunk.debugWordCounts = g_DataFile.debugLineWords;
        }
    }
    // Byte code is checked once the function references are patched, which
    // the walk reaches after the chunks that make code objects.
    chunk.checkLater = g_DataFile.byteCodePresent;
    g_CodeChunk = chunk;
    g_CodeChunkPresent = g_DataFile.byteCodePresent;
    VM_Strings_SetTable(g_DataFile.strings, g_DataFile.stringCount);
}

bool LoadGameData()
{
    g_DebugConsole->Output("LoadGameData()\n");
    if (g_DataFile.failed || !g_DataFile.data) return false;
    g_DebugConsole->Output("initialise everything!\n");
    Sound_Reset();
    Sprite_Reset();
    Background_Reset();
    Path_Reset();
    Script_Init();
    Font_Init();
    TimeLine_Init();
    Object_Init();
    Room_Init();
    Option_SetDefaults();

    const SGameLinkRecord* link = g_DataFile.link;
    if (!g_CompiledGlobals && link && link->globalValueCount > 0)
        g_CompiledGlobals = MemoryManager_Alloc((size_t)link->globalValueCount * sizeof(SValue));

    if (!g_DataFile.formValid && !Runner_UseData(g_DataFile.data, g_DataFile.size)) return false;
    InstallCodeTables();
    InstallLinkedCode(link);
    g_CodeFieldNotText = false;
    uint8_t* data = g_DataFile.data;
    size_t size = g_DataFile.size;
    CDataReader r(data, size);
    WalkChunks(r, "chunk dispatch", [&](const uint8_t* tag, size_t bodyAt, uint32_t length) {
        char name[5];
        TagText(tag, name);
        g_DebugConsole->Output("Process Chunk: %s   %d\n", name, (int)length);
        if (length == 0) return true;
        if (!ReadChunk(EChunkWalk::Load, tag, SChunk{data, size, bodyAt, length})) {
            int32_t value;
            std::memcpy(&value, tag, 4);
            g_DebugConsole->Output("unknown Chunk %s:%d\n", name, value);
            Runner_LoadFail("the data file holds a chunk this runner does not know: %s", name);
        }
        return !g_DataFile.failed;
    });
    if (g_DataFile.failed) {
        g_CodeChunk.checkLater = false;
        return false;
    }
    g_DataFile.funcPatched = true;
    char malformed[512];
    if (!Code_CheckChunkCodes(malformed, sizeof malformed)) {
        Runner_LoadFail("%s", malformed);
        return false;
    }
    // The room order is read with the general chunk, before the rooms: every
    // entry must name a room the file holds.
    for (int32_t i = 0; i < g_RoomOrderCount; i++) {
        if (!Room_Exists(g_RoomOrder[i])) {
            Runner_LoadFail("the room order's entry %d names room %d, which the data file does not hold", i,
                            g_RoomOrder[i]);
            return false;
        }
    }

    if (link) {
        if (link->variableRefs)
            for (SGameVariableRef** v = link->variableRefs; *v; ++v)
                (*v)->slot = (*v)->name ? Code_Variable_Id((*v)->name) : -1;
        if (link->builtinRefs)
            for (SGameBuiltinRef** f = link->builtinRefs; *f; ++f) {
                int32_t id = -1;
                if (!(*f)->name || !Code_Function_Resolve((*f)->name, &id)) {
                    // The call of a name that is not registered in this build
                    // does nothing and leaves its result undefined; the game
                    // goes on.
                    id = -1;
                    g_DebugConsole->Output("Error on load\nUnable to find function %s\n", (*f)->name ? (*f)->name : "");
                }
                (*f)->index = id;
            }
    }
    return true;
}

// ---- options.ini ---------------------------------------------------------------------------

void Runner_ReadIniOptions(CIniFile* ini)
{
    if (!ini) return;
    auto flag = [&](const char* key) {
        const char* text = ini->ReadString("DEFAULT", key, nullptr);
        return text == nullptr || std::atoi(text) != 0;
    };
    g_OrientLandscape = flag("OrientLandscape");
    g_OrientLandscapeFlipped = flag("OrientLandscapeFlipped");
    g_OrientPortrait = flag("OrientPortrait");
    g_OrientPortraitFlipped = flag("OrientPortraitFlipped");
    if (g_LoaderHost.allowedOrientations)
        g_LoaderHost.allowedOrientations(g_OrientLandscape, g_OrientPortrait, g_OrientLandscapeFlipped,
                                         g_OrientPortraitFlipped);
    const char* debug = ini->ReadString("DEFAULT", "Debug", nullptr);
    if (debug && std::atoi(debug) != 0) {
        g_DebugOverlayFlags = 2;
        Physics_InstallErrorHandler();
    }
    const char* trace = ini->ReadString("DEFAULT", "Trace", nullptr);
    if (trace) g_TraceCalls = std::atoi(trace) != 0;
}

// ---- the debug-information file ------------------------------------------------------

bool Runner_LoadDebugFile(uint8_t* bytes, size_t size)
{
    FreeDebugFile();
    g_DataFile.debugData = bytes;
    g_DataFile.debugSize = size;
    CDataReader r(bytes, size);
    uint32_t length;
    if (!bytes || !r.U32(4, &length) || (uint64_t)length != (uint64_t)size - 8) return true;
    size_t at = 8;
    while (at < size) {
        uint32_t chunkLength;
        if (!r.Has(at, 8) || !r.U32(at + 4, &chunkLength) || !r.Has(at + 8, chunkLength)) {
            // The rest is not a chunk of this file: nothing more of it is used.
            g_DebugConsole->Output("Debug file: a chunk at offset %zu runs past the end of the file\n", at);
            break;
        }
        char name[5];
        TagText(bytes + at, name);
        g_DebugConsole->Output("Process Chunk: %s   %d\n", name, (int)chunkLength);
        size_t body = at + 8;
        if (chunkLength > 0) ReadChunk(EChunkWalk::DebugFile, bytes + at, SChunk{bytes, size, body, chunkLength});
        at = body + chunkLength;
    }
    return true;
}

namespace {

// The count at the start of a debug table's body, when its list of offsets
// lies inside the chunk.
bool DebugList(const SChunk& chunk, uint32_t* count)
{
    return chunk.length >= 4 && chunk.File().U32(chunk.body, count) && (uint64_t)*count * 4 <= chunk.length - 4;
}

} // namespace

// Per code entry: u32 word count n, then n words. An entry that runs past
// the file is left out.
void Runner_ReadDebugLines(const SChunk& chunk)
{
    uint32_t count = 0;
    if (!DebugList(chunk, &count)) return;
    CDataReader r = chunk.File();
    const uint8_t** lines = (const uint8_t**)MemoryManager_Alloc(((size_t)count + 1) * sizeof(void*));
    int32_t* words = (int32_t*)MemoryManager_Alloc(((size_t)count + 1) * sizeof(int32_t));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = Word(r, chunk.body + 4 + 4 * (size_t)i), n;
        if (r.U32(offset, &n) && n <= 0x7FFFFFFF / 4 && r.Has((size_t)offset + 4, (size_t)n * 4)) {
            lines[i] = chunk.data + offset + 4;
            words[i] = (int32_t)n;
        }
    }
    if (g_DataFile.debugLines) MemoryManager_Free(g_DataFile.debugLines);
    if (g_DataFile.debugLineWords) MemoryManager_Free(g_DataFile.debugLineWords);
    g_DataFile.debugLines = lines;
    g_DataFile.debugLineWords = words;
    g_DataFile.debugLineCount = (int32_t)count;
}

// Per code entry: the offset of a word that holds the offset of its source
// text; a text must end inside the file.
void Runner_ReadDebugSources(const SChunk& chunk)
{
    uint32_t count = 0;
    if (!DebugList(chunk, &count)) return;
    CDataReader r = chunk.File();
    const char** sources = (const char**)MemoryManager_Alloc(((size_t)count + 1) * sizeof(char*));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = Word(r, chunk.body + 4 + 4 * (size_t)i), text;
        if (r.U32(offset, &text) && text < chunk.size && std::memchr(chunk.data + text, 0, chunk.size - text))
            sources[i] = (const char*)chunk.data + text;
    }
    if (g_DataFile.debugSources) MemoryManager_Free(g_DataFile.debugSources);
    g_DataFile.debugSources = sources;
    g_DataFile.debugSourceCount = (int32_t)count;
}

void Runner_ReadDebugInstances(const SChunk& chunk)
{
    if (chunk.length < 4) return;
    g_DataFile.debugInstCount = Word(chunk.File(), chunk.body);
    g_DataFile.debugInst = chunk.Body() + 4;
    g_DataFile.debugInstLength = chunk.length - 4;
}

// ---- shutdown ---------------------------------------------------------------------------------

void Runner_FreeGameData()
{
    Path_FreeAll();
    TimeLine_FreeAll();
    ResetState();
    FreeLinkedCode();
    if (g_CompiledGlobals) MemoryManager_Free(g_CompiledGlobals);
    g_CompiledGlobals = nullptr;
    GEN8_Free();
    Option_Free();
}

void Runner_ReleaseRetiredData()
{
    if (s_RetiredData) MemoryManager_Free(s_RetiredData);
    s_RetiredData = nullptr;
}
