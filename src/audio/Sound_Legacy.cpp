/*
 * Builds and keeps the legacy sound table g_Sounds. Sound_Init reads the SOND chunk into CSound
 * records. Wave_Init points each record at its wave bytes inside the AUDO chunk, found through the
 * record's AUDO index. Sound_Prepare then loads the records marked for preload into device slots.
 * Both readers check every offset against the file before they change the table, and report why
 * they failed through Sound_LoadError. Wave pointers point into the caller's file image, so that
 * image must stay alive while the records use it. Sounds added at run time read their file into a
 * CStream owned by the record.
 */
#include "audio/Sound_Legacy.h"

#include "audio/SoundHardware.h"
#include "base/Console.h"
#include "base/DataReader.h"
#include "base/FileM.h"
#include "base/MemoryManager.h"
#include "base/Stream.h"

#include <cstring>

SSoundTable g_Sounds;

namespace {

// An entry holds nine 4-byte fields at offsets 0 to 32: name, kind, extension, file name, effects,
// volume, pan, preload and AUDO index.
constexpr size_t kEntrySize = 36;
// The reason for the last failure; a successful read does not reset it.
const char* s_LoadError = "";

bool Fail(const char* why)
{
    s_LoadError = why;
    return false;
}

// Only the first four characters are compared, and case matters, so ".MP3" does not match.
bool IsMP3(const char* extension) { return extension && std::strncmp(extension, ".mp3", 4) == 0; }

void Resize(int32_t n)
{
    // When shrinking, the records and names past the new count are freed first.
    for (int32_t i = n; i < g_Sounds.count; ++i) {
        delete g_Sounds.sounds[i];
        MemoryManager_Free(g_Sounds.names[i]);
    }
    if (n == 0) {
        MemoryManager_Free(g_Sounds.sounds);
        MemoryManager_Free(g_Sounds.names);
        g_Sounds.sounds = nullptr;
        g_Sounds.names = nullptr;
        g_Sounds.count = 0;
        return;
    }
    // Grown tails are cleared by the memory manager.
    g_Sounds.sounds = (CSound**)MemoryManager_Realloc(g_Sounds.sounds, sizeof(CSound*) * (size_t)n);
    g_Sounds.names = (char**)MemoryManager_Realloc(g_Sounds.names, sizeof(char*) * (size_t)n);
    for (int32_t i = n; i < g_Sounds.count; ++i) {
        g_Sounds.sounds[i] = nullptr;
        g_Sounds.names[i] = nullptr;
    }
    g_Sounds.count = n;
}

// The chunk's count-and-offsets list, checked against the file.
bool ReadList(const uint8_t* body, uint32_t length, const CDataReader& r, uint32_t* count, size_t* offsets)
{
    const uint8_t* file = r.base;
    // The end is checked by subtracting from the file size rather than adding to the offset, so a
    // huge length cannot wrap around.
    if (!body || !file || body < file || (size_t)(body - file) > r.size || length > r.size - (size_t)(body - file))
        return Fail("the chunk lies outside the data file");
    // The product is computed in 64 bits. For example, a 12-byte chunk allows at most 2 entries:
    // 2×4+4 = 12 fits, while 3 needs 16.
    if (!r.List((size_t)(body - file), count, offsets) || (uint64_t)*count * 4 + 4 > length)
        return Fail("the entry count does not fit the chunk");
    return true;
}

} // namespace

const char* Sound_LoadError() { return s_LoadError; }

// ---- CSound -----------------------------------------------------------------------------------------

CSound::CSound() { Clear(); }

CSound::~CSound() { Clear(); }

// m_pWave, m_WaveLength and m_AudoIndex keep their values.
void CSound::Clear()
{
    m_Kind = -1;
    MemoryManager_Free(m_pExtension);
    MemoryManager_Free(m_pFileName);
    m_pExtension = nullptr;
    m_pFileName = nullptr;
    delete m_pStream;
    m_pStream = nullptr;
    m_Volume = 1.0;
    m_Effects = 0;
    m_Pan = 0.0;
    m_Preload = 1;
    m_Slot = -1;
}

