// The timeline, object and room built-ins of the resource group. They work
// on the definitions: a room built-in changes the room's definition, which
// shows the next time the room is built from it.
#include <algorithm>
#include <cstring>

#include "assets/Background_Main.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/game/Function_Resource.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

namespace {

using A = const SValue*;
// Errors here are non-fatal; handlers use "return Report(...)" to report and stop at once, leaving
// the result as it was.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// ---- timelines -------------------------------------------------------------------------------

FW_BUILTIN(F_TimeLineExists) { SValue_SetReal(result, TimeLine_Exists(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_TimeLineGetName) { SValue_SetString(result, TimeLine_GetName(Arg_RoundOrZero(args, 0))); }
// The result is the index the new timeline receives.
FW_BUILTIN(F_TimeLineAdd) { SValue_SetReal(result, TimeLine_Add()); }

FW_BUILTIN(F_TimeLineDelete)
{
    // A missing timeline is reported before delete is tried; otherwise the result is 1 or 0,
    // depending on what delete returns.
    if (!TimeLine_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to delete non-existing timeline.");
    SValue_SetReal(result, TimeLine_Delete(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0);
}

FW_BUILTIN(F_TimeLineMomentClear)
{
    // A missing timeline makes this and timeline_clear do nothing, with no report.
    if (CTimeLine* t = TimeLine_Get(Arg_RoundOrZero(args, 0))) t->ClearMoment(Arg_RoundOrZero(args, 1));
}

FW_BUILTIN(F_TimeLineClear)
{
    if (CTimeLine* t = TimeLine_Get(Arg_RoundOrZero(args, 0))) t->Clear();
}

// A step that already has a moment gets the script as its action instead.
FW_BUILTIN(F_TimeLineMomentAddScript)
{
    CTimeLine* t = TimeLine_Get(Arg_RoundOrZero(args, 0));
    if (!t) return;
    int32_t step = Arg_RoundOrZero(args, 1), script = Arg_RoundOrZero(args, 2);
    // An existing moment at the step has its script replaced; otherwise a new moment holding the
    // script is inserted.
    if (t->FindMoment(step) >= 0) t->SetMomentScript(step, script);
    else t->InsertScriptMoment(step, script);
}

FW_BUILTIN(F_TimeLineSize)
{
    CTimeLine* t = TimeLine_Get(Arg_RoundOrZero(args, 0));
    // A missing timeline gives 0, not -1.
    SValue_SetReal(result, t ? t->GetMomentCount() : 0);
}

FW_BUILTIN(F_TimeLineMaxMoment)
{
    CTimeLine* t = TimeLine_Get(Arg_RoundOrZero(args, 0));
    int32_t n = t ? t->GetMomentCount() : 0;
    // The time of the moment at the last index is returned; an empty or missing timeline gives 0.
    SValue_SetReal(result, n > 0 ? t->GetMomentTime(n - 1) : 0);
}

// Prints a deprecation message only; the timeline and the result are left unchanged.
FW_BUILTIN(F_TimeLineMomentAdd) { g_DebugConsole->Output("timeline_moment_add :: deprecated function\n"); }

// ---- objects ---------------------------------------------------------------------------------

CObjectFW* Obj(A args, int32_t i = 0) { return Object_FindByIndex(Arg_RoundOrZero(args, i)); }

template <typename G>
void ObjectGetter(SValue* result, A args, G get)
{
    CObjectFW* o = Obj(args);
    // A missing object gives -1; found values are converted to double, and the flag getters give 1
    // or 0.
    SValue_SetReal(result, o ? (double)get(o) : -1.0);
}

FW_BUILTIN(F_ObjectExists) { SValue_SetReal(result, Object_Exists(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_ObjectGetName) { SValue_SetString(result, Object_GetName(Arg_RoundOrZero(args, 0))); }
FW_BUILTIN(F_ObjectGetSprite) { ObjectGetter(result, args, [](CObjectFW* o) { return o->m_SpriteIndex; }); }
FW_BUILTIN(F_ObjectGetDepth) { ObjectGetter(result, args, [](CObjectFW* o) { return o->m_Depth; }); }
FW_BUILTIN(F_ObjectGetMask) { ObjectGetter(result, args, [](CObjectFW* o) { return o->m_MaskIndex; }); }
FW_BUILTIN(F_ObjectGetParent) { ObjectGetter(result, args, [](CObjectFW* o) { return o->m_ParentIndex; }); }
FW_BUILTIN(F_ObjectGetSolid)
{
    ObjectGetter(result, args, [](CObjectFW* o) { return (o->m_Flags & OBJECT_FLAG_SOLID) ? 1 : 0; });
}
FW_BUILTIN(F_ObjectGetVisible)
{
    ObjectGetter(result, args, [](CObjectFW* o) { return (o->m_Flags & OBJECT_FLAG_VISIBLE) ? 1 : 0; });
}
FW_BUILTIN(F_ObjectGetPersistent)
{
    ObjectGetter(result, args, [](CObjectFW* o) { return (o->m_Flags & OBJECT_FLAG_PERSISTENT) ? 1 : 0; });
}
FW_BUILTIN(F_ObjectGetPhysics) { ObjectGetter(result, args, [](CObjectFW* o) { return o->m_UsesPhysics; }); }

// The walk starts at the object's parent, so an object is its own ancestor
// only through a parent chain that leads back to it; a chain that loops
// without reaching par ends after every object has been visited once.
FW_BUILTIN(F_ObjectIsAncestor)
{
    CObjectFW* o = Obj(args);
    // A missing object gives -1; otherwise the result is 1 or 0 from the walk against the rounded
    // second argument.
    SValue_SetReal(result, !o ? -1.0 : o->IsDescendantOf(Arg_RoundOrZero(args, 1)) ? 1.0 : 0.0);
}

FW_BUILTIN(F_ObjectSetSprite)
{
    if (CObjectFW* o = Obj(args)) o->m_SpriteIndex = Arg_RoundOrZero(args, 1);
}
FW_BUILTIN(F_ObjectSetMask)
{
    if (CObjectFW* o = Obj(args)) o->m_MaskIndex = Arg_RoundOrZero(args, 1);
}
FW_BUILTIN(F_ObjectSetDepth)
{
    // Depth is truncated, unlike the rounded sprite and mask indexes: 3.6 sets depth 3.
    if (CObjectFW* o = Obj(args)) o->m_Depth = Arg_TruncOrZero(args, 1);
}

void SetFlag(A args, uint32_t bit)
{
    CObjectFW* o = Obj(args);
    if (!o) return;
    // A true second argument sets the bit; anything else clears it. Only the named flag changes.
    if (Arg_BoolOrFalse(args, 1)) o->m_Flags |= bit;
    else o->m_Flags &= ~bit;
}
FW_BUILTIN(F_ObjectSetSolid) { SetFlag(args, OBJECT_FLAG_SOLID); }
FW_BUILTIN(F_ObjectSetVisible) { SetFlag(args, OBJECT_FLAG_VISIBLE); }
FW_BUILTIN(F_ObjectSetPersistent) { SetFlag(args, OBJECT_FLAG_PERSISTENT); }

FW_BUILTIN(F_ObjectSetParent)
{
    // Both indexes are truncated, not rounded.
    int32_t index = Arg_TruncOrZero(args, 0), parent = Arg_TruncOrZero(args, 1);
    CObjectFW* o = Object_FindByIndex(index);
    // Making an object its own parent, or naming a missing object, is ignored without a report.
    if (parent == index || !o) return;
    // Any negative parent clears both the index and the pointer.
    if (parent < 0) {
        o->m_ParentIndex = -1;
        o->m_pParent = nullptr;
    } else {
        CObjectFW* p = Object_FindByIndex(parent);
        if (!p) return Report("Setting a non-existing parent.");
        // The cycle test runs after the existence test: if B's parent is A, setting A's parent to
        // B finds B descending from A and is refused.
        if (p->IsDescendantOf(index)) return Report("Creating a cycle in the parent relation.");
        o->m_ParentIndex = parent;
        // The index is stored in all cases, but the pointer is kept only for parents below
        // 1000000.
        o->m_pParent = parent < 1000000 ? p : nullptr;
    }
    // The object lists are rebuilt after every change that reaches here, whether the parent was
    // set or cleared.
    ObjectLists_Build();
}

FW_BUILTIN(F_ObjectAdd) { SValue_SetReal(result, Object_Add()); }

FW_BUILTIN(F_ObjectDelete)
{
    // A missing object is reported; otherwise the object is deleted and the result is 1.
    if (!Object_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to delete non-existing object.");
    Object_Delete(Arg_RoundOrZero(args, 0));
    SValue_SetReal(result, 1.0);
}

// The event itself stays; only the per-event object lists are rebuilt.
FW_BUILTIN(F_ObjectEventClear)
{
    CObjectFW* o = Obj(args);
    if (o && o->GetEvent(Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2))) ObjectLists_Build();
}

FW_BUILTIN(F_ObjectEventAdd) { g_DebugConsole->Output("object_event_add :: deprecated function\n"); }

// ---- rooms -----------------------------------------------------------------------------------

CRoom* RoomArg(A args) { return Room_Get(Arg_RoundOrZero(args, 0)); }

// Replaces an owned text field with a copy of the text (none for null).
void SetOwnedText(char** field, const char* text)
{
    if (!text) {
        MemoryManager_Free(*field);
        *field = nullptr;
        return;
    }
    // The block is reused when it is long enough (a grow keeps it otherwise).
    size_t needed = std::strlen(text) + 1;
    *field = (char*)MemoryManager_Realloc(*field, needed);
    std::memcpy(*field, text, needed);
}

FW_BUILTIN(F_RoomExists) { SValue_SetReal(result, Room_Exists(Arg_RoundOrZero(args, 0)) ? 1.0 : 0.0); }
FW_BUILTIN(F_RoomGetName) { SValue_SetString(result, Room_GetName(Arg_RoundOrZero(args, 0))); }
FW_BUILTIN(F_RoomSetWidth)
{
    if (CRoom* r = RoomArg(args)) r->room_width = Arg_AmountOrZero(args, 1);
}
FW_BUILTIN(F_RoomSetHeight)
{
    if (CRoom* r = RoomArg(args)) r->room_height = Arg_AmountOrZero(args, 1);
}
FW_BUILTIN(F_RoomSetCaption)
{
    const char* caption = Arg_StringOrNull(args, 1);
    // A non-string caption becomes empty text, unlike room_set_code, where a non-string frees the
    // text.
    if (CRoom* r = RoomArg(args)) SetOwnedText(&r->m_pCaption, caption ? caption : "");
}
FW_BUILTIN(F_RoomSetPersistent)
{
    if (CRoom* r = RoomArg(args)) r->room_persistent = Arg_BoolOrFalse(args, 1);
}
FW_BUILTIN(F_RoomSetCode)
{
    if (CRoom* r = RoomArg(args)) SetOwnedText(&r->m_pCreationCodeText, Arg_StringOrNull(args, 1));
}
FW_BUILTIN(F_RoomSetBackgroundColour)
{
    CRoom* r = RoomArg(args);
    if (!r) return;
    // The colour is rounded and then stored as unsigned bits.
    r->background_colour = (uint32_t)Arg_RoundOrZero(args, 1);
    r->background_showcolour = Arg_BoolOrFalse(args, 2);
}

FW_BUILTIN(F_RoomSetBackground)
{
    CRoom* r = RoomArg(args);
    int32_t slot = Arg_RoundOrZero(args, 1);
    // Only slots 0 to 7 are written; other slots or a missing room are ignored.
    if (!r || slot < 0 || slot > 7) return;
    SRoomBackground& b = r->m_Backgrounds[slot];
    b.background_visible = Arg_BoolOrFalse(args, 2);
    b.background_foreground = Arg_BoolOrFalse(args, 3);
    b.background_index = Arg_RoundOrZero(args, 4);
    b.background_x = Arg_FloatOrZero(args, 5);
    b.background_y = Arg_FloatOrZero(args, 6);
    b.background_htiled = Arg_BoolOrFalse(args, 7);
    b.background_vtiled = Arg_BoolOrFalse(args, 8);
    b.background_hspeed = Arg_FloatOrZero(args, 9);
    b.background_vspeed = Arg_FloatOrZero(args, 10);
    b.background_alpha = Arg_FloatOrZero(args, 11);
    // Both scales are reset to 1 on every call.
    b.background_xscale = b.background_yscale = 1.0f;
}

FW_BUILTIN(F_RoomSetView)
{
    CRoom* r = RoomArg(args);
    int32_t slot = Arg_RoundOrZero(args, 1);
    // Views use the same 0 to 7 slot range as backgrounds.
    if (!r || slot < 0 || slot > 7) return;
    SView& v = r->m_Views[slot];
    v.view_visible = Arg_BoolOrFalse(args, 2);
    // The view rectangle is rounded before the float cast, so fractions are dropped.
    v.view_xview = (float)Arg_RoundOrZero(args, 3);
    v.view_yview = (float)Arg_RoundOrZero(args, 4);
    v.view_wview = (float)Arg_RoundOrZero(args, 5);
    v.view_hview = (float)Arg_RoundOrZero(args, 6);
    v.view_xport = Arg_AmountOrZero(args, 7);
    v.view_yport = Arg_AmountOrZero(args, 8);
    v.view_wport = Arg_AmountOrZero(args, 9);
    v.view_hport = Arg_AmountOrZero(args, 10);
    v.view_hborder = Arg_AmountOrZero(args, 11);
    v.view_vborder = Arg_AmountOrZero(args, 12);
    v.view_hspeed = Arg_AmountOrZero(args, 13);
    v.view_vspeed = Arg_AmountOrZero(args, 14);
    v.view_object = Arg_RoundOrZero(args, 15);
}

FW_BUILTIN(F_RoomSetViewEnabled)
{
    if (CRoom* r = RoomArg(args)) r->view_enabled = Arg_BoolOrFalse(args, 1);
}

FW_BUILTIN(F_RoomAdd) { SValue_SetReal(result, Room_Add()); }

FW_BUILTIN(F_RoomDuplicate)
{
    if (!Room_Exists(Arg_RoundOrZero(args, 0))) return Report("Trying to duplicate non-existing room.");
    SValue_SetReal(result, Room_Duplicate(Arg_RoundOrZero(args, 0)));
}

FW_BUILTIN(F_RoomAssign)
{
    // The result is 0 whether or not the assignment succeeded; only a failure is reported.
    if (!Room_Assign(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1))) Report("Error assigning a room.");
    SValue_SetReal(result, 0.0);
}

FW_BUILTIN(F_RoomInstanceAdd)
{
    CRoom* r = Room_Get(Arg_TruncOrZero(args, 0));
    // Room and coordinates are truncated; the result is the entry value from the room, or -1 for a
    // missing room.
    SValue_SetReal(result, r ? r->AddInstanceEntry((float)Arg_TruncOrZero(args, 1), (float)Arg_TruncOrZero(args, 2),
                                                   Arg_TruncOrZero(args, 3))
                             : -1.0);
}

// The definition keeps its instance entries (see ClearInstanceEntries).
FW_BUILTIN(F_RoomInstanceClear)
{
    if (CRoom* r = RoomArg(args)) r->ClearInstanceEntries();
}

void TileAdd(SValue* result, A args, float xscale, float yscale, uint32_t colour)
{
    // The result is preset to -1; the background is checked before the room, so a bad background
    // is reported even when the room is missing too.
    SValue_SetReal(result, -1.0);
    if (!Background_Exists(Arg_RoundOrZero(args, 1))) return Report("Background does not exist.");
    CRoom* r = RoomArg(args);
    if (!r) return;
    int32_t id = r->AddTileDefinition(Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2), Arg_RoundOrZero(args, 3),
                                      Arg_RoundOrZero(args, 4), Arg_RoundOrZero(args, 5), Arg_RoundOrZero(args, 6),
                                      Arg_RoundOrZero(args, 7), Arg_RoundOrZero(args, 8), xscale, yscale, colour);
    SValue_SetReal(result, id);
}

// The plain form uses scale 1 and a colour with every bit set.
FW_BUILTIN(F_RoomTileAdd) { TileAdd(result, args, 1.0f, 1.0f, 0xFFFFFFFFu); }

FW_BUILTIN(F_RoomTileAddExt)
{
    // std::clamp passes NaN through, so NaN is set to 0 here; alpha 0.5 gives 127 in the top byte
    // (0x7FFFFFFF) and alpha 1 gives 0xFFFFFFFF.
    double alpha = std::clamp(Arg_RealOrZero(args, 11), 0.0, 1.0);
    if (alpha != alpha) alpha = 0.0; // NaN
    uint32_t colour = ((uint32_t)(alpha * 255.0) << 24) | 0xFFFFFFu;
    TileAdd(result, args, Arg_FloatOrZero(args, 9), Arg_FloatOrZero(args, 10), colour);
}

FW_BUILTIN(F_RoomTileClear)
{
    if (CRoom* r = RoomArg(args)) r->ClearTileEntries();
}

// Each name-style row shares its getter with the matching get_name row, and the two
// background-colour spellings share a handler; the deprecated names are still bound.
const SBuiltinBinding kHandlers[] = {
    {"timeline_name", F_TimeLineGetName, 1},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_get_name", F_TimeLineGetName, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
    {"object_name", F_ObjectGetName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_depth", F_ObjectGetDepth, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_depth", F_ObjectSetDepth, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
    {"room_name", F_RoomGetName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
};

} // namespace

// Handed to InitResourceFunctions, which registers this table in the ResourceLate group after the
// path group.
FW_BINDINGS(g_ResourceDefinitionBindings, kHandlers);
