// The CD audio and media-command built-ins: cd_* drive the disc player of
// the media-command device and MCI_command sends it a command string. They
// work whatever the audio engine and sound switches say.
#include "audio/MCI_Device.h"
#include "audio/MCI_Music.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

inline void Set(SValue* result, double d) { SValue_SetReal(result, d); }

// ---- CD audio and media commands (whatever the engine and sound switches) ----

#define CD_QUERY(name, call) \
    FW_BUILTIN(name) { Set(result, (double)(call)); }
CD_QUERY(F_CDPresent, CD_Present() ? 1 : 0)
CD_QUERY(F_CDNumber, CD_Number())
CD_QUERY(F_CDPlaying, CD_Playing() ? 1 : 0)
CD_QUERY(F_CDPaused, CD_Paused() ? 1 : 0)
CD_QUERY(F_CDTrack, CD_Track())
CD_QUERY(F_CDLength, CD_Length())
CD_QUERY(F_CDTrackLength, CD_TrackLength(Arg_Round(args, 0)))
CD_QUERY(F_CDPosition, CD_Position())
CD_QUERY(F_CDTrackPosition, CD_TrackPosition())
FW_BUILTIN(F_CDInit) { CD_Init(); }
FW_BUILTIN(F_CDPlay) { CD_Play(Arg_Round(args, 0), Arg_Round(args, 1)); }
FW_BUILTIN(F_CDStop) { CD_Stop(); }
FW_BUILTIN(F_CDPause) { CD_Pause(); }
FW_BUILTIN(F_CDResume) { CD_Resume(); }
FW_BUILTIN(F_CDSetPosition) { CD_SetPosition(Arg_Round(args, 0)); }
FW_BUILTIN(F_CDSetTrackPosition) { CD_SetTrackPosition(Arg_Round(args, 0)); }
FW_BUILTIN(F_CDOpenDoor) { CD_OpenDoor(); }
FW_BUILTIN(F_CDCloseDoor) { CD_CloseDoor(); }
// A command that is not a string is not sent; the answer is then an empty
// string, as for a command that gives no reply.
FW_BUILTIN(F_MCICommand)
{
    char reply[256] = {};
    const char* command = argc >= 1 ? Arg_StringOrNull(args, 0) : nullptr;
    if (command) MCI_SendString(command, reply, sizeof reply);
    SValue_SetString(result, reply);
}

const SBuiltinBinding kCDAudioRows[] = {
    {"cd_init", F_CDInit, 0},
    {"cd_present", F_CDPresent, 0},
    {"cd_number", F_CDNumber, 0},
    {"cd_playing", F_CDPlaying, 0},
    {"cd_paused", F_CDPaused, 0},
    {"cd_track", F_CDTrack, 0},
    {"cd_length", F_CDLength, 0},
    {"cd_track_length", F_CDTrackLength, 1},
    {"cd_position", F_CDPosition, 0},
    {"cd_track_position", F_CDTrackPosition, 0},
    {"cd_play", F_CDPlay, 2},
    {"cd_stop", F_CDStop, 0},
    {"cd_pause", F_CDPause, 0},
    {"cd_resume", F_CDResume, 0},
    {"cd_set_position", F_CDSetPosition, 1},
    {"cd_set_track_position", F_CDSetTrackPosition, 1},
    {"cd_open_door", F_CDOpenDoor, 0},
    {"cd_close_door", F_CDCloseDoor, 0},
    {"MCI_command", F_MCICommand, 1},
};

} // namespace

FW_BINDINGS(g_CDAudioBindings, kCDAudioRows);
