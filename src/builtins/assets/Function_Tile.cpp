// The tile built-ins: single tiles of the room in play by id (queries and
// setters), adding and deleting tiles, listing tile ids, and the layer
// operations over every tile of one depth. The tiles themselves and their
// operations belong to the room; these handlers read arguments, find the
// tile and hand over.
//
// Argument conversions: F narrowed to float, I rounded (halves to even),
// N float then rounded, T truncated, B at least 0.5.
#include <cstdint>
#include <vector>

#include "assets/Background_Main.h"
#include "base/RealConvert.h"
#include "builtins/core/Function_Math.h"
#include "builtins/assets/Function_Graphics.h"
#include "builtins/core/Function_Results.h"
#include "runner/Room_Class.h"
#include "runner/Run_Room.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// Every argument is first read as a double, and the helpers differ only in the conversion.
// Example: 2.50000001 gives 3 through I, but through N it narrows to the float 2.5 and rounds to
// 2.
inline double Arg(const SValue* a, int i) { return Function_ArgReal(a, i); }
inline float F(const SValue* a, int i) { return (float)Arg(a, i); }
inline int32_t I(const SValue* a, int i) { return Real_RoundToInt32(Arg(a, i)); }
inline int32_t N(const SValue* a, int i) { return Real_RoundToInt32((double)(float)Arg(a, i)); }
// T drops the fraction toward zero, so -1.7 gives -1. B treats 0.5 as true and 0.49 as false.
inline int32_t T(const SValue* a, int i) { return Real_ToInt32(Arg(a, i)); }
inline bool B(const SValue* a, int i) { return Arg(a, i) >= 0.5; }

void Report(const char* message) { Code_Error_Runtime(message, false); }

// No room in play counts as zero tiles, which every count-based handler relies on.
int32_t TileCount() { return g_CurrentRoom ? g_CurrentRoom->m_TileCount : 0; }

// The position of the tile with this id in the room in play; -1 after the
// report when no tile has it (or no room is in play).
int32_t FindAt(int32_t id)
{
    // A missing room and an unknown id both give -1, and both are reported.
    const int32_t at = g_CurrentRoom ? g_CurrentRoom->FindTile(id) : -1;
    if (at < 0) Report("Tile does not exist.");
    return at;
}

STile* Find(int32_t id)
{
    const int32_t at = FindAt(id);
    // A pointer into the room's tile array, used by the handler at once.
    return at >= 0 ? &g_CurrentRoom->m_pTiles[at] : nullptr;
}

// The two instance arguments go unused in every handler here.
#define HANDLER(name) void name(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
// A query of one field: find the tile by the id argument, give the field.
#define TILE_GET(name, idConversion, expression)              \
    HANDLER(name)                                             \
    {                                                         \
        if (const STile* t = Find(idConversion(args, 0)))     \
            SValue_SetReal(result, (double)(expression));     \
    }

// Only x and y look up their tile with N, and the others use I. When no tile matches, the report
// is made and the result is left as it was.
TILE_GET(F_TileGetX, N, t->x)
TILE_GET(F_TileGetY, N, t->y)
TILE_GET(F_TileGetLeft, I, t->left)
TILE_GET(F_TileGetTop, I, t->top)
TILE_GET(F_TileGetWidth, I, t->width)
TILE_GET(F_TileGetHeight, I, t->height)
TILE_GET(F_TileGetDepth, I, t->depth)
TILE_GET(F_TileGetVisible, I, t->visible ? 1 : 0)
TILE_GET(F_TileGetXScale, I, t->xscale)
TILE_GET(F_TileGetYScale, I, t->yscale)
TILE_GET(F_TileGetBlend, I, t->blend)
TILE_GET(F_TileGetAlpha, I, t->alpha)
TILE_GET(F_TileGetBackground, I, t->background)

HANDLER(F_TileSetVisible)
{
    // Stored as 1 or 0 from B.
    if (STile* t = Find(I(args, 0))) t->visible = B(args, 1) ? 1 : 0;
}
HANDLER(F_TileSetBackground)
{
    if (STile* t = Find(I(args, 0))) t->background = N(args, 1);
}
HANDLER(F_TileSetRegion)
{
    if (STile* t = Find(I(args, 0))) {
        // The four region values are rounded as floats with N.
        t->left = N(args, 1);
        t->top = N(args, 2);
        t->width = N(args, 3);
        t->height = N(args, 4);
    }
}
HANDLER(F_TileSetPosition)
{
    if (STile* t = Find(I(args, 0))) {
        t->x = F(args, 1);
        t->y = F(args, 2);
    }
}
HANDLER(F_TileSetDepth)
{
    if (STile* t = Find(I(args, 0))) t->depth = F(args, 1);
}
HANDLER(F_TileSetScale)
{
    if (STile* t = Find(I(args, 0))) {
        t->xscale = F(args, 1);
        t->yscale = F(args, 2);
    }
}
HANDLER(F_TileSetBlend)
{
    // The rounded value is cast to unsigned, so -1 becomes 0xFFFFFFFF.
    if (STile* t = Find(I(args, 0))) t->blend = (uint32_t)I(args, 1);
}
HANDLER(F_TileSetAlpha)
{
    if (STile* t = Find(I(args, 0))) t->alpha = F(args, 1);
}

HANDLER(F_TileGetCount) { SValue_SetReal(result, TileCount()); }

