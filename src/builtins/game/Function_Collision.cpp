// Collision and position built-ins. The collision work is done by
// the instance commands; the handlers convert their
// arguments (coordinates in single precision, object operands rounded or
// truncated, flags true from 0.5), resolve the self and other operands and
// give instance ids, -4 for none.
#include "builtins/game/Function_Collision.h"

#include <cstring>

#include "assets/Sprite_Main.h"
#include "base/MemoryManager.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

namespace {

// ---- collision and instance queries ------------------------------------------------------------

FW_BUILTIN(F_CollisionPoint)
{
    // With fewer than five arguments the handler returns without touching result, so the caller
    // gets whatever value result already held; every handler here guards the same way, using the
    // argument count listed for it in the table below.
    if (argc < 5) return;
    SetId(result, Command_CollisionPoint(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                         Arg_RoundOrZero(args, 2), FloatFlag(args, 3), FloatFlag(args, 4)));
}

FW_BUILTIN(F_CollisionRectangle)
{
    if (argc < 7) return;
    SetId(result, Command_CollisionRectangle(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                             Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                                             Arg_RoundOrZero(args, 4), FloatFlag(args, 5), FloatFlag(args, 6)));
}

FW_BUILTIN(F_CollisionEllipse)
{
    if (argc < 7) return;
    SetId(result, Command_CollisionEllipse(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                           Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_RoundOrZero(args, 4),
                                           FloatFlag(args, 5), FloatFlag(args, 6)));
}

FW_BUILTIN(F_CollisionCircle)
{
    if (argc < 6) return;
    float x = Arg_FloatOrZero(args, 0), y = Arg_FloatOrZero(args, 1), r = Arg_FloatOrZero(args, 2);
    // The circle has no command of its own: it is passed as the ellipse filling the square box
    // around it, so x=10, y=20, r=5 becomes the box (5,15)-(15,25).
    SetId(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, Arg_RoundOrZero(args, 3),
                                           FloatFlag(args, 4), FloatFlag(args, 5)));
}

FW_BUILTIN(F_CollisionLine)
{
    if (argc < 7) return;
    SetId(result, Command_CollisionLine(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1),
                                        Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3), Arg_RoundOrZero(args, 4),
                                        FloatFlag(args, 5), FloatFlag(args, 6)));
}

FW_BUILTIN(F_PositionEmpty)
{
    if (argc < 2) return;
    // A position is empty exactly when nothing at all meets it, so this negates a meeting test run
    // against every instance.
    SetBool(result, !Command_PositionMeeting(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), OPERAND_ALL));
}

FW_BUILTIN(F_PositionMeeting)
{
    if (argc < 3) return;
    // Unlike the collision handlers, the object operand is truncated rather than rounded, so 2.9
    // becomes 2.
    int32_t object = Arg_TruncOrZero(args, 2);
    // The self or other operand is swapped for that instance's own id so the command tests just
    // that instance; if the matching pointer is null the operand is passed on unchanged.
    if (object == OPERAND_SELF && self) object = self->id;
    else if (object == OPERAND_OTHER && other) object = other->id;
    SetBool(result, Command_PositionMeeting(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), object));
}

FW_BUILTIN(F_PositionDestroy)
{
    if (argc < 2) return;
    // This handler and position_change below act only through the command and never set result.
    Command_PositionDestroy(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}

FW_BUILTIN(F_PositionChange)
{
    if (argc < 4) return;
    Command_PositionChange(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_TruncOrZero(args, 2),
                           FloatFlag(args, 3));
}

} // namespace

namespace {

// Each row gives the script name, its handler and the argument count, and each count equals the
// minimum the handler checks for, so the two must be changed together.
const SBuiltinBinding kCollisionRows[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
};

} // namespace

// Publishes the rows above under g_CollisionBindings, the only name this file exposes outside its
// anonymous namespaces.
FW_BINDINGS(g_CollisionBindings, kCollisionRows);
