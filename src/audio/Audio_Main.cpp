/*
 * Reads the SOND and AUDO chunks into the asset sound table and its parallel name array. It
 * prepares each sound for playing as a plain OpenAL buffer, Ogg data, a decoded buffer or a
 * stream. It also starts the engine with its pool of sources, and can rebuild that pool at a new
 * size. The order is Audio_Load, then Audio_WAVs for group 0, then Audio_Prepare, which lists the
 * group sounds before preparing. Audio_Shutdown tears everything down in an order that ends
 * threads before the records they use, then resets the counters for a later start-up.
 */
#include "audio/Audio_Main.h"

#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/MCI_Music.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <cstring>

bool g_UseNewAudio = false;
bool g_NoAudio = false;
SAudioSoundTable g_AudioSounds;
char** g_AudioSoundNames = nullptr;
SAudioSoundTable g_AudioBufferSounds;
SAudioSoundTable g_AudioQueues;
SAudioSoundTable g_AudioStreams;
uint32_t* g_AudioSources = nullptr;
int32_t g_AudioSourceCount = 0;
int32_t g_AudioVoiceLimit = AUDIO_FIRST_VOICE_LIMIT;
void* g_AudioSoundDevice = nullptr;

namespace {

const char* s_LoadError = "";
bool s_NewAudioSelected = false;

// The SOND entry: name, kind, extension, file name, effects, volume, pan,
// audio group, AUDO index.
constexpr size_t kSondEntrySize = 36;

// Uses g_AudioSounds.count as the old length, so it runs before the table's SetLength. Names past
// n are freed, and the first min(n, old count) pointers are copied into the new array.
void SetNameCount(int32_t n)
{
    for (int32_t i = n; i < g_AudioSounds.count; ++i) MemoryManager_Free(g_AudioSoundNames[i]);
    if (n == 0) {
        MemoryManager_Free(g_AudioSoundNames);
        g_AudioSoundNames = nullptr;
        return;
    }
    char** names = (char**)MemoryManager_Alloc(sizeof(char*) * (size_t)n);
    for (int32_t i = 0; i < n && i < g_AudioSounds.count; ++i) names[i] = g_AudioSoundNames[i];
    MemoryManager_Free(g_AudioSoundNames);
    g_AudioSoundNames = names;
}

bool Fail(const char* why)
{
    s_LoadError = why;
    return false;
}

// The chunk's count-and-offsets list: the chunk must lie inside the file
// and the list inside the chunk.
bool ReadList(const uint8_t* body, uint32_t length, const CDataReader& r, uint32_t* count, size_t* offsets,
              const char* countError)
{
    const uint8_t* file = r.base;
    if (!body || !file || body < file || (size_t)(body - file) > r.size || length > r.size - (size_t)(body - file))
        return Fail("the chunk lies outside the data file");
    // The count word plus one 4-byte offset per entry must fit in the chunk.
    if (!r.List((size_t)(body - file), count, offsets) || (uint64_t)*count * 4 + 4 > length) return Fail(countError);
    return true;
}

} // namespace

void SAudioSound::Free()
{
    MemoryManager_Free(pFileName);
    pFileName = nullptr;
    MemoryManager_Free(pResolvedPath);
    pResolvedPath = nullptr;
    // The buffer is deleted only while a context is current and the name is valid. The wave and
    // Ogg pointers are not freed because they point into a file image.
    if (alBuffer != AUDIO_NO_BUFFER && alcGetCurrentContext() && alIsBuffer(alBuffer)) alDeleteBuffers(1, &alBuffer);
    alBuffer = AUDIO_NO_BUFFER;
    pQueueVoice = nullptr;
}