HANDLER(F_TileGetId)
{
    // The one single-tile handler that checks the argument count and kind itself.
    if (argc != 1 || SValue_Kind(&args[0]) != VALUE_REAL) {
        Report("Incorrect argument type");
        return;
    }
    // The argument is a position in the tile array, not an id, and is truncated: 2.9 reads
    // position 2. A position outside 0 to count - 1 answers -1 without a report.
    const int32_t at = T(args, 0);
    SValue_SetReal(result, at >= 0 && at < TileCount() ? g_CurrentRoom->m_pTiles[at].id : -1);
}

HANDLER(F_TileGetIds)
{
    const int32_t count = TileCount();
    // An empty room returns before the count check and leaves the result unset, so no array is
    // made.
    if (count == 0) return;
    if (argc != 0) {
        Report("Incorrect argument count");
        return;
    }
    std::vector<double> ids((size_t)count);
    // Ids are copied in the order the room holds its tiles.
    for (int32_t i = 0; i < count; ++i) ids[(size_t)i] = g_CurrentRoom->m_pTiles[i].id;
    F_MakeRealArray(result, count, ids.data());
}

HANDLER(F_TileGetIdsAtDepth)
{
    const int32_t count = TileCount();
    if (count == 0) return;
    if (argc != 1 || SValue_Kind(&args[0]) != VALUE_REAL) {
        Report("Incorrect arguments");
        return;
    }
    // Depths are compared as floats, the same narrowing tile_add and tile_set_depth apply, so 0.1
    // matches a tile added at depth 0.1.
    const float depth = (float)args[0].val;
    std::vector<double> ids;
    for (int32_t i = 0; i < count; ++i)
        if (g_CurrentRoom->m_pTiles[i].depth == depth) ids.push_back(g_CurrentRoom->m_pTiles[i].id);
    // No tile at that depth: an array holding a single 0.
    if (ids.empty()) ids.push_back(0.0);
    F_MakeRealArray(result, (int32_t)ids.size(), ids.data());
}

HANDLER(F_TileAdd)
{
    // Preset to -1 for both early returns: a missing background, which is reported, and no room in
    // play, which is not.
    SValue_SetReal(result, -1.0);
    const int32_t background = I(args, 0);
    if (!Background_Exists(background)) {
        Report("Background does not exist.");
        return;
    }
    // Tiles live in the room in play; without one there is nowhere to put it.
    if (g_CurrentRoom == nullptr) return;
    // The tile starts zero-initialised and is filled in argument order: background, left, top,
    // width, height, x, y, depth. It defaults to scale 1, blend 0xFFFFFF, alpha 1 and visible.
    STile tile{};
    tile.x = F(args, 5);
    tile.y = F(args, 6);
    tile.background = background;
    tile.left = I(args, 1);
    tile.top = I(args, 2);
    tile.width = I(args, 3);
    tile.height = I(args, 4);
    tile.depth = F(args, 7);
    tile.xscale = 1.0f;
    tile.yscale = 1.0f;
    tile.blend = 0xFFFFFF;
    tile.alpha = 1.0f;
    tile.visible = 1;
    // AddTile answers the new tile's position, and the id is read from the tile stored there.
    const int32_t at = g_CurrentRoom->AddTile(tile);
    SValue_SetReal(result, g_CurrentRoom->m_pTiles[at].id);
}

HANDLER(F_TileExists)
{
    // Unlike FindAt there is no report: an unknown id or no room just answers 0.
    SValue_SetReal(result, g_CurrentRoom && g_CurrentRoom->FindTile(I(args, 0)) >= 0 ? 1.0 : 0.0);
}

HANDLER(F_TileDelete)
{
    // The id is turned into a position first. An unknown id is reported and nothing is deleted.
    const int32_t at = FindAt(I(args, 0));
    if (at >= 0) g_CurrentRoom->DeleteTile(at);
}

// The layer operations report nothing: a depth without tiles changes nothing.
HANDLER(F_TileLayerHide)
{
    if (g_CurrentRoom) g_CurrentRoom->HideTileLayer(F(args, 0));
}
HANDLER(F_TileLayerShow)
{
    if (g_CurrentRoom) g_CurrentRoom->ShowTileLayer(F(args, 0));
}
HANDLER(F_TileLayerDelete)
{
    if (g_CurrentRoom) g_CurrentRoom->DeleteTileLayer(F(args, 0));
}
HANDLER(F_TileLayerShift)
{
    if (g_CurrentRoom) g_CurrentRoom->ShiftTileLayer(F(args, 0), F(args, 1), F(args, 2));
}
HANDLER(F_TileLayerFind)
{
    // -1 when there is no room or no tile matches the three floats, and otherwise the found tile's
    // id.
    SValue_SetReal(result, -1.0);
    if (g_CurrentRoom == nullptr) return;
    const int32_t at = g_CurrentRoom->FindTileAt(F(args, 0), F(args, 1), F(args, 2));
    if (at >= 0) SValue_SetReal(result, g_CurrentRoom->m_pTiles[at].id);
}
HANDLER(F_TileLayerDeleteAt)
{
    if (g_CurrentRoom) g_CurrentRoom->DeleteTileLayerAt(F(args, 0), F(args, 1), F(args, 2));
}
HANDLER(F_TileLayerDepth)
{
    if (g_CurrentRoom) g_CurrentRoom->SetTileLayerDepth(F(args, 0), F(args, 1));
}

// One registration row: script name, handler and argument count.
struct SRow {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
};

} // namespace

void InitTileFunctions()
{
    // These rows are registered directly with Code_Function_Register rather than through a
    // bindings group, and the static table is built once.
    static const SRow rows[] = {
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
    for (const SRow& row : rows) Code_Function_Register(row.name, row.handler, row.argc, 0);
}
