#include "base/DS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Common.h"
#include "base/Console.h"
#include "base/DS_Common.h"
#include "base/MemoryManager.h"

// ---- cell operations ------------------------------------------------------------

namespace {

void SetCellValue(SValue* cell, const SValue* value)
{
    if (value->kind == VALUE_REAL) {
        double d = value->val; // read before the cell (which may be the value) is released
        SValue_Free(cell);
        cell->val = d;
        cell->kind = VALUE_REAL;
    } else if ((value->kind & VALUE_KIND_MASK) == VALUE_STRING) {
        char* copy = value->str ? MemStrDup(value->str) : nullptr;
        uint32_t kindWord = value->kind;
        SValue_Free(cell);
        cell->str = copy;
        cell->kind = kindWord;
    } else {
        // Undefined values, and everything the region operations are not
        // made for (integers, arrays, pointers, marked reals), are stored by
        // the ordinary copy, so a cell never takes a payload for a text
        // pointer that is not one.
        SValue_Assign(cell, value);
    }
}

} // namespace

void DS_ApplyCellOp(int operation, SValue* cell, const SValue* value)
{
    switch (operation) {
    case DS_CELL_ADD:
        if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
            cell->val += value->val;
            return;
        }
        if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
            char joined[DS_GRID_JOIN_LIMIT + 1];
            const char* a = cell->str ? cell->str : "";
            const char* b = value->str ? value->str : "";
            size_t la = std::strlen(a), lb = std::strlen(b);
            if (la > (size_t)DS_GRID_JOIN_LIMIT) la = DS_GRID_JOIN_LIMIT;
            if (lb > (size_t)DS_GRID_JOIN_LIMIT - la) lb = DS_GRID_JOIN_LIMIT - la;
            std::memcpy(joined, a, la);
            std::memcpy(joined + la, b, lb);
            joined[la + lb] = 0;
            char* text = MemStrDup(joined);
            MemoryManager_Free(cell->str);
            cell->str = text;
            return;
        }
        SetCellValue(cell, value);
        return;
    case DS_CELL_MULTIPLY:
        if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) cell->val *= value->val;
        return;
    case DS_CELL_SET:
        SetCellValue(cell, value);
        return;
    default:
        return;
    }
}

int DS_CompareGridRows(const SValue* a, const SValue* b, int direction)
{
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
        double d = a->val - b->val;
        if (d == 0) return 0;
        return d < 0 ? -direction : direction; // a NaN difference: +direction
    }
    if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
        if (!a->str || !b->str) return -direction;
        int c = std::strcmp(a->str, b->str);
        return c < 0 ? -direction : (c > 0 ? direction : 0);
    }
    return a->kind == VALUE_REAL ? direction : -direction;
}

// ---- grid --------------------------------------------------------------------------

CDS_Grid::CDS_Grid(int32_t width, int32_t height) : m_pCells(nullptr), m_Width(0), m_Height(0)
{
    Allocate(width, height);
}

CDS_Grid::~CDS_Grid() { Allocate(0, 0); }

void CDS_Grid::Allocate(int32_t width, int32_t height)
{
    int64_t old = (int64_t)m_Width * m_Height;
    for (int64_t i = 0; i < old; ++i) SValue_Free(&m_pCells[i]);
    // A negative size would make a cell count that is no count at all (or a
    // positive one from two negatives): it counts as an empty grid.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    int64_t cells = (int64_t)width * height;
    if (cells > 0) {
        m_pCells = DS_ResizeSlots(m_pCells, cells);
        for (int64_t i = 0; i < cells; ++i) m_pCells[i] = SValue_Real(0.0);
    } else {
        MemoryManager_Free(m_pCells);
        m_pCells = nullptr;
    }
    m_Width = width;
    m_Height = height;
}

SValue* CDS_Grid::GetCell(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return nullptr;
    return &m_pCells[x + (int64_t)y * m_Width];
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const SValue* value)
{
    if (SValue* cell = GetCell(x, y)) SValue_Assign(cell, value);
}

void CDS_Grid::CellOp(int32_t gridIndex, int operation, int32_t x, int32_t y, const SValue* value)
{
    SValue* cell = GetCell(x, y);
    if (!cell) {
        g_OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                                m_Width, m_Height);
        return;
    }
    DS_ApplyCellOp(operation, cell, value);
}

