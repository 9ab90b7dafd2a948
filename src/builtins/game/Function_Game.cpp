// Game built-ins: ending and restarting the game, saving and loading it,
// pausing it; and InitGameFunctions, which registers the game group: the
// motion family first, then the collision and instance built-ins, the room
// and game built-ins and the geometry tests.
//
// Ending or restarting is only recorded in the pending room code; the frame
// carries it out once it ends, and a later request in the same frame
// replaces an earlier one.
#include "base/RealConvert.h"
#include "base/Timing.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "builtins/game/Function_Motion.h"
#include "runner/commands/Command_Instance.h"
#include "runner/save/Game_Save.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

FW_BUILTIN(F_GameEnd) { Command_GameEnd(); }
FW_BUILTIN(F_GameRestart) { Command_GameRestart(); }

// Saving and loading games: the result is -1 whatever happens; a failure
// shows as a console warning and in the state that was (not) loaded.
FW_BUILTIN(F_GameSave)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsString(&args[0])) return;
    Room_SaveGame(args[0].str);
}

FW_BUILTIN(F_GameLoad)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsString(&args[0])) return;
    Room_LoadGame(args[0].str);
}

FW_BUILTIN(F_GameSaveBuffer)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsReal(&args[0])) return;
    Room_SaveGameToBuffer(Arg_RoundOrZero(args, 0));
}

FW_BUILTIN(F_GameLoadBuffer)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsReal(&args[0])) return;
    Room_LoadGameFromBuffer(Arg_RoundOrZero(args, 0));
}

FW_BUILTIN(F_Sleep)
{
    if (argc < 1) return;
    // Microseconds as a 32-bit integer; the wait itself stops at 3 seconds
    // and serves the window's messages meanwhile.
    int32_t us = Real_RoundToInt32(Arg_RealOrZero(args, 0) * 1000.0);
    if (us > 0) Timing_Wait(us);
}

const SBuiltinBinding kGameRows[] = {
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"sleep", F_Sleep, 1},
};

} // namespace

FW_BINDINGS(g_GameBindings, kGameRows);

void InitGameFunctions()
{
    InitMotionFunctions();
    Builtins_RegisterGroup(EBuiltinGroup::Game, {&g_CollisionBindings, &g_GameBindings, &g_GeometryBindings,
                                                 &g_InstanceBindings, &g_RoomBindings, &g_TransitionBindings});
}
