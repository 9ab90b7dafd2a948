/*
 * Manages the audio groups whose sounds live in separate group files. The AGRP reader makes one
 * record per group. ListSounds then counts and lists each group's asset sounds. Load reads a group
 * file, binds its sounds through Audio_WAVs and starts a loader thread that prepares each listed
 * sound, publishing a percentage under the group's mutex. Tick, run by the engine, turns a
 * finished load into the loaded state and posts a map event. It also completes an unload once no
 * active voice still plays the group's sounds.
 */
#include "audio/Audio_Group.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/Audio_Sync.h"
#include "audio/MCI_Music.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/DataReader.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Async_Queue.h"
#include "script/Event_Types.h"

#include <AL/al.h>

#include <cstdio>
#include <cstring>

CAudioGroupManager g_AudioGroups;

namespace {

const char* s_LoadError = "";

// Stores the reason read by AudioGroup_LoadError and returns false, so a check can end with
// `return Fail(...)`.
bool Fail(const char* why)
{
    s_LoadError = why;
    return false;
}
// Indexed by `state & 3`, so any state value picks one of the four names.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Whether any active voice plays a sound of the group.
bool GroupHasVoices(int32_t group)
{
    // Only asset ids (below AUDIO_BUFFER_SOUND_BASE) count, so a buffer sound whose record carries
    // the same group number never holds an unload back.
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        SAudioSound* s = Audio_GetSound((int32_t)v->soundId);
        if (v->active && s && (uint32_t)v->soundId < (uint32_t)AUDIO_BUFFER_SOUND_BASE && s->group == group) return true;
    }
    return false;
}

// The group's sounds no longer point into its file image once it is freed.
void ForgetImage(CAudioGroup* g)
{
    // The pointers into the image are cleared before the image is freed, so no listed sound is
    // left pointing into freed memory.
    for (int32_t i = 0; i < g->listedCount; ++i) {
        SAudioSound* s = g->sounds[i];
        s->pWave = nullptr;
        s->waveLength = 0;
        s->pOggData = nullptr;
        s->oggSize = 0;
    }
    MemoryManager_Free(g->image);
    g->image = nullptr;
    g->imageSize = 0;
}

} // namespace

void CAudioGroup::SetState(int32_t newState)
{
    state = newState;
    g_DebugConsole->Output("Audio group %d -> %s\n", index, kStateNames[newState & 3]);
}

int32_t CAudioGroup::LoaderRun(CThread* thread)
{
    // Runs on the loader thread. Tick and Progress see the result only through the percent field
    // and the thread's running flag.
    CAudioGroup* g = (CAudioGroup*)thread->m_UserData;
    for (int32_t i = 0; i < g->listedCount; ++i) {
        Audio_PrepareSound(g->sounds[i], g->index);
        g->preparedCount++;
        g->lock->Lock();
        // Integer percentage of soundCount: 3 prepared of 8 gives 300 / 8 = 37. A group with no
        // sounds reports 100.
        g->percent = g->soundCount > 0 ? g->preparedCount * 100 / g->soundCount : 100;
        g->lock->Unlock();
    }
    return 0;
}

bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    g_DebugConsole->Output("AudioGroup_Load()\n");
    CDataReader r(file, fileSize);
    // The chunk must start inside the file and end inside it. The length must also hold at least
    // the count word.
    if (!body || !file || body < file || (size_t)(body - file) > fileSize ||
        length > fileSize - (size_t)(body - file) || length < 4) {
        return Fail("the chunk lies outside the data file");
    }
    uint32_t count = 0;
    size_t offsets = 0;
    // The count word plus one 4-byte offset per group must fit: 3 groups need 4 + 3 * 4 = 16 bytes
    // of chunk.
    if (!r.List((size_t)(body - file), &count, &offsets) || (uint64_t)count * 4 + 4 > length) {
        return Fail("the audio group count does not fit the chunk");
    }
    // Every entry and its name are checked before any group is made.
    const char** names = (const char**)MemoryManager_Alloc(sizeof(char*) * (count > 0 ? count : 1));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, nameAt = 0;
        r.U32(offsets + 4 * (size_t)i, &entry);
        if (!r.U32(entry, &nameAt) || !r.StringField(nameAt, &names[i])) {
            MemoryManager_Free(names);
            return Fail("an audio group entry or its name lies outside the data file");
        }
    }
    // Reached only after every name has been checked, so a malformed chunk keeps the previous
    // groups. Destroy joins any running loader before its group goes.
    g_AudioGroups.Destroy();
    if (count > 0) {
        g_AudioGroups.m_Groups = (CAudioGroup**)MemoryManager_Alloc(sizeof(CAudioGroup*) * count);
        g_AudioGroups.m_Count = (int32_t)count;
        for (uint32_t i = 0; i < count; ++i) {
            CAudioGroup* g = new CAudioGroup();
            g->index = (int32_t)i;
            g->name = names[i] ? MemStrDup(names[i]) : nullptr;
            g_AudioGroups.m_Groups[i] = g;
        }
    }
    MemoryManager_Free(names);
    return true;
}