namespace {

struct SRect {
    int32_t x1, y1, x2, y2; // inclusive; empty when x1 > x2 or y1 > y2
};

SRect ClipRect(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SRect r;
    r.x1 = std::max(std::min(x1, x2), 0);
    r.x2 = std::min(std::max(x1, x2), g->m_Width - 1);
    r.y1 = std::max(std::min(y1, y2), 0);
    r.y2 = std::min(std::max(y1, y2), g->m_Height - 1);
    return r;
}

// The bounding box of a disk, clipped; reals that are NaN or far outside the
// grid clamp to its edges before they become integers.
SRect ClipDisk(const CDS_Grid* g, double cx, double cy, double r)
{
    auto lo = [](double v) { return !(v >= 0.0) ? 0 : (v > 2147483647.0 ? INT32_MAX : (int32_t)v); };
    auto hi = [](double v, int32_t limit) {
        if (!(v <= (double)limit)) return limit;
        return v < -1.0 ? -1 : (int32_t)v;
    };
    SRect rect;
    rect.x1 = lo(std::floor(cx - r));
    rect.x2 = hi(std::ceil(cx + r), g->m_Width - 1);
    rect.y1 = lo(std::floor(cy - r));
    rect.y2 = hi(std::ceil(cy + r), g->m_Height - 1);
    return rect;
}

// Visits the rectangle, x outer and y inner, both ascending; the visitor
// returns false to stop.
template <typename F>
void ForRect(CDS_Grid* g, const SRect& r, F visit)
{
    if (r.x1 > r.x2 || r.y1 > r.y2) return; // also a grid with one side 0
    for (int32_t x = r.x1; x <= r.x2; ++x)
        for (int32_t y = r.y1; y <= r.y2; ++y)
            if (!visit(x, y, &g->m_pCells[x + (int64_t)y * g->m_Width])) return;
}

template <typename F>
void ForDisk(CDS_Grid* g, double cx, double cy, double r, F visit)
{
    SRect box = ClipDisk(g, cx, cy, r);
    double r2 = r * r;
    ForRect(g, box, [&](int32_t x, int32_t y, SValue* cell) {
        double dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy <= r2) return visit(x, y, cell);
        return true;
    });
}

} // namespace

void CDS_Grid::RegionOp(int operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value)
{
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t, int32_t, SValue* cell) {
        DS_ApplyCellOp(operation, cell, value);
        return true;
    });
}

void CDS_Grid::DiskOp(int operation, double cx, double cy, double r, const SValue* value)
{
    ForDisk(this, cx, cy, r, [&](int32_t, int32_t, SValue* cell) {
        DS_ApplyCellOp(operation, cell, value);
        return true;
    });
}

void CDS_Grid::GridRegionOp(int operation, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t x, int32_t y)
{
    if (!source) return;
    // 64-bit throughout: corners and offsets come from scripts.
    int64_t sx1 = std::max<int64_t>(std::min(x1, x2), 0);
    int64_t sx2 = std::min<int64_t>(std::max(x1, x2), (int64_t)source->m_Width - 1);
    int64_t sy1 = std::max<int64_t>(std::min(y1, y2), 0);
    int64_t sy2 = std::min<int64_t>(std::max(y1, y2), (int64_t)source->m_Height - 1);
    int64_t tx = x, ty = y;
    if (tx < 0) {
        sx1 -= tx;
        tx = 0;
    }
    if (ty < 0) {
        sy1 -= ty;
        ty = 0;
    }
    if (sx2 - sx1 + tx > (int64_t)m_Width - 1) sx2 = (int64_t)m_Width + sx1 - tx - 1;
    if (sy2 - sy1 + ty > (int64_t)m_Height - 1) sy2 = (int64_t)m_Height + sy1 - ty - 1;
    if (sx1 > sx2 || sy1 > sy2) return;

    // Walk away from the target so that, on the same grid, every source
    // cell is read before the copy reaches it.
    int64_t xStart = sx1 < tx ? sx2 : sx1, xEnd = sx1 < tx ? sx1 : sx2, xStep = sx1 < tx ? -1 : 1;
    int64_t yStart = sy1 < ty ? sy2 : sy1, yEnd = sy1 < ty ? sy1 : sy2, yStep = sy1 < ty ? -1 : 1;
    for (int64_t i = xStart;; i += xStep) {
        for (int64_t j = yStart;; j += yStep) {
            int64_t ox = tx + i - sx1, oy = ty + j - sy1;
            if (ox >= 0 && ox < m_Width && oy >= 0 && oy < m_Height && i >= 0 && i < source->m_Width && j >= 0 &&
                j < source->m_Height) {
                DS_ApplyCellOp(operation, &m_pCells[ox + oy * m_Width], &source->m_pCells[i + j * source->m_Width]);
            }
            if (j == yEnd) break;
        }
        if (i == xEnd) break;
    }
}

