/*
 * Keeps a table of motion grids and finds shortest ways across them. Each cell holds 0 when free
 * or -1 when blocked, stored column by column. Rectangles, single cells and instances mark cells.
 * FindPath briefly fills reached cells with their step count plus one and walks back down those
 * counts to build the path's points, then resets them to 0. All grids share one ring-buffer queue
 * for the search. The file also has direction helpers and clamps the settings the potential
 * planner reads.
 */
#include "runner/commands/Motion_Grid.h"

#include <cmath>
#include <cstring>

#include "base/DS_Grid.h"
#include "base/DS_Tables.h"
#include "base/MemoryManager.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"
#include "script/VM_Error.h"

// Slots indexed by grid id; a destroyed grid leaves its slot null until Motion_GridCreate reuses
// it.
SMotionGrids g_MotionGrids = {nullptr, 0};
// Field order is maxRotation, rotationStep, lookAhead, onSpot.
SPotentialSettings g_PotentialSettings = {30.0f, 10.0f, 3.0f, true};

namespace {

// The search queue, one ring buffer of cell indexes shared by every grid.
struct SQueue {
    int32_t* items = nullptr;
    // A power of two lets (i + 1) & (capacity - 1) wrap an index without a division.
    uint32_t capacity = 0;  // a power of two, 0 before the first use
    uint32_t head = 0, tail = 0, count = 0;
} s_Queue;

// Doubles the ring, starting at 4096. Example: capacity 4096, head 4000, tail 3999 (full, 4095
// entries): slots 4000..4095 then 0..3998 are copied to 0..4094, head becomes 0 and tail 4095.
void Motion_QueueGrow()
{
    uint32_t capacity = s_Queue.capacity == 0 ? 4096u : s_Queue.capacity * 2u;
    auto* items = static_cast<int32_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity) * sizeof(int32_t)));
    // The queued entries move to index 0 in their order.
    uint32_t n = 0;
    if (s_Queue.capacity != 0)
        for (uint32_t i = s_Queue.head; i != s_Queue.tail; i = (i + 1) & (s_Queue.capacity - 1))
            items[n++] = s_Queue.items[i];
    MemoryManager_Free(s_Queue.items);
    s_Queue.items = items;
    s_Queue.capacity = capacity;
    s_Queue.head = 0;
    s_Queue.tail = n;
}

void QueuePush(int32_t cell)
{
    // Grows while one slot is still empty, so head == tail only ever means an empty queue.
    if (s_Queue.capacity == 0 || ((s_Queue.tail + 1) & (s_Queue.capacity - 1)) == s_Queue.head) Motion_QueueGrow();
    s_Queue.items[s_Queue.tail] = cell;
    s_Queue.tail = (s_Queue.tail + 1) & (s_Queue.capacity - 1);
    ++s_Queue.count;
}

int32_t QueuePop()
{
    // Reads without checking count; callers pop only while count is not 0.
    int32_t cell = s_Queue.items[s_Queue.head];
    s_Queue.head = (s_Queue.head + 1) & (s_Queue.capacity - 1);
    --s_Queue.count;
    return cell;
}

}  // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight)
    : m_Left(left), m_Top(top), m_CellWidth(cellWidth), m_CellHeight(cellHeight), m_H(h), m_V(v)
{
    m_CellCount = h * v;
    m_pCells = static_cast<int32_t*>(MemoryManager_Alloc(static_cast<size_t>(m_CellCount) * sizeof(int32_t)));
}

CGrid::~CGrid() { MemoryManager_Free(m_pCells); }

void CGrid::ClearAll() { std::memset(m_pCells, 0, static_cast<size_t>(m_CellCount) * sizeof(int32_t)); }

void CGrid::ClearCell(int32_t x, int32_t y)
{
    // Cell (x, y) sits at y + x * m_V; with m_V 10, cell (2, 3) is index 23. Coordinates outside
    // the grid are ignored.
    if (x >= 0 && x < m_H && y >= 0 && y < m_V) m_pCells[y + x * m_V] = 0;
}

void CGrid::AddCell(int32_t x, int32_t y)
{
    if (x >= 0 && x < m_H && y >= 0 && y < m_V) m_pCells[y + x * m_V] = -1;
}

