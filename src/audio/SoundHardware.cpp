/*
 * Opens the OpenAL device through freealut, keeps the legacy sound slots and the music state, and
 * routes the runner's SoundHW_ calls to one SoundHardware instance. SoundHW_Create makes that
 * instance, opens the device and empties the slots before it starts the audio engine. SoundHW_Tick
 * runs the legacy fades and then the engine each frame. SoundHW_Quit closes the engine, the slots,
 * the music and then the device, in that order. Names ending in .mp3, .mid or .midi go to the MCI
 * music functions, and every other sound is addressed by its index into g_SoundSlots.
 */
#include "audio/SoundHardware.h"

#include "audio/MCI_Device.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/MCI_Music.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Profiler.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <cstring>

// The single device instance, created by SoundHW_Create and deleted by SoundHW_Quit.
SoundHardware* g_SoundHardware = nullptr;
// Grown one entry at a time by SoundHW_AllocSlot; g_SoundSlotCount is its length.
SSoundSlot* g_SoundSlots = nullptr;
int32_t g_SoundSlotCount = 0;
// The music volume that Tick changes while a fade runs and passes to MP3_SetVolume; nothing clamps
// it.
float g_MusicVolume = 1.0f;

namespace {

// Only its address is used, as SOUND_MUSIC_MARKER; Play, Stop and Playing ignore it, so its fields
// never reach OpenAL.
SLoadedSound s_MusicMarker;
// Set only when Init gets past SoundOff and the device opens, so Quit does nothing after a start
// without sound.
bool s_Initialised = false;
// The music file name kept by the device (256 bytes with the terminator;
// empty when no music was started), and the name that started it.
char s_MusicFile[256] = "";
// The name as the caller gave it (for example "x.mid"), while s_MusicFile may hold the rewritten
// "x.mp3"; Stop and IsPlaying match names against this one.
char s_CurrentMusic[256] = "";
// The music fade: a volume step added each frame, and the frames still left.
float s_MusicFadeDelta = 0.0f;
int32_t s_MusicFadeFrames = 0;

bool SoundOff() { return Audio_SoundOff(); }

// Compares the last strlen(tail) bytes, so EndsWith("a.mid", ".mid") checks from offset 1;
// "a.midi" does not match ".mid", which is why callers test ".midi" separately.
bool EndsWith(const char* name, const char* tail)
{
    size_t n = std::strlen(name), t = std::strlen(tail);
    return n >= t && std::strcmp(name + n - t, tail) == 0;
}

// Frames a fade of `ms` takes at the current room's speed (30 without a
// room; a speed below 1 counts as 1).
int32_t FadeFrames(int32_t ms) { return Audio_FadeFrames(ms); }

// The OpenAL objects are released only while a context exists, because there is none after
// alutExit or a failed open; the records themselves are always deleted.
void FreeSlots()
{
    for (int32_t i = 0; i < g_SoundSlotCount; ++i) {
        SLoadedSound* s = g_SoundSlots[i].pSound;
        if (!s) continue;
        if (alcGetCurrentContext()) {
            alSourceStopv(4, s->sources);
            alDeleteSources(4, s->sources);
            alDeleteBuffers(1, &s->buffer);
        }
        delete s;
    }
    MemoryManager_Free(g_SoundSlots);
    g_SoundSlots = nullptr;
    g_SoundSlotCount = 0;
}

} // namespace

SLoadedSound* const SOUND_MUSIC_MARKER = &s_MusicMarker;

// Reads both error queues, which also clears them, so the next check reports only new errors.
void SoundHW_CheckALErrors()
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("AL Error : %08x(%d)\n", (unsigned)error, (int)error);
    ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) g_DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

// ---- SoundHardware ----------------------------------------------------------------------------------

