// The priority-queue and grid built-ins: thin handlers over CDS_Priority and
// CDS_Grid, each checking its ids against the index tables first. The cell
// accessors ds_grid_set and ds_grid_get come in a checked and an unchecked
// (release-mode) form; DS_SelectGridAccessors binds one or the other.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"

#include "base/Console.h"
#include "base/DS_Grid.h"
#include "base/DS_Priority.h"
#include "script/VM_Error.h"

namespace {


// Both helpers round the id in args[0] and go through DS_TableCheck, which gives null after the
// missing-structure report; every handler below stops on null, so the result stays as the caller
// preset it.
CDS_Priority* PriorityArg(const SValue* args) { return DS_TableCheck(g_DSPriorities, Arg_Round(args, 0)); }
CDS_Grid* GridArg(const SValue* args) { return DS_TableCheck(g_DSGrids, Arg_Round(args, 0)); }

// A copy of the value, or undefined for none (the find built-ins).
void CopyOrUndefined(SValue* result, const SValue* stored)
{
    // A null pointer means nothing was found, so the find built-ins answer undefined rather than
    // the preset real 0.
    if (stored)
        SValue_Assign(result, stored);
    else
        SValue_SetUndefined(result);
}

// ---- priority queues ----------------------------------------------------------------------

FW_BUILTIN(F_DsPriorityDestroy) { DS_ReleasePriority(Arg_Round(args, 0)); }
FW_BUILTIN(F_DsPriorityClear)
{
    if (CDS_Priority* p = PriorityArg(args)) p->Clear();
}
FW_BUILTIN(F_DsPriorityCopy)
{
    // Both ids go through DS_TableGet, which does not report, so a copy with one or both ids
    // missing gives exactly one report from the else branch.
    CDS_Priority* t = DS_TableGet(g_DSPriorities, Arg_Round(args, 0));
    CDS_Priority* s = DS_TableGet(g_DSPriorities, Arg_Round(args, 1));
    if (t && s)
        t->Assign(s);
    else
        DS_ReportMissing();
}
FW_BUILTIN(F_DsPrioritySize)
{
    if (CDS_Priority* p = PriorityArg(args)) SValue_SetReal(result, p->Size());
}
FW_BUILTIN(F_DsPriorityEmpty)
{
    // The boolean becomes the real 1 or 0, the form every emptiness built-in in these files
    // returns.
    if (CDS_Priority* p = PriorityArg(args)) SValue_SetReal(result, p->Empty() ? 1.0 : 0.0);
}
FW_BUILTIN(F_DsPriorityAdd)
{
    if (CDS_Priority* p = PriorityArg(args)) p->Add(&args[1], &args[2]);
}
FW_BUILTIN(F_DsPriorityChangePriority)
{
    if (CDS_Priority* p = PriorityArg(args)) p->ChangePriority(&args[1], &args[2]);
}
FW_BUILTIN(F_DsPriorityFindPriority)
{
    if (CDS_Priority* p = PriorityArg(args)) CopyOrUndefined(result, p->FindPriority(&args[1]));
}
FW_BUILTIN(F_DsPriorityDeleteValue)
{
    if (CDS_Priority* p = PriorityArg(args)) p->DeleteValue(&args[1]);
}
FW_BUILTIN(F_DsPriorityDeleteMin)
{
    // The delete forms hand the result to the queue itself to fill; only the find forms fall back
    // to undefined through CopyOrUndefined.
    if (CDS_Priority* p = PriorityArg(args)) p->DeleteMin(result);
}
FW_BUILTIN(F_DsPriorityFindMin)
{
    if (CDS_Priority* p = PriorityArg(args)) CopyOrUndefined(result, p->FindMin());
}
FW_BUILTIN(F_DsPriorityDeleteMax)
{
    if (CDS_Priority* p = PriorityArg(args)) p->DeleteMax(result);
}
FW_BUILTIN(F_DsPriorityFindMax)
{
    if (CDS_Priority* p = PriorityArg(args)) CopyOrUndefined(result, p->FindMax());
}
FW_BUILTIN(F_DsPriorityWrite)
{
    if (CDS_Priority* p = PriorityArg(args)) p->WriteToString(result);
}
// Reading shares DS_ReadText with the other containers, so a third native argument above 0 selects
// the legacy value format.
FW_BUILTIN(F_DsPriorityRead) { DS_ReadText(g_DSPriorities, argc, args); }

// ---- grids: whole grid ---------------------------------------------------------------------

FW_BUILTIN(F_DsGridCreate) { SValue_SetReal(result, DS_NewGrid(Arg_Round(args, 0), Arg_Round(args, 1))); }
// The rounded id goes to DS_ReleaseGrid without a table check here.
FW_BUILTIN(F_DsGridDestroy) { DS_ReleaseGrid(Arg_Round(args, 0)); }
FW_BUILTIN(F_DsGridCopy)
{
    CDS_Grid* t = DS_TableGet(g_DSGrids, Arg_Round(args, 0));
    CDS_Grid* s = DS_TableGet(g_DSGrids, Arg_Round(args, 1));
    if (t && s)
        t->Assign(s);
    else
        DS_ReportMissing();
}
FW_BUILTIN(F_DsGridResize)
{
    CDS_Grid* g = GridArg(args);
    if (!g) return;
    // The test is on the reals before rounding: only a width or height at or below 0 is refused
    // here, and both are rounded only after they pass.
    if (Arg_Real(args, 1) <= 0.0 || Arg_Real(args, 2) <= 0.0) {
        // Unlike the argument checks, which pass false, this report passes true.
        Code_Error_Runtime("Error: Can not resize a grid with a dimension of 0\n", true);
        return;
    }
    g->Resize(Arg_Round(args, 1), Arg_Round(args, 2));
}
FW_BUILTIN(F_DsGridWidth)
{
    // The dimensions are read straight from the grid's fields, so no cell is touched.
    if (CDS_Grid* g = GridArg(args)) SValue_SetReal(result, g->m_Width);
}
FW_BUILTIN(F_DsGridHeight)
{
    if (CDS_Grid* g = GridArg(args)) SValue_SetReal(result, g->m_Height);
}
FW_BUILTIN(F_DsGridClear)
{
    // args[1] is the one value every cell of the grid is cleared to.
    if (CDS_Grid* g = GridArg(args)) g->Clear(&args[1]);
}

// ---- grids: cells --------------------------------------------------------------------------

// The checked cell write of ds_grid_set and its forms. Outside the grid the
// output console gets the bounds message; no run-time error.
void CheckedSet(SValue* result, SValue* args, bool pre, bool post)
{
    // The id is kept apart because the bounds message prints it.
    int32_t id = Arg_Round(args, 0);
    CDS_Grid* g = DS_TableCheck(g_DSGrids, id);
    if (!g) return;
    int32_t x = Arg_Round(args, 1), y = Arg_Round(args, 2);
    // GetCell gives null outside the grid; that null is the only bounds test in the checked write,
    // and it leads to the console message instead of a run-time error.
    SValue* cell = g->GetCell(x, y);
    if (!cell) {
        g_OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y,
                                g->m_Width, g->m_Height);
        return;
    }
    // The post form must copy the cell before it is overwritten. With a cell holding 5 and a write
    // of 7, ds_grid_set_post gives 5, ds_grid_set_pre gives 7, and plain ds_grid_set leaves the
    // preset real 0.
    if (post) SValue_Assign(result, cell);
    SValue_Assign(cell, &args[3]);
    // The pre form copies from args[3] after the write, so its result is the value written.
    if (pre) SValue_Assign(result, &args[3]);
}
// The three forms differ only in the two flags; plain ds_grid_set, bound further down, passes
// false for both.
FW_BUILTIN(F_DsGridSetPre) { CheckedSet(result, args, true, false); }
FW_BUILTIN(F_DsGridSetPost) { CheckedSet(result, args, false, true); }

