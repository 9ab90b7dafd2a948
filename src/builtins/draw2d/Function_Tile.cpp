// The tile built-ins: single tiles of the room in play by id (queries and
// setters), adding and deleting tiles, listing tile ids, and the layer
// operations over every tile of one depth. The tiles themselves and their
// operations belong to the room; these handlers read arguments, find the
// tile and hand over.
#include <cstdint>
#include <vector>

#include "assets/Background_Main.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "builtins/core/Function_Results.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// Every lookup failure in this file is reported through this one function, so all the tile errors
// share one path into Code_Error_Runtime.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// Gives 0 when no room is in play, so the count, the id listings and the range check in
// F_TileGetId all behave as for an empty room instead of reading through a null room.
int32_t TileCount() { return g_CurrentRoom ? g_CurrentRoom->m_TileCount : 0; }

// The position of the tile with this id in the room in play; -1 after the
// report when no tile has it (or no room is in play).
int32_t FindAt(int32_t id)
{
    // FindTile gives the tile's position in m_pTiles, not its id. A negative answer, or having no
    // room at all, is reported here, so each caller only tests the sign.
    const int32_t at = g_CurrentRoom ? g_CurrentRoom->FindTile(id) : -1;
    if (at < 0) Report("Tile does not exist.");
    return at;
}

// Returns a pointer into the room's tile array, which the setters write through directly. It is
// null only after FindAt has already reported, so callers skip the work without reporting again.
STile* Find(int32_t id)
{
    const int32_t at = FindAt(id);
    return at >= 0 ? &g_CurrentRoom->m_pTiles[at] : nullptr;
}

// A query of one field: find the tile by the id argument, give the field.
#define TILE_GET(name, idConversion, expression)              \
    FW_BUILTIN(name)                                             \
    {                                                         \
        if (const STile* t = Find(idConversion(args, 0)))     \
            SValue_SetReal(result, (double)(expression));     \
    }

// Each row expands to one built-in. The id argument of the x and y queries goes through
// Draw_ArgFloatRound, and the rest through Arg_Round. For a missing tile the result is left as the
// caller set it, because SValue_SetReal is only reached when Find succeeds.
TILE_GET(F_TileGetX, Draw_ArgFloatRound, t->x)
TILE_GET(F_TileGetY, Draw_ArgFloatRound, t->y)
TILE_GET(F_TileGetLeft, Arg_Round, t->left)
TILE_GET(F_TileGetTop, Arg_Round, t->top)
TILE_GET(F_TileGetWidth, Arg_Round, t->width)
TILE_GET(F_TileGetHeight, Arg_Round, t->height)
TILE_GET(F_TileGetDepth, Arg_Round, t->depth)
TILE_GET(F_TileGetVisible, Arg_Round, t->visible ? 1 : 0)
TILE_GET(F_TileGetXScale, Arg_Round, t->xscale)
TILE_GET(F_TileGetYScale, Arg_Round, t->yscale)
TILE_GET(F_TileGetBlend, Arg_Round, t->blend)
TILE_GET(F_TileGetAlpha, Arg_Round, t->alpha)
TILE_GET(F_TileGetBackground, Arg_Round, t->background)

FW_BUILTIN(F_TileSetVisible)
{
    // The stored flag is always 0 or 1, whatever truthy value the script passed.
    if (STile* t = Find(Arg_Round(args, 0))) t->visible = Arg_Bool(args, 1) ? 1 : 0;
}
FW_BUILTIN(F_TileSetBackground)
{
    if (STile* t = Find(Arg_Round(args, 0))) t->background = Draw_ArgFloatRound(args, 1);
}
FW_BUILTIN(F_TileSetRegion)
{
    // Arguments 1 to 4 become left, top, width and height in that order, the same order tile_add
    // reads its region in.
    if (STile* t = Find(Arg_Round(args, 0))) {
        t->left = Draw_ArgFloatRound(args, 1);
        t->top = Draw_ArgFloatRound(args, 2);
        t->width = Draw_ArgFloatRound(args, 3);
        t->height = Draw_ArgFloatRound(args, 4);
    }
}
FW_BUILTIN(F_TileSetPosition)
{
    if (STile* t = Find(Arg_Round(args, 0))) {
        t->x = Arg_Float(args, 1);
        t->y = Arg_Float(args, 2);
    }
}
FW_BUILTIN(F_TileSetDepth)
{
    if (STile* t = Find(Arg_Round(args, 0))) t->depth = Arg_Float(args, 1);
}
FW_BUILTIN(F_TileSetScale)
{
    if (STile* t = Find(Arg_Round(args, 0))) {
        t->xscale = Arg_Float(args, 1);
        t->yscale = Arg_Float(args, 2);
    }
}
FW_BUILTIN(F_TileSetBlend)
{
    // The colour is rounded, then cast to uint32_t for the blend field.
    if (STile* t = Find(Arg_Round(args, 0))) t->blend = (uint32_t)Arg_Round(args, 1);
}
FW_BUILTIN(F_TileSetAlpha)
{
    if (STile* t = Find(Arg_Round(args, 0))) t->alpha = Arg_Float(args, 1);
}