void SoundHardware::Init()
{
    if (SoundOff()) return;
    s_Initialised = true;
    s_MusicFile[0] = 0;
    // alutInit gets an argument count of zero and a one-element argv holding an empty string.
    int argc = 0;
    char empty[1] = {0};
    char* argv[1] = {empty};
    alutInit(&argc, argv);
    if (alcGetCurrentContext() == nullptr) {
        // No sound device (no sound card, or none the sound library can
        // reach): said once, and the game runs as with -noaudio instead of
        // reporting the missing device at every call.
        const ALenum alut = alutGetError();
        // Clears the AL error left by the failed open, so that later checks do not report it.
        alGetError();
        g_DebugConsole->Output("The sound device could not be opened (%s): the game runs without sound\n",
                               alutGetErrorString(alut));
        s_Initialised = false;
        g_NoAudio = true;
        return;
    }
    SoundHW_CheckALErrors();
}

void SoundHardware::Quit()
{
    // The steps run in order: engine, slots, music, then the context. The sources must go while
    // the context still exists.
    if (SoundOff() || !s_Initialised) return;
    Audio_Shutdown();
    FreeSlots();
    // MP3_Stop runs only when music was started through this class, which is what a non-empty
    // s_MusicFile means.
    if (s_MusicFile[0]) MP3_Stop();
    // Music that ended by itself is still open under its alias; its source
    // goes before the context does.
    MP3_Shutdown();
    alutExit();
    s_Initialised = false;
}

SLoadedSound* SoundHardware::Load(const uint8_t* image, uint32_t size)
{
    if (SoundOff() || !image) return nullptr;
    ALuint buffer = 0;
    // The default is an error code, so an image that fails the check falls into the error branch
    // below without calling freealut.
    ALenum alut = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    // An image that is not a whole wave is refused as freealut refuses a
    // truncated one, without letting it read past the bytes.
    if (Audio_WaveImageValid(image, size)) {
        buffer = alutCreateBufferFromFileImage(image, (ALsizei)size);
        alut = alutGetError();
    }
    if (alut != ALUT_ERROR_NO_ERROR) {
        g_DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", (unsigned)alut, (int)alut, alutGetErrorString(alut));
        return nullptr;
    }
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        g_DebugConsole->Output("AL error on load %08x(%d)\n", (unsigned)error, (int)error);
        return nullptr;
    }
    SLoadedSound* s = new SLoadedSound();
    s->buffer = buffer;
    // Four sources share the one buffer, so up to four plays of the same sound can overlap.
    alGenSources(4, s->sources);
    SoundHW_CheckALErrors();
    for (ALuint source : s->sources) alSourcei(source, AL_BUFFER, (ALint)buffer);
    SoundHW_CheckALErrors();
    return s;
}

void SoundHardware::Play(SLoadedSound* sound, bool loop)
{
    if (SoundOff() || !sound || sound == SOUND_MUSIC_MARKER) return;
    ALuint source = sound->sources[sound->nextSource];
    // The sources are used in turn: 0, 1, 2, 3, 0, and so on. A fifth play in a row takes the
    // first play's source.
    sound->nextSource = (sound->nextSource + 1) & 3;
    // The final gain is the sound's own gain times the master volume. For example, 0.5 × 0.8 =
    // 0.4.
    alSourcef(source, AL_GAIN, sound->gain * m_MasterVolume);
    alSourcei(source, AL_LOOPING, loop ? 1 : 0);
    alSourcePlay(source);
    SoundHW_CheckALErrors();
}

void SoundHardware::Stop(SLoadedSound* sound)
{
    if (SoundOff() || !sound || sound == SOUND_MUSIC_MARKER) return;
    alSourceStopv(4, sound->sources);
    SoundHW_CheckALErrors();
}

bool SoundHardware::Playing(SLoadedSound* sound)
{
    if (SoundOff() || !sound || sound == SOUND_MUSIC_MARKER) return false;
    // Returns true as soon as any one of the four sources is playing.
    for (ALuint source : sound->sources) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return true;
    }
    return false;
}

void SoundHardware::SetVolume(SLoadedSound* sound, double target, int32_t ms)
{
    if (SoundOff()) return;
    // The fade is stored as a per-frame step. For example, with a gain of 1.0, a target of 0.0 and
    // 30 frames, the step is -1/30 ≈ -0.033 for 30 ticks.
    int32_t frames = FadeFrames(ms);
    // The marker fades the music volume; a null sound is ignored.
    if (sound == SOUND_MUSIC_MARKER) {
        s_MusicFadeDelta = (float)((target - g_MusicVolume) / frames);
        s_MusicFadeFrames = frames;
    } else if (sound) {
        sound->fadeDelta = (float)((target - sound->gain) / frames);
        sound->fadeFrames = frames;
    }
}

