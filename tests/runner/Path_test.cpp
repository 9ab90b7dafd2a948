// Paths: straight and smooth sampling, positions along the length, the
// transforms about the centre, the path table and paths read from a PATH
// chunk written by the data-file writer. Smooth samples are checked against
// an independent evaluation of the same quadratic curves by repeated
// midpoint splitting (de Casteljau).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <limits>
#include <vector>

#include "DataFileWriter.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"
#include "script/VM_Error.h"

namespace {

// Points of the reference curve, kept in double so the expected values do not share the path's
// float rounding.
struct P2 {
    double x, y;
};

// In-order points of the quadratic curve a-b-c at t = k / 2^depth for
// k = 1 .. 2^depth - 1, by splitting at midpoints.
void Casteljau(P2 a, P2 b, P2 c, int depth, std::vector<P2>* out)
{
    // Depth d yields 2^d - 1 points in increasing t, and depth 0 yields none.
    if (depth == 0) return;
    // m is the midpoint of the two leg midpoints, (a + 2b + c) / 4, the curve at t = 1/2: for a
    // (50,0), b (100,0), c (100,50), ab is (75,0), bc (100,25) and m (87.5,12.5).
    P2 ab{(a.x + b.x) / 2, (a.y + b.y) / 2}, bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
    P2 m{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
    // The left half goes out before m and the right half after it, so the list stays in sample
    // order.
    Casteljau(a, ab, m, depth - 1, out);
    out->push_back(m);
    Casteljau(m, bc, c, depth - 1, out);
}

// Every point gets speed 100, which is why each speed below is expected to be 100.
std::unique_ptr<CPath> MakePath(std::initializer_list<P2> pts, int kind, bool closed, int precision = 4)
{
    auto p = std::make_unique<CPath>();
    p->SetKind(kind);
    p->SetClosed(closed);
    p->SetPrecision(precision);
    for (const P2& q : pts) p->AddPoint((float)q.x, (float)q.y, 100);
    return p;
}

TEST(Path, StraightSamplesLengthAndPositions)
{
    struct Case {
        std::initializer_list<P2> pts;
        bool closed;
        int samples;
        float length;
        float f, x, y;
    } cases[] = {
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, 5, 400, 0.5f, 100, 100},
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, 5, 400, 0.875f, 0, 50},
        {{{0, 0}, {100, 0}, {100, 100}}, false, 3, 200, 0.75f, 100, 50},
        {{{0, 0}, {100, 0}, {100, 100}}, false, 3, 200, 0.0f, 0, 0},
        {{{0, 0}, {100, 0}, {100, 100}}, false, 3, 200, -3.0f, 0, 0},
        {{{0, 0}, {100, 0}, {100, 100}}, false, 3, 200, 1.0f, 100, 100},
        {{{0, 0}, {100, 0}, {100, 100}}, false, 3, 200, 7.0f, 100, 100},
        {{{5, 5}}, false, 1, 0, 0.5f, 5, 5},
        {{{5, 5}, {5, 5}, {15, 5}}, false, 3, 10, 0.5f, 10, 5},  // a zero-length leg first
    };
    // The closed square is 400 long: f 0.5 is 200 along, at the corner (100,100), and f 0.875 is
    // 350 along, halfway down the closing leg at (0,50). Fractions below 0 or above 1 stay at the
    // ends, and a zero-length first leg adds nothing, so f 0.5 lands 5 into the second leg at
    // (10,5).
    for (const Case& c : cases) {
        auto p = MakePath(c.pts, 0, c.closed);
        SCOPED_TRACE(c.f);
        // Straight sampling gives one sample per point, plus one returning to the first when the
        // path is closed.
        EXPECT_EQ(p->GetSampleCount(), c.samples);
        EXPECT_FLOAT_EQ(p->GetLength(), c.length);
        float x, y, s;
        p->PositionAt(c.f, &x, &y, &s);
        EXPECT_NEAR(x, c.x, 1e-3);
        EXPECT_NEAR(y, c.y, 1e-3);
        EXPECT_FLOAT_EQ(s, 100);
    }
}

TEST(Path, SpeedDefaultsAndInterpolation)
{
    CPath empty;
    EXPECT_EQ(empty.SpeedAt(0.3f), 100);
    EXPECT_EQ(empty.XAt(0.3f), 0);
    EXPECT_EQ(empty.YAt(0.3f), 0);
    CPath p;
    p.SetClosed(false);
    p.AddPoint(0, 0, 100);
    p.AddPoint(10, 0, 50);
    // Speed is interpolated along the length like position: halfway from 100 to 50 gives 75.
    EXPECT_FLOAT_EQ(p.SpeedAt(0.5f), 75);
    EXPECT_FLOAT_EQ(p.XAt(0.5f), 5);
}