int32_t CGrid::GetCell(int32_t x, int32_t y) const
{
    // Outside the grid reads as blocked, the same as a -1 cell.
    if (x < 0 || x >= m_H || y < 0 || y >= m_V) return -1;
    return m_pCells[y + x * m_V];
}

void CGrid::SetRectangle(float x1, float y1, float x2, float y2, int32_t value)
{
    int32_t c0, c1, r0, r1;
    // The corners are sorted first, so the two points may be given in either order.
    if (!CoveredCells(std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2), &c0, &r0, &c1, &r1))
        return;
    for (int32_t x = c0; x <= c1; ++x)
        for (int32_t y = r0; y <= r1; ++y) m_pCells[y + x * m_V] = value;
}

bool CGrid::CoveredCells(double left, double top, double right, double bottom, int32_t* c0, int32_t* r0, int32_t* c1,
                         int32_t* r1) const
{
    // Cell coordinates round down, so that a spot just left of or above the
    // grid lies in no cell; then clamped to the grid. Done in double so that
    // far-away coordinates cannot overflow the conversion.
    double x0 = std::floor((left - m_Left) / (double)m_CellWidth);
    double x1 = std::floor((right - m_Left) / (double)m_CellWidth);
    double y0 = std::floor((top - m_Top) / (double)m_CellHeight);
    double y1 = std::floor((bottom - m_Top) / (double)m_CellHeight);
    // A value differs from itself only when it is NaN.
    if (!(x0 == x0 && x1 == x1 && y0 == y0 && y1 == y1)) return false;  // NaN
    x0 = std::fmax(x0, 0.0);
    y0 = std::fmax(y0, 0.0);
    x1 = std::fmin(x1, (double)(m_H - 1));
    y1 = std::fmin(y1, (double)(m_V - 1));
    // Example: m_Left 0, width 32, right edge -1 gives x1 = -1 while x0 clamps to 0, so the
    // rectangle covers no cell.
    if (x0 > x1 || y0 > y1) return false;
    *c0 = (int32_t)x0;
    *c1 = (int32_t)x1;
    *r0 = (int32_t)y0;
    *r1 = (int32_t)y1;
    return true;
}

void CGrid::AddInstance(CInstance* inst, bool precise)
{
    // Recomputed so the covered cells follow the instance's present place and sprite.
    Instance_ComputeBoundingBox(inst);
    int32_t c0, c1, r0, r1;
    if (!CoveredCells(inst->m_BBoxLeft, inst->m_BBoxTop, inst->m_BBoxRight, inst->m_BBoxBottom, &c0, &r0, &c1, &r1))
        return;
    for (int32_t x = c0; x <= c1; ++x)
        for (int32_t y = r0; y <= r1; ++y) {
            int32_t& cell = m_pCells[y + x * m_V];
            if (!precise) {
                cell = -1;
                continue;
            }
            // An already blocked cell needs no collision test.
            if (cell == -1) continue;
            // The cell's rectangle ends one pixel short of the next cell.
            double cx = (double)m_Left + (double)x * m_CellWidth, cy = (double)m_Top + (double)y * m_CellHeight;
            // Example: m_Left 0, width 32, column 2 tests x from 64 to 95.
            if (Instance_CollisionRectangle(inst, (float)cx, (float)cy, (float)(cx + m_CellWidth - 1),
                                            (float)(cy + m_CellHeight - 1), true))
                cell = -1;
        }
}

void CGrid::Draw() const
{
    for (int32_t x = 0; x < m_H; ++x)
        for (int32_t y = 0; y < m_V; ++y) {
            float x1 = (float)((double)m_Left + (double)x * m_CellWidth);
            float y1 = (float)((double)m_Top + (double)y * m_CellHeight);
            uint32_t colour = m_pCells[y + x * m_V] == -1 ? 0x0000FFu : 0x008000u;
            GR_DrawRectangleColour(x1, y1, x1 + (float)m_CellWidth, y1 + (float)m_CellHeight, colour, colour, colour,
                                   colour, false);
        }
}