void SoundHardware::StopMusic()
{
    if (SoundOff()) return;
    // The kept name is cleared first, so a later PlayMP3 or PlayMIDI does not stop the music
    // again.
    s_MusicFile[0] = 0;
    MP3_Stop();
}

void SoundHardware::PlayMP3(const char* name, bool loop)
{
    if (SoundOff() || !name) return;
    // The kept copy is 256 bytes: a longer name cannot be kept, so it is
    // not played.
    if (std::strlen(name) >= sizeof s_MusicFile) return;
    // Any current music is stopped before its kept name is overwritten.
    if (s_MusicFile[0]) StopMusic();
    std::strcpy(s_MusicFile, name);
    MP3_Play(s_MusicFile, loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop)
{
    if (SoundOff() || !name) return;
    // Names of up to 254 characters are accepted.
    if (std::strlen(name) + 1 >= sizeof s_MusicFile) return;
    if (s_MusicFile[0]) StopMusic();
    std::strcpy(s_MusicFile, name);
    // x.mid and x.midi play from x.mp3.
    if (char* dot = std::strrchr(s_MusicFile, '.')) std::strcpy(dot + 1, "mp3");
    MP3_Play(s_MusicFile, loop);
}

void SoundHardware::Tick()
{
    if (SoundOff()) return;
    Audio_CheckALError("SoundHardware::Tick");
    for (int32_t i = 0; i < g_SoundSlotCount; ++i) {
        // Unused slots and slots without a sound are skipped, as are sounds with no fade left.
        SLoadedSound* s = g_SoundSlots[i].used ? g_SoundSlots[i].pSound : nullptr;
        if (!s || s->fadeFrames <= 0) continue;
        float gain = s->gain + s->fadeDelta;
        // The gain is clamped to the range 0..1, so a fade that overshoots stops at the limit.
        s->gain = gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
        s->fadeFrames--;
        for (ALuint source : s->sources) {
            ALint state = AL_STOPPED;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            // Only playing sources get the new gain; a stopped source takes s->gain at its next
            // Play.
            if (state == AL_PLAYING) alSourcef(source, AL_GAIN, s->gain * m_MasterVolume);
        }
    }
    // Unlike the sound fades, the music volume is not clamped here.
    if (s_MusicFadeFrames >= 1) {
        s_MusicFadeFrames--;
        g_MusicVolume += s_MusicFadeDelta;
        MP3_SetVolume(g_MusicVolume);
    }
}

// ---- the device layer -------------------------------------------------------------------------------

void SoundHW_StartUp() {}
void SoundHW_LoadSettings(CIniFile*) {}

// Reuses an existing instance and resets its master volume, empties any slots left from an earlier
// run, and always returns 1.
int SoundHW_Create()
{
    if (!g_SoundHardware) g_SoundHardware = new SoundHardware();
    g_SoundHardware->m_MasterVolume = 1.0f;
    g_SoundHardware->Init();
    FreeSlots();
    Audio_Init(g_SoundHardware);
    return 1;
}

void SoundHW_Tick()
{
    if (SoundOff() || !g_SoundHardware) return;
    // The profiler scope covers both the legacy tick and the engine tick.
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_SOUND_TICK);
    g_SoundHardware->Tick();
    Audio_Tick();
}

bool SoundHW_Quit()
{
    // Always returns true.
    if (!g_SoundHardware) {
        // Never created (start-up ended early): the engine's tables may
        // still hold what the loader read.
        Audio_Shutdown();
        return true;
    }
    g_SoundHardware->Quit();
    // With sound off the device never opened; the tables still go.
    if (SoundOff()) Audio_Shutdown();
    delete g_SoundHardware;
    g_SoundHardware = nullptr;
    return true;
}