void SAudioSoundTable::SetLength(int32_t n)
{
    // Records past n are freed and deleted. A length of 0 also frees the array, and a positive
    // length copies the kept pointers into a new array.
    if (n < 0) n = 0;
    for (int32_t i = n; i < count; ++i)
        if (items[i]) {
            items[i]->Free();
            delete items[i];
        }
    if (n == 0) {
        MemoryManager_Free(items);
        items = nullptr;
        count = 0;
        return;
    }
    SAudioSound** grown = (SAudioSound**)MemoryManager_Alloc(sizeof(SAudioSound*) * (size_t)n);
    for (int32_t i = 0; i < n && i < count; ++i) grown[i] = items[i];
    MemoryManager_Free(items);
    items = grown;
    count = n;
}

bool Audio_SoundOff() { return g_NoAudio; }
void Audio_SelectSystem(bool newAudio) { s_NewAudioSelected = newAudio; }
bool Audio_SystemSelected() { return s_NewAudioSelected; }
bool Audio_Active() { return !g_NoAudio && g_UseNewAudio; }
int32_t Audio_AssetCount() { return g_AudioSounds.count; }
const char* Audio_LoadError() { return s_LoadError; }

bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    g_DebugConsole->Output("Audio_Load()\n");
    CDataReader r(file, fileSize);
    uint32_t count;
    size_t offsets;
    if (!ReadList(body, length, r, &count, &offsets, "the sound count does not fit the chunk")) return false;
    // Asset ids must stay below the buffer-sound base, so at most 100000 sounds are accepted.
    if (count > (uint32_t)AUDIO_BUFFER_SOUND_BASE) return Fail("more sounds than sound ids");
    // Everything is checked before the tables change, so a malformed chunk
    // leaves no half-made records behind.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        r.U32(offsets + 4 * (size_t)i, &entry);
        // An offset of 0 marks an empty slot, which is left null in both tables.
        if (entry == 0) continue;
        uint32_t nameAt = 0, fileAt = 0;
        const char* text;
        // The whole 36-byte entry must be inside the file, so the later reads at offsets 20, 28
        // and 32 stay in bounds.
        if (!r.Has(entry, kSondEntrySize)) return Fail("a sound entry lies outside the data file");
        r.U32(entry, &nameAt);
        r.U32(entry + 12, &fileAt);
        if (!r.StringField(nameAt, &text) || !r.StringField(fileAt, &text))
            return Fail("a sound's name lies outside the data file");
    }

    // The names must resize first, since SetNameCount reads the table's old count.
    SetNameCount((int32_t)count);
    g_AudioSounds.SetLength((int32_t)count);
    for (uint32_t i = 0; i < count; ++i) {
        if (g_AudioSounds.items[i]) {
            g_AudioSounds.items[i]->Free();
            delete g_AudioSounds.items[i];
            g_AudioSounds.items[i] = nullptr;
        }
        MemoryManager_Free(g_AudioSoundNames[i]);
        g_AudioSoundNames[i] = nullptr;
        uint32_t entry = 0;
        r.U32(offsets + 4 * (size_t)i, &entry);
        if (entry == 0) continue;
        uint32_t nameAt = 0, fileAt = 0;
        int32_t kind = 0, group = 0, audo = -1;
        float volume = 1.0f;
        const char* name;
        const char* fileName;
        r.U32(entry, &nameAt);
        r.I32(entry + 4, &kind);
        r.U32(entry + 12, &fileAt);
        std::memcpy(&volume, file + entry + 20, 4);
        r.I32(entry + 28, &group);
        r.I32(entry + 32, &audo);
        r.StringField(nameAt, &name);
        r.StringField(fileAt, &fileName);

        SAudioSound* s = new SAudioSound();
        s->pFileName = fileName ? MemStrDup(fileName) : nullptr;
        s->gain = volume;
        s->pitch = 1.0f;
        // An alBuffer of 0 means no buffer until preparation makes one.
        s->alBuffer = 0;
        s->audoIndex = audo;
        s->group = group;
        s->length = -1.0f;
        // Kind mapping: 0 gives a plain WAVE and 1..99 or 100 give streamed and compressed. 102
        // gives compressed only, and 103 gives decompress-on-load. Any other kind sets no flag and
        // is prepared as a plain WAVE.
        if (kind < 100) {
            s->streamed = s->compressed = kind > 0 ? 1 : 0;
        } else if (kind == 100) {
            s->streamed = s->compressed = 1;
        } else if (kind == 102) {
            s->compressed = 1;
        } else if (kind == 103) {
            s->decompressOnLoad = 1;
        }
        g_AudioSounds.items[i] = s;
        g_AudioSoundNames[i] = name ? MemStrDup(name) : nullptr;
    }
    return true;
}

bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize, int32_t group)
{
    g_DebugConsole->Output("Audio_WAVs()\n");
    CDataReader r(file, fileSize);
    uint32_t count;
    size_t offsets;
    if (!ReadList(body, length, r, &count, &offsets, "the wave count does not fit the chunk")) return false;
    // Every entry must hold its whole image inside the file.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, size = 0;
        r.U32(offsets + 4 * (size_t)i, &entry);
        if (entry == 0) continue;
        if (!r.U32(entry, &size) || !r.Has((size_t)entry + 4, size)) return Fail("a wave lies outside the data file");
    }
    bool noGroups = false;
    bool groupsAsked = false;
    for (int32_t i = 0; i < g_AudioSounds.count; ++i) {
        SAudioSound* s = g_AudioSounds.items[i];
        if (!s) continue;
        if (s->group != 0) {
            // The group count is asked once. When the AGRP chunk gave no groups, every sound falls
            // back to group 0.
            if (!groupsAsked) {
                noGroups = AudioGroup_Count() == 0;
                groupsAsked = true;
            }
            if (noGroups) s->group = 0;
        }
        if (s->group != group) continue;
        s->pWave = nullptr;
        s->waveLength = 0;
        // A sound without an image (a streamed one) names no entry.
        if (s->audoIndex < 0 || (uint32_t)s->audoIndex >= count) continue;
        uint32_t entry = 0, size = 0;
        r.U32(offsets + 4 * (size_t)s->audoIndex, &entry);
        if (entry == 0) continue;
        r.U32(entry, &size);
        // pWave points at the entry's length word, and the image follows it. For a group file,
        // `file` is that group's image.
        s->pWave = file + entry;
        s->waveLength = size;
    }
    return true;
}

bool Audio_WaveImageValid(const uint8_t* image, uint32_t size)
{
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return false;
    bool format = false, data = false;
    size_t at = 12;
    while (at + 8 <= size) {
        uint32_t length;
        std::memcpy(&length, image + at + 4, 4);
        // The loop condition keeps size - at - 8 from underflowing. A chunk running past the end
        // rejects the image.
        if (length > size - at - 8) return false;
        if (std::memcmp(image + at, "fmt ", 4) == 0) format = length >= 16;
        if (std::memcmp(image + at, "data", 4) == 0) data = true;
        // Odd chunk lengths are followed by a pad byte. In a 44-byte file, "fmt " of length 16 at
        // 12 moves to 36, and "data" of length 0 ends at 44, which is valid.
        at += 8 + (size_t)length + (length & 1);
    }
    return format && data;
}