void CGrid::ClearRectangle(float x1, float y1, float x2, float y2) { SetRectangle(x1, y1, x2, y2, 0); }
void CGrid::AddRectangle(float x1, float y1, float x2, float y2) { SetRectangle(x1, y1, x2, y2, -1); }

bool CGrid::Inside(float x, float y) const
{
    // Right and bottom edges are excluded, so a point on the far edge is outside.
    return x >= m_Left && (double)x < (double)m_Left + (double)m_H * m_CellWidth && y >= m_Top &&
           (double)y < (double)m_Top + (double)m_V * m_CellHeight;
}

int32_t CGrid::CellOf(float x, float y) const
{
    // Truncation acts as floor here because Inside has already ruled out points left of or above
    // the grid.
    int32_t cx = (int32_t)(((double)x - m_Left) / m_CellWidth);
    int32_t cy = (int32_t)(((double)y - m_Top) / m_CellHeight);
    // Keeps the index inside the grid if the quotient rounds up to m_H or m_V.
    if (cx >= m_H) cx = m_H - 1;
    if (cy >= m_V) cy = m_V - 1;
    return cy + cx * m_V;
}

bool CGrid::FindPath(CPath* path, float sx, float sy, float gx, float gy, bool diagonal)
{
    if (path == nullptr) return false;
    // The queue is shared and a search that found its goal leaves entries behind, so it is emptied
    // before every search.
    s_Queue.head = s_Queue.tail = s_Queue.count = 0;
    if (!Inside(sx, sy) || !Inside(gx, gy)) return false;
    int32_t start = CellOf(sx, sy), goal = CellOf(gx, gy);
    // A blocked start or goal fails at once, before any cell is marked.
    if (m_pCells[start] == -1 || m_pCells[goal] == -1) return false;

    const int32_t V = m_V;
    int32_t* cells = m_pCells;
    auto open = [&](int32_t x, int32_t y) { return x >= 0 && x < m_H && y >= 0 && y < V && cells[y + x * V] == 0; };
    // Reached cells hold their distance plus one, so 0 still means free and not yet reached.
    cells[start] = 1;
    QueuePush(start);
    bool found = false;
    while (s_Queue.count != 0) {
        int32_t cell = QueuePop();
        if (cell == goal) {
            found = true;
            break;
        }
        // Undoes the column-major index.
        int32_t x = cell / V, y = cell % V;
        int32_t w = cells[cell] + 1;
        // Every neighbour is judged before any is marked.
        bool l = open(x - 1, y), r = open(x + 1, y), u = open(x, y - 1), d = open(x, y + 1);
        bool dl = false, ul = false, dr = false, ur = false;
        if (diagonal) {
            // A diagonal is taken only when both orthogonal cells beside it are also still open,
            // so the search never squeezes between two blocked corners.
            dl = open(x - 1, y + 1) && d && l;
            ul = open(x - 1, y - 1) && u && l;
            dr = open(x + 1, y + 1) && d && r;
            ur = open(x + 1, y - 1) && u && r;
        }
        auto mark = [&](bool ok, int32_t nx, int32_t ny) {
            if (!ok) return;
            cells[ny + nx * V] = w;
            QueuePush(ny + nx * V);
        };
        mark(l, x - 1, y);
        mark(r, x + 1, y);
        mark(u, x, y - 1);
        mark(d, x, y + 1);
        mark(dl, x - 1, y + 1);
        mark(ul, x - 1, y - 1);
        mark(dr, x + 1, y + 1);
        mark(ur, x + 1, y - 1);
    }

    if (found) {
        // The way back from the goal has (goal value - 1) steps: the points
        // are the goal, the centre of every cell walked to before the start's,
        // and the start, stored in reverse so that the path runs from the
        // start to the goal.
        int32_t steps = cells[goal] - 1;
        // When start and goal share a cell, steps is 0 and the path has two points, the given
        // start and goal. Example of the normal case: a goal three steps away holds 4, so n is 4:
        // goal, two cell centres, start.
        int32_t n = steps == 0 ? 2 : steps + 1;
        auto* points = static_cast<SPathPoint*>(MemoryManager_AllocNoClear(static_cast<size_t>(n) * sizeof(SPathPoint)));
        int32_t at = n - 1;
        points[at--] = {gx, gy, 100.0f};
        auto value = [&](int32_t x, int32_t y) {
            return (x >= 0 && x < m_H && y >= 0 && y < V) ? cells[y + x * V] : -1;
        };
        int32_t x = goal / V, y = goal % V;
        while (y + x * V != start) {
            // A neighbour holding one less lies one step nearer the start.
            int32_t want = cells[y + x * V] - 1;
            // Orthogonal steps first; a diagonal step back is taken only
            // where both cells beside it are free, so the recorded way never
            // cuts the corner of a blocked cell.
            struct {
                int32_t dx, dy;
            } const order[8] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            bool moved = false;
            for (int k = 0; k < (diagonal ? 8 : 4) && !moved; ++k) {
                int32_t nx = x + order[k].dx, ny = y + order[k].dy;
                if (value(nx, ny) != want) continue;
                if (k >= 4 && (value(nx, y) == -1 || value(x, ny) == -1)) continue;
                x = nx;
                y = ny;
                moved = true;
            }
            // Stops before slot 0 so the start always has a place.
            if (!moved || y + x * V == start || at < 1) break;
            // Centres use integer halves: a width of 5 gives an offset of 2.
            points[at--] = {(float)(m_Left + x * m_CellWidth + m_CellWidth / 2),
                            (float)(m_Top + y * m_CellHeight + m_CellHeight / 2), 100.0f};
        }
        points[at] = {sx, sy, 100.0f};
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        // If the walk stopped early, the slots below at are unused, so only n - at points are
        // passed.
        path->SetPoints(points + at, n - at);
        MemoryManager_Free(points);
    }
    // Clears the search marks on success and failure alike, leaving only 0 and -1 for later
    // searches and edits.
    for (int32_t i = 0; i < m_CellCount; ++i)
        if (cells[i] > 0) cells[i] = 0;
    return found;
}

