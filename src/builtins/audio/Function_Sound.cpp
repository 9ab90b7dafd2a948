// The sound group of built-in script functions: the audio engine's audio_
// functions, the legacy sound_ functions, and the registration of the whole
// group (the CD and media-command rows are bound in Function_CDAudio.cpp).
//
// Most audio_ handlers read each argument as a number (an integer converts;
// any other kind is the argument-type error): an id, index, flag, time or
// count is rounded to the nearest integer (halves to even); gains, pitches,
// positions and priorities pass on as reals. A few check their arguments
// strictly first (Arg_Check) and the listener-mask handlers use the
// integer argument reader.

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/Audio_Sync.h"
#include "audio/Audio_Voice.h"
#include "audio/SoundHardware.h"
#include "audio/Sound_Legacy.h"
#include "base/Console.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "builtins/Register.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "script/VM_Error.h"
#include "script/Code_Function.h"

namespace {


// Every numeric answer in this group goes out through here as a real. A bool is first mapped to
// 1.0 or 0.0 at the call site, and an integer id is widened unchanged, so the script always sees a
// number.
inline void Set(SValue* result, double d) { SValue_SetReal(result, d); }

// ---- play and voice control ----

FW_BUILTIN(F_AudioPlaySound)
{
    // -1 is stored before the check, so a call that fails Arg_Check still answers -1 instead of
    // leaving whatever the result held. Only after all three arguments pass as reals is the
    // engine's answer written over it.
    Set(result, -1.0);
    if (!Arg_Check(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // Arguments 0 and 2 are rounded and argument 1 passes as a real. A first argument of 2.5
    // reaches the engine as 2, and 3.5 as 4.
    Set(result, Audio_PlaySimpleSound(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Round(args, 2)));
}
// There is no Arg_Check here, so a non-number argument raises the argument-type error instead of
// answering -1. Of the nine arguments, only 0 and 7 are rounded; the other seven go on as reals.
FW_BUILTIN(F_AudioPlaySoundAt)
{
    Set(result,
        Audio_PlaySoundAt(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                          Arg_Float(args, 4), Arg_Float(args, 5), Arg_Float(args, 6), Arg_Round(args, 7),
                          Arg_Float(args, 8)));
}
// The first three arguments are rounded and the fourth passes as a real. The engine's answer is
// returned as a real without any check, unlike audio_play_sound.
FW_BUILTIN(F_AudioPlaySoundOn)
{
    Set(result, Audio_PlaySound(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Float(args, 3)));
}
FW_BUILTIN(F_AudioStopSound) { Audio_StopSound(Arg_Round(args, 0)); }
// This takes no script argument and always passes false to the engine call.
FW_BUILTIN(F_AudioStopAll) { Audio_StopAll(false); }
FW_BUILTIN(F_AudioPauseSound) { Audio_PauseSound(Arg_Round(args, 0)); }
FW_BUILTIN(F_AudioResumeSound) { Audio_ResumeSound(Arg_Round(args, 0)); }
FW_BUILTIN(F_AudioPauseAll) { Audio_PauseAll(); }
FW_BUILTIN(F_AudioResumeAll) { Audio_ResumeAll(); }
FW_BUILTIN(F_AudioIsPlaying) { Set(result, Audio_IsPlaying(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_AudioIsPaused) { Set(result, Audio_IsPaused(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_AudioExists) { Set(result, Audio_Exists(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_AudioGetType) { Set(result, Audio_GetSoundType(Arg_Round(args, 0))); }

// ---- sound properties and engine settings ----

FW_BUILTIN(F_AudioSoundGain) { Audio_SetSoundGain(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Round(args, 2)); }
FW_BUILTIN(F_AudioSoundPitch) { Audio_SetPitch(Arg_Round(args, 0), Arg_Float(args, 1)); }
FW_BUILTIN(F_AudioSoundGetGain) { Set(result, Audio_GetGain(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioSoundGetPitch) { Set(result, Audio_GetPitch(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioSoundLength) { Set(result, Audio_GetSoundLength(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioSetTrackPosition) { Audio_SetTrackPos(Arg_Round(args, 0), Arg_Float(args, 1)); }
FW_BUILTIN(F_AudioGetTrackPosition) { Set(result, Audio_GetTrackPos(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioGetName) { SValue_SetString(result, Audio_GetName(Arg_Round(args, 0))); }
// The channel count is rounded before it reaches the engine, so 31.5 sets 32. Nothing is returned
// to the script.
FW_BUILTIN(F_AudioChannelNum) { Audio_SetChannelCount(Arg_Round(args, 0)); }
FW_BUILTIN(F_AudioFalloffSetModel) { Audio_SetFalloffModel(Arg_Round(args, 0)); }
// This reads only the g_UseNewAudio flag and answers 1.0 while it is set, else 0.0. It takes no
// arguments and calls no engine function.
FW_BUILTIN(F_AudioSystem) { Set(result, g_UseNewAudio ? 1.0 : 0.0); }

// ---- listener ----

FW_BUILTIN(F_AudioListenerPosition)
{
    // The older three-argument listener calls always address listener 0. The set_ variants below
    // take the listener index as argument 0, which shifts every coordinate one place to the right.
    Audio_SetListenerPosition(0, Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2));
}
FW_BUILTIN(F_AudioListenerVelocity)
{
    Audio_SetListenerVelocity(0, Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2));
}
FW_BUILTIN(F_AudioListenerOrientation)
{
    Audio_SetListenerOrientation(0, Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                                 Arg_Float(args, 4), Arg_Float(args, 5));
}
// Argument 0 is the listener index, rounded. The three coordinates follow as reals from arguments
// 1 to 3.
FW_BUILTIN(F_AudioListenerSetPosition)
{
    Audio_SetListenerPosition(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3));
}
FW_BUILTIN(F_AudioListenerSetVelocity)
{
    Audio_SetListenerVelocity(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3));
}
// The seven arguments are the rounded index followed by the same six reals that
// audio_listener_orientation passes for listener 0.
FW_BUILTIN(F_AudioListenerSetOrientation)
{
    Audio_SetListenerOrientation(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3),
                                 Arg_Float(args, 4), Arg_Float(args, 5), Arg_Float(args, 6));
}
// The index is rounded, and the engine's answer is passed through as a real.
FW_BUILTIN(F_AudioListenerGetData) { Set(result, Audio_GetListenerData(Arg_Round(args, 0))); }
// audio_master_gain fixes the first engine argument at 0. audio_set_master_gain below takes that
// value from the script as its rounded first argument.
FW_BUILTIN(F_AudioMasterGain) { Audio_SetMasterGain(0, Arg_Float(args, 0)); }
FW_BUILTIN(F_AudioSetMasterGain) { Audio_SetMasterGain(Arg_Round(args, 0), Arg_Float(args, 1)); }
FW_BUILTIN(F_AudioGetMasterGain) { Set(result, Audio_GetMasterGain(Arg_Round(args, 0))); }
// This always answers 1, whatever state the engine is in, even though the set_ listener calls
// accept any index.
FW_BUILTIN(F_AudioGetListenerCount) { Set(result, 1.0); }
// This reads its index with the integer argument reader instead of Arg_Round, in the same way as
// the mask handlers below.
FW_BUILTIN(F_AudioGetListenerInfo) { Set(result, Audio_GetListenerInfo(Arg_Int32(args, 0))); }

// ---- listener masks ----

FW_BUILTIN(F_AudioSoundGetListenerMask) { Set(result, Audio_GetVoiceListenerMask(Arg_Int32(args, 0))); }
FW_BUILTIN(F_AudioSoundSetListenerMask)
{
    int32_t voice = Arg_Int32(args, 0);
    // The signed integer is cast to uint32_t, so a script mask of -1 becomes 0xFFFFFFFF with all
    // 32 bits set. A mask of 5 keeps bits 0 and 2.
    Audio_SetVoiceListenerMask(voice, (uint32_t)Arg_Int32(args, 1));
}
FW_BUILTIN(F_AudioEmitterGetListenerMask) { Set(result, Audio_GetEmitterListenerMask(Arg_Int32(args, 0))); }
FW_BUILTIN(F_AudioEmitterSetListenerMask)
{
    int32_t emitter = Arg_Int32(args, 0);
    // This uses the same signed-to-unsigned cast as the voice mask, so negative script values set
    // the high bits.
    Audio_SetEmitterListenerMask(emitter, (uint32_t)Arg_Int32(args, 1));
}
// This reads back the global default mask as a real. audio_set_listener_mask below writes that
// global directly and calls no engine function.
FW_BUILTIN(F_AudioGetListenerMask) { Set(result, g_AudioDefaultListenerMask); }
FW_BUILTIN(F_AudioSetListenerMask) { g_AudioDefaultListenerMask = (uint32_t)Arg_Int32(args, 0); }

// ---- emitters ----

FW_BUILTIN(F_AudioEmitterCreate) { Set(result, Audio_CreateEmitter()); }
// Emitter ids are rounded like sound ids, so 1.5 and 2.5 both address emitter 2.
FW_BUILTIN(F_AudioEmitterFree) { Audio_FreeEmitter(Arg_Round(args, 0)); }
FW_BUILTIN(F_AudioEmitterExists) { Set(result, Audio_EmitterExists(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_AudioEmitterPosition)
{
    Audio_SetEmitterPosition(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3));
}
FW_BUILTIN(F_AudioEmitterVelocity)
{
    Audio_SetEmitterVelocity(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3));
}
FW_BUILTIN(F_AudioEmitterGain) { Audio_SetEmitterGain(Arg_Round(args, 0), Arg_Float(args, 1)); }
FW_BUILTIN(F_AudioEmitterPitch) { Audio_SetEmitterPitch(Arg_Round(args, 0), Arg_Float(args, 1)); }
FW_BUILTIN(F_AudioEmitterFalloff)
{
    Audio_SetEmitterFalloff(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Float(args, 2), Arg_Float(args, 3));
}
FW_BUILTIN(F_AudioEmitterGetGain) { Set(result, Audio_GetEmitterGain(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioEmitterGetPitch) { Set(result, Audio_GetEmitterPitch(Arg_Round(args, 0))); }
// The second argument picks the emitter component. Selectors 0 to 2 are used by the x, y and z
// getters and 3 to 5 by the vx, vy and vz getters, as the bindings below pair them.
FW_BUILTIN(F_AudioEmitterGetX) { Set(result, Audio_GetEmitterValue(Arg_Round(args, 0), 0)); }
FW_BUILTIN(F_AudioEmitterGetY) { Set(result, Audio_GetEmitterValue(Arg_Round(args, 0), 1)); }
FW_BUILTIN(F_AudioEmitterGetZ) { Set(result, Audio_GetEmitterValue(Arg_Round(args, 0), 2)); }
FW_BUILTIN(F_AudioEmitterGetVX) { Set(result, Audio_GetEmitterValue(Arg_Round(args, 0), 3)); }
FW_BUILTIN(F_AudioEmitterGetVY) { Set(result, Audio_GetEmitterValue(Arg_Round(args, 0), 4)); }
FW_BUILTIN(F_AudioEmitterGetVZ) { Set(result, Audio_GetEmitterValue(Arg_Round(args, 0), 5)); }

// ---- retired music functions ----

FW_BUILTIN(F_AudioPlayMusic) { g_DebugConsole->Output("audio_play_music :: deprecated function\n"); }
// These retired music calls only print a line to the debug console. They ignore their arguments,
// even though the bindings declare two for play and gain, and they leave the result untouched.
FW_BUILTIN(F_AudioStopMusic) { g_DebugConsole->Output("audio_stop_music :: deprecated function\n"); }
FW_BUILTIN(F_AudioPauseMusic) { g_DebugConsole->Output("audio_pause_music :: deprecated function\n"); }
FW_BUILTIN(F_AudioResumeMusic) { g_DebugConsole->Output("audio_resume_music :: deprecated function\n"); }
FW_BUILTIN(F_AudioMusicIsPlaying) { g_DebugConsole->Output("audio_music_is_playing :: deprecated function\n"); }
FW_BUILTIN(F_AudioMusicGain) { g_DebugConsole->Output("audio_music_gain :: deprecated function\n"); }

// ---- legacy sound resources ----
// While the audio engine is selected, or sound is off, these do nothing
// (except the three 3D setters, which look the sound up regardless).

bool LegacyOff() { return Audio_SystemSelected() || Audio_SoundOff(); }

// The legacy sound named by argument 0, or null after reporting that there
// is none.
CSound* LegacySound(const SValue* args)
{
    // The sound id is rounded before the lookup, so 3.5 looks up sound 4.
    CSound* sound = Sound_Get(Arg_Round(args, 0));
    // The null is still returned after the report, and each caller below checks it before going
    // on.
    if (!sound) Code_Error_Runtime("Sound does not exist.", false);
    return sound;
}

void LegacyPlay(const SValue* args, bool loop)
{
    // The switch check comes before the lookup, so while legacy sound is off a missing sound
    // reports nothing.
    if (LegacyOff()) return;
    CSound* s = LegacySound(args);
    if (!s) return;
    // The slot is fetched once and used for both the play and the volume call, so the sound is
    // resolved only one time per play.
    int32_t slot = s->GetSlot();
    SoundHW_Play(s->m_pFileName, slot, loop);
    // The stored m_Volume is reapplied after every start, so a replay uses the level last set by
    // sound_volume rather than one left by a fade.
    SoundHW_SetVolume(slot, s->m_Volume, 1);
}

// Play and loop share LegacyPlay and differ only in the loop flag passed to the hardware.
FW_BUILTIN(F_SoundPlay) { LegacyPlay(args, false); }
FW_BUILTIN(F_SoundLoop) { LegacyPlay(args, true); }
// The hardware stop call needs both the file name and the slot, so the sound is looked up first.
FW_BUILTIN(F_SoundStop)
{
    if (LegacyOff()) return;
    if (CSound* s = LegacySound(args)) SoundHW_Stop(s->m_pFileName, s->GetSlot());
}
FW_BUILTIN(F_SoundStopAll)
{
    // Stopping all sounds needs no lookup, so no argument is read.
    if (!LegacyOff()) SoundHW_StopAll();
}
FW_BUILTIN(F_SoundIsPlaying)
{
    if (LegacyOff()) return;
    // This uses Sound_Get directly rather than LegacySound, so an unknown id reports no error.
    // When legacy sound is off or the id is unknown, the result is left as it was.
    CSound* s = Sound_Get(Arg_Round(args, 0));
    if (s) Set(result, SoundHW_IsPlaying(s->m_pFileName, s->GetSlot()) ? 1.0 : 0.0);
}
FW_BUILTIN(F_SoundVolume)
{
    if (LegacyOff()) return;
    CSound* s = LegacySound(args);
    if (!s) return;
    s->m_Volume = Arg_Real(args, 1);
    SoundHW_SetVolume(s->GetSlot(), s->m_Volume, 1);
}
FW_BUILTIN(F_SoundFade)
{
    if (LegacyOff()) return;
    // Unlike sound_volume, the fade level is not stored on the sound, and the rounded third
    // argument replaces the fixed 1. A fade to 0.2 is therefore undone by the next sound_play,
    // which restores m_Volume.
    if (CSound* s = LegacySound(args)) SoundHW_SetVolume(s->GetSlot(), Arg_Real(args, 1), Arg_Round(args, 2));
}
FW_BUILTIN(F_SoundGlobalVolume)
{
    // The master volume passes as a real and is not rounded.
    if (!LegacyOff()) SoundHW_SetMasterVolume(Arg_Float(args, 0));
}
// Pan, effects and 3D placement have no device behind them: the slot is
// resolved (loading the sound) and nothing else happens.
FW_BUILTIN(F_SoundResolveOnly)
{
    if (LegacyOff()) return;
    // GetSlot is called only for its side effect of resolving the slot. Its answer and every extra
    // argument, up to eight for the chorus and flanger bindings, are ignored.
    if (CSound* s = LegacySound(args)) s->GetSlot();
}
FW_BUILTIN(F_Sound3DResolveOnly)
{
    // There is no LegacyOff check here, so the velocity, distance and cone setters still look the
    // sound up, and can report a missing sound, while the audio engine is selected. The position
    // setter is bound to the checked version instead.
    if (CSound* s = LegacySound(args)) s->GetSlot();
}
// This is bound to sound_background_tempo and sound_set_search_directory. It reads no argument and
// leaves the result as it was.
FW_BUILTIN(F_SoundNothing) {}

// ---- audio groups ----

FW_BUILTIN(F_AudioGroupLoad) { Set(result, g_AudioGroups.Load(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_AudioGroupUnload) { Set(result, g_AudioGroups.Unload(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_AudioGroupIsLoaded) { Set(result, g_AudioGroups.IsLoaded(Arg_Round(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_AudioGroupLoadProgress) { Set(result, g_AudioGroups.Progress(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioGroupName) { SValue_SetString(result, g_AudioGroups.Name(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioGroupStopAll) { g_AudioGroups.StopAll(Arg_Round(args, 0)); }
FW_BUILTIN(F_AudioGroupSetGain)
{
    // This answers 0 whether or not the call goes through, because the answer of SetGain is never
    // stored. Arg_Check only decides whether the gain is applied.
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    g_AudioGroups.SetGain(Arg_Round(args, 0), Arg_Float(args, 1), Arg_Round(args, 2));
}

// ---- buffer sounds, play queues, recording ----

FW_BUILTIN(F_AudioCreateBufferSound)
{
    // All six buffer-sound arguments are rounded to integers, and a failed check answers -1. The
    // creators here answer -1 on a bad call, while the other checked calls below answer 0.
    Set(result, -1.0);
    if (!Arg_Check(argc, args, 6, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL))
        return;
    Set(result,
        Audio_CreateBufferSound(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3),
                                Arg_Round(args, 4), Arg_Round(args, 5)));
}
// This is unchecked, so a non-number argument raises the argument-type error instead of answering
// a preset value.
FW_BUILTIN(F_AudioFreeBufferSound) { Set(result, Audio_FreeBufferSound(Arg_Round(args, 0))); }
FW_BUILTIN(F_AudioCreatePlayQueue)
{
    Set(result, -1.0);
    if (!Arg_Check(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // All three queue parameters are rounded before the engine creates the queue.
    Set(result, Audio_CreatePlayQueue(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2)));
}
FW_BUILTIN(F_AudioFreePlayQueue)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 1, VALUE_REAL)) return;
    Set(result, Audio_FreePlayQueue(Arg_Round(args, 0)));
}
FW_BUILTIN(F_AudioQueueSound)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 4, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // All four arguments are rounded, so every queue-sound parameter reaches the engine as an
    // integer.
    Set(result, Audio_QueueSound(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3)));
}
FW_BUILTIN(F_AudioStartRecording)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 1, VALUE_REAL)) return;
    Set(result, Audio_StartRecording(Arg_Round(args, 0)));
}
FW_BUILTIN(F_AudioStopRecording)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 1, VALUE_REAL)) return;
    Set(result, Audio_StopRecording(Arg_Round(args, 0)));
}
// This takes no arguments and passes the engine's count through as a real.
FW_BUILTIN(F_AudioGetRecorderCount) { Set(result, Audio_GetRecorderCount()); }
FW_BUILTIN(F_AudioGetRecorderInfo)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 1, VALUE_REAL)) return;
    Set(result, Audio_GetRecorderInfo(Arg_Round(args, 0)));
}

// ---- sync groups ----

#define SYNC_HANDLER(name, body)                                               \
    FW_BUILTIN(name)                                                              \
    {                                                                          \
        Set(result, 0.0);                                                      \
        if (!Arg_Check(argc, args, 1, VALUE_REAL)) return;            \
        body;                                                                  \
    }
// Each sync handler presets 0 and checks for one real argument. For create, the rounded argument
// is tested against zero, so 0.4 gives false and 0.6 gives true. The debug handler sets the
// overlay flags to 0 for group -1 and to 32 for any other group, and records the group on
// g_OggAudio.
SYNC_HANDLER(F_AudioCreateSyncGroup, Set(result, Audio_CreateSyncGroup(Arg_Round(args, 0) != 0)))
SYNC_HANDLER(F_AudioDestroySyncGroup, Audio_DestroySyncGroup(Arg_Round(args, 0)))
SYNC_HANDLER(F_AudioStartSyncGroup, Audio_StartSyncGroup(Arg_Round(args, 0)))
SYNC_HANDLER(F_AudioStopSyncGroup, Audio_StopSyncGroup(Arg_Round(args, 0)))
SYNC_HANDLER(F_AudioPauseSyncGroup, Audio_PauseSyncGroup(Arg_Round(args, 0)))
SYNC_HANDLER(F_AudioResumeSyncGroup, Audio_ResumeSyncGroup(Arg_Round(args, 0)))
SYNC_HANDLER(F_AudioSyncGroupIsPlaying, Set(result, Audio_SyncGroupIsPlaying(Arg_Round(args, 0)) ? 1.0 : 0.0))
SYNC_HANDLER(F_AudioSyncGroupGetTrackPos, Set(result, Audio_SyncGroupTrackPosition(Arg_Round(args, 0))))
SYNC_HANDLER(F_AudioSyncGroupDebug, {
    int32_t group = Arg_Round(args, 0);
    g_DebugOverlayFlags = group == -1 ? 0u : 32u;
    g_OggAudio.m_DebugSyncGroup = group;
})
FW_BUILTIN(F_AudioPlayInSyncGroup)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 2, VALUE_REAL, VALUE_REAL)) return;
    // The two rounded arguments reach the engine in script order, and the engine's answer replaces
    // the preset 0.
    Set(result, Audio_PlayInSyncGroup(Arg_Round(args, 0), Arg_Round(args, 1)));
}
FW_BUILTIN(F_AudioDebug)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 1, VALUE_REAL)) return;
    // The argument is rounded before the test, so 0.5 turns the overlay off and 0.6 turns it on.
    // The flags are assigned outright, so this clears the value 32 set by audio_sync_group_debug,
    // and that call clears this one's 16.
    g_DebugOverlayFlags = Arg_Round(args, 0) != 0 ? 16u : 0u;
}

// ---- streams ----

FW_BUILTIN(F_AudioCreateStream)
{
    Set(result, 0.0);
    // This is the only handler in the group that checks for a string argument. A number fails the
    // check and answers 0.
    if (!Arg_Check(argc, args, 1, VALUE_STRING)) return;
    Set(result, Audio_CreateStream(Arg_String(args, 0)));
}
FW_BUILTIN(F_AudioDestroyStream)
{
    Set(result, 0.0);
    if (!Arg_Check(argc, args, 1, VALUE_REAL)) return;
    // A failed check answers 0, otherwise the engine's answer is returned as a real.
    Set(result, Audio_DestroyStream(Arg_Round(args, 0)));
}

// Each row gives the script name, the handler and the registered argument count. Several names
// share one handler, such as F_SoundResolveOnly and F_SoundNothing. Handlers without Arg_Check
// read arguments by index up to that count.
const SBuiltinBinding kSoundBuiltins[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundResolveOnly, 2},
    {"sound_background_tempo", F_SoundNothing, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundNothing, 1},
    {"sound_effect_set", F_SoundResolveOnly, 2},
    {"sound_effect_chorus", F_SoundResolveOnly, 8},
    {"sound_effect_compressor", F_SoundResolveOnly, 7},
    {"sound_effect_echo", F_SoundResolveOnly, 6},
    {"sound_effect_flanger", F_SoundResolveOnly, 8},
    {"sound_effect_gargle", F_SoundResolveOnly, 3},
    {"sound_effect_equalizer", F_SoundResolveOnly, 4},
    {"sound_effect_reverb", F_SoundResolveOnly, 5},
    {"sound_3d_set_sound_position", F_SoundResolveOnly, 4},
    {"sound_3d_set_sound_velocity", F_Sound3DResolveOnly, 4},
    {"sound_3d_set_sound_distance", F_Sound3DResolveOnly, 3},
    {"sound_3d_set_sound_cone", F_Sound3DResolveOnly, 7},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetVX, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetVY, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetVZ, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_debug", F_AudioDebug, 1},
};

} // namespace

// FW_BINDINGS wraps this table as g_SoundBindings, which InitSoundFunctions registers next to the
// CD table.
FW_BINDINGS(g_SoundBindings, kSoundBuiltins);

void InitSoundFunctions()
{
    // The CD and media-command rows from Function_CDAudio.cpp and this file's rows are registered
    // together under the Sound group. None of these names is available to scripts until this
    // function runs.
    Builtins_RegisterGroup(EBuiltinGroup::Sound, {&g_CDAudioBindings, &g_SoundBindings});
}