void Audio_PrepareSound(SAudioSound* sound, int32_t group)
{
    if (Audio_SoundOff() || !sound || !sound->pWave) return;
    // With no groups defined, a sound's group becomes 0 and it is prepared whatever group was
    // asked. Otherwise only sounds of the asked group are prepared.
    if (sound->group != 0 && AudioGroup_Count() == 0) sound->group = 0;
    else if (sound->group != group) return;
    // Skips the 4-byte length word ahead of the image.
    const uint8_t* image = sound->pWave + 4;
    // A streamed sound needs no buffer here; only its cached path is dropped.
    if (sound->streamed) {
        MemoryManager_Free(sound->pResolvedPath);
        sound->pResolvedPath = nullptr;
        return;
    }
    if (sound->decompressOnLoad) {
        sound->pOggData = image;
        sound->oggSize = (int32_t)sound->waveLength;
        sound->alBuffer = Audio_DecompressOgg(sound);
        return;
    }
    if (sound->compressed) {
        sound->pOggData = image;
        sound->oggSize = (int32_t)sound->waveLength;
        return;
    }
    if (!Audio_WaveImageValid(image, sound->waveLength)) return;
    ALuint buffer = alutCreateBufferFromFileImage(image, (ALsizei)sound->waveLength);
    // The buffer is kept only when neither ALUT nor OpenAL reported an error. Otherwise alBuffer
    // keeps its earlier value.
    if (alutGetError() == ALUT_ERROR_NO_ERROR && alGetError() == AL_NO_ERROR) sound->alBuffer = buffer;
}

void Audio_Prepare()
{
    if (!Audio_Active()) return;
    // Listing comes first so each group has its sound list before a group load starts its loader.
    g_AudioGroups.ListSounds();
    for (int32_t i = 0; i < g_AudioSounds.count; ++i) Audio_PrepareSound(g_AudioSounds.items[i], 0);
}

void Audio_CreateSources(int32_t n)
{
    if (n < 0) n = 0;
    g_AudioSourceCount = n;
    // At least one slot is allocated, so the array is never null even for a count of 0.
    g_AudioSources = (uint32_t*)MemoryManager_Alloc(sizeof(uint32_t) * (size_t)(n > 0 ? n : 1));
    // Clears any pending error so the next alGetError reports only the generation.
    alGetError();
    if (n > 0) alGenSources(n, g_AudioSources);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error creating audio sources %d\n", (int)error);
    g_OggAudio.Init(OGG_THREAD_COUNT, n);
    g_AudioVoiceLimit = n;
    Audio_CheckALError("Audio_CreateSources");
}

void Audio_Init(void* soundDevice)
{
    g_AudioSoundDevice = soundDevice;
    g_UseNewAudio = s_NewAudioSelected;
    if (Audio_SoundOff()) {
        g_UseNewAudio = false;
        return;
    }
    if (!g_UseNewAudio) return;
    if (!g_AudioListener) Audio_CreateListener();
    // The first start-up makes 127 + 1 = 128 sources, and the voice limit then becomes 128.
    Audio_CreateSources(g_AudioVoiceLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    // Records model number 1 beside the inverse-distance model set just above.
    g_AudioFalloffModel = 1;
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    Audio_CheckALError("Audio_Init");
}

namespace {

// The most sources the current device makes, 0 when it does not say.
int32_t DeviceSourceLimit()
{
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!device) return 0;
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
    alcGetError(device);
    // Negative answers count as 0, and the sum is clamped to INT32_MAX. For example, 255 mono plus
    // 1 stereo gives 256.
    int64_t most = (int64_t)(mono > 0 ? mono : 0) + (stereo > 0 ? stereo : 0);
    return most > INT32_MAX ? INT32_MAX : (int32_t)most;
}

void DeleteSources()
{
    // Each source is detached from its buffer before it is deleted.
    for (int32_t i = 0; i < g_AudioSourceCount; ++i) alSourcei(g_AudioSources[i], AL_BUFFER, 0);
    if (g_AudioSourceCount > 0) alDeleteSources(g_AudioSourceCount, g_AudioSources);
    MemoryManager_Free(g_AudioSources);
    g_AudioSources = nullptr;
    g_AudioSourceCount = 0;
}

} // namespace