TEST(Path, SmoothOpenCornerLiesOnTheQuadraticCurve)
{
    // Up to precision 5 the legs of this corner stay longer than 4 units down
    // to the last level, so every dyadic point of the curve is a sample.
    for (int precision = 1; precision <= 5; ++precision) {
        SCOPED_TRACE(precision);
        // The corner is replaced by the curve from the first leg's midpoint (50,0), pulled by
        // (100,0), to the second leg's midpoint (100,50). The end points stay, and only the
        // curve's inner dyadic points are samples, so precision p gives 2^p + 1 samples.
        auto p = MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, false, precision);
        std::vector<P2> expect{{0, 0}};
        Casteljau({50, 0}, {100, 0}, {100, 50}, precision, &expect);
        expect.push_back({100, 100});
        ASSERT_EQ(p->GetSampleCount(), (int)expect.size());
        const SPathSample* s = p->GetSamples();
        for (size_t i = 0; i < expect.size(); ++i) {
            EXPECT_NEAR(s[i].x, expect[i].x, 1e-3) << i;
            EXPECT_NEAR(s[i].y, expect[i].y, 1e-3) << i;
            EXPECT_NEAR(s[i].speed, 100, 1e-4);
        }
        // The expected length sums the chords between the expected samples, so it is the length of
        // the sampled polyline rather than of the true curve.
        double length = 0;
        for (size_t i = 1; i < expect.size(); ++i)
            length += std::hypot(expect[i].x - expect[i - 1].x, expect[i].y - expect[i - 1].y);
        EXPECT_NEAR(p->GetLength(), length, 1e-2);
    }
    // Deeper, the pieces with legs of 4 units or less are not split again.
    EXPECT_EQ(MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, false, 8)->GetSampleCount(), 2 + 31);
    // Precision 8 gave 2 + 31 samples, the same count as precision 5. At precision 0 nothing is
    // split and only the two end points remain.
    auto flat = MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, false, 0);
    ASSERT_EQ(flat->GetSampleCount(), 2);
    EXPECT_FLOAT_EQ(flat->GetSamples()[1].x, 100);
    EXPECT_FLOAT_EQ(flat->GetSamples()[1].y, 100);
}

TEST(Path, SmoothClosedCutsEveryCornerAndShortLegsStop)
{
    auto p = MakePath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, true, 3);
    std::vector<P2> expect;
    const P2 pts[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // The first corner built is (100,0), and i = 4 wraps to the corner at the first point (0,0).
    // Each corner gives 7 points at depth 3, and the repeated first sample makes 29, so no
    // original point is a sample.
    for (int i = 1; i <= 4; ++i) {
        P2 a = pts[(i - 1) % 4], b = pts[i % 4], c = pts[(i + 1) % 4];
        Casteljau({(a.x + b.x) / 2, (a.y + b.y) / 2}, b, {(b.x + c.x) / 2, (b.y + c.y) / 2}, 3, &expect);
    }
    expect.push_back(expect.front());
    ASSERT_EQ(p->GetSampleCount(), (int)expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_NEAR(p->GetSamples()[i].x, expect[i].x, 1e-3) << i;
        EXPECT_NEAR(p->GetSamples()[i].y, expect[i].y, 1e-3) << i;
    }
    // Legs of 4 units or less are not divided: a corner of 2-unit legs gives
    // its midpoint only, whatever the precision.
    auto tiny = MakePath({{0, 0}, {4, 0}, {4, 4}}, 1, false, 8);
    // The half legs of 2 units run from (2,0) via (4,0) to (4,2), so only the midpoint (3.5,0.5)
    // lies between the end points.
    EXPECT_EQ(tiny->GetSampleCount(), 3);
}

TEST(Path, SettersClampAndLoadKeepsPrecision)
{
    CPath p;
    struct {
        int in, out;
    } precision[] = {{12, 8}, {-1, 0}, {5, 5}};
    for (auto c : precision) {
        p.SetPrecision(c.in);
        EXPECT_EQ(p.GetPrecision(), c.out);
    }
    struct {
        int in, out;
    } kind[] = {{2, 0}, {1, 1}, {-1, 0}, {0, 0}};
    for (auto c : kind) {
        p.SetKind(c.in);
        EXPECT_EQ(p.GetKind(), c.out);
    }
    EXPECT_EQ(CPath().GetPrecision(), 4);
    EXPECT_TRUE(CPath().GetClosed());

    // A stored precision is kept as it is, but builds the samples of at most
    // 8 levels: points that never come closer (not numbers here) would
    // otherwise subdivide 2^precision times.
    float nan = std::numeric_limits<float>::quiet_NaN();
    // The entry is the five header words followed directly by the nine floats, in the host's byte
    // order.
    int32_t head[5] = {0, 1, 1, 0x7FFFFFFF, 3};
    float points[9] = {0, 0, 100, nan, nan, 100, 50, 50, 100};
    std::vector<uint8_t> entry(sizeof head + sizeof points);
    std::memcpy(entry.data(), head, sizeof head);
    std::memcpy(entry.data() + sizeof head, points, sizeof points);
    CPath loaded;
    ASSERT_TRUE(loaded.Load(entry.data(), entry.size()));
    // Load keeps the stored value that SetPrecision would have cut to 8.
    EXPECT_EQ(loaded.GetPrecision(), 0x7FFFFFFF);
    EXPECT_EQ(loaded.GetKind(), 1);
}

