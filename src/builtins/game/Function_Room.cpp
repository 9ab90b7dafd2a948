// Room built-ins: going to another room and the order of the rooms.
//
// A room change is only recorded in the pending room code; the frame carries
// it out once it ends, and a later request in the same frame replaces an
// earlier one.
#include "builtins/Builtin_Binding.h"
#include "runner/commands/Command_Instance.h"
#include "runner/rooms/Room_Main.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

FW_BUILTIN(F_RoomGoto)
{
    if (argc < 1) return;
    Command_RoomGoto(Arg_RoundOrZero(args, 0));
}

FW_BUILTIN(F_RoomGotoPrevious) { Command_RoomGotoPrevious(); }
FW_BUILTIN(F_RoomGotoNext) { Command_RoomGotoNext(); }
FW_BUILTIN(F_RoomRestart) { Command_RoomRestart(); }

FW_BUILTIN(F_RoomPrevious)
{
    SValue_SetReal(result, -1);
    if (argc < 1) return;
    int32_t room = Arg_RoundOrZero(args, 0);
    if (Room_Exists(room) && room != Room_First()) SValue_SetReal(result, Room_Previous(room));
}

FW_BUILTIN(F_RoomNext)
{
    SValue_SetReal(result, -1);
    if (argc < 1) return;
    int32_t room = Arg_RoundOrZero(args, 0);
    if (Room_Exists(room) && room != Room_Last()) SValue_SetReal(result, Room_Next(room));
}

const SBuiltinBinding kRoomRows[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
};

} // namespace

FW_BINDINGS(g_RoomBindings, kRoomRows);
