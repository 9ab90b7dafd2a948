// Room and game-control built-ins, and InitGameFunctions, which registers
// the game group: the motion family first, then the collision and instance
// built-ins, the room and game built-ins and the geometry tests.
//
// A room change or game end is only recorded in the pending room code; the
// frame carries it out once it ends, and a later request in the same frame
// replaces an earlier one.
#include "base/RealConvert.h"
#include "base/Timing.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Motion.h"
#include "builtins/game/Function_Collision.h"
#include "builtins/Register.h"
#include "runner/commands/Command_Instance.h"
#include "runner/save/Game_Save.h"
#include "runner/rooms/Room_Main.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

void F_RoomGoto(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    Command_RoomGoto(Arg_RoundOrZero(args, 0));
}

void F_RoomGotoPrevious(SValue*, CInstance*, CInstance*, int32_t, SValue*) { Command_RoomGotoPrevious(); }
void F_RoomGotoNext(SValue*, CInstance*, CInstance*, int32_t, SValue*) { Command_RoomGotoNext(); }
void F_RoomRestart(SValue*, CInstance*, CInstance*, int32_t, SValue*) { Command_RoomRestart(); }

void F_RoomPrevious(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, -1);
    if (argc < 1) return;
    int32_t room = Arg_RoundOrZero(args, 0);
    if (Room_Exists(room) && room != Room_First()) SValue_SetReal(result, Room_Previous(room));
}

void F_RoomNext(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, -1);
    if (argc < 1) return;
    int32_t room = Arg_RoundOrZero(args, 0);
    if (Room_Exists(room) && room != Room_Last()) SValue_SetReal(result, Room_Next(room));
}

void F_GameEnd(SValue*, CInstance*, CInstance*, int32_t, SValue*) { Command_GameEnd(); }
void F_GameRestart(SValue*, CInstance*, CInstance*, int32_t, SValue*) { Command_GameRestart(); }

// Saving and loading games: the result is -1 whatever happens; a failure
// shows as a console warning and in the state that was (not) loaded.
void F_GameSave(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsString(&args[0])) return;
    Room_SaveGame(args[0].str);
}

void F_GameLoad(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsString(&args[0])) return;
    Room_LoadGame(args[0].str);
}

void F_GameSaveBuffer(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsReal(&args[0])) return;
    Room_SaveGameToBuffer(Arg_RoundOrZero(args, 0));
}

void F_GameLoadBuffer(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, -1);
    if (argc != 1 || !SValue_IsReal(&args[0])) return;
    Room_LoadGameFromBuffer(Arg_RoundOrZero(args, 0));
}

void F_TransitionDefine(SValue* result, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetReal(result, -1); }
void F_TransitionExists(SValue* result, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetReal(result, -1); }

void F_Sleep(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    // Microseconds as a 32-bit integer; the wait itself stops at 3 seconds
    // and serves the window's messages meanwhile.
    int32_t us = Real_RoundToInt32(Arg_RealOrZero(args, 0) * 1000.0);
    if (us > 0) Timing_Wait(us);
}

const SBuiltinBinding kRoomRows[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1},
    {"sleep", F_Sleep, 1},
};

} // namespace

FW_BINDINGS(g_RoomBindings, kRoomRows);

void InitGameFunctions()
{
    InitMotionFunctions();
    Builtins_RegisterGroup(EBuiltinGroup::Game);
}
