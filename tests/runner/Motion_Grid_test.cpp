// Grid motion planning: grid creation limits, rectangles in room
// coordinates, and the breadth-first path search, whose lengths are checked
// against a plain breadth-first search written here independently, on maps
// with walls, corners and unreachable goals. Also the direction helpers and
// the potential-field settings.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "runner/commands/Motion_Grid.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"

namespace {

// Tests the grid planner against paths from the path module: the fixture starts the path system
// and adds one path for each test to search into, and its teardown frees every grid and path, so
// the next test starts with no grids. The slot numbers expected in
// CreationLimitsSlotsAndRectangles depend on that. FromMap turns text rows into a blocked-cell
// grid, and Bfs is a separate reference search whose move counts the planner's paths must match.
// Other tests check that a failed search leaves the path untouched, how rectangles are clamped,
// and the direction and potential-field helpers.
class MotionGrid : public ::testing::Test {
protected:
    // Path_Init runs before Path_Add so the path gets a valid id.
    void SetUp() override
    {
        Path_Init();
        path = Path_Add();
    }
    void TearDown() override
    {
        Motion_GridFreeAll();
        Path_FreeAll();
    }
    // A grid of 16-pixel cells at (0,0) from rows of text ('#' blocked).
    int32_t FromMap(const std::vector<std::string>& rows)
    {
        // The width comes from the first row, so every row must be as long as it. Cell (x, y)
        // covers pixels x*16 to x*16+15.
        int32_t id = Motion_GridCreate(0, 0, (int32_t)rows[0].size(), (int32_t)rows.size(), 16, 16);
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#') Motion_GridAddCell(id, (int32_t)x, (int32_t)y);
        return id;
    }
    int32_t path = -1;
};

// Shortest number of moves between two cells, -1 when unreachable; a
// diagonal move needs both cells beside it free.
int Bfs(const std::vector<std::string>& m, int sx, int sy, int gx, int gy, bool diagonal)
{
    int w = (int)m[0].size(), h = (int)m.size();
    auto freeAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && m[y][x] != '#'; };
    std::vector<int> dist((size_t)(w * h), -1);
    std::deque<std::pair<int, int>> q{{sx, sy}};
    dist[(size_t)(sy * w + sx)] = 0;
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop_front();
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                // This skips only dx = dy = 0, staying in place. Straight and diagonal offsets
                // both pass on to the next check.
                if ((dx == 0) == (dy == 0) && !(dx != 0 && dy != 0)) continue;
                // A diagonal move is allowed only with diagonals on and both side cells free. From
                // (0,0) to (1,1) needs (1,0) and (0,1) free.
                if (dx != 0 && dy != 0 && (!diagonal || !freeAt(x + dx, y) || !freeAt(x, y + dy))) continue;
                int nx = x + dx, ny = y + dy;
                // The queue is first-in first-out, so the first time a cell is reached is by the
                // fewest moves. Later visits are ignored.
                if (!freeAt(nx, ny) || dist[(size_t)(ny * w + nx)] >= 0) continue;
                dist[(size_t)(ny * w + nx)] = dist[(size_t)(y * w + x)] + 1;
                q.push_back({nx, ny});
            }
    }
    // Returns -1 when the goal was never reached. The start cell is assumed free, since callers
    // check it before calling.
    return dist[(size_t)(gy * w + gx)];
}

TEST_F(MotionGrid, ThreeCellsWithTheMiddleBlockedOrFree)
{
    int32_t id = FromMap({".#."});
    // With 16-pixel cells, 8 and 40 are the centres of cells 0 and 2.
    EXPECT_FALSE(Motion_GridPath(id, path, 8, 8, 40, 8, false));
    EXPECT_EQ(Path_Get(path)->GetCount(), 0);  // left as it was
    Motion_GridClearCell(id, 1, 0);
    ASSERT_TRUE(Motion_GridPath(id, path, 8, 8, 40, 8, false));
    CPath* p = Path_Get(path);
    // Three points: the start, the centre of cell 1 at x 24, and the goal.
    ASSERT_EQ(p->GetCount(), 3);
    EXPECT_EQ(p->GetPoint(0)->x, 8);
    EXPECT_EQ(p->GetPoint(1)->x, 24);
    EXPECT_EQ(p->GetPoint(1)->y, 8);
    EXPECT_EQ(p->GetPoint(2)->x, 40);
    EXPECT_FALSE(p->GetClosed());
    EXPECT_EQ(p->GetKind(), 0);
}

