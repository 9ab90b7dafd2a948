// The media command layer the legacy music and the CD built-ins talk to: a
// command string in, a reply string and an error code out. Behind it:
//   - music files opened under an alias ("open \"file\" type mpegvideo alias
//     NAME"), decoded by libmpg123 on a worker thread and streamed into an
//     OpenAL source of their own (play, repeat, pause, seek to start, stop,
//     close, volume 0..1000, status mode);
//   - the "cdaudio" device, which always reports that there is no disc.
#pragma once

#include <cstdint>

// 0 on success, else one of these.
constexpr int32_t MCI_ERR_UNKNOWN_COMMAND = 1;
constexpr int32_t MCI_ERR_NO_DEVICE = 2;
constexpr int32_t MCI_ERR_FILE = 3;
constexpr int32_t MCI_ERR_NOT_AUDIO = 4;
constexpr int32_t MCI_ERR_NO_DISC = 5;
constexpr int32_t MCI_ERR_ALIAS_IN_USE = 6;

// Runs a command; the reply (possibly empty) is copied into `reply`, cut to
// replySize - 1 characters. `reply` may be null.
int32_t MCI_SendString(const char* command, char* reply, int32_t replySize);
// The text of an error code, cut to size - 1 characters.
void MCI_GetErrorString(int32_t error, char* text, int32_t size);
// Closes every open alias (shutdown).
void MCI_CloseAll();
// Test seam: every command string sent is passed here first (null in the
// runner; tests replace it to record the commands).
extern void (*g_MCICommandHook_TestSeam)(const char* command);