// Reuses the first unused slot or appends one. For example, with slots [used, free, used] it
// returns index 1. Kind 3 is stored as 1, the music kind.
int32_t SoundHW_AllocSlot(int32_t kind)
{
    int32_t index = -1;
    for (int32_t i = 0; i < g_SoundSlotCount && index < 0; ++i)
        if (!g_SoundSlots[i].used) index = i;
    if (index < 0) {
        index = g_SoundSlotCount;
        g_SoundSlots = (SSoundSlot*)MemoryManager_Realloc(g_SoundSlots, sizeof(SSoundSlot) * (size_t)(g_SoundSlotCount + 1));
        g_SoundSlotCount++;
    }
    g_SoundSlots[index].used = 1;
    g_SoundSlots[index].kind = kind == 3 ? 1 : kind;
    // A reused slot starts with no sound.
    g_SoundSlots[index].pSound = nullptr;
    return index;
}

int32_t SoundHW_LoadFromMemory(const uint8_t* image, uint32_t size, int32_t kind)
{
    int32_t slot = SoundHW_AllocSlot(kind);
    // Music slots, a missing image and a missing device leave pSound null; the slot index is
    // returned in every case.
    if (g_SoundSlots[slot].kind != 1 && g_SoundHardware && image)
        g_SoundSlots[slot].pSound = g_SoundHardware->Load(image, size);
    return slot;
}

void SoundHW_Play(const char* name, int32_t slot, bool loop)
{
    if (SoundOff() || !g_SoundHardware) return;
    // The name is tested before the slot, so a name ending in .mp3 plays as music even when a slot
    // is also given.
    if (name && EndsWith(name, ".mp3")) {
        // A name too long to keep leaves s_CurrentMusic with the previous name.
        if (std::strlen(name) < sizeof s_CurrentMusic) std::strcpy(s_CurrentMusic, name);
        g_SoundHardware->PlayMP3(name, loop);
    } else if (name && (EndsWith(name, ".mid") || EndsWith(name, ".midi"))) {
        if (std::strlen(name) < sizeof s_CurrentMusic) std::strcpy(s_CurrentMusic, name);
        g_SoundHardware->PlayMIDI(name, loop);
    } else if (slot >= 0 && slot < g_SoundSlotCount) {
        g_SoundHardware->Play(g_SoundSlots[slot].pSound, loop);
    }
}

void SoundHW_Stop(const char* name, int32_t slot)
{
    if (SoundOff() || !g_SoundHardware) return;
    // Music is stopped only for the exact name that Play last kept.
    if (name && s_CurrentMusic[0] && std::strcmp(name, s_CurrentMusic) == 0) {
        g_SoundHardware->StopMusic();
        s_CurrentMusic[0] = 0;
    } else if (slot >= 0 && slot < g_SoundSlotCount) {
        g_SoundHardware->Stop(g_SoundSlots[slot].pSound);
    }
}

bool SoundHW_IsPlaying(const char* name, int32_t slot)
{
    if (SoundOff() || !g_SoundHardware) return false;
    if (name && s_CurrentMusic[0] && std::strcmp(name, s_CurrentMusic) == 0) return MP3_IsPlaying();
    if (slot < 0 || slot >= g_SoundSlotCount) return false;
    return g_SoundHardware->Playing(g_SoundSlots[slot].pSound);
}

void SoundHW_StopAll()
{
    if (SoundOff() || !g_SoundHardware) return;
    for (int32_t i = 0; i < g_SoundSlotCount; ++i) g_SoundHardware->Stop(g_SoundSlots[i].pSound);
    // s_CurrentMusic is not cleared here, so IsPlaying with that name still asks MP3_IsPlaying.
    g_SoundHardware->StopMusic();
}

void SoundHW_SetVolume(int32_t slot, double volume, int32_t ms)
{
    if (SoundOff() || !g_SoundHardware || slot < 0 || slot >= g_SoundSlotCount) return;
    SSoundSlot& s = g_SoundSlots[slot];
    // For a music slot, its sound is ignored and the music volume is faded instead.
    g_SoundHardware->SetVolume(s.kind == 1 ? SOUND_MUSIC_MARKER : s.pSound, volume, ms);
}

void SoundHW_SetMasterVolume(float volume)
{
    // The new master volume takes effect at the next Play, or during a fade in Tick.
    if (g_SoundHardware) g_SoundHardware->SetMasterVolume(volume);
}
