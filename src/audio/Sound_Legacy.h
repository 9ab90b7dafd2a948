// The legacy sound resources: when a game does not select the audio engine,
// its sounds are CSound records (one per SOND entry, bound to its wave in
// the AUDO chunk) in the table g_Sounds, loaded into a slot of the legacy
// sound device the first time they are needed (or at start when marked for
// preloading). Scripts add, replace and delete sounds at run time from
// sound files.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream;

class CSound {
public:
    int32_t m_Kind = -1;
    char* m_pExtension = nullptr;   // owned, with its dot
    char* m_pFileName = nullptr;    // owned, the name part only
    CStream* m_pStream = nullptr;   // owned; sounds read from a file at run time
    uint8_t m_Preload = 1;
    int32_t m_Effects = 0;
    double m_Volume = 1.0;
    double m_Pan = 0.0;
    int32_t m_Slot = -1;
    const uint8_t* m_pWave = nullptr;  // the wave image (its length checked)
    uint32_t m_WaveLength = 0;
    int32_t m_AudoIndex = -1;

    CSound();
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void Clear();
    bool LoadFromFile(const char* path, int32_t kind, bool preload);
    int32_t Load();
    int32_t GetSlot();
    void Unload() { m_Slot = -1; }
    void Prepare();
};

struct SSoundTable {
    int32_t count = 0;
    CSound** sounds = nullptr;  // owned, null for an empty index
    char** names = nullptr;     // owned
};
extern SSoundTable g_Sounds;

void Sound_Reset();
// The SOND and AUDO readers of the legacy system: false for a chunk whose
// counts, offsets or strings lie outside the file (Sound_LoadError says
// what); nothing is changed then.
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Sound_LoadError();
bool Sound_Prepare();
bool Sound_Exists(int32_t index);
CSound* Sound_Get(int32_t index);
// A new copy of the name, or of "<undefined>"; the caller frees it.
char* Sound_GetName(int32_t index);
int32_t Sound_Find(const char* name);
int32_t Sound_Add(const char* path, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
struct SSoundInfo {
    int32_t kind;
    bool preload;
};
// False (info untouched) when the index names no sound.
bool Sound_GetInfo(int32_t index, SSoundInfo* info);
// Loads the sound into a playback slot (loaded) or forgets its slot; nothing
// for an empty index.
void Sound_SetLoaded(int32_t index, bool loaded);
void Sound_Shutdown();