void Audio_SetChannelCount(int32_t n)
{
    if (!g_UseNewAudio) return;
    if (n < 2) n = 2;
    // A pool larger than the device can fill would have no sources at all
    // (and a name array beyond what memory holds): the count is lowered to
    // the most sources the device makes.
    int32_t most = DeviceSourceLimit();
    // A limit under 2 is ignored. A request of 1 becomes 2, and 500 on a 256-source device becomes
    // 256.
    if (most >= 2 && n > most) n = most;
    if (n == g_AudioSourceCount) return;
    g_DebugConsole->Output("Audio setting channel count to %d\n", n);
    // Voices stop and the Ogg workers end before the sources they use are deleted. The voices are
    // deleted before a new pool and voice limit are made.
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    DeleteSources();
    Audio_DeleteVoices();
    Audio_CreateSources(n);
}

void Audio_Shutdown()
{
    // The tables were filled by the chunk readers whichever way the engine
    // was switched; they are freed in any case.
    if (g_UseNewAudio) {
        Audio_StopAll(true);
        g_OggAudio.Shutdown();
        for (int32_t i = 0; i < g_AudioEmitterCount; ++i)
            if (g_AudioEmitters[i]) g_AudioEmitters[i]->FreeVoices();
        DeleteSources();
    }
    Audio_FreeHeldBuffers();
    // The loaders end before the records they prepare go.
    g_AudioGroups.Destroy();
    Audio_FreeRecorders();
    // Names go before the table because SetNameCount reads its count.
    SetNameCount(0);
    g_AudioSounds.SetLength(0);
    Audio_DeleteVoices();
    g_AudioBufferSounds.SetLength(0);
    g_AudioQueues.SetLength(0);
    g_AudioStreams.SetLength(0);
    Audio_FreeEmitters();
    Audio_FreeListener();
    // A start-up after this one (a second game in the process) begins as
    // the first did: as many sources, voice ids counted from the first,
    // new voices heard by the first listener.
    g_AudioVoiceLimit = AUDIO_FIRST_VOICE_LIMIT;
    g_AudioNextVoiceId = AUDIO_FIRST_VOICE_ID;
    g_AudioDefaultListenerMask = AUDIO_FIRST_LISTENER_MASK;
}

SAudioSound* Audio_GetSound(int32_t id)
{
    if (id < 0 || id >= AUDIO_VOICE_BASE) return nullptr;
    // Each range maps back to a table index: 200003 is queue 3, and 400000 or more gives null.
    if (id < AUDIO_BUFFER_SOUND_BASE) return g_AudioSounds.Get(id);
    if (id < AUDIO_QUEUE_BASE) return g_AudioBufferSounds.Get(id - AUDIO_BUFFER_SOUND_BASE);
    if (id < AUDIO_STREAM_BASE) return g_AudioQueues.Get(id - AUDIO_QUEUE_BASE);
    return g_AudioStreams.Get(id - AUDIO_STREAM_BASE);
}

int32_t Audio_Find(const char* name)
{
    if (!name) return -1;
    // Searches from the end, so with duplicate names the highest index wins.
    for (int32_t i = g_AudioSounds.count - 1; i >= 0; --i)
        if (g_AudioSoundNames[i] && std::strcmp(g_AudioSoundNames[i], name) == 0) return i;
    return -1;
}

const char* Audio_GetName(int32_t id)
{
    if (!g_UseNewAudio) return "<undefined>";
    if (id >= AUDIO_VOICE_BASE) {
        // A voice stopped this frame is still active until the next tick.
        SAudioVoice* v = Audio_FindActiveVoice(id);
        id = v ? (int32_t)v->soundId : -1;
    }
    // A voice whose sound is not an asset (for example buffer sound 100005) gives "<undefined>",
    // as does an empty name slot, which gives null.
    if (id >= 0 && id < g_AudioSounds.count) return g_AudioSoundNames[id];
    return "<undefined>";
}

void Audio_CheckALError(const char* label)
{
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    if (label) g_DebugConsole->Output("OpenAL error: %d (%s)\n", (int)error, label);
    else g_DebugConsole->Output("OpenAL error: %d\n", (int)error);
}
