// The path built-ins of the resource group, called by name on paths made at
// run time: getters of existing and missing paths, point editing, the
// table operations and their error reports.
#include "BuiltinCall.h"
#include "builtins/game/Function_Resource_Path.h"
#include "runner/path/Path_Main.h"

#include <cmath>

namespace {

// Each test starts from an empty path table: SetUp initialises paths and registers the built-ins,
// and TearDown frees every path.
class PathBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Path_Init();
        InitPathResourceFunctions();
    }
    void TearDown() override
    {
        Path_FreeAll();
        BuiltinTest::TearDown();
    }
    // The open path (0,0) -> (100,0) -> (100,100), speeds 100, 100, 50.
    int32_t Corner()
    {
        // path_add returns the new index; the three points make two 100-pixel segments, a total
        // length of 200.
        auto p = (int32_t)Real("path_add", {});
        Real("path_add_point", {R(p), R(0), R(0), R(100)});
        Real("path_add_point", {R(p), R(100), R(0), R(100)});
        Real("path_add_point", {R(p), R(100), R(100), R(50)});
        // Closed is set to 0 so the length does not include a return segment from (100,100) to
        // (0,0).
        Real("path_set_closed", {R(p), R(0)});
        return p;
    }
};

TEST_F(PathBuiltins, GettersOfAnExistingAndAMissingPath)
{
    int32_t p = Corner();
    // A path from path_add gets a generated name, and this first one is numbered 0.
    EXPECT_EQ(Text("path_get_name", {R(p)}), "__newpath0");
    EXPECT_EQ(Text("path_name", {R(9)}), "<undefined>");
    struct {
        const char* name;
        double pos;
        double value;
    } cases[] = {
        {"path_get_length", 0, 200},   {"path_get_number", 0, 3},     {"path_get_kind", 0, 0},
        {"path_get_closed", 0, 0},     {"path_get_precision", 0, 4},  {"path_get_x", 0.75, 100},
        {"path_get_y", 0.75, 50},      {"path_get_speed", 0.75, 75},  {"path_get_point_x", 1, 100},
        {"path_get_point_speed", 2, 50}, {"path_get_point_y", 5, 0},  {"path_exists", 0, 1},
    };
    // At position 0.75 the point is 150 of 200 pixels along, 50 down the second segment, so x is
    // 100, y is 50 and speed is halfway from 100 to 50, 75; point index 5, past the end, reads 0.
    for (auto c : cases) {
        EXPECT_NEAR(Real(c.name, {R(p), R(c.pos)}), c.value, 1e-4) << c.name;
        // A missing path: getters give -1, path_exists 0.
        EXPECT_EQ(Real(c.name, {R(p + 7), R(c.pos)}), std::strcmp(c.name, "path_exists") == 0 ? 0 : -1) << c.name;
    }
    auto empty = (int32_t)Real("path_add", {});
    // A path with no points still answers speed 100 at any position.
    EXPECT_EQ(Real("path_get_speed", {R(empty), R(0.5)}), 100);
    EXPECT_TRUE(NothingReported());
}

TEST_F(PathBuiltins, PointEditingAndSettings)
{
    int32_t p = Corner();
    Real("path_insert_point", {R(p), R(7), R(1), R(1), R(100)});   // not a place to insert: ignored
    Real("path_insert_point", {R(p), R(3), R(100), R(200), R(100)});  // at the count: appended
    // The appended point (100,200) adds a third 100-pixel segment, for 300.
    EXPECT_EQ(Real("path_get_length", {R(p)}), 300);
    Real("path_change_point", {R(p), R(0), R(0), R(-100), R(100)});
    Real("path_delete_point", {R(p), R(3)});
    // With point 0 moved to (0,-100) and the appended point removed, the first segment runs 100
    // across and 100 down, which is 100√2, plus the second segment's 100.
    EXPECT_NEAR(Real("path_get_length", {R(p)}), 100 * std::sqrt(2.0) + 100, 1e-3);
    Real("path_shift", {R(p), R(10), R(0)});
    // Shifting by (10,0) moves point 0 from x 0 to x 10.
    EXPECT_EQ(Real("path_get_point_x", {R(p), R(0)}), 10);
    Real("path_reverse", {R(p)});
    // Reversed, the old last point (110,100) comes first.
    EXPECT_EQ(Real("path_get_point_y", {R(p), R(0)}), 100);
    Real("path_set_kind", {R(p), R(2)});
    // Kind 2 is not taken, and the kind stays 0.
    EXPECT_EQ(Real("path_get_kind", {R(p)}), 0);
    Real("path_set_precision", {R(p), R(12)});
    // Precision is capped, so 12 reads back as 8.
    EXPECT_EQ(Real("path_get_precision", {R(p)}), 8);
    Real("path_set_closed", {R(p), R(0.5)});  // true from 0.5
    EXPECT_EQ(Real("path_get_closed", {R(p)}), 1);
    Real("path_clear_points", {R(p)});
    EXPECT_EQ(Real("path_get_number", {R(p)}), 0);
    Real("path_add_point", {R(p + 5), R(1), R(1), R(100)});  // a missing path: nothing, no report
    EXPECT_TRUE(NothingReported());
}

TEST_F(PathBuiltins, TableOperationsAndTheirReports)
{
    int32_t p = Corner();
    struct {
        const char* name;
        std::vector<TestValue> args;
        const char* report;
    } errors[] = {
        {"path_duplicate", {R(8)}, "Trying to duplicate non-existing path."},
        {"path_append", {R(8), R(p)}, "Appending to non-existing path."},
        {"path_append", {R(p), R(8)}, "Appending a non-existing path."},
        {"path_delete", {R(8)}, "Trying to delete non-existing path."},
        {"path_assign", {R(8), R(8)}, "Error assigning a path."},
    };
    // Each refused operation returns 0 and makes its own report; path 8 does not exist.
    for (auto& e : errors) {
        EXPECT_EQ(Real(e.name, e.args), 0) << e.name;
        EXPECT_TRUE(Reported(e.report)) << e.name;
    }
    auto copy = (int32_t)Real("path_duplicate", {R(p)});
    // The copy takes the next index after p.
    EXPECT_EQ(copy, p + 1);
    EXPECT_EQ(Real("path_get_length", {R(copy)}), 200);
    Real("path_append", {R(copy), R(p)});
    // Appending p's three points to the copy's three gives six.
    EXPECT_EQ(Real("path_get_number", {R(copy)}), 6);
    Real("path_assign", {R(copy), R(p)});
    // Assigning replaces the points rather than adding to them, so the count is back to three.
    EXPECT_EQ(Real("path_get_number", {R(copy)}), 3);
    EXPECT_EQ(Real("path_delete", {R(copy)}), 1);
    EXPECT_EQ(Real("path_exists", {R(copy)}), 0);
    EXPECT_TRUE(NothingReported());
}

}  // namespace
