// The audio engine: playable sound records and their four tables, the id
// spaces under which scripts name sounds, the readers of the sound chunks,
// preparation of sounds for playing, start-up with its pool of OpenAL
// sources, the common lookups and shutdown.
//
// Scripts name sounds by one integer id:
//   0 .. 99999        asset sound n (the SOND chunk)
//   100000 + n        buffer sound n
//   200000 + n        play queue n
//   300000 + n        stream n
//   400000 and above  a playing voice (voice ids start at 400001)
#pragma once

#include <cstddef>
#include <cstdint>

struct SAudioVoice;
struct SAudioEmitter;

constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;
constexpr int32_t AUDIO_VOICE_BASE = 400000;
constexpr uint32_t AUDIO_NO_BUFFER = 0xFFFFFFFFu;

// One playable sound: an asset, a buffer sound, a play queue or a stream.
struct SAudioSound {
    char* pFileName = nullptr;       // owned
    float gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* pWave = nullptr;  // the AUDO entry: u32 length, then the image
    uint32_t waveLength = 0;         // the image's length, checked against the file
    int32_t bufferIndex = 0;
    int32_t audoIndex = 0;
    uint32_t alBuffer = AUDIO_NO_BUFFER;  // 0 or AUDIO_NO_BUFFER: none
    float fadeDelta = 0.0f;
    int32_t fadeFrames = 0;
    uint8_t streamed = 0;
    uint8_t compressed = 0;
    uint8_t decompressOnLoad = 0;
    const uint8_t* pOggData = nullptr;
    int32_t oggSize = 0;
    char* pResolvedPath = nullptr;   // owned
    float length = 0.0f;             // seconds; negative until measured
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t pcmTotal = 0;
    float startPosition = 0.0f;
    int32_t group = 0;
    int32_t queueDataType = 0;
    int32_t queueLayout = 0;
    SAudioVoice* pQueueVoice = nullptr;
    uint8_t isQueue = 0;

    // Played through the streaming channels rather than a buffer.
    bool OggPlayed() const { return streamed || compressed; }
    void Free();
};

// A growable table of owned sound records; a slot may be empty.
struct SAudioSoundTable {
    SAudioSound** items = nullptr;
    int32_t count = 0;
    // Setting the length to 0 deletes every record and frees the array;
    // growing keeps the records and adds empty slots.
    void SetLength(int32_t n);
    SAudioSound* Get(int32_t index) const { return index >= 0 && index < count ? items[index] : nullptr; }
};

// Engine switch: set by Audio_Init when the game selects this engine and
// sound is on.
extern bool g_UseNewAudio;
// Sound off (-noaudio, reset at every parse of the command line): the audio
// engine does nothing.
extern bool g_NoAudio;

extern SAudioSoundTable g_AudioSounds;        // asset sounds
extern char** g_AudioSoundNames;              // parallel to g_AudioSounds, owned
extern SAudioSoundTable g_AudioBufferSounds;
extern SAudioSoundTable g_AudioQueues;
extern SAudioSoundTable g_AudioStreams;

// The source pool: voice i owns source i.
extern uint32_t* g_AudioSources;
extern int32_t g_AudioSourceCount;
constexpr int32_t AUDIO_FIRST_VOICE_LIMIT = 127;
extern int32_t g_AudioVoiceLimit;   // 127 before start-up, then the source count
extern void* g_AudioSoundDevice;    // the legacy device the engine was started by

// True while sound is on and the engine is selected: every operation checks
// this first and answers with its neutral result otherwise.
bool Audio_Active();
// True when sound is off (-noaudio).
bool Audio_SoundOff();
// The game's choice of sound system (its options' bit 0x4), handed over by the
// options every time they change: this engine (true) or the legacy sounds.
// Audio_Init starts this engine when it is selected and sound is on.
void Audio_SelectSystem(bool newAudio);
bool Audio_SystemSelected();

// The SOND reader; false for a chunk whose counts, offsets or strings lie
// outside the file (Audio_LoadError says what).
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
// The AUDO reader: binds the wave entries of the sounds of `group`.
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize, int32_t group);
const char* Audio_LoadError();

void Audio_Prepare();
void Audio_PrepareSound(SAudioSound* sound, int32_t group);
void Audio_Init(void* soundDevice);
void Audio_CreateSources(int32_t n);
void Audio_SetChannelCount(int32_t n);
void Audio_Shutdown();

SAudioSound* Audio_GetSound(int32_t id);
int32_t Audio_Find(const char* name);
const char* Audio_GetName(int32_t id);
void Audio_CheckALError(const char* label);
// Whether a sound image is a RIFF WAVE whose chunks, "fmt " and "data"
// included, all lie inside its bytes. freealut reads images from memory
// without checking their lengths, so only such images are handed to it.
bool Audio_WaveImageValid(const uint8_t* image, uint32_t size);
// The asset count (the length of the asset table).
int32_t Audio_AssetCount();