int32_t Motion_GridCreate(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight)
{
    // Non-positive sizes and cell counts or extents that do not fit 32 bits
    // are refused rather than allocated short.
    if (h <= 0 || v <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
    // Checked in 64 bits so h * v cannot overflow before the test.
    if ((int64_t)h * v > INT32_MAX) return -1;
    if ((int64_t)left + (int64_t)h * cellWidth > INT32_MAX || (int64_t)top + (int64_t)v * cellHeight > INT32_MAX)
        return -1;
    // Takes the first null slot, else grows the table by one.
    int32_t id = 0;
    while (id < g_MotionGrids.count && g_MotionGrids.grids[id] != nullptr) ++id;
    if (id == g_MotionGrids.count) {
        g_MotionGrids.grids = static_cast<CGrid**>(
            MemoryManager_Realloc(g_MotionGrids.grids, static_cast<size_t>(id + 1) * sizeof(CGrid*)));
        g_MotionGrids.count = id + 1;
    }
    g_MotionGrids.grids[id] = new CGrid(left, top, h, v, cellWidth, cellHeight);
    return id;
}

CGrid* Motion_GridGet(int32_t id)
{
    return (id >= 0 && id < g_MotionGrids.count) ? g_MotionGrids.grids[id] : nullptr;
}

void Motion_GridDestroy(int32_t id)
{
    CGrid* g = Motion_GridGet(id);
    if (g == nullptr) return;
    delete g;
    // Nulled so Motion_GridGet refuses the id and Motion_GridCreate can reuse the slot.
    g_MotionGrids.grids[id] = nullptr;
}

void Motion_GridClearAll(int32_t id)
{
    if (CGrid* g = Motion_GridGet(id)) g->ClearAll();
}
void Motion_GridClearCell(int32_t id, int32_t x, int32_t y)
{
    if (CGrid* g = Motion_GridGet(id)) g->ClearCell(x, y);
}
void Motion_GridClearRectangle(int32_t id, float x1, float y1, float x2, float y2)
{
    if (CGrid* g = Motion_GridGet(id)) g->ClearRectangle(x1, y1, x2, y2);
}
void Motion_GridAddCell(int32_t id, int32_t x, int32_t y)
{
    if (CGrid* g = Motion_GridGet(id)) g->AddCell(x, y);
}
void Motion_GridAddRectangle(int32_t id, float x1, float y1, float x2, float y2)
{
    if (CGrid* g = Motion_GridGet(id)) g->AddRectangle(x1, y1, x2, y2);
}
int32_t Motion_GridGetCell(int32_t id, int32_t x, int32_t y)
{
    CGrid* g = Motion_GridGet(id);
    return g ? g->GetCell(x, y) : -1;
}

bool Motion_GridPath(int32_t id, int32_t pathIndex, float sx, float sy, float gx, float gy, bool diagonal)
{
    CGrid* g = Motion_GridGet(id);
    if (g == nullptr) return false;
    return g->FindPath(Path_Get(pathIndex), sx, sy, gx, gy, diagonal);
}

void Motion_GridAddInstances(int32_t id, CInstance* inst, bool precise)
{
    CGrid* g = Motion_GridGet(id);
    if (g != nullptr && inst != nullptr) g->AddInstance(inst, precise);
}

void Motion_GridDraw(int32_t id)
{
    if (CGrid* g = Motion_GridGet(id)) g->Draw();
}

void Motion_GridToDsGrid(int32_t id, int32_t dsGrid)
{
    CGrid* g = Motion_GridGet(id);
    int32_t count = 0;
    CDS_Grid** table = DS_GetGridTable(&count);
    CDS_Grid* target = (dsGrid >= 0 && dsGrid < count && table != nullptr) ? table[dsGrid] : nullptr;
    if (g == nullptr || target == nullptr) {
        Code_Error_Runtime("Invalid source or destination grid", false);
        return;
    }
    // Both sizes are compared in cells, not room units.
    if (target->m_Width != g->m_H || target->m_Height != g->m_V) {
        Code_Error_Runtime("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t x = 0; x < g->m_H; ++x)
        for (int32_t y = 0; y < g->m_V; ++y) {
            // Between searches these are only 0 and -1.
            SValue v = SValue_Real((double)g->m_pCells[y + x * g->m_V]);
            target->SetCell(x, y, &v);
        }
}

void Motion_GridFreeAll()
{
    // Destroyed slots are null, and deleting null does nothing.
    for (int32_t i = 0; i < g_MotionGrids.count; ++i) delete g_MotionGrids.grids[i];
    MemoryManager_Free(g_MotionGrids.grids);
    g_MotionGrids = {nullptr, 0};
    MemoryManager_Free(s_Queue.items);
    // With capacity back at 0, the next push allocates a fresh 4096-entry buffer.
    s_Queue = SQueue{};
}

float Motion_PointDirection(float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1, dy = y2 - y1;
    // A zero dx is handled apart; equal points give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    // The sign flip turns y-down into counter-clockwise degrees. Examples: dx 1, dy -1 gives -45,
    // returned as 45; dx 1, dy 1 gives 45, returned as 315; dx -1, dy 0 gives 180.
    double a = std::atan2((double)dy, (double)dx) * 180.0 / M_PI;
    return (float)(a <= 0.0 ? -a : 360.0 - a);
}

float Motion_AngleDifference(float a, float b)
{
    auto wrap = [](double d) {
        // fmod keeps the sign, so negatives are shifted into 0..360. Example: a 10, b 350 differ
        // by 340, folded to 20.
        d = std::fmod(d, 360.0);
        return d < 0.0 ? d + 360.0 : d;
    };
    double d = std::fabs(wrap(a) - wrap(b));
    return (float)(d > 180.0 ? 360.0 - d : d);
}

void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot)
{
    // Each value is raised to at least 1; a rotation step of at least 1 lets the planner's heading
    // loop end.
    g_PotentialSettings.maxRotation = maxRotation < 1.0f ? 1.0f : maxRotation;
    g_PotentialSettings.rotationStep = rotationStep < 1.0f ? 1.0f : rotationStep;
    g_PotentialSettings.lookAhead = lookAhead < 1.0f ? 1.0f : lookAhead;
    g_PotentialSettings.onSpot = onSpot;
}