// With no room in play this answers 0 rather than reporting.
FW_BUILTIN(F_TileGetCount) { SValue_SetReal(result, TileCount()); }

FW_BUILTIN(F_TileGetId)
{
    // This built-in checks the kind of its argument itself, unlike the id-based queries above, and
    // reports when it is not a real.
    if (argc != 1 || SValue_Kind(&args[0]) != VALUE_REAL) {
        Report("Incorrect argument type");
        return;
    }
    // The argument is a position in the room's tile list, not a tile id. Any position outside
    // 0..count-1 gives -1 with no report. For example, with two tiles, position 2 gives -1.
    const int32_t at = Arg_Trunc(args, 0);
    SValue_SetReal(result, at >= 0 && at < TileCount() ? g_CurrentRoom->m_pTiles[at].id : -1);
}

FW_BUILTIN(F_TileGetIds)
{
    const int32_t count = TileCount();
    // With no tiles, the function returns before the argument count is checked, so the result is
    // left untouched and nothing is reported.
    if (count == 0) return;
    if (argc != 0) {
        Report("Incorrect argument count");
        return;
    }
    std::vector<double> ids((size_t)count);
    // The ids come out in the room's storage order, which is the same order F_TileGetId walks by
    // position.
    for (int32_t i = 0; i < count; ++i) ids[(size_t)i] = g_CurrentRoom->m_pTiles[i].id;
    F_MakeRealArray(result, count, ids.data());
}

FW_BUILTIN(F_TileGetIdsAtDepth)
{
    const int32_t count = TileCount();
    if (count == 0) return;
    if (argc != 1 || SValue_Kind(&args[0]) != VALUE_REAL) {
        Report("Incorrect arguments");
        return;
    }
    // The requested depth is narrowed to float before the comparison, so it matches a tile's
    // stored depth only when the two floats are exactly equal.
    const float depth = (float)args[0].val;
    std::vector<double> ids;
    for (int32_t i = 0; i < count; ++i)
        if (g_CurrentRoom->m_pTiles[i].depth == depth) ids.push_back(g_CurrentRoom->m_pTiles[i].id);
    // No tile at that depth: an array holding a single 0.
    if (ids.empty()) ids.push_back(0.0);
    F_MakeRealArray(result, (int32_t)ids.size(), ids.data());
}

FW_BUILTIN(F_TileAdd)
{
    // Preset to -1 so that every early return below leaves -1 as the answer.
    SValue_SetReal(result, -1.0);
    const int32_t background = Arg_Round(args, 0);
    // The background is checked before the room, so a bad background is reported even when no room
    // is in play.
    if (!Background_Exists(background)) {
        Report("Background does not exist.");
        return;
    }
    // Tiles live in the room in play; without one there is nowhere to put it.
    if (g_CurrentRoom == nullptr) return;
    // The script arguments come in the order background, left, top, width, height, x, y, depth.
    // The remaining fields get fixed starting values: scale 1, blend 0xFFFFFF, alpha 1 and
    // visible.
    STile tile{};
    tile.x = Arg_Float(args, 5);
    tile.y = Arg_Float(args, 6);
    tile.background = background;
    tile.left = Arg_Round(args, 1);
    tile.top = Arg_Round(args, 2);
    tile.width = Arg_Round(args, 3);
    tile.height = Arg_Round(args, 4);
    tile.depth = Arg_Float(args, 7);
    tile.xscale = 1.0f;
    tile.yscale = 1.0f;
    tile.blend = 0xFFFFFF;
    tile.alpha = 1.0f;
    tile.visible = 1;
    // AddTile returns a position, and the new tile's id is read back from that slot, so the id the
    // script gets is the one the room assigned.
    const int32_t at = g_CurrentRoom->AddTile(tile);
    SValue_SetReal(result, g_CurrentRoom->m_pTiles[at].id);
}

