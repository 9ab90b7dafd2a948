// Lists: positions, extension by Set, growth, the insertion sort's order
// and the shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "DSTestValues.h"
#include "base/Common.h"
#include "base/DS_List.h"
#include "common/KeepGlobal.h"

using dstest::Show;
using dstest::Val;

namespace {

std::vector<std::string> Contents(CDS_List& l)
{
    std::vector<std::string> out;
    // Collects the Show text of each item in index order, so a whole list compares as one vector.
    for (int32_t i = 0; i < l.Size(); ++i) out.push_back(Show(l.GetItem(i)));
    return out;
}

using Strs = std::vector<std::string>;

TEST(DSList, InsertReplaceDeleteAtTheEdges)
{
    CDS_List l;
    l.Add(Val("a").get());
    l.Insert(1, Val("end").get());   // at count: appends
    l.Insert(3, Val("nope").get());  // count + 1: nothing
    l.Insert(-1, Val("nope").get());
    // The failed inserts at 3 and -1 left two items, so front goes before a.
    l.Insert(0, Val("front").get());
    EXPECT_EQ(Contents(l), (Strs{"s:front", "s:a", "s:end"}));
    // Index 3 is past the last item, so this Replace and the Delete(3) below change nothing.
    l.Replace(3, Val("nope").get());
    l.Replace(1, Val(2.0).get());
    l.Delete(3);
    l.Delete(0);
    EXPECT_EQ(Contents(l), (Strs{"r:2", "s:end"}));
    EXPECT_EQ(l.GetItem(2), nullptr);
    EXPECT_EQ(l.GetItem(-1), nullptr);
}

TEST(DSList, SetExtendsWithRealZerosAndReturnsThePrevious)
{
    CDS_List l;
    // Setting index 5 in an empty list grows it to six items and fills 0..4 with real zeros.
    l.Set(5, Val("x").get(), nullptr);
    EXPECT_EQ(l.Size(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Show(l.GetItem(i)), "r:0");
    Val previous;
    // Set copies the old value into its third argument and returns that same pointer.
    EXPECT_EQ(l.Set(5, Val("y").get(), previous.get()), previous.get());
    EXPECT_EQ(Show(previous.get()), "s:x");
    EXPECT_EQ(Show(l.GetItem(5)), "s:y");
    // A negative index returns null and leaves the size at 6.
    EXPECT_EQ(l.Set(-1, Val("z").get(), previous.get()), nullptr);
    EXPECT_EQ(l.Size(), 6);
}

TEST(DSList, GapLeftByDeleteIsRealZeroGapLeftByClearIsUndefined)
{
    CDS_List l;
    l.Add(Val("a").get());
    l.Add(Val("b").get());
    l.Delete(1);
    // The list holds one item after the delete, so extending to index 2 fills index 1 with a real
    // zero.
    l.Set(2, Val(7.0).get(), nullptr);
    EXPECT_EQ(Contents(l), (Strs{"s:a", "r:0", "r:7"}));
    l.Clear();
    // After Clear, the same extension leaves index 0 undefined instead.
    l.Set(1, Val(1.0).get(), nullptr);
    EXPECT_EQ(Contents(l), (Strs{"u", "r:1"}));
}

TEST(DSList, AddGrowsBySixteenThenByAnEighth)
{
    CDS_List l;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 230; ++i) {
        l.Add(Val((double)i).get());
        if (capacities.empty() || capacities.back() != l.m_Capacity) capacities.push_back(l.m_Capacity);
    }
    // Each growth adds the larger of 16 and an eighth of the capacity: 128 + 16 = 144, 144 + 18 =
    // 162, 162 + 20 = 182, 182 + 22 = 204, 204 + 25 = 229, 229 + 28 = 257.
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204, 229, 257}));
}

struct SortCase {
    const char* what;
    std::vector<Val> input;
    bool ascending;
    Strs expected;
};

