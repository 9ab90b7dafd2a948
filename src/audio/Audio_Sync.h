// Sync groups: several Ogg-played sounds played in lock-step as layers of
// one piece of music. The group's worker decodes every member, mixes them
// sample by sample into one 16-bit stream with per-piece gain ramps, and
// plays that stream on an OpenAL source of its own (members take no source
// of the pool). Before each piece every member is put at the group's sample
// position modulo its own length, so the layers stay aligned.
#pragma once

#include "audio/Audio_Ogg.h"

#include <cstdint>

struct COggSyncGroup {
    SOggLog log;
    uint8_t quit = 0;
    bool started = false;
    SOggChannel* channels = nullptr;
    int32_t capacity = 0;
    int32_t memberCount = 0;
    int32_t groupIndex = -1;
    int64_t queuedEnd = 0;
    int64_t syncPosition = 0;
    int32_t restarts = 0;
    CMutex* lock = nullptr;
    CThread* worker = nullptr;
    uint8_t stopRequest = 0, startRequest = 0, pauseRequest = 0, resumeRequest = 0;
    uint8_t looping = 0;
    uint8_t playing = 0;
    uint8_t* mix = nullptr;
    uint8_t* mixHalf[2] = {nullptr, nullptr};
    int32_t nextHalf = 0;
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    // The worker's copies of the format the current run plays in.
    int32_t runFormat = 0;
    int32_t runRate = 0;
    int32_t runFrames = 0;
    int32_t runMembers = 0;

    static int32_t Run(CThread* thread);
    // Mixes the first `members` channels into the next half at the sync
    // position.
    void MixMembers(int32_t members);
};

// Mixes n 16-bit samples into `into` with a gain ramped from `from` to `to`
// across them, saturating at -32767..32767.
void Audio_MixRamp(int16_t* into, const int16_t* samples, int32_t n, float from, float to);

int32_t Audio_CreateSyncGroup(bool looping);
// Adds an Ogg-played sound to a group; the member's slot, or -1.
int32_t Audio_SyncGroupAdd(int32_t group, SAudioSound* sound);
// Checks and adds a sound by id (audio_play_in_sync_group).
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
float Audio_SyncGroupTrackPosition(int32_t group);
void Audio_DestroySyncGroup(int32_t group);
void Audio_DestroySyncGroups();
// Takes a sound out of every sync group that holds it, before the sound or
// its data is freed: the member falls silent, and the call returns once no
// group's worker can still be reading the sound (a worker takes its members
// anew at the start of each cycle).
void Audio_SyncGroupsForget(const SAudioSound* sound);
COggSyncGroup* Audio_GetSyncGroup(int32_t group);