TEST(Path, PointEditing)
{
    CPath p;
    p.SetClosed(false);
    EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(p.AddPoint(10, 0, 100), 1);
    // Index 1 puts (5,5) between the two points. A negative index or one past the count changes
    // nothing.
    p.InsertPoint(1, 5, 5, 50);
    p.InsertPoint(-1, 9, 9, 9);  // ignored
    p.InsertPoint(4, 9, 9, 9);   // beyond the count: ignored
    ASSERT_EQ(p.GetCount(), 3);
    EXPECT_EQ(p.GetPoint(1)->y, 5);
    for (int i = 0; i < 10; ++i) p.AddPoint((float)i, 0, 100);  // grows past the capacity
    EXPECT_EQ(p.GetCount(), 13);
    // Removing index 1 moves (10,0) back to it. Index 99 and the change at -1 are ignored.
    p.DeletePoint(1);
    p.DeletePoint(99);
    p.ChangePoint(0, 1, 2, 3);
    p.ChangePoint(-1, 7, 7, 7);
    EXPECT_EQ(p.GetCount(), 12);
    EXPECT_EQ(p.GetPoint(1)->x, 10);
    EXPECT_EQ(p.GetPoint(0)->speed, 3);
    // Out-of-range indexes still return a point whose fields are zero, which the test reads
    // directly.
    EXPECT_EQ(p.GetPoint(99)->x, 0);
    EXPECT_EQ(p.GetPoint(-1)->speed, 0);
    // Appending the path to itself doubles it to 24. The copy of point 0, which has x 1 after
    // ChangePoint, lands at 12, and Reverse then moves the original to 23.
    p.Append(&p);  // doubling itself
    EXPECT_EQ(p.GetCount(), 24);
    EXPECT_EQ(p.GetPoint(12)->x, 1);
    p.Reverse();
    EXPECT_EQ(p.GetPoint(23)->x, 1);
    p.Clear();
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(p.GetSampleCount(), 0);
}

