// The path built-ins of the resource group: queries and changes of the
// paths in the path table (Path_Main) and of their points (CPath).
//
// Conventions of the resource built-ins: index and integer arguments are the
// reals rounded to the nearest integer (halves to even), read without a kind
// check; getters give -1 when the path does not exist; the other built-ins
// do nothing for a missing path and return 0 unless they report an error
// (not fatal). Coordinates, speeds, fractions and angles go to the path as
// single-precision reals; every change rebuilds the path's samples.
#include <cstdint>

#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Resource_Path.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {


// A getter: -1 unless the path exists, then the value.
template <typename G>
void Getter(SValue* result, const SValue* args, G get)
{
    // The index argument is rounded and looked up once. get runs only for an existing path and its
    // value is widened to double, so path_get_closed gives 1 or 0 for a path and -1 for a missing
    // one.
    CPath* p = Path_Get(Arg_RoundOrZero(args, 0));
    SValue_SetReal(result, p ? (double)get(p) : -1.0);
}

// An action on an existing path; nothing for a missing one.
template <typename A>
void Action(const SValue* args, A act)
{
    // The lookup and the null test share one statement, so act never receives a null path, and a
    // missing index leaves the result untouched.
    if (CPath* p = Path_Get(Arg_RoundOrZero(args, 0))) act(p);
}

FW_BUILTIN(F_PathExists) { SValue_SetReal(result, Path_Exists(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0); }
// Unlike the getters below, the name goes out without a -1 fallback; what a missing index gives is
// up to Path_GetName.
FW_BUILTIN(F_PathGetName) { SValue_SetString(result, Path_GetName(Arg_RoundOrZero(args, 0))); }
FW_BUILTIN(F_PathGetLength) { Getter(result, args, [](CPath* p) { return p->GetLength(); }); }
FW_BUILTIN(F_PathGetKind) { Getter(result, args, [](CPath* p) { return p->GetKind(); }); }
FW_BUILTIN(F_PathGetClosed) { Getter(result, args, [](CPath* p) { return p->GetClosed() ? 1 : 0; }); }
FW_BUILTIN(F_PathGetPrecision) { Getter(result, args, [](CPath* p) { return p->GetPrecision(); }); }
FW_BUILTIN(F_PathGetNumber) { Getter(result, args, [](CPath* p) { return p->GetCount(); }); }
FW_BUILTIN(F_PathGetPointX)
{
    // The point index is the rounded second argument. The lambda captures args by reference to
    // read it, which is why these getters use [&] while the plain ones use [].
    Getter(result, args, [&](CPath* p) { return p->GetPoint(Arg_RoundOrZero(args, 1))->x; });
}
FW_BUILTIN(F_PathGetPointY)
{
    Getter(result, args, [&](CPath* p) { return p->GetPoint(Arg_RoundOrZero(args, 1))->y; });
}
FW_BUILTIN(F_PathGetPointSpeed)
{
    Getter(result, args, [&](CPath* p) { return p->GetPoint(Arg_RoundOrZero(args, 1))->speed; });
}
// The second argument is read as a float, a position along the path rather than a point index, and
// XAt works out the coordinate at that position.
FW_BUILTIN(F_PathGetX) { Getter(result, args, [&](CPath* p) { return p->XAt(Arg_FloatOrZero(args, 1)); }); }
FW_BUILTIN(F_PathGetY) { Getter(result, args, [&](CPath* p) { return p->YAt(Arg_FloatOrZero(args, 1)); }); }
FW_BUILTIN(F_PathGetSpeed)
{
    Getter(result, args, [&](CPath* p) { return p->SpeedAt(Arg_FloatOrZero(args, 1)); });
}

// Setters go through Action, so a missing path is skipped silently with no error.
FW_BUILTIN(F_PathSetKind) { Action(args, [&](CPath* p) { p->SetKind(Arg_RoundOrZero(args, 1)); }); }
FW_BUILTIN(F_PathSetClosed) { Action(args, [&](CPath* p) { p->SetClosed(Arg_BoolOrFalse(args, 1)); }); }
FW_BUILTIN(F_PathSetPrecision) { Action(args, [&](CPath* p) { p->SetPrecision(Arg_RoundOrZero(args, 1)); }); }

// This takes no arguments; the new path's index from Path_Add is the result.
FW_BUILTIN(F_PathAdd) { SValue_SetReal(result, Path_Add()); }

FW_BUILTIN(F_PathDuplicate)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    // A missing source reports and sets no result. Otherwise the index of the copy is the result.
    if (!Path_Exists(index)) {
        Code_Error_Runtime("Trying to duplicate non-existing path.", false);
        return;
    }
    SValue_SetReal(result, Path_Duplicate(index));
}