TEST(DSList, InsertionSortOrder)
{
    // Ascending puts every real before every string, and descending reverses the whole order.
    SortCase cases[] = {
        {"reals before strings", {Val(2.0), Val("b"), Val(1.0), Val("a")}, true, {"r:1", "r:2", "s:a", "s:b"}},
        {"descending", {Val(2.0), Val("b"), Val(1.0), Val("a")}, false, {"s:b", "s:a", "r:2", "r:1"}},
        {"empty", {}, true, {}},
        {"one value", {Val("x")}, false, {"s:x"}},
    };
    for (auto& c : cases) {
        CDS_List l;
        for (auto& v : c.input) l.Add(v.get());
        l.Sort(c.ascending);
        EXPECT_EQ(Contents(l), c.expected) << c.what;
    }
}

TEST(DSList, EqualValuesKeepOrderAscendingAndReverseDescending)
{
    // Three reals that are one float: equal to the comparison, told apart
    // by their doubles.
    const double v[] = {1.0, 1.0 + 1e-12, 1.0 + 2e-12};
    for (bool ascending : {true, false}) {
        CDS_List l;
        for (double d : v) l.Add(Val(d).get());
        l.Sort(ascending);
        // Ascending keeps the three near-equal reals in insertion order, while descending gives
        // them reversed; each is identified by its exact double.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(l.GetItem(i)->val, ascending ? v[i] : v[2 - i]) << ascending;
    }
}

TEST(DSList, SortWithValuesThatAreNoOrderStillPermutes)
{
    // Integers, undefined values, NaNs and marked reals answer 1 both ways;
    // the sort must still end with every value exactly once.
    CDS_List l;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Val> values = {Val::Int64(3), Val(nan), Val("s"), Val::Undefined(), Val(1.0), Val::Int64(3),
                               Val::Marked(2, VALUE_FLAG_DSLIST), Val(nan), Val("a"), Val(0.5)};
    for (int round = 0; round < 20; ++round)
        for (auto& v : values) l.Add(v.get());
    Strs before = Contents(l);
    for (bool ascending : {true, false}) {
        l.Sort(ascending);
        Strs after = Contents(l);
        // Sorting both copies of the Show texts compares them as multisets, so any reordering
        // passes as long as nothing is lost or repeated.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
    l.Sort(true);
    // A NaN's difference with anything gives 1 both ways, so every NaN moves
    // all the way down in an ascending sort.
    EXPECT_EQ(Show(l.GetItem(0)), "r:nan");
}

TEST(DSList, FindIndexUsesTheToleranceAndNeverFindsIntegersOrMarks)
{
    CDS_List l;
    l.Add(Val::Int64(4).get());
    l.Add(Val::Marked(4, VALUE_FLAG_DSMAP).get());
    l.Add(Val(4.0 + 1e-9).get());
    // Only the real 4 + 1e-9 matches a real 4, within the tolerance. The integer and the marked
    // map value never match, even when asked for in their own kind.
    EXPECT_EQ(l.FindIndex(Val(4.0).get()), 2);
    EXPECT_EQ(l.FindIndex(Val::Int64(4).get()), -1);
    EXPECT_EQ(l.FindIndex(Val::Marked(4, VALUE_FLAG_DSMAP).get()), -1);
    EXPECT_EQ(l.FindIndex(Val("4").get()), -1);
}

TEST(DSList, ShuffleIsRepeatableFromTheSeed)
{
    KeepGlobal keep(g_RandomState);
    auto shuffled = [](int32_t seed) {
        CDS_List l;
        for (int i = 0; i < 20; ++i) l.Add(Val((double)i).get());
        Common_SeedRandom(seed);
        l.Shuffle();
        return Contents(l);
    };
    // Seed 7 run twice must repeat, and seed 8 must give a different order for these 20 items.
    Strs a = shuffled(7), b = shuffled(7), c = shuffled(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    Strs sorted = a;
    std::sort(sorted.begin(), sorted.end());
    Strs expected;
    for (int i = 0; i < 20; ++i) expected.push_back(Show(Val((double)i).get()));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    CDS_List empty;
    // Shuffling an empty list must simply return.
    empty.Shuffle();
}

} // namespace