void CDS_Grid::Clear(const SValue* value)
{
    // The value may be one of the cells: copy it first.
    SValue v = SValue_Real(0.0);
    SValue_Assign(&v, value);
    int64_t cells = (int64_t)m_Width * m_Height;
    for (int64_t i = 0; i < cells; ++i) SValue_Assign(&m_pCells[i], &v);
    SValue_Free(&v);
}

void CDS_Grid::Resize(int32_t width, int32_t height)
{
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    int64_t cells = (int64_t)width * height;
    SValue* fresh = cells > 0 ? DS_ResizeSlots(nullptr, cells) : nullptr; // cleared: real 0
    int32_t keepW = std::min(width, m_Width), keepH = std::min(height, m_Height);
    for (int32_t y = 0; y < keepH; ++y)
        for (int32_t x = 0; x < keepW; ++x)
            SValue_Assign(&fresh[x + (int64_t)y * width], &m_pCells[x + (int64_t)y * m_Width]);
    int64_t old = (int64_t)m_Width * m_Height;
    for (int64_t i = 0; i < old; ++i) SValue_Free(&m_pCells[i]);
    MemoryManager_Free(m_pCells);
    m_pCells = fresh;
    m_Width = width;
    m_Height = height;
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    if (!source || source == this) return;
    Allocate(source->m_Width, source->m_Height);
    int64_t cells = (int64_t)m_Width * m_Height;
    for (int64_t i = 0; i < cells; ++i) SValue_Assign(&m_pCells[i], &source->m_pCells[i]);
}

// ---- statistics and searches -----------------------------------------------------

namespace {

struct SSum {
    double sum = 0;
    int64_t count = 0;
    bool operator()(int32_t, int32_t, SValue* cell)
    {
        if (cell->kind == VALUE_REAL) {
            sum += cell->val;
            ++count;
        }
        return true;
    }
};

// The first cell becomes the best; later cells of the same kind word replace
// it when strictly better (reals by value, strings bytewise).
struct SBest {
    int sign; // 1 maximum, -1 minimum
    SValue* best = nullptr;
    bool operator()(int32_t, int32_t, SValue* cell)
    {
        if (!best) {
            best = cell;
            return true;
        }
        if (cell->kind != best->kind) return true;
        int c;
        if (best->kind == VALUE_REAL) {
            c = cell->val > best->val ? 1 : (cell->val < best->val ? -1 : 0);
        } else if (best->kind == VALUE_STRING) {
            c = std::strcmp(cell->str ? cell->str : "", best->str ? best->str : "");
        } else {
            return true;
        }
        if ((sign > 0 && c > 0) || (sign < 0 && c < 0)) best = cell;
        return true;
    }
};

struct SFind {
    const SValue* value;
    int32_t x = -1, y = -1;
    bool operator()(int32_t cx, int32_t cy, SValue* cell)
    {
        if (DS_CompareValues(cell, value) != 0) return true;
        x = cx;
        y = cy;
        return false;
    }
};

void StoreMean(SValue* result, const SSum& s) { SValue_SetReal(result, s.count ? s.sum / (double)s.count : 0.0); }

void StoreBest(SValue* result, const SBest& b)
{
    if (b.best) SValue_Assign(result, b.best);
}

} // namespace

void CDS_Grid::GetSum(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SSum s;
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t x, int32_t y, SValue* c) { return s(x, y, c); });
    SValue_SetReal(result, s.sum);
}

void CDS_Grid::GetMean(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SSum s;
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t x, int32_t y, SValue* c) { return s(x, y, c); });
    StoreMean(result, s);
}

void CDS_Grid::GetMax(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SBest b{1};
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t x, int32_t y, SValue* c) { return b(x, y, c); });
    StoreBest(result, b);
}

void CDS_Grid::GetMin(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SBest b{-1};
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t x, int32_t y, SValue* c) { return b(x, y, c); });
    StoreBest(result, b);
}

void CDS_Grid::GetDiskSum(SValue* result, double cx, double cy, double r)
{
    SSum s;
    ForDisk(this, cx, cy, r, [&](int32_t x, int32_t y, SValue* c) { return s(x, y, c); });
    SValue_SetReal(result, s.sum);
}

void CDS_Grid::GetDiskMean(SValue* result, double cx, double cy, double r)
{
    SSum s;
    ForDisk(this, cx, cy, r, [&](int32_t x, int32_t y, SValue* c) { return s(x, y, c); });
    StoreMean(result, s);
}

void CDS_Grid::GetDiskMax(SValue* result, double cx, double cy, double r)
{
    SBest b{1};
    ForDisk(this, cx, cy, r, [&](int32_t x, int32_t y, SValue* c) { return b(x, y, c); });
    StoreBest(result, b);
}

