// The script-visible two-dimensional array of values (ds_grid). Cell (x, y)
// is element x + y * width. Single-cell stores copy any value; the region,
// disk and grid-region operations (set, add, multiply) are made for reals
// and strings.
#pragma once

#include <cstdint>

#include "base/Value.h"

// Operations of DS_ApplyCellOp and the region operations.
enum {
    DS_CELL_SET = 1,
    DS_CELL_ADD = 2,
    DS_CELL_MULTIPLY = 3,
};

// The longest text an add of two strings makes: the two are joined in a
// working buffer of 1024 bytes, terminator included; a longer join is cut
// to its first 1023 bytes.
constexpr int32_t DS_GRID_JOIN_LIMIT = 1023;

// Applies one operation to one cell (see the source for the rules).
void DS_ApplyCellOp(int operation, SValue* cell, const SValue* value);
// The row order of CDS_Grid::Sort for the sort column's cells of two rows,
// direction +1 ascending, -1 descending: -direction, 0 or +direction.
int DS_CompareGridRows(const SValue* a, const SValue* b, int direction);

class CDS_Grid {
public:
    SValue* m_pCells;  // width * height cells, null when either is 0
    int32_t m_Width;
    int32_t m_Height;

    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell, then width x height cells of real 0. A negative
    // size counts as 0.
    void Allocate(int32_t width, int32_t height);
    // The cell, or null outside the grid.
    SValue* GetCell(int32_t x, int32_t y);
    // SValue_Assign into the cell; nothing outside the grid.
    void SetCell(int32_t x, int32_t y, const SValue* value);
    // Add or multiply on one cell; outside the grid the output console gets
    // "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n".
    void CellOp(int32_t gridIndex, int operation, int32_t x, int32_t y, const SValue* value);
    void RegionOp(int operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value);
    void DiskOp(int operation, double cx, double cy, double r, const SValue* value);
    // Applies the source's rectangle onto this grid with its corner at
    // (x, y); reads every source cell before it is overwritten when the
    // source is this grid.
    void GridRegionOp(int operation, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x,
                      int32_t y);
    void Clear(const SValue* value);
    void Resize(int32_t width, int32_t height);
    void Assign(const CDS_Grid* source);

    void GetSum(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMean(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMax(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMin(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetDiskSum(SValue* result, double cx, double cy, double r);
    void GetDiskMean(SValue* result, double cx, double cy, double r);
    void GetDiskMax(SValue* result, double cx, double cy, double r);
    void GetDiskMin(SValue* result, double cx, double cy, double r);
    void ValueExists(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value);
    void ValueX(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value);
    void ValueY(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value);
    void ValueDiskExists(SValue* result, double cx, double cy, double r, const SValue* value);
    void ValueDiskX(SValue* result, double cx, double cy, double r, const SValue* value);
    void ValueDiskY(SValue* result, double cx, double cy, double r, const SValue* value);

    // Reorders whole rows by the cells of one column; direction +1
    // ascending, -1 descending. A column outside the grid changes nothing.
    void Sort(int32_t column, int direction);
    void Shuffle();

    // Text form (tag 601): cells column by column.
    void WriteToString(SValue* result) const;
    bool ReadFromString(const char* text, bool legacy);
};