const char* AudioGroup_LoadError() { return s_LoadError; }

int32_t AudioGroup_Count() { return g_AudioGroups.m_Count; }
bool AudioGroup_IsLoaded(int32_t group) { return g_AudioGroups.IsLoaded(group); }

void CAudioGroupManager::ListSounds()
{
    // Two passes: the first counts each group's sounds and the second allocates a list of exactly
    // that size and fills it. Sounds whose group number is out of range are skipped by both
    // passes.
    if (m_Count == 0) return;
    for (int32_t i = 0; i < g_AudioSounds.count; ++i) {
        SAudioSound* s = g_AudioSounds.items[i];
        if (s && Get(s->group)) Get(s->group)->soundCount++;
    }
    for (int32_t i = 0; i < g_AudioSounds.count; ++i) {
        SAudioSound* s = g_AudioSounds.items[i];
        CAudioGroup* g = s ? Get(s->group) : nullptr;
        if (!g) continue;
        if (!g->sounds) g->sounds = (SAudioSound**)MemoryManager_Alloc(sizeof(SAudioSound*) * (size_t)g->soundCount);
        if (g->listedCount < g->soundCount) g->sounds[g->listedCount++] = s;
    }
}

bool CAudioGroupManager::Load(int32_t index)
{
    // Group 0 lives in the data file and is never loaded through here. A group must have sounds
    // and be unloaded.
    if (index <= 0) return false;
    CAudioGroup* g = Get(index);
    if (!g || g->soundCount == 0 || g->state != AUDIOGROUP_UNLOADED) return false;
    char name[129];
    snprintf(name, sizeof name, "audiogroup%d.dat", index);
    int size = 0;
    uint8_t* image = LoadSave_ReadGameFile(name, &size);
    if (!image) {
        g_DebugConsole->Output("Failed to load %s\n", name);
        return false;
    }
    uint32_t chunkLength = 0;
    // The group file holds the AUDO tag at bytes 8..11, the chunk length at 12..15 and the chunk
    // body from byte 16. With a 1000-byte file the length may be at most 984.
    if (size >= 16) std::memcpy(&chunkLength, image + 12, 4);
    // The AUDO chunk must lie inside the file; its reader checks every entry
    // before it binds any sound.
    bool ok = size >= 16 && chunkLength != 0 && std::memcmp(image + 8, "AUDO", 4) == 0 &&
              chunkLength <= (uint32_t)size - 16 &&
              Audio_WAVs(image + 16, chunkLength, image, (size_t)size, index);
    if (!ok) {
        g_DebugConsole->Output("Format error loading %s\n", name);
        MemoryManager_Free(image);
        return false;
    }
    g->image = image;
    g->imageSize = size;
    // The image is kept and the state set to loading before the thread starts. The percent is
    // reset under the lock because Progress may read it from another thread.
    g->SetState(AUDIOGROUP_LOADING);
    g->preparedCount = 0;
    if (!g->lock) g->lock = new CMutex("AudioGroupMutex");
    g->lock->Lock();
    g->percent = 0;
    g->lock->Unlock();
    if (g->loader) {
        // The previous run has ended (the group went through the loaded state).
        g->loader->Join();
        delete g->loader;
    }
    g->loader = new CThread();
    // If the thread cannot start, the image is released and the group returns to unloaded, so it
    // can be loaded again.
    if (!g->loader->Start(CAudioGroup::LoaderRun, g)) {
        g_DebugConsole->Output("Failed to load %s\n", name);
        delete g->loader;
        g->loader = nullptr;
        ForgetImage(g);
        g->SetState(AUDIOGROUP_UNLOADED);
        return false;
    }
    return true;
}

