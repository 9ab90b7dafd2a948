// What the voices and the sound readers need of the engine's other pieces:
// audio groups (Audio_Group), Ogg decoding and streaming channels
// (Audio_Ogg), play queues (Audio_Queue) and the legacy music (MCI_Music).
#pragma once

#include <cstdint>

struct SAudioSound;
struct SAudioVoice;

// The number of audio groups the AGRP chunk gave.
int32_t AudioGroup_Count();
// Whether the sounds of a group (1 or more) are loaded.
bool AudioGroup_IsLoaded(int32_t group);
// Starts an Ogg-played sound on a streaming channel; -1 when it cannot.
int32_t Audio_OggPlay(int32_t channel, SAudioSound* sound, bool loop, float startSeconds);
void Audio_OggStop(int32_t channel);
void Audio_OggPause(int32_t channel);
void Audio_OggResume(int32_t channel);
void Audio_OggSeek(int32_t channel, float seconds);
// Decodes a whole Ogg image into a new OpenAL buffer; 0xFFFFFFFF on failure.
uint32_t Audio_DecompressOgg(SAudioSound* sound);
// Reads length, rate, channels and sample total of an Ogg sound.
bool Audio_ReadOggHeader(SAudioSound* sound);
// Takes back a play queue's processed buffers (and reports them).
void Audio_ServiceQueue(SAudioVoice* voice, bool shutdown);

// The music player behind the legacy system (MP3 files; MIDI names play the
// .mp3 of the same name).
void MP3_Play(const char* name, bool loop);
void MP3_Stop();
bool MP3_IsPlaying();
void MP3_SetVolume(float volume);
