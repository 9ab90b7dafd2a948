// Raw sample data between the scripts' byte buffers and OpenAL: buffer
// sounds (a range of a buffer turned into a sound), play queues (buffer
// sounds queued one after another on one voice, each reported through
// asynchronous event 74 when it has played out) and recording (16 kHz mono
// 16-bit capture handed to scripts in new buffers through event 73).
#pragma once

#include <cstdint>

struct SAudioVoice;

// Sample data types and channel layouts as scripts pass them.
constexpr int32_t AUDIO_DATA_U8 = 1;
constexpr int32_t AUDIO_DATA_S16 = 4;
constexpr int32_t AUDIO_LAYOUT_MONO = 0;
constexpr int32_t AUDIO_LAYOUT_STEREO = 1;
constexpr int32_t AUDIO_LAYOUT_3D = 2;

struct SAudioRecorder {
    int32_t sampleRate = 16000;
    int32_t format = 0;
    char* deviceName = nullptr;   // owned
    uint8_t recording = 0;
    void* device = nullptr;       // the capture device
};

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout);
int32_t Audio_FreeBufferSound(int32_t soundId);
int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t layout);
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queueId);
// Step 9 of the tick: every queue's voice gives back its processed pieces;
// buffers of freed buffer sounds that a queue held are deleted once it gave
// them back.
void Audio_ServiceQueues();
// Deletes the buffers of freed buffer sounds still held (at shutdown, once
// every source has let go of its buffers) and frees their list.
void Audio_FreeHeldBuffers();

int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
// Step 8 of the tick: captured audio of more than 0.1 s goes to scripts.
void Audio_RecorderPass();
// Closes every recorder and frees the device list (shutdown).
void Audio_FreeRecorders();

struct SAudioVoice;
// Takes back a play queue's processed buffers (and reports them).
void Audio_ServiceQueue(SAudioVoice* voice, bool shutdown);
