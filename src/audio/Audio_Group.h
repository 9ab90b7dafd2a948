// Audio groups: sets of asset sounds whose wave data lives in a file of its
// own beside the data file ("audiogroup%d.dat"), loaded and unloaded by
// scripts. Group 0 is the default group, in the data file and always loaded.
// A load reads the file, binds the group's sounds to its AUDO entries and
// prepares them on a loader thread; the engine's tick notices the end, marks
// the group loaded and posts asynchronous event 72.
#pragma once

#include "base/Thread.h"

#include <cstddef>
#include <cstdint>

struct SAudioSound;

enum EAudioGroupState : int32_t {
    AUDIOGROUP_UNLOADED = 0,
    AUDIOGROUP_LOADING = 1,
    AUDIOGROUP_LOADED = 2,
    AUDIOGROUP_UNLOADING = 3,
};

struct CAudioGroup {
    int32_t state = AUDIOGROUP_UNLOADED;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t listedCount = 0;
    int32_t preparedCount = 0;
    int32_t percent = 0;              // under the loader's lock
    uint8_t* image = nullptr;         // the group file while loaded
    int32_t imageSize = 0;
    char* name = nullptr;
    CThread* loader = nullptr;
    CMutex* lock = nullptr;           // guards the percent
    SAudioSound** sounds = nullptr;   // not owned

    static int32_t LoaderRun(CThread* thread);
    void SetState(int32_t newState);
};

class CAudioGroupManager {
public:
    CAudioGroup** m_Groups = nullptr;
    int32_t m_Count = 0;

    bool Load(int32_t index);
    bool Unload(int32_t index);
    bool IsLoaded(int32_t index) const;
    int32_t Progress(int32_t index) const;
    const char* Name(int32_t index) const;
    void StopAll(int32_t index);
    void SetGain(int32_t index, float gain, int32_t ms);
    void Tick();
    // Counts and lists each group's asset sounds (from Audio_Prepare).
    void ListSounds();
    void Destroy();
    CAudioGroup* Get(int32_t index) const { return index >= 0 && index < m_Count ? m_Groups[index] : nullptr; }
};

extern CAudioGroupManager g_AudioGroups;

// The AGRP reader: false for a chunk whose count, entry offsets or names lie
// outside the data file (Audio_LoadError says what); nothing is made then.
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* AudioGroup_LoadError();

// The number of audio groups the AGRP chunk gave.
int32_t AudioGroup_Count();
// Whether the sounds of a group (1 or more) are loaded.
bool AudioGroup_IsLoaded(int32_t group);