TEST_F(MotionGrid, WalkBackPrefersLeftRightUpDown)
{
    int32_t id = FromMap({"...", "...", "..."});
    // On a free 3x3 grid without diagonals, the expected walk goes down the left column and then
    // right along the bottom row.
    ASSERT_TRUE(Motion_GridPath(id, path, 8, 8, 40, 40, false));
    CPath* p = Path_Get(path);
    const float expect[][2] = {{8, 8}, {8, 24}, {8, 40}, {24, 40}, {40, 40}};
    ASSERT_EQ(p->GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p->GetPoint(i)->x, expect[i][0]) << i;
        EXPECT_EQ(p->GetPoint(i)->y, expect[i][1]) << i;
    }
    // With diagonals, two diagonal moves replace the four straight ones.
    ASSERT_TRUE(Motion_GridPath(id, path, 8, 8, 40, 40, true));
    ASSERT_EQ(p->GetCount(), 3);  // start, the centre cell, goal
    EXPECT_EQ(p->GetPoint(1)->x, 24);
    EXPECT_EQ(p->GetPoint(1)->y, 24);
}

TEST_F(MotionGrid, ShortestPathsMatchAnIndependentSearch)
{
    const std::vector<std::vector<std::string>> maps = {
        {"........", ".######.", ".#....#.", ".#.##.#.", "...#...."},
        {".#......", ".#.####.", ".#.#..#.", "...#.#..", "####.#.#", "......#."},
        {"..#.", ".#..", "#..#", "..#."},  // diagonal gaps only
        {"....", "....", "....", "...."},
    };
    for (size_t mi = 0; mi < maps.size(); ++mi) {
        const auto& m = maps[mi];
        int32_t id = FromMap(m);
        int w = (int)m[0].size(), h = (int)m.size();
        for (int diagonal = 0; diagonal < 2; ++diagonal)
            for (int g = 0; g < w * h; ++g) {
                int gx = g % w, gy = g / w;
                SCOPED_TRACE("map " + std::to_string(mi) + " goal " + std::to_string(gx) + "," +
                             std::to_string(gy) + (diagonal ? " diagonal" : ""));
                // A blocked start or goal cell must make the search fail.
                int moves = (m[0][0] == '#' || m[gy][gx] == '#') ? -1 : Bfs(m, 0, 0, gx, gy, diagonal);
                // The start (3,5) and the goal (+9,+2 into its cell) are off-centre points. This
                // shows the path's ends are the given points, not cell centres.
                bool found = Motion_GridPath(id, path, 3, 5, gx * 16 + 9, gy * 16 + 2, diagonal != 0);
                ASSERT_EQ(found, moves >= 0);
                for (int x = 0; x < w; ++x)
                    for (int y = 0; y < h; ++y) ASSERT_LE(Motion_GridGetCell(id, x, y), 0);
                if (!found) continue;
                CPath* p = Path_Get(path);
                // The start point, the centre of every cell between the
                // start's and the goal's, and the goal point.
                ASSERT_EQ(p->GetCount(), moves == 0 ? 2 : moves + 1);
                EXPECT_EQ(p->GetPoint(0)->x, 3);
                EXPECT_EQ(p->GetPoint(p->GetCount() - 1)->x, gx * 16 + 9);
                // Every step between consecutive cells is legal: one cell
                // over, through free cells, never past a blocked corner.
                int px = 0, py = 0;
                for (int i = 1; i < p->GetCount(); ++i) {
                    // Each point is mapped back to its cell. The start (3,5) lies in cell (0,0),
                    // which is why px and py start at 0.
                    int cx = (int)p->GetPoint(i)->x / 16, cy = (int)p->GetPoint(i)->y / 16;
                    ASSERT_LE(std::abs(cx - px), 1);
                    ASSERT_LE(std::abs(cy - py), 1);
                    ASSERT_NE(m[cy][cx], '#');
                    if (cx != px && cy != py) {
                        ASSERT_TRUE(diagonal);
                        ASSERT_NE(m[py][cx], '#');
                        ASSERT_NE(m[cy][px], '#');
                    }
                    px = cx;
                    py = cy;
                }
            }
        // Destroying each map's grid frees its slot before the next map.
        Motion_GridDestroy(id);
    }
}

TEST_F(MotionGrid, StartOrGoalOutsideOrBlockedLeavesThePath)
{
    // This grid spans x 100..139 and y 50..89. Blocked cell (3,3) covers 130..139, 80..89.
    int32_t id = Motion_GridCreate(100, 50, 4, 4, 10, 10);
    Motion_GridAddCell(id, 3, 3);
    Path_Get(path)->AddPoint(1, 2, 3);
    struct {
        float sx, sy, gx, gy;
    } cases[] = {{99, 55, 105, 55}, {105, 55, 140, 55}, {105, 49, 105, 55}, {105, 55, 105, 90}, {105, 55, 135, 85}};
    for (auto c : cases) {
        EXPECT_FALSE(Motion_GridPath(id, path, c.sx, c.sy, c.gx, c.gy, true));
        // The point added above is still the only one after each failure.
        EXPECT_EQ(Path_Get(path)->GetCount(), 1);
    }
    EXPECT_FALSE(Motion_GridPath(id, 99, 105, 55, 115, 55, true));  // no such path
    EXPECT_FALSE(Motion_GridPath(7, path, 105, 55, 115, 55, true));  // no such grid
    // From cell (0,0) to cell (2,2), away from the blocked corner, the search succeeds.
    EXPECT_TRUE(Motion_GridPath(id, path, 105, 55, 125, 75, true));
}