void CDS_Grid::GetDiskMin(SValue* result, double cx, double cy, double r)
{
    SBest b{-1};
    ForDisk(this, cx, cy, r, [&](int32_t x, int32_t y, SValue* c) { return b(x, y, c); });
    StoreBest(result, b);
}

void CDS_Grid::ValueExists(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value)
{
    SFind f{value};
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t x, int32_t y, SValue* c) { return f(x, y, c); });
    SValue_SetReal(result, f.x >= 0 ? 1.0 : 0.0);
}

void CDS_Grid::ValueX(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value)
{
    SFind f{value};
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t x, int32_t y, SValue* c) { return f(x, y, c); });
    SValue_SetReal(result, (double)f.x);
}

void CDS_Grid::ValueY(SValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue* value)
{
    SFind f{value};
    ForRect(this, ClipRect(this, x1, y1, x2, y2), [&](int32_t x, int32_t y, SValue* c) { return f(x, y, c); });
    SValue_SetReal(result, (double)f.y);
}

void CDS_Grid::ValueDiskExists(SValue* result, double cx, double cy, double r, const SValue* value)
{
    SFind f{value};
    ForDisk(this, cx, cy, r, [&](int32_t x, int32_t y, SValue* c) { return f(x, y, c); });
    SValue_SetReal(result, f.x >= 0 ? 1.0 : 0.0);
}

void CDS_Grid::ValueDiskX(SValue* result, double cx, double cy, double r, const SValue* value)
{
    SFind f{value};
    ForDisk(this, cx, cy, r, [&](int32_t x, int32_t y, SValue* c) { return f(x, y, c); });
    SValue_SetReal(result, (double)f.x);
}

void CDS_Grid::ValueDiskY(SValue* result, double cx, double cy, double r, const SValue* value)
{
    SFind f{value};
    ForDisk(this, cx, cy, r, [&](int32_t x, int32_t y, SValue* c) { return f(x, y, c); });
    SValue_SetReal(result, (double)f.y);
}

// ---- sort and shuffle ------------------------------------------------------------

// Rows are ordered by a merge sort of our own. The row comparison is not a
// strict weak order (a NaN cell is "greater" than everything in both
// directions, mixed kinds are not transitive), and a library sort given such
// a comparator has undefined behaviour; a merge only ever compares two
// elements and takes one of them, so it ends with every row exactly once
// whatever the comparator answers. Rows that compare equal keep their order,
// which the unstable order allows.
void CDS_Grid::Sort(int32_t column, int direction)
{
    if (column < 0 || column >= m_Width || m_Height < 2) return;
    int32_t n = m_Height;
    int32_t* order = (int32_t*)MemoryManager_AllocNoClear((size_t)n * sizeof(int32_t));
    int32_t* scratch = (int32_t*)MemoryManager_AllocNoClear((size_t)n * sizeof(int32_t));
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    auto key = [&](int32_t row) { return &m_pCells[column + (int64_t)row * m_Width]; };
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int32_t a = lo, b = mid, o = lo;
            while (a < mid && b < hi) {
                // Take from the right only when it is strictly before the left.
                if (DS_CompareGridRows(key(order[b]), key(order[a]), direction) < 0) scratch[o++] = order[b++];
                else scratch[o++] = order[a++];
            }
            while (a < mid) scratch[o++] = order[a++];
            while (b < hi) scratch[o++] = order[b++];
        }
        std::swap(order, scratch);
        if (width > n / 2) break;
    }
    // Rows move as whole blocks of cells; nothing is copied or released.
    size_t rowBytes = (size_t)m_Width * sizeof(SValue);
    SValue* moved = (SValue*)MemoryManager_AllocNoClear((size_t)m_Width * m_Height * sizeof(SValue));
    for (int32_t r = 0; r < n; ++r) std::memcpy(&moved[(int64_t)r * m_Width], &m_pCells[(int64_t)order[r] * m_Width], rowBytes);
    MemoryManager_Free(m_pCells);
    m_pCells = moved;
    MemoryManager_Free(order);
    MemoryManager_Free(scratch);
}

void CDS_Grid::Shuffle()
{
    int64_t steps = (int64_t)m_Width * m_Height * 8;
    for (int64_t s = 0; s < steps; ++s) {
        int32_t x1 = Common_RandomInt(m_Width);
        int32_t x2 = Common_RandomInt(m_Width);
        int32_t y1 = Common_RandomInt(m_Height);
        int32_t y2 = Common_RandomInt(m_Height);
        if (x1 == x2 && y1 == y2) continue;
        SValue& a = m_pCells[x1 + (int64_t)y1 * m_Width];
        SValue& b = m_pCells[x2 + (int64_t)y2 * m_Width];
        SValue t = a;
        a = b;
        b = t;
    }
}