void CellOp(SValue* args, int operation)
{
    // The rounded id is passed on to CDS_Grid::CellOp together with the rounded cell and the
    // operand in args[3].
    int32_t id = Arg_Round(args, 0);
    if (CDS_Grid* g = DS_TableCheck(g_DSGrids, id))
        g->CellOp(id, operation, Arg_Round(args, 1), Arg_Round(args, 2), &args[3]);
}
// Add and multiply share CellOp and differ only in the operation code.
FW_BUILTIN(F_DsGridAdd) { CellOp(args, DS_CELL_ADD); }
FW_BUILTIN(F_DsGridMultiply) { CellOp(args, DS_CELL_MULTIPLY); }

// ---- grids: regions, disks and grid regions --------------------------------------------------

void RegionOp(SValue* args, int operation)
{
    // args[1] to args[4] are the rounded corner coordinates of the region and args[5] the operand
    // of the operation.
    if (CDS_Grid* g = GridArg(args))
        g->RegionOp(operation, Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3), Arg_Round(args, 4),
                    &args[5]);
}
FW_BUILTIN(F_DsGridSetRegion) { RegionOp(args, DS_CELL_SET); }
FW_BUILTIN(F_DsGridAddRegion) { RegionOp(args, DS_CELL_ADD); }
FW_BUILTIN(F_DsGridMultiplyRegion) { RegionOp(args, DS_CELL_MULTIPLY); }