TEST(Path, TransformsAboutTheCentre)
{
    struct Case {
        const char* name;
        void (*apply)(CPath*);
        // This is where point 0 must land. About the centre (5,5), (0,0) lies at (-5,-5): rotating
        // 90 gives (-5,5), the point (0,10), and Scale(2,3) gives (-10,-15), the point (-5,-10).
        P2 first;  // where (0,0) goes
    } cases[] = {
        {"rotate 90", [](CPath* p) { p->Rotate(90); }, {0, 10}},
        {"rotate -90", [](CPath* p) { p->Rotate(-90); }, {10, 0}},
        {"mirror", [](CPath* p) { p->Mirror(); }, {10, 0}},
        {"flip", [](CPath* p) { p->Flip(); }, {0, 10}},
        {"scale", [](CPath* p) { p->Scale(2, 3); }, {-5, -10}},
        {"shift", [](CPath* p) { p->Shift(3, -4); }, {3, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = MakePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, true);
        c.apply(p.get());
        float cx, cy;
        p->GetCentre(&cx, &cy);
        // A shift carries the centre along with the points, to (8,1).
        if (std::string(c.name) != "shift") {
            EXPECT_NEAR(cx, 5, 1e-4);
            EXPECT_NEAR(cy, 5, 1e-4);
        }
        EXPECT_NEAR(p->GetPoint(0)->x, c.first.x, 1e-4);
        EXPECT_NEAR(p->GetPoint(0)->y, c.first.y, 1e-4);
        // The samples follow the points.
        EXPECT_NEAR(p->GetSamples()[0].x, c.first.x, 1e-4);
    }
    // An empty path writes (0,0) over the 1s.
    CPath none;
    float cx = 1, cy = 1;
    none.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
}

TEST(Path, DrawVertexCountRoundsHalfToEven)
{
    struct {
        float length;
        int vertices;
    } cases[] = {{6, 3}, {2, 0}, {10, 3}, {14, 5}, {400, 101}, {8000, 1001}};
    // Most rows fit length / 4 rounded half to even, plus one. 6 gives 1.5, then 2, then 3; 10
    // gives 2.5, then 2, then 3; 14 gives 3.5, then 4, then 5. Length 2 gives 0 and 8000 gives
    // 1001.
    for (auto c : cases) {
        CPath p;
        p.SetClosed(false);
        p.AddPoint(3, 4, 100);
        p.AddPoint(3 + c.length, 4, 100);
        EXPECT_EQ(p.DrawPoints(0, 0, false, nullptr, 0), c.vertices) << c.length;
    }
    CPath p;
    p.SetClosed(false);
    p.AddPoint(3, 4, 100);
    p.AddPoint(9, 4, 100);
    float out[6];
    // With false, the first point (3,4) is drawn at (100,200) and (9,4) at (106,200). With true,
    // the point's own x is added, giving 100 + 3.
    ASSERT_EQ(p.DrawPoints(100, 200, false, out, 3), 3);
    EXPECT_FLOAT_EQ(out[0], 100);
    EXPECT_FLOAT_EQ(out[1], 200);
    EXPECT_FLOAT_EQ(out[4], 106);
    ASSERT_EQ(p.DrawPoints(100, 200, true, out, 3), 3);
    EXPECT_FLOAT_EQ(out[0], 103);
}

class PathTable : public ::testing::Test {
protected:
    void SetUp() override { Path_Init(); }
    void TearDown() override { Path_FreeAll(); }
};

TEST_F(PathTable, AddDeleteDuplicateAssignAndFind)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Path_Add(), i);
    EXPECT_EQ(Path_Add(), 3);
    // The default name is "__newpath" followed by the index, and Find is case-sensitive.
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    EXPECT_EQ(Path_Find("__newpath3"), 3);
    EXPECT_EQ(Path_Find("__NEWPATH3"), -1);
    Path_Get(1)->AddPoint(1, 2, 3);
    // Delete succeeds only once. The slot stays, reads as missing and loses its name.
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_STREQ(Path_GetName(0), "<undefined>");
    EXPECT_EQ(Path_Find("__newpath0"), -1);
    EXPECT_EQ(Path_Duplicate(0), -1);
    int32_t dup = Path_Duplicate(1);
    EXPECT_EQ(dup, 4);  // indexes are never reused
    EXPECT_EQ(Path_Get(dup)->GetCount(), 1);
    EXPECT_TRUE(Path_Assign(0, 1));  // an empty slot gets a new path
    EXPECT_EQ(Path_Get(0)->GetPoint(0)->speed, 3);
    EXPECT_FALSE(Path_Assign(9, 1));
    EXPECT_FALSE(Path_Assign(2, 9));
    // The last error is cleared so the check below sees only the message from the self-assign.
    Code_Error_SetLast(nullptr);
    EXPECT_FALSE(Path_Assign(2, 2));
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::string(g_ErrorLast).find("ERROR: Can not assign a path to itself!"), std::string::npos);
    EXPECT_FALSE(g_ErrorAbort);  // reported, the game goes on
}

TEST_F(PathTable, ReadFromAWrittenPathChunk)
{
    fwpack::Game g;
    g.paths.resize(3);
    g.paths[0].name = "pth_square";
    g.paths[0].points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
    g.paths[1].present = false;
    g.paths[2].name = "pth_smooth";
    g.paths[2].kind = 1;
    g.paths[2].closed = 0;
    g.paths[2].precision = 12;
    g.paths[2].points = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}};
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &file, &error)) << error;
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(file, "PATH", &body, &length));
    // Entries are reached through offsets into the whole file, so Path_Load gets both the chunk
    // body and the file.
    ASSERT_TRUE(Path_Load(file.data() + body, length, file.data(), file.size()));
    ASSERT_EQ(g_Paths.count, 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Find("pth_smooth"), 2);
    // Length 400 counts the closing leg, so path 0 loaded as closed and straight.
    EXPECT_FLOAT_EQ(Path_Get(0)->GetLength(), 400);
    EXPECT_EQ(Path_Get(2)->GetPrecision(), 12);  // taken as stored
    EXPECT_FALSE(Path_Get(2)->GetClosed());

    // Entry offsets and point counts that run past the file are refused.
    std::vector<uint8_t> bad = file;
    uint32_t huge = 0x7FFFFFF0;
    uint32_t entry;
    // entry is the first entry's file offset, read from the word after the chunk's count.
    std::memcpy(&entry, &bad[body + 4], 4);
    std::memcpy(&bad[entry + 16], &huge, 4);
    EXPECT_FALSE(Path_Load(bad.data() + body, length, bad.data(), bad.size()));
    EXPECT_FALSE(Path_Exists(0));
    bad = file;
    std::memcpy(&bad[entry], &huge, 4);  // a name outside the file
    EXPECT_FALSE(Path_Load(bad.data() + body, length, bad.data(), bad.size()));
    bad = file;
    std::memcpy(&bad[body], &huge, 4);  // count past the chunk
    EXPECT_FALSE(Path_Load(bad.data() + body, length, bad.data(), bad.size()));
}

}  // namespace