FW_BUILTIN(F_TileExists)
{
    // Unlike the lookups above, this only answers 1 or 0 and never reports.
    SValue_SetReal(result, g_CurrentRoom && g_CurrentRoom->FindTile(Arg_Round(args, 0)) >= 0 ? 1.0 : 0.0);
}

FW_BUILTIN(F_TileDelete)
{
    // A missing id is reported by FindAt. Deletion goes by position, which is why the id is
    // resolved first.
    const int32_t at = FindAt(Arg_Round(args, 0));
    if (at >= 0) g_CurrentRoom->DeleteTile(at);
}

// The layer operations report nothing: a depth without tiles changes nothing.
FW_BUILTIN(F_TileLayerHide)
{
    if (g_CurrentRoom) g_CurrentRoom->HideTileLayer(Arg_Float(args, 0));
}
FW_BUILTIN(F_TileLayerShow)
{
    if (g_CurrentRoom) g_CurrentRoom->ShowTileLayer(Arg_Float(args, 0));
}
FW_BUILTIN(F_TileLayerDelete)
{
    if (g_CurrentRoom) g_CurrentRoom->DeleteTileLayer(Arg_Float(args, 0));
}
FW_BUILTIN(F_TileLayerShift)
{
    if (g_CurrentRoom) g_CurrentRoom->ShiftTileLayer(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2));
}
FW_BUILTIN(F_TileLayerFind)
{
    SValue_SetReal(result, -1.0);
    if (g_CurrentRoom == nullptr) return;
    // FindTileAt gives a position, and its id is returned. When nothing is found, or no room is in
    // play, the preset -1 stays.
    const int32_t at = g_CurrentRoom->FindTileAt(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2));
    if (at >= 0) SValue_SetReal(result, g_CurrentRoom->m_pTiles[at].id);
}
FW_BUILTIN(F_TileLayerDeleteAt)
{
    if (g_CurrentRoom) g_CurrentRoom->DeleteTileLayerAt(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2));
}
FW_BUILTIN(F_TileLayerDepth)
{
    if (g_CurrentRoom) g_CurrentRoom->SetTileLayerDepth(Arg_Float(args, 0), Arg_Float(args, 1));
}

// Each row holds the script name, the handler and the argument count it is registered with.
const SBuiltinBinding kBindingRows[] = {
    {"tile_get_x", F_TileGetX, 1},
    {"tile_get_y", F_TileGetY, 1},
    {"tile_get_left", F_TileGetLeft, 1},
    {"tile_get_top", F_TileGetTop, 1},
    {"tile_get_width", F_TileGetWidth, 1},
    {"tile_get_height", F_TileGetHeight, 1},
    {"tile_get_depth", F_TileGetDepth, 1},
    {"tile_get_visible", F_TileGetVisible, 1},
    {"tile_get_xscale", F_TileGetXScale, 1},
    {"tile_get_yscale", F_TileGetYScale, 1},
    {"tile_get_blend", F_TileGetBlend, 1},
    {"tile_get_alpha", F_TileGetAlpha, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_get_count", F_TileGetCount, 0},
    {"tile_get_id", F_TileGetId, 1},
    {"tile_get_ids", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
    {"tile_add", F_TileAdd, 8},
    {"tile_exists", F_TileExists, 1},
    {"tile_delete", F_TileDelete, 1},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
};

} // namespace

// Wraps the rows into the binding set that InitTileFunctions hands to the registry.
FW_BINDINGS(g_TileBindings, kBindingRows);

// Registers every tile built-in as one group, so they become callable only after this has run.
void InitTileFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Tile, {&g_TileBindings});
}