void DiskOp(SValue* args, int operation)
{
    // Unlike the rectangle forms, the disk's three numbers are passed as unrounded reals, so a
    // disk may be centred between cells.
    if (CDS_Grid* g = GridArg(args))
        g->DiskOp(operation, Arg_Real(args, 1), Arg_Real(args, 2), Arg_Real(args, 3), &args[4]);
}
FW_BUILTIN(F_DsGridSetDisk) { DiskOp(args, DS_CELL_SET); }
FW_BUILTIN(F_DsGridAddDisk) { DiskOp(args, DS_CELL_ADD); }
FW_BUILTIN(F_DsGridMultiplyDisk) { DiskOp(args, DS_CELL_MULTIPLY); }

void GridRegionOp(SValue* args, int operation)
{
    // args[0] names the target grid and args[1] the source; both are looked up without reporting
    // so that one report covers either being missing.
    CDS_Grid* t = DS_TableGet(g_DSGrids, Arg_Round(args, 0));
    CDS_Grid* s = DS_TableGet(g_DSGrids, Arg_Round(args, 1));
    if (!t || !s) {
        DS_ReportMissing();
        return;
    }
    // The six remaining arguments, args[2] to args[7], are all rounded before they reach
    // GridRegionOp.
    t->GridRegionOp(operation, s, Arg_Round(args, 2), Arg_Round(args, 3), Arg_Round(args, 4), Arg_Round(args, 5),
                    Arg_Round(args, 6), Arg_Round(args, 7));
}
FW_BUILTIN(F_DsGridSetGridRegion) { GridRegionOp(args, DS_CELL_SET); }
FW_BUILTIN(F_DsGridAddGridRegion) { GridRegionOp(args, DS_CELL_ADD); }
FW_BUILTIN(F_DsGridMultiplyGridRegion) { GridRegionOp(args, DS_CELL_MULTIPLY); }

// ---- grids: queries ------------------------------------------------------------------------

using RectQuery = void (CDS_Grid::*)(SValue*, int32_t, int32_t, int32_t, int32_t);
using DiskQuery = void (CDS_Grid::*)(SValue*, double, double, double);
using RectFind = void (CDS_Grid::*)(SValue*, int32_t, int32_t, int32_t, int32_t, const SValue*);
using DiskFind = void (CDS_Grid::*)(SValue*, double, double, double, const SValue*);

// Each query template takes a CDS_Grid member pointer as a template argument, so every row of the
// table below instantiates its own handler calling that member; the rectangle forms round their
// four coordinates.
template <RectQuery Q>
FW_BUILTIN(F_DsGridRect)
{
    if (CDS_Grid* g = GridArg(args))
        (g->*Q)(result, Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3), Arg_Round(args, 4));
}
template <DiskQuery Q>
FW_BUILTIN(F_DsGridDisk)
{
    // The disk queries pass centre and radius as unrounded reals.
    if (CDS_Grid* g = GridArg(args)) (g->*Q)(result, Arg_Real(args, 1), Arg_Real(args, 2), Arg_Real(args, 3));
}
template <RectFind Q>
FW_BUILTIN(F_DsGridRectFind)
{
    // The find forms add the searched value, args[5], after the four rounded coordinates.
    if (CDS_Grid* g = GridArg(args))
        (g->*Q)(result, Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3), Arg_Round(args, 4), &args[5]);
}
template <DiskFind Q>
FW_BUILTIN(F_DsGridDiskFind)
{
    // The disk find forms add the searched value, args[4], after the three reals.
    if (CDS_Grid* g = GridArg(args)) (g->*Q)(result, Arg_Real(args, 1), Arg_Real(args, 2), Arg_Real(args, 3), &args[4]);
}

// ---- grids: order and text -----------------------------------------------------------------