bool CAudioGroupManager::Unload(int32_t index)
{
    if (index <= 0) return false;
    CAudioGroup* g = Get(index);
    if (!g || g->state != AUDIOGROUP_LOADED) return false;
    // Only a loaded group unloads. Its voices are stopped now, and its buffers and image are freed
    // by Tick once no voice plays its sounds.
    g->SetState(AUDIOGROUP_UNLOADING);
    StopAll(index);
    return true;
}

bool CAudioGroupManager::IsLoaded(int32_t index) const
{
    // Group 0 counts as always loaded. An unknown index is never loaded.
    if (index == 0) return true;
    CAudioGroup* g = Get(index);
    return g && g->state == AUDIOGROUP_LOADED;
}

int32_t CAudioGroupManager::Progress(int32_t index) const
{
    if (index == 0) return 100;
    CAudioGroup* g = Get(index);
    if (!g) return 0;
    switch (g->state) {
    case AUDIOGROUP_LOADED: return 100;
    case AUDIOGROUP_LOADING: {
        // Reading the percent needs both the thread and the lock. Otherwise the load is reported
        // as 0.
        if (!g->loader || !g->lock) return 0;
        g->lock->Lock();
        int32_t p = g->percent;
        g->lock->Unlock();
        return p;
    }
    default: return 0;
    }
}

const char* CAudioGroupManager::Name(int32_t index) const
{
    CAudioGroup* g = Get(index);
    // An out-of-range index gives "<undefined>". A group made from a chunk without a name gives
    // null.
    return g ? g->name : "<undefined>";
}

void CAudioGroupManager::StopAll(int32_t index) { Audio_StopGroup(index); }

void CAudioGroupManager::SetGain(int32_t index, float gain, int32_t ms)
{
    for (int32_t i = 0; i < g_AudioSounds.count; ++i) {
        SAudioSound* s = g_AudioSounds.items[i];
        // An asset sound's id equals its table index, so i is passed as the sound id.
        if (s && s->group == index) Audio_SetSoundGain(i, gain, ms);
    }
}

void CAudioGroupManager::Tick()
{
    // Starts at 1 because group 0 never changes state.
    for (int32_t i = 1; i < m_Count; ++i) {
        CAudioGroup* g = m_Groups[i];
        if (!g) continue;
        // An unloading group may wait here over several ticks until its last voice ends.
        if (g->state == AUDIOGROUP_UNLOADING && !GroupHasVoices(i)) {
            for (int32_t k = 0; k < g->listedCount; ++k) {
                SAudioSound* s = g->sounds[k];
                // A sync group's worker reads a member's data while it mixes:
                // the member leaves its group before the data goes.
                Audio_SyncGroupsForget(s);
                // Only valid buffer names are deleted. The slot is then marked as holding no
                // buffer.
                if (s->alBuffer != 0 && s->alBuffer != AUDIO_NO_BUFFER && alIsBuffer(s->alBuffer)) {
                    alDeleteBuffers(1, &s->alBuffer);
                }
                s->alBuffer = AUDIO_NO_BUFFER;
            }
            ForgetImage(g);
            g->SetState(AUDIOGROUP_UNLOADED);
        } else if (g->state == AUDIOGROUP_LOADING && g->loader && !g->loader->m_Running.load()) {
            g->SetState(AUDIOGROUP_LOADED);
            SMapPair pairs[] = {{"type", 0, "audiogroup_load"}, {"group_id", (double)i, nullptr}};
            Async_PostMapEvent(DS_MapCreateFromPairs(2, pairs), ev_save_load);
        }
    }
}

void CAudioGroupManager::Destroy()
{
    // Each loader is joined before its group is freed, since the thread writes into the group. The
    // sounds array is freed but not the records it points to, which the sound table owns.
    for (int32_t i = 0; i < m_Count; ++i) {
        CAudioGroup* g = m_Groups[i];
        if (!g) continue;
        if (g->loader) {
            g->loader->Join();
            delete g->loader;
        }
        delete g->lock;
        MemoryManager_Free(g->sounds);
        MemoryManager_Free(g->image);
        MemoryManager_Free(g->name);
        delete g;
    }
    MemoryManager_Free(m_Groups);
    m_Groups = nullptr;
    m_Count = 0;
}