FW_BUILTIN(F_PathAssign)
{
    // The indices are passed on unchecked. Any failure of Path_Assign is reported with one generic
    // message, and no result is set.
    if (!Path_Assign(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1)))
        Code_Error_Runtime("Error assigning a path.", false);
}

FW_BUILTIN(F_PathAppend)
{
    CPath* target = Path_Get(Arg_RoundOrZero(args, 0));
    CPath* source = Path_Get(Arg_RoundOrZero(args, 1));
    // Both lookups happen first, but the target is tested first, so when both are missing only the
    // target message appears.
    if (target == nullptr) {
        Code_Error_Runtime("Appending to non-existing path.", false);
        return;
    }
    if (source == nullptr) {
        Code_Error_Runtime("Appending a non-existing path.", false);
        return;
    }
    target->Append(source);
}

FW_BUILTIN(F_PathDelete)
{
    int32_t index = Arg_RoundOrZero(args, 0);
    if (!Path_Exists(index)) {
        Code_Error_Runtime("Trying to delete non-existing path.", false);
        return;
    }
    SValue_SetReal(result, Path_Delete(index) ? 1.0 : 0.0);
}

FW_BUILTIN(F_PathAddPoint)
{
    Action(args, [&](CPath* p) {
        p->AddPoint(Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3));
    });
}
FW_BUILTIN(F_PathInsertPoint)
{
    Action(args, [&](CPath* p) {
        // The position in the point list is the rounded second argument and the three values after
        // it are floats, so insert and change take one argument more than add.
        p->InsertPoint(Arg_RoundOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                       Arg_FloatOrZero(args, 4));
    });
}
FW_BUILTIN(F_PathChangePoint)
{
    Action(args, [&](CPath* p) {
        p->ChangePoint(Arg_RoundOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                       Arg_FloatOrZero(args, 4));
    });
}
FW_BUILTIN(F_PathDeletePoint) { Action(args, [&](CPath* p) { p->DeletePoint(Arg_RoundOrZero(args, 1)); }); }
// These four take only the index; a missing path is skipped, as with every Action.
FW_BUILTIN(F_PathClearPoints) { Action(args, [](CPath* p) { p->Clear(); }); }
FW_BUILTIN(F_PathReverse) { Action(args, [](CPath* p) { p->Reverse(); }); }
FW_BUILTIN(F_PathMirror) { Action(args, [](CPath* p) { p->Mirror(); }); }
FW_BUILTIN(F_PathFlip) { Action(args, [](CPath* p) { p->Flip(); }); }
FW_BUILTIN(F_PathRotate) { Action(args, [&](CPath* p) { p->Rotate(Arg_FloatOrZero(args, 1)); }); }
FW_BUILTIN(F_PathRescale)
{
    // Two float factors from arguments 1 and 2 go to CPath::Scale.
    Action(args, [&](CPath* p) { p->Scale(Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2)); });
}
FW_BUILTIN(F_PathShift)
{
    Action(args, [&](CPath* p) { p->Shift(Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2)); });
}

// Each argument count here is the highest index its handler reads plus one. path_add takes none,
// and path_name shares the handler of path_get_name.
const SBuiltinBinding kFunctions[] = {
    {"path_name", F_PathGetName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

} // namespace

FW_BINDINGS(g_PathResourceBindings, kFunctions);

void InitPathResourceFunctions()
{
    // This hands the single binding table to the registry under the PathResource group.
    Builtins_RegisterGroup(EBuiltinGroup::PathResource, {&g_PathResourceBindings});
}