FW_BUILTIN(F_DsGridShuffle)
{
    // Shuffling rearranges the cells inside the grid and leaves the result as preset.
    if (CDS_Grid* g = GridArg(args)) g->Shuffle();
}
FW_BUILTIN(F_DsGridWrite)
{
    if (CDS_Grid* g = GridArg(args)) g->WriteToString(result);
}
FW_BUILTIN(F_DsGridRead) { DS_ReadText(g_DSGrids, argc, args); }
FW_BUILTIN(F_DsGridSort)
{
    // Only three plain reals (whole kind words 0) sort; anything else is
    // ignored without a message.
    if (argc != 3) return;
    // The test uses the whole kind word, so a real marked as a list or map also makes the sort do
    // nothing.
    for (int32_t i = 0; i < 3; ++i)
        if (args[i].kind != VALUE_REAL) return;
    // Here the id is truncated, not rounded as in the other grid handlers.
    CDS_Grid* g = DS_TableCheck(g_DSGrids, Arg_Trunc(args, 0));
    if (!g) return;
    // The column is converted from args[1], and args[2] chooses the direction: above 0.5 gives 1,
    // anything else -1, so 1 gives 1 while 0.5 and 0 give -1.
    g->Sort(Real_ToInt32(args[1].val), args[2].val > 0.5 ? 1 : -1);
}


} // namespace

// ---- the two bound accessors -----------------------------------------------------------------

FW_BUILTIN(F_DsGridSet) { CheckedSet(result, args, false, false); }

FW_BUILTIN(F_DsGridGet)
{
    // A missing grid gets the report through GridArg; a cell outside it gets no message and leaves
    // the preset real 0.
    CDS_Grid* g = GridArg(args);
    if (!g) return;
    int32_t x = Arg_Round(args, 1), y = Arg_Round(args, 2);
    // Both coordinates are tested against the grid's size before GetCell is called, so the pointer
    // given to SValue_Assign is one for a cell inside the grid.
    if (x < 0 || x >= g->m_Width) return;
    if (y < 0 || y >= g->m_Height) return;
    SValue_Assign(result, g->GetCell(x, y));
}

// Release mode: no report and no message. A grid or cell that does not exist
// is skipped (the write does nothing, the read gives the preset real 0); an
// id or index that is not a number still gets the argument report.
FW_BUILTIN(F_DsGridSetUnchecked)
{
    // DS_TableGet looks the id up without any report, and a null from GetCell skips the write, so
    // nothing outside an existing grid is touched.
    CDS_Grid* g = DS_TableGet(g_DSGrids, Arg_Round(args, 0));
    if (!g) return;
    if (SValue* cell = g->GetCell(Arg_Round(args, 1), Arg_Round(args, 2))) SValue_Assign(cell, &args[3]);
}

FW_BUILTIN(F_DsGridGetUnchecked)
{
    // Same lookup as the unchecked write; when either step fails the result keeps the preset real
    // 0.
    CDS_Grid* g = DS_TableGet(g_DSGrids, Arg_Round(args, 0));
    if (!g) return;
    if (SValue* cell = g->GetCell(Arg_Round(args, 1), Arg_Round(args, 2))) SValue_Assign(result, cell);
}

namespace {

// Each row gives the script name, the handler and the argument count; the query rows bind template
// instances, one per CDS_Grid member.
const SBuiltinBinding kGridRows[] = {
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},

    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridRect<&CDS_Grid::GetSum>, 5},
    {"ds_grid_get_max", F_DsGridRect<&CDS_Grid::GetMax>, 5},
    {"ds_grid_get_min", F_DsGridRect<&CDS_Grid::GetMin>, 5},
    {"ds_grid_get_mean", F_DsGridRect<&CDS_Grid::GetMean>, 5},
    {"ds_grid_get_disk_sum", F_DsGridDisk<&CDS_Grid::GetDiskSum>, 4},
    {"ds_grid_get_disk_max", F_DsGridDisk<&CDS_Grid::GetDiskMax>, 4},
    {"ds_grid_get_disk_min", F_DsGridDisk<&CDS_Grid::GetDiskMin>, 4},
    {"ds_grid_get_disk_mean", F_DsGridDisk<&CDS_Grid::GetDiskMean>, 4},
    {"ds_grid_value_exists", F_DsGridRectFind<&CDS_Grid::ValueExists>, 6},
    {"ds_grid_value_x", F_DsGridRectFind<&CDS_Grid::ValueX>, 6},
    {"ds_grid_value_y", F_DsGridRectFind<&CDS_Grid::ValueY>, 6},
    {"ds_grid_value_disk_exists", F_DsGridDiskFind<&CDS_Grid::ValueDiskExists>, 5},
    {"ds_grid_value_disk_x", F_DsGridDiskFind<&CDS_Grid::ValueDiskX>, 5},
    {"ds_grid_value_disk_y", F_DsGridDiskFind<&CDS_Grid::ValueDiskY>, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};

} // namespace

// The rows are published as g_DSGridBindings for the registration of the ds_* built-ins.
FW_BINDINGS(g_DSGridBindings, kGridRows);
