// Grids: addressing, clipping of rectangles and disks, cell operations,
// statistics, region copies, resize, sort and shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "DSTestValues.h"
#include "base/Common.h"
#include "base/Console.h"
#include "base/DS_Grid.h"
#include "common/KeepGlobal.h"

using dstest::Show;
using dstest::Val;

namespace {

// Marks every cell the operation reaches by adding 1 to a grid of zeros.
std::set<std::pair<int, int>> Touched(CDS_Grid& g)
{
    // Each cell counts as reached only if its val ended nonzero. This relies on every grid here
    // starting as real zeros and the operation under test adding a real 1.
    std::set<std::pair<int, int>> out;
    for (int x = 0; x < g.m_Width; ++x)
        for (int y = 0; y < g.m_Height; ++y)
            if (g.GetCell(x, y)->val != 0) out.insert({x, y});
    return out;
}

TEST(DSGrid, CellAddressingAndAllocation)
{
    // A 3-wide, 2-high grid stores its cells row by row, so (2,1) lands at index 1*3 + 2 = 5 in
    // m_pCells.
    CDS_Grid g(3, 2);
    g.SetCell(2, 1, Val("x").get());
    EXPECT_EQ(Show(&g.m_pCells[5]), "s:x");
    // An x equal to the width is already outside, so GetCell answers null rather than wrapping to
    // (0,1).
    EXPECT_EQ(g.GetCell(3, 0), nullptr);
    g.SetCell(3, 0, Val(1.0).get()); // outside: nothing
    // A zero width leaves no storage, yet the height is kept as given.
    CDS_Grid empty(0, 5);
    EXPECT_EQ(empty.m_pCells, nullptr);
    EXPECT_EQ(empty.m_Height, 5);
    CDS_Grid negative(-2, -3); // counts as empty, not as six cells
    EXPECT_EQ(negative.m_pCells, nullptr);
    // The negative width reads back as 0, not as the value passed in.
    EXPECT_EQ(negative.m_Width, 0);
}

TEST(DSGrid, RegionCornersInAnyOrderAreClipped)
{
    CDS_Grid g(4, 4);
    // The corners come in reversed order and partly outside the grid. After ordering and clipping
    // to 0..3, the region is x 0..3 by y 1..3, twelve cells in all.
    g.RegionOp(DS_CELL_ADD, 5, 5, -2, 1, Val(1.0).get());
    std::set<std::pair<int, int>> expected;
    for (int x = 0; x <= 3; ++x)
        for (int y = 1; y <= 3; ++y) expected.insert({x, y});
    EXPECT_EQ(Touched(g), expected);
}

TEST(DSGrid, DiskTakesCellsWithinTheRadius)
{
    CDS_Grid g(4, 4);
    // Taking each cell's own x,y as its position, (1,1) is about 0.71 from the centre while (0,1)
    // is about 1.58, so only the middle four cells fall within radius 1.
    g.DiskOp(DS_CELL_ADD, 1.5, 1.5, 1, Val(1.0).get());
    EXPECT_EQ(Touched(g), (std::set<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    // Centres and radii far outside, or not numbers, clamp instead of
    // becoming integers that do not exist.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CDS_Grid h(4, 4);
    // Each of these three calls must touch nothing: a centre about 1e300 away, a NaN centre and a
    // NaN radius all leave no cell of the 4x4 grid inside the disk.
    h.DiskOp(DS_CELL_ADD, 1e300, -1e300, 5, Val(1.0).get());
    h.DiskOp(DS_CELL_ADD, nan, 0, 2, Val(1.0).get());
    h.DiskOp(DS_CELL_ADD, 0, 0, nan, Val(1.0).get());
    EXPECT_TRUE(Touched(h).empty());
}

// Each case holds the cell's starting value, the operation, the operand and the Show text expected
// afterwards; what labels a failure.
struct CellOpCase {
    const char* what;
    Val cell;
    int op;
    Val value;
    std::string expected;
};

TEST(DSGrid, CellOperations)
{
    CellOpCase cases[] = {
        {"strings join", Val("ab"), DS_CELL_ADD, Val("cd"), "s:abcd"},
        {"reals add", Val(2.0), DS_CELL_ADD, Val(3.0), "r:5"},
        {"mismatched add sets", Val("ab"), DS_CELL_ADD, Val(1.0), "r:1"},
        {"multiplying a string leaves it", Val("ab"), DS_CELL_MULTIPLY, Val(2.0), "s:ab"},
        {"reals multiply", Val(2.0), DS_CELL_MULTIPLY, Val(3.0), "r:6"},
        {"set a real over a string", Val("ab"), DS_CELL_SET, Val(4.0), "r:4"},
        {"set a string", Val(4.0), DS_CELL_SET, Val("s"), "s:s"},
        {"set undefined", Val("ab"), DS_CELL_SET, Val::Undefined(), "u"},
        {"set a 64-bit integer by copy", Val("ab"), DS_CELL_SET, Val::Int64(5), "k:3"},
    };
    for (auto& c : cases) {
        CDS_Grid g(1, 1);
        g.SetCell(0, 0, c.cell.get());
        // A region from (0,0) to (0,0) covers exactly the one cell, so RegionOp acts here as a
        // plain cell operation.
        g.RegionOp(c.op, 0, 0, 0, 0, c.value.get());
        EXPECT_EQ(Show(g.GetCell(0, 0)), c.expected) << c.what;
    }
}

TEST(DSGrid, JoinedTextsStopAtTheWorkingBuffer)
{
    // Joining 1000 characters with 100 more goes past the working buffer, so the joined text must
    // be cut to exactly DS_GRID_JOIN_LIMIT characters.
    std::string a(1000, 'a'), b(100, 'b');
    CDS_Grid g(1, 1);
    g.SetCell(0, 0, Val(a.c_str()).get());
    // The first argument is the grid number, the one that appears in the out-of-bounds message of
    // the next test.
    g.CellOp(0, DS_CELL_ADD, 0, 0, Val(b.c_str()).get());
    EXPECT_EQ(std::strlen(g.GetCell(0, 0)->str), (size_t)DS_GRID_JOIN_LIMIT);
}

TEST(DSGrid, CellOpOutsideWritesTheMessage)
{
    struct Capture : tagIConsole {
        std::string text;
        // Formats each call into a 256-byte buffer and appends it, so several messages build up in
        // order in text.
        void Output(const char* format, ...) override
        {
            char buf[256];
            va_list args;
            va_start(args, format);
            vsnprintf(buf, sizeof buf, format, args);
            va_end(args);
            text += buf;
        }
    } capture;
    tagIConsole* saved = g_OutputConsole;
    // The capture is installed only around the single CellOp call and restored before any check,
    // so the global never points at this local object once the call is done.
    g_OutputConsole = &capture;
    CDS_Grid g(4, 4);
    // x = 4 equals the width, so the write is refused and reported with the grid number, the index
    // and the size, leaving every cell zero.
    g.CellOp(7, DS_CELL_ADD, 4, 0, Val(1.0).get());
    g_OutputConsole = saved;
    EXPECT_EQ(capture.text, "Grid 7, index out of bounds writing [4,0] - size is [4,4]\n");
    EXPECT_TRUE(Touched(g).empty());
}

TEST(DSGrid, Statistics)
{
    CDS_Grid g(4, 1);
    g.SetCell(0, 0, Val(1.0).get());
    g.SetCell(1, 0, Val(2.0).get());
    g.SetCell(2, 0, Val("x").get());
    Val r;
    // The mean over x 0..2 is (1 + 2) / 2 = 1.5, so the string neither adds nor counts toward the
    // divisor.
    g.GetMean(r.get(), 0, 0, 2, 0);
    EXPECT_EQ(Show(r.get()), "r:1.5");
    g.GetSum(r.get(), 0, 0, 3, 0);
    EXPECT_EQ(Show(r.get()), "r:3");

    CDS_Grid m(4, 1);
    const char* mixed[] = {nullptr, "b", nullptr, "z"};
    double reals[] = {3, 0, 7, 0};
    for (int x = 0; x < 4; ++x) m.SetCell(x, 0, mixed[x] ? Val(mixed[x]).get() : Val(reals[x]).get());
    // Over 0..3, whose first cell is the real 3, the answer is the real 7. Started at "b", the
    // answer is "z". So the kind of the region's first cell decides which values compete.
    m.GetMax(r.get(), 0, 0, 3, 0);
    EXPECT_EQ(Show(r.get()), "r:7");
    m.GetMax(r.get(), 1, 0, 3, 0); // "b", 7, "z": strings compete
    EXPECT_EQ(Show(r.get()), "s:z");
    m.GetMin(r.get(), 0, 0, 3, 0);
    EXPECT_EQ(Show(r.get()), "r:3");
    // The region lies wholly outside the grid, so the result argument must keep its earlier text
    // to show nothing was written.
    Val untouched("kept");
    m.GetMax(untouched.get(), 5, 0, 9, 0); // empty after clipping
    EXPECT_EQ(Show(untouched.get()), "s:kept");

    // ValueX answers -1 when no cell holds the value, and otherwise the x of the match; "x" sits
    // at x = 2.
    g.ValueX(r.get(), 0, 0, 3, 0, Val("nope").get());
    EXPECT_EQ(Show(r.get()), "r:-1");
    g.ValueX(r.get(), 0, 0, 3, 0, Val("x").get());
    EXPECT_EQ(Show(r.get()), "r:2");
    g.ValueExists(r.get(), 0, 0, 3, 0, Val(2.0).get());
    EXPECT_EQ(Show(r.get()), "r:1");
    // A disk around (1,0) with radius 1 reaches the 2.0 at (1,0), so its y, 0, is returned.
    g.ValueDiskY(r.get(), 1, 0, 1, Val(2.0).get());
    EXPECT_EQ(Show(r.get()), "r:0");
}

TEST(DSGrid, RegionCopyWithinTheSameGridShiftsWithoutRepeating)
{
    CDS_Grid g(5, 1);
    for (int x = 0; x < 5; ++x) g.SetCell(x, 0, Val((double)x).get());
    // Copying x 0..3 onto x 1..4 of the same row overlaps. Each source cell must be read before it
    // is overwritten, or the row would become all zeros instead of 0,0,1,2,3.
    g.GridRegionOp(DS_CELL_SET, &g, 0, 0, 3, 0, 1, 0);
    std::vector<double> row;
    for (int x = 0; x < 5; ++x) row.push_back(g.GetCell(x, 0)->val);
    EXPECT_EQ(row, (std::vector<double>{0, 0, 1, 2, 3}));

    // And leftward, with strings (the source cell may be read as it changes).
    CDS_Grid s(4, 1);
    const char* t[] = {"a", "b", "c", "d"};
    for (int x = 0; x < 4; ++x) s.SetCell(x, 0, Val(t[x]).get());
    // Copying source 1..3 onto 0..2 gives b, c, d in cells 0..2, and cell 3 keeps its d because
    // nothing is written there.
    s.GridRegionOp(DS_CELL_SET, &s, 1, 0, 3, 0, 0, 0);
    EXPECT_EQ(Show(s.GetCell(0, 0)) + Show(s.GetCell(2, 0)) + Show(s.GetCell(3, 0)), "s:bs:ds:d");
}

TEST(DSGrid, RegionCopyWithANegativeCornerSkipsSourceColumns)
{
    CDS_Grid src(4, 1), dst(4, 1);
    for (int x = 0; x < 4; ++x) src.SetCell(x, 0, Val((double)(x + 1)).get());
    // Destination x = -2 puts source columns 0 and 1 left of the grid, so they are dropped.
    // Columns 2 and 3 (values 3 and 4) land at x 0 and 1, and x 2 and 3 keep their zeros.
    dst.GridRegionOp(DS_CELL_SET, &src, 0, 0, 3, 0, -2, 0);
    std::vector<double> row;
    for (int x = 0; x < 4; ++x) row.push_back(dst.GetCell(x, 0)->val);
    EXPECT_EQ(row, (std::vector<double>{3, 4, 0, 0}));
    // Extreme corners stay in range.
    dst.GridRegionOp(DS_CELL_ADD, &src, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX);
    dst.GridRegionOp(DS_CELL_ADD, &src, 0, 0, 3, 0, INT32_MAX, 0);
}

TEST(DSGrid, ResizeKeepsTheOverlap)
{
    CDS_Grid g(4, 4);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) g.SetCell(x, y, Val(std::to_string(x * 10 + y).c_str()).get());
    // Cells with x < 2 and y < 4 keep their places, as (1,3) still holds "13". The rows added at y
    // 4 and 5 are real zeros.
    g.Resize(2, 6);
    EXPECT_EQ(g.m_Width, 2);
    EXPECT_EQ(Show(g.GetCell(1, 3)), "s:13");
    EXPECT_EQ(Show(g.GetCell(0, 4)), "r:0");
    EXPECT_EQ(Show(g.GetCell(1, 5)), "r:0");
}

TEST(DSGrid, SortOrdersRowsByOneColumn)
{
    struct Case {
        int direction;
        std::vector<std::string> expected;
    } cases[] = {{1, {"s:a", "r:1", "r:3"}}, {-1, {"r:3", "r:1", "s:a"}}};
    for (auto& c : cases) {
        CDS_Grid g(2, 3);
        g.SetCell(0, 0, Val(3.0).get());
        g.SetCell(0, 1, Val("a").get());
        g.SetCell(0, 2, Val(1.0).get());
        for (int y = 0; y < 3; ++y) g.SetCell(1, y, Val((double)y).get());
        g.Sort(0, c.direction);
        std::vector<std::string> col;
        for (int y = 0; y < 3; ++y) col.push_back(Show(g.GetCell(0, y)));
        EXPECT_EQ(col, c.expected);
        // The whole row moves with its key.
        for (int y = 0; y < 3; ++y) {
            // Maps each key back to its starting row (3 was row 0, "a" row 1, 1 row 2), whose
            // number column 1 must still carry.
            double expectedRow = col[y] == "r:3" ? 0 : (col[y] == "s:a" ? 1 : 2);
            EXPECT_EQ(g.GetCell(1, y)->val, expectedRow);
        }
    }
    CDS_Grid g(1, 2);
    g.SetCell(0, 0, Val(2.0).get());
    g.Sort(1, 1); // a column outside the grid
    g.Sort(-1, 1);
    // Neither out-of-range column moves anything.
    EXPECT_EQ(g.GetCell(0, 0)->val, 2.0);
}

TEST(DSGrid, SortWithNaNsAndMixedKindsKeepsEveryRow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Column 0 cycles through NaN, 64-bit integers, text, null text and small reals, while column
    // 1 keeps each row's number as its identity.
    CDS_Grid g(2, 300);
    for (int y = 0; y < 300; ++y) {
        switch (y % 5) {
        case 0: g.SetCell(0, y, Val(nan).get()); break;
        case 1: g.SetCell(0, y, Val::Int64(y).get()); break;
        case 2: g.SetCell(0, y, Val("s").get()); break;
        case 3: g.SetCell(0, y, Val::NullString().get()); break;
        default: g.SetCell(0, y, Val((double)(y % 7)).get()); break;
        }
        g.SetCell(1, y, Val((double)y).get());
    }
    // These keys may end in any order, but the identities sorted back must be 0..299 once each,
    // with no row lost or repeated.
    for (int d : {1, -1}) {
        g.Sort(0, d);
        std::vector<double> ids;
        for (int y = 0; y < 300; ++y) ids.push_back(g.GetCell(1, y)->val);
        std::sort(ids.begin(), ids.end());
        for (int y = 0; y < 300; ++y) ASSERT_EQ(ids[y], y);
    }
}

TEST(DSGrid, ShuffleIsRepeatableAndKeepsTheCells)
{
    KeepGlobal keep(g_RandomState);
    auto run = [](int seed) {
        CDS_Grid g(3, 3);
        for (int i = 0; i < 9; ++i) g.m_pCells[i] = SValue_Real(i);
        Common_SeedRandom(seed);
        g.Shuffle();
        std::vector<double> out;
        for (int i = 0; i < 9; ++i) out.push_back(g.m_pCells[i].val);
        return out;
    };
    // The same seed must give the same order, and sorting the result must give 0..8, so Shuffle
    // only permutes the cells.
    auto a = run(3), b = run(3);
    EXPECT_EQ(a, b);
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

} // namespace