TEST_F(MotionGrid, CreationLimitsSlotsAndRectangles)
{
    struct {
        int32_t left, top, h, v, cw, ch;
        bool ok;
    } cases[] = {
        {0, 0, 0, 5, 16, 16, false},   {0, 0, 5, -1, 16, 16, false},       {0, 0, 5, 5, 0, 16, false},
        {0, 0, 5, 5, 16, -3, false},   {0, 0, 65536, 65536, 1, 1, false},  {0, 0, 1000, 1, 3000000, 1, false},
        {INT32_MAX - 5, 0, 1, 1, 16, 16, false}, {0, 0, 2, 3, 16, 16, true},
    };
    for (auto c : cases) {
        int32_t id = Motion_GridCreate(c.left, c.top, c.h, c.v, c.cw, c.ch);
        EXPECT_EQ(id >= 0, c.ok) << c.h << "x" << c.v;
    }
    int32_t a = Motion_GridCreate(0, 0, 2, 2, 8, 8);
    // Only the last case above made a grid, in slot 0, so this one gets slot 1.
    EXPECT_EQ(a, 1);
    Motion_GridDestroy(0);
    EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 0);  // the first empty slot
    // -1 is returned for a grid that doesn't exist and for a cell outside the grid; column 2 is
    // past a 2-wide grid.
    EXPECT_EQ(Motion_GridGetCell(5, 0, 0), -1);
    EXPECT_EQ(Motion_GridGetCell(a, 2, 0), -1);

    int32_t g = Motion_GridCreate(10, 20, 5, 4, 10, 10);
    // The grid spans x 10..59 and y 20..59. x 21..45 gives columns (21-10)/10 = 1 to (45-10)/10 =
    // 3, and y -100..39 clamps to rows 0 to (39-20)/10 = 1.
    Motion_GridAddRectangle(g, 45, 39, 21, -100);  // corners in any order, clamped to the grid
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(Motion_GridGetCell(g, x, y), (x >= 1 && x <= 3 && y <= 1) ? -1 : 0) << x << "," << y;
    // Huge corners, given in reverse order, clear every cell.
    Motion_GridClearRectangle(g, 1e30f, 1e30f, -1e30f, -1e30f);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y) EXPECT_EQ(Motion_GridGetCell(g, x, y), 0);
    Motion_GridAddRectangle(g, -500, -500, -400, -400);  // wholly outside: nothing
    Motion_GridAddRectangle(g, 0, 30, 9, 35);            // just left of the grid's edge at 10: nothing
    Motion_GridAddRectangle(g, 20, 10, 25, 19);          // just above its top at 20: nothing
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y) EXPECT_EQ(Motion_GridGetCell(g, x, y), 0) << x << "," << y;
}

TEST(MotionHelpers, DirectionsAnglesAndSettings)
{
    struct {
        float x2, y2, dir;
    } dirs[] = {{0, 10, 270}, {10, 0, 0}, {-10, 0, 180}, {0, -10, 90}, {0, 0, 0}, {10, -10, 45}, {-10, 10, 225}};
    // y grows downwards, so (0,10) points at 270 degrees. Equal points give 0.
    for (auto d : dirs) EXPECT_NEAR(Motion_PointDirection(0, 0, d.x2, d.y2), d.dir, 1e-4) << d.x2 << "," << d.y2;
    struct {
        float a, b, diff;
    } diffs[] = {{350, 10, 20}, {10, 350, 20}, {-90, 90, 180}, {720, 0, 0}, {45, 30, 15}};
    // The difference is the absolute gap taken the short way round: 350 and 10 are 20 apart, and
    // 720 and 0 are 0 apart.
    for (auto d : diffs) EXPECT_NEAR(Motion_AngleDifference(d.a, d.b), d.diff, 1e-4);
    // Each out-of-range number passed here (0, -5 and 0.5) ends up as 1 in the settings read
    // below.
    Motion_PotentialSettings(0, -5, 0.5f, false);
    EXPECT_EQ(g_PotentialSettings.maxRotation, 1);
    EXPECT_EQ(g_PotentialSettings.rotationStep, 1);
    EXPECT_EQ(g_PotentialSettings.lookAhead, 1);
    EXPECT_FALSE(g_PotentialSettings.onSpot);
}

}  // namespace