int32_t CSound::Load()
{
    // For a non-zero kind with an .mp3 extension, the slot gets no sound, because that music is
    // played by name.
    if (m_Kind != 0 && IsMP3(m_pExtension)) {
        m_Slot = SoundHW_LoadFromMemory(nullptr, 0, m_Kind);
        return m_Slot;
    }
    if (m_Kind >= 0 && m_Kind != 3) {
        // With neither a wave nor a file stream, the slot index is returned unchanged and no
        // volume is set.
        if (!m_pWave && !m_pStream) return m_Slot;
        if (m_pWave) {
            m_Slot = SoundHW_LoadFromMemory(m_pWave, m_WaveLength, m_Kind);
        } else {
            // Bytes read from a file are loaded whatever the kind; the slot
            // still counts as music for a music kind.
            m_Slot = SoundHW_AllocSlot(m_Kind);
            // The stream is loaded only if its size is between 1 and UINT32_MAX bytes, because
            // Load takes a 32-bit length.
            if (g_SoundHardware && m_pStream->GetSize() > 0 && m_pStream->GetSize() <= UINT32_MAX)
                g_SoundSlots[m_Slot].pSound = g_SoundHardware->Load(m_pStream->GetData(), (uint32_t)m_pStream->GetSize());
        }
    }
    if (m_Kind == 3) m_Slot = SoundHW_LoadFromMemory(nullptr, 0, 3);
    // Effects and pan have no device behind them; the volume reaches the
    // slot at the next frame.
    if (m_Slot >= 0) SoundHW_SetVolume(m_Slot, m_Volume, 0);
    return m_Slot;
}

int32_t CSound::GetSlot()
{
    // A load that yields -1 leaves m_Slot at -1, so every later call tries again.
    if (m_Slot == -1) Load();
    return m_Slot;
}

void CSound::Prepare()
{
    if (m_Preload) Load();
}

bool CSound::LoadFromFile(const char* path, int32_t kind, bool preload)
{
    Clear();
    // Returns false only for a null or missing path. A file that exists but fails to read still
    // returns true, with no stream.
    if (!path || !FileM_FileExists(path)) return false;
    m_pExtension = FileM_ExtractExtension(path);
    m_pFileName = FileM_ExtractName(path);
    m_pStream = new CStream(0);
    if (!m_pStream->LoadFile(path, 0)) {
        delete m_pStream;
        m_pStream = nullptr;
    }
    m_Kind = kind;
    m_Preload = preload ? 1 : 0;
    if (preload) Load();
    return true;
}

// ---- the table --------------------------------------------------------------------------------------

void Sound_Reset() { Resize(0); }

bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    g_DebugConsole->Output("Sound_Init()\n");
    CDataReader r(file, fileSize);
    uint32_t count;
    size_t offsets;
    if (!ReadList(body, length, r, &count, &offsets)) return false;
    // Caps the count at 1,048,576 entries.
    if (count > (1u << 20)) return Fail("more sounds than sound indices");
    // Every entry and its strings are checked before the table changes.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, nameAt = 0, extAt = 0, fileAt = 0;
        r.U32(offsets + 4 * (size_t)i, &entry);
        // An offset of 0 marks an empty index; its record stays null.
        if (entry == 0) continue;
        // Checking all 36 bytes here also covers the fields that only the second pass reads.
        if (!r.Has(entry, kEntrySize)) return Fail("a sound entry lies outside the data file");
        r.U32(entry, &nameAt);
        r.U32(entry + 8, &extAt);
        r.U32(entry + 12, &fileAt);
        const char* text;
        if (!r.StringField(nameAt, &text) || !r.StringField(extAt, &text) || !r.StringField(fileAt, &text))
            return Fail("a sound's name lies outside the data file");
    }
    // The old table is freed completely before the new one is sized.
    Resize(0);
    Resize((int32_t)count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        r.U32(offsets + 4 * (size_t)i, &entry);
        if (entry == 0) continue;
        // Checked above: every field lies inside the file (zeros only quiet the compiler).
        uint32_t nameAt = 0, extAt = 0, fileAt = 0, effects = 0, preload = 0;
        int32_t kind = 0, audo = 0;
        float volume, pan;
        r.U32(entry, &nameAt);
        r.I32(entry + 4, &kind);
        r.U32(entry + 8, &extAt);
        r.U32(entry + 12, &fileAt);
        r.U32(entry + 16, &effects);
        // The floats are copied byte by byte because an entry offset need not be aligned; they are
        // widened to double on assignment.
        std::memcpy(&volume, file + entry + 20, 4);
        std::memcpy(&pan, file + entry + 24, 4);
        r.U32(entry + 28, &preload);
        r.I32(entry + 32, &audo);
        const char *name, *ext, *fileName;
        r.StringField(nameAt, &name);
        r.StringField(extAt, &ext);
        r.StringField(fileAt, &fileName);
        CSound* s = new CSound();
        s->m_Kind = kind;
        s->m_pExtension = ext ? MemStrDup(ext) : nullptr;
        s->m_pFileName = fileName ? MemStrDup(fileName) : nullptr;
        s->m_Effects = (int32_t)effects;
        s->m_Volume = volume;
        s->m_Pan = pan;
        s->m_Preload = preload != 0 ? 1 : 0;
        s->m_AudoIndex = audo;
        g_Sounds.sounds[i] = s;
        g_Sounds.names[i] = name ? MemStrDup(name) : nullptr;
    }
    return true;
}

bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    g_DebugConsole->Output("Wave_Init()\n");
    CDataReader r(file, fileSize);
    uint32_t count;
    size_t offsets;
    if (!ReadList(body, length, r, &count, &offsets)) return false;
    // Each wave is a 4-byte length followed by that many bytes, and all of them are checked before
    // any record changes.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, size = 0;
        r.U32(offsets + 4 * (size_t)i, &entry);
        if (entry == 0) continue;
        if (!r.U32(entry, &size) || !r.Has((size_t)entry + 4, size)) return Fail("a wave lies outside the data file");
    }
    // Walks the table built by Sound_Init, so Sound_Init must run first. Every record's wave is
    // reset, so a record with no valid index ends with none.
    for (int32_t i = 0; i < g_Sounds.count; ++i) {
        CSound* s = g_Sounds.sounds[i];
        if (!s) continue;
        s->m_pWave = nullptr;
        s->m_WaveLength = 0;
        // An index outside the chunk's own list names no wave.
        if (s->m_AudoIndex < 0 || (uint32_t)s->m_AudoIndex >= count) continue;
        uint32_t entry = 0;
        // For example, AUDO index 2 reads the offset at offsets+8 and gets entry E; the length is
        // at E and the bytes start at E+4.
        r.U32(offsets + 4 * (size_t)s->m_AudoIndex, &entry);
        if (entry == 0) continue;
        r.U32(entry, &s->m_WaveLength);
        s->m_pWave = file + entry + 4;
    }
    return true;
}

bool Sound_Prepare()
{
    for (int32_t i = 0; i < g_Sounds.count; ++i)
        if (g_Sounds.sounds[i]) g_Sounds.sounds[i]->Prepare();
    // Always returns true.
    return true;
}

// A deleted index keeps its place, but its record is null, so it counts as missing.
bool Sound_Exists(int32_t index) { return index >= 0 && index < g_Sounds.count && g_Sounds.sounds[index]; }

CSound* Sound_Get(int32_t index) { return Sound_Exists(index) ? g_Sounds.sounds[index] : nullptr; }

char* Sound_GetName(int32_t index)
{
    if (!Sound_Exists(index)) return MemStrDup("<undefined>");
    return MemStrDup(g_Sounds.names[index] ? g_Sounds.names[index] : "");
}

// Returns the lowest index whose name matches, or -1.
int32_t Sound_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < g_Sounds.count; ++i)
        if (g_Sounds.sounds[i] && g_Sounds.names[i] && std::strcmp(g_Sounds.names[i], name) == 0) return i;
    return -1;
}

int32_t Sound_Add(const char* path, int32_t kind, bool preload)
{
    // The table grows by one even when loading fails, and -1 is returned then. The stored name is
    // the whole path.
    int32_t index = g_Sounds.count;
    Resize(index + 1);
    g_Sounds.names[index] = MemStrDup(path ? path : "");
    g_Sounds.sounds[index] = new CSound();
    return g_Sounds.sounds[index]->LoadFromFile(path, kind, preload) ? index : -1;
}

bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload)
{
    // Only the range is checked, so a deleted index can be filled again. Its name stays as it was.
    if (index < 0 || index >= g_Sounds.count) return false;
    delete g_Sounds.sounds[index];
    g_Sounds.sounds[index] = new CSound();
    return g_Sounds.sounds[index]->LoadFromFile(path, kind, preload);
}

bool Sound_Delete(int32_t index)
{
    if (!Sound_Exists(index)) return false;
    // The count does not shrink, so the indices of the other sounds stay the same.
    delete g_Sounds.sounds[index];
    g_Sounds.sounds[index] = nullptr;
    MemoryManager_Free(g_Sounds.names[index]);
    g_Sounds.names[index] = nullptr;
    return true;
}

bool Sound_GetInfo(int32_t index, SSoundInfo* info)
{
    const CSound* sound = Sound_Get(index);
    if (!sound || !info) return false;
    info->kind = sound->m_Kind;
    info->preload = sound->m_Preload != 0;
    return true;
}

void Sound_SetLoaded(int32_t index, bool loaded)
{
    CSound* sound = Sound_Get(index);
    if (!sound) return;
    if (loaded) sound->GetSlot();
    else sound->Unload();
}

void Sound_Shutdown() { Resize(0); }
