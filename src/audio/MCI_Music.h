// Music of the legacy sound system and the audio-CD operations, spoken as
// media command strings (MCI_Device): each MP3 play opens the file under a
// new alias "MediaFile<n>"; the CD operations query the "cdaudio" device.
#pragma once

#include <cstdint>

void MP3_Play(const char* name, bool loop);
void MP3_Stop();
void MP3_SetVolume(float volume);
bool MP3_IsPlaying();
bool MP3_IsActive();
void MP3_Tick();
// The alias number of the open music (0: none).
int32_t MP3_AliasNumber();
// The sound system's end: every open device is closed, music that ended by
// itself included, and no alias is open any more, so a game started after it
// in the process asks about no closed alias and numbers its music anew.
void MP3_Shutdown();

void CD_Init();
bool CD_Present();
int32_t CD_Number();
bool CD_Playing();
bool CD_Paused();
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
// The track and the position inside it of a "tt:mm:ss:ff" position reply.
int32_t CD_TrackOfReply(const char* reply);
int32_t CD_TrackPositionOfReply(const char* reply);
