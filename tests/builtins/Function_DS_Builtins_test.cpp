// The ds_* built-ins called by name as scripts call them: lifecycles, the
// missing-structure report of every family, values in and out, text forms,
// grid regions, priority scans, map iteration and the release-mode switch.
#include "BuiltinCall.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/BaseHost.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"
#include "base/DS_Tables.h"
#include "builtins/Register.h"
#include "script/VM_Error.h"

namespace {

// Fixture for every test here: frees all structures before and after each test, so each family's
// ids start at 0 and nothing carries into the next test. TearDown also resets g_BaseHost to an
// empty value before the base fixture tears down.
class DSBuiltins : public BuiltinTest {
protected:
    // Order matters: the tables are emptied after the base setup and before the built-ins and host
    // are installed, so the first create of each family returns 0.
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // Empty tables, as a game starts with: the ids the tests expect.
        DS_FreeAll();
        InitDSFunctions();
        VM_InstallBaseHost();
    }
    void TearDown() override
    {
        DS_FreeAll();
        g_BaseHost = {};
        BuiltinTest::TearDown();
    }
    // True when the result has kind VALUE_UNDEFINED. Several built-ins answer "no value" this way
    // rather than with a real 0, and the tests tell the two apart.
    bool IsUndefined(const TestValue& v) { return SValue_Kind(&v.v) == VALUE_UNDEFINED; }
};

// The exact report text every family gives for an id that names no structure; Reported is checked
// against it.
const char* const kMissing = "Data structure with index does not exist.";

// The ds_* built-ins form one block of 128 records, starting at ds_set_precision and ending at
// ds_grid_sort. Because count minus the first index is 128, nothing is registered after the block.
// An argc of -1 marks the built-ins that take a varying number of values; ds_stack_push, for
// example, is called later with an id and three values.
TEST_F(DSBuiltins, RegistersEveryNameOnceInOrder)
{
    int32_t first = Code_Function_Find("ds_set_precision");
    ASSERT_GE(first, 0);
    EXPECT_EQ(std::string(g_BuiltinFunctions.records[first + 1].name), "ds_exists");
    EXPECT_EQ(std::string(g_BuiltinFunctions.records[first + 2].name), "ds_stack_create");
    EXPECT_EQ(std::string(g_BuiltinFunctions.records[first + 127].name), "ds_grid_sort");
    // 128 records from first to the end of the table means ds_grid_sort, at first + 127, is the
    // last record.
    EXPECT_EQ(g_BuiltinFunctions.count - first, 128);
    struct {
        const char* name;
        int32_t argc;
    } counts[] = {{"ds_stack_push", -1}, {"ds_queue_enqueue", -1}, {"ds_list_add", -1}, {"ds_map_create", 0},
                  {"ds_map_secure_save", 2}, {"ds_map_secure_load", 1}, {"ds_grid_set_grid_region", 8},
                  {"ds_priority_add", 3}};
    for (const auto& c : counts) {
        int32_t id = Code_Function_Find(c.name);
        ASSERT_GE(id, 0) << c.name;
        EXPECT_EQ(g_BuiltinFunctions.records[id].argc, c.argc) << c.name;
    }
}

// ---- lifecycle: create, exists, destroy -------------------------------------------------

struct Family {
    const char* create;
    const char* destroy;
    std::vector<TestValue> createArgs;
    // The kind number ds_exists takes as its second argument for this family: 1 for maps, 2 lists,
    // 3 stacks, 4 queues, 5 grids, 6 priority queues.
    double type;
    // Whether destroying an id whose structure was already destroyed goes unreported; ids past the
    // end of the table report in every family.
    bool quietOnEmptySlot;
};

// Each family has its own table, so every pass starts at id 0. Create 0, 1, 2, destroy 1, destroy
// it again, destroy 50, then create twice. The first of these creates refills freed slot 1. Slots
// 0 and 2 are still held, so the second create gets 3.
TEST_F(DSBuiltins, LifecycleOfEveryFamily)
{
    const Family families[] = {
        {"ds_stack_create", "ds_stack_destroy", {}, 3, false},
        {"ds_queue_create", "ds_queue_destroy", {}, 4, false},
        {"ds_list_create", "ds_list_destroy", {}, 2, true},
        {"ds_map_create", "ds_map_destroy", {}, 1, true},
        {"ds_priority_create", "ds_priority_destroy", {}, 6, false},
        {"ds_grid_create", "ds_grid_destroy", {R(2), R(2)}, 5, false},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.create);
        // Fresh ids count up from 0 with no gaps: 0, 1, 2.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Real(f.create, f.createArgs), i);
        EXPECT_EQ(Real("ds_exists", {R(1), R(f.type)}), 1);
        // A normal destroy of a live structure reports nothing, and ds_exists then answers 0 for
        // that id.
        Call(f.destroy, {R(1)});
        EXPECT_TRUE(NothingReported());
        EXPECT_EQ(Real("ds_exists", {R(1), R(f.type)}), 0);
        // A second destroy of the emptied id: only lists and maps stay quiet.
        Call(f.destroy, {R(1)});
        EXPECT_EQ(Reported(kMissing), !f.quietOnEmptySlot);
        // Outside the table every family reports.
        Call(f.destroy, {R(50)});
        EXPECT_TRUE(Reported(kMissing));
        // The freed slot is reused before the table grows.
        EXPECT_EQ(Real(f.create, f.createArgs), 1);
        EXPECT_EQ(Real(f.create, f.createArgs), 3);
    }
    // A kind number no family uses, here 7, answers 0 without a report.
    EXPECT_EQ(Real("ds_exists", {R(0), R(7)}), 0);
    EXPECT_TRUE(NothingReported());
}

// ---- the missing-structure report ----------------------------------------------------------

struct MissingCase {
    const char* name;
    std::vector<TestValue> args;
};

// Only structure 0 of each family exists, so each case names a missing id. The id can be first,
// the copy source or the copy target: both ds_stack_copy(0, 7) and ds_queue_copy(7, 0) report.
// Every result is checked to be a real 0, not undefined.
TEST_F(DSBuiltins, EveryFamilyReportsAMissingIdAndKeepsTheResultAsPreset)
{
    // Structures 0 of each kind exist; 7 names none, 0.6 rounds to 1 (none).
    Call("ds_stack_create", {});
    Call("ds_queue_create", {});
    Call("ds_list_create", {});
    Call("ds_map_create", {});
    Call("ds_priority_create", {});
    Call("ds_grid_create", {R(3), R(3)});
    const MissingCase cases[] = {
        {"ds_stack_size", {R(7)}},
        {"ds_stack_pop", {R(0.6)}},
        {"ds_stack_push", {R(7), R(1)}},
        {"ds_stack_push", {R(0)}}, // no value: reported although stack 0 exists
        {"ds_stack_copy", {R(0), R(7)}},
        {"ds_queue_dequeue", {R(7)}},
        {"ds_queue_copy", {R(7), R(0)}},
        {"ds_list_add", {R(7), R(1)}},
        {"ds_list_add", {R(0)}},
        {"ds_list_find_value", {R(7), R(0)}},
        {"ds_list_copy", {R(0), R(-1)}},
        {"ds_map_find_value", {R(7), S("k")}},
        {"ds_map_add", {R(7), S("k"), R(1)}},
        {"ds_map_add_list", {R(7), S("k"), R(0)}},
        {"ds_priority_find_min", {R(7)}},
        {"ds_priority_copy", {R(0), R(7)}},
        {"ds_grid_get", {R(7), R(0), R(0)}},
        {"ds_grid_set", {R(7), R(0), R(0), R(1)}},
        {"ds_grid_get_sum", {R(7), R(0), R(0), R(1), R(1)}},
        {"ds_grid_set_grid_region", {R(0), R(7), R(0), R(0), R(1), R(1), R(0), R(0)}},
        {"ds_grid_resize", {R(7), R(2), R(2)}},
        {"ds_stack_read", {R(7), S("")}},
    };
    for (const MissingCase& c : cases) {
        TestValue r = Call(c.name, c.args);
        EXPECT_TRUE(Reported(kMissing)) << c.name;
        // The kind is checked as well as the value, so an undefined result would fail here even if
        // its number read 0.
        EXPECT_EQ(r.v.kind, (uint32_t)VALUE_REAL) << c.name;
        EXPECT_EQ(r.v.val, 0.0) << c.name;
    }
    // The one result set before the check.
    EXPECT_EQ(Real("ds_map_set_pre", {R(7), S("k"), R(4)}), 4);
    EXPECT_TRUE(Reported(kMissing));
    // An empty enqueue is not an error.
    Call("ds_queue_enqueue", {R(0)});
    EXPECT_TRUE(NothingReported());
}

// Built-ins convert the id differently. ds_stack_push drops the fraction (1.9 gives 1), while
// ds_stack_size rounds (1.5 gives 2, -0.4 gives 0, -0.6 gives -1).
TEST_F(DSBuiltins, IdRoundingAndTruncation)
{
    for (int i = 0; i < 3; ++i) Call("ds_stack_create", {});
    Call("ds_stack_push", {R(1.9), R(42)}); // truncated: stack 1
    EXPECT_EQ(Real("ds_stack_size", {R(1)}), 1);
    EXPECT_EQ(Real("ds_stack_size", {R(1.5)}), 0); // rounded: stack 2
    // -0.4 rounds to stack 0, which exists and is empty, so this is 0 with no report.
    EXPECT_EQ(Real("ds_stack_size", {R(-0.4)}), 0);
    EXPECT_TRUE(NothingReported());
    // -0.6 rounds to -1, which no stack has.
    Real("ds_stack_size", {R(-0.6)});
    EXPECT_TRUE(Reported(kMissing));
}

// ---- stacks, queues, lists --------------------------------------------------------------

TEST_F(DSBuiltins, StackAndQueueOrder)
{
    Call("ds_stack_create", {});
    // Values are pushed left to right, so the last one, "three", ends on top.
    Call("ds_stack_push", {R(0), R(1), R(2), S("three")});
    EXPECT_EQ(Text("ds_stack_top", {R(0)}), "three");
    EXPECT_EQ(Text("ds_stack_pop", {R(0)}), "three");
    EXPECT_EQ(Real("ds_stack_pop", {R(0)}), 2);
    EXPECT_EQ(Real("ds_stack_pop", {R(0)}), 1);
    // Popping the fourth time finds the stack empty.
    EXPECT_EQ(Real("ds_stack_pop", {R(0)}), 0); // empty: real 0, not undefined
    EXPECT_EQ(Real("ds_stack_empty", {R(0)}), 1);

    Call("ds_queue_create", {});
    Call("ds_queue_enqueue", {R(0), R(1), R(2), R(3)});
    // Queues are first in, first out: head is the first value enqueued, tail the last.
    EXPECT_EQ(Real("ds_queue_head", {R(0)}), 1);
    EXPECT_EQ(Real("ds_queue_tail", {R(0)}), 3);
    EXPECT_EQ(Real("ds_queue_dequeue", {R(0)}), 1);
    EXPECT_EQ(Real("ds_queue_size", {R(0)}), 2);
    Call("ds_queue_clear", {R(0)});
    // After the clear, dequeue on the empty queue answers real 0, as stack pop does.
    EXPECT_EQ(Real("ds_queue_dequeue", {R(0)}), 0);
    EXPECT_TRUE(NothingReported());
}

// Reading outside 0..size-1 answers undefined. Positions 1.5 and 2.5 both reach "c" at 2, while 3
// would be undefined. That fits rounding half to even: 1.5 goes to 2 and 2.5 goes to 2.
TEST_F(DSBuiltins, ListPositions)
{
    Call("ds_list_create", {});
    Call("ds_list_add", {R(0), S("a"), S("b"), S("c")});
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {R(0), R(5)})));
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {R(0), R(-1)})));
    EXPECT_EQ(Text("ds_list_find_value", {R(0), R(1.5)}), "c");
    EXPECT_EQ(Text("ds_list_find_value", {R(0), R(2.5)}), "c");
    EXPECT_EQ(Real("ds_list_find_index", {R(0.9), S("b")}), 1); // id truncated
    EXPECT_EQ(Real("ds_list_find_index", {R(0), S("z")}), -1);

    // Positions outside the list change nothing.
    Call("ds_list_insert", {R(0), R(4), S("x")});
    Call("ds_list_insert", {R(0), R(-1), S("x")});
    Call("ds_list_replace", {R(0), R(3), S("x")});
    Call("ds_list_delete", {R(0), R(3)});
    Call("ds_list_set", {R(0), R(-1), S("x")});
    EXPECT_EQ(Real("ds_list_size", {R(0)}), 3);
    Call("ds_list_insert", {R(0), R(3), S("d")}); // = size: appends
    // Traced: a b c d, then insert z at 0 gives z a b c d, delete at 1 gives z b c d, replace at 1
    // gives z B c d, read back as "zBcd".
    Call("ds_list_insert", {R(0), R(0), S("z")});
    Call("ds_list_delete", {R(0), R(1)});
    Call("ds_list_replace", {R(0), R(1), S("B")});
    std::string joined;
    for (int i = 0; i < 4; ++i) joined += Text("ds_list_find_value", {R(0), R(i)});
    EXPECT_EQ(joined, "zBcd");
    EXPECT_TRUE(NothingReported());
}

TEST_F(DSBuiltins, ListSetExtendsAndPrePost)
{
    Call("ds_list_create", {});
    // Setting past the end grows the list. On an empty list, position 4 makes it 5 long.
    Call("ds_list_set", {R(0), R(4), R(9)});
    EXPECT_EQ(Real("ds_list_size", {R(0)}), 5);
    Call("ds_list_create", {});
    Call("ds_list_add", {R(1), S("a")});
    // set_post answers the value before the write and set_pre the value after; both write.
    EXPECT_EQ(Text("ds_list_set_post", {R(1), R(0), S("b")}), "a");
    EXPECT_EQ(Text("ds_list_set_pre", {R(1), R(0), S("c")}), "c");
    EXPECT_EQ(Text("ds_list_find_value", {R(1), R(0)}), "c");
}

// Each case sorts a fresh list of 2, 3, 1. The direction argument counts as ascending from 0.5 up
// and descending below it, so 0.5 sorts up and 0.49 down.
TEST_F(DSBuiltins, ListSortDirections)
{
    struct {
        double ascending;
        const char* order;
    } cases[] = {{1, "123"}, {0.5, "123"}, {0.49, "321"}, {0, "321"}};
    for (const auto& c : cases) {
        // Lists are never destroyed here, so l runs 0, 1, 2, 3 across the cases.
        int32_t l = (int32_t)Real("ds_list_create", {});
        Call("ds_list_add", {R(l), R(2), R(3), R(1)});
        Call("ds_list_sort", {R(l), R(c.ascending)});
        std::string got;
        for (int i = 0; i < 3; ++i) got += std::to_string((int)Real("ds_list_find_value", {R(l), R(i)}));
        EXPECT_EQ(got, c.order) << c.ascending;
    }
}

// List 0 holds the value 0, the id of map 0. Marking it as a map makes the list own that map, so
// destroying the list also removes map 0; ds_exists(0, 1) checks map 0.
TEST_F(DSBuiltins, ListMarksOwnNestedStructures)
{
    Call("ds_list_create", {});               // 0: holder
    Call("ds_map_create", {});                // map 0: nested
    Call("ds_list_add", {R(0), R(0)});
    TestValue copy = Call("ds_list_mark_as_map", {R(0), R(0)});
    EXPECT_EQ(copy.v.kind, (uint32_t)VALUE_REAL); // result carries no mark
    // The flag lives only on the stored item: it reads real with VALUE_FLAG_DSMAP added, while the
    // mark's result and find_value both give a plain real.
    EXPECT_EQ(g_DSLists.slots[0]->GetItem(0)->kind, VALUE_REAL | VALUE_FLAG_DSMAP);
    EXPECT_EQ(Call("ds_list_find_value", {R(0), R(0)}).v.kind, (uint32_t)VALUE_REAL);
    // Marking a position outside the list answers undefined.
    EXPECT_TRUE(IsUndefined(Call("ds_list_mark_as_list", {R(0), R(3)})));
    Call("ds_list_destroy", {R(0)});
    EXPECT_EQ(Real("ds_exists", {R(0), R(1)}), 0);
    EXPECT_TRUE(NothingReported());
}

// ---- maps --------------------------------------------------------------------------------

TEST_F(DSBuiltins, MapAddSetReplace)
{
    // add only inserts a new key, answering 1, and answers 0 without overwriting an existing key.
    // replace answers whether the key existed, but stores the value either way, which is why "n"
    // exists afterwards. set_post answers the old value, 0 when absent; set_pre answers the new
    // one. After "n" is deleted, "k" and "new" remain, so the size is 2.
    Call("ds_map_create", {});
    EXPECT_EQ(Real("ds_map_add", {R(0), S("k"), R(1)}), 1);
    EXPECT_EQ(Real("ds_map_add", {R(0), S("k"), R(2)}), 0);
    EXPECT_EQ(Real("ds_map_find_value", {R(0), S("k")}), 1);
    EXPECT_EQ(Real("ds_map_replace", {R(0), S("k"), R(2)}), 1);
    EXPECT_EQ(Real("ds_map_replace", {R(0), S("n"), R(3)}), 0);
    EXPECT_EQ(Real("ds_map_set_post", {R(0), S("new"), R(5)}), 0);
    EXPECT_EQ(Real("ds_map_set_post", {R(0), S("new"), R(6)}), 5);
    EXPECT_EQ(Real("ds_map_set_pre", {R(0), S("new"), R(7)}), 7);
    EXPECT_EQ(Real("ds_map_find_value", {R(0), S("new")}), 7);
    EXPECT_EQ(Real("ds_map_exists", {R(0), S("n")}), 1);
    Call("ds_map_delete", {R(0), S("n")});
    EXPECT_EQ(Real("ds_map_exists", {R(0), S("n")}), 0);
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_value", {R(0), S("n")})));
    EXPECT_EQ(Real("ds_map_size", {R(0)}), 2);
    EXPECT_TRUE(NothingReported());
}

// Lists 0 to 2 exist. Each case uses its own key, k0 to k6, so an accepted value from one case
// cannot hide a refusal in another. A refusal reports, answers 0 and stores no key.
TEST_F(DSBuiltins, MapNestedValueChecks)
{
    Call("ds_map_create", {}); // holder 0
    for (int i = 0; i < 3; ++i) Call("ds_list_create", {});
    TestValue marked;
    // A real 1 that already carries the list flag is refused, though list 1 exists.
    marked.v = SValue_Real(1);
    marked.v.kind = VALUE_REAL | VALUE_FLAG_DSLIST;
    struct {
        const char* name;
        TestValue value;
        const char* refusal; // null: accepted
    } cases[] = {
        {"ds_map_add_list", R(2.9), nullptr},
        {"ds_map_add_list", R(3.0), "Invalid list index for value"},
        {"ds_map_add_list", R(-1), "Invalid list index for value"},
        {"ds_map_add_list", S("0"), "Invalid list index for value"},
        {"ds_map_add_list", marked, "Invalid list index for value"},
        {"ds_map_add_map", R(0), nullptr},
        {"ds_map_add_map", R(1), "Invalid map index for value"},
    };
    int key = 0;
    for (auto& c : cases) {
        std::string k = std::string("k") + std::to_string(key++);
        double r = Real(c.name, {R(0), S(k.c_str()), c.value});
        if (c.refusal) {
            EXPECT_TRUE(Reported(c.refusal)) << k;
            EXPECT_EQ(r, 0) << k;
            EXPECT_EQ(Real("ds_map_exists", {R(0), S(k.c_str())}), 0) << k;
        } else {
            EXPECT_TRUE(NothingReported()) << k;
            EXPECT_EQ(r, 1) << k;
        }
    }
    // The stored value keeps its fraction, 2.9, and gains the list flag.
    TestValue k0 = S("k0");
    const SMapEntry* e = g_DSMaps.slots[0]->Find(&k0.v);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_Value.kind, VALUE_REAL | VALUE_FLAG_DSLIST);
    EXPECT_EQ(e->m_Value.val, 2.9);
}

// Map 0 holds map 1, under "m", and list 0. Map 2 was added and then its key deleted. Destroying
// map 0 takes map 1 and list 0 with it, but map 2 survives.
TEST_F(DSBuiltins, MapOwnsNestedStructuresUntilDeleted)
{
    Call("ds_map_create", {}); // 0 holder
    Call("ds_map_create", {}); // 1
    Call("ds_map_create", {}); // 2
    Call("ds_list_create", {}); // list 0
    // replace_map on an absent key answers 0 but still stores map 1 under "m", which is why map 1
    // goes with its holder.
    EXPECT_EQ(Real("ds_map_replace_map", {R(0), S("m"), R(1)}), 0);
    // Map 9 does not exist: this reports and answers 0.
    EXPECT_EQ(Real("ds_map_replace_map", {R(0), S("x"), R(9)}), 0);
    EXPECT_TRUE(Reported("Invalid map index for value"));
    Call("ds_map_add_map", {R(0), S("kept"), R(2)});
    Call("ds_map_add_list", {R(0), S("l"), R(0)});
    Call("ds_map_delete", {R(0), S("kept")}); // map 2 survives the delete
    Call("ds_map_destroy", {R(0)});
    EXPECT_EQ(Real("ds_exists", {R(1), R(1)}), 0);
    EXPECT_EQ(Real("ds_exists", {R(0), R(2)}), 0);
    EXPECT_EQ(Real("ds_exists", {R(2), R(1)}), 1);
    Call("ds_list_destroy", {R(0)}); // already gone with its holder: quiet
    EXPECT_TRUE(NothingReported());
}

// Walks 40 text keys and one real key forward and back. Forward order must visit buckets in
// non-decreasing order; DS_MapKeyHash masked with DS_MAP_DEFAULT_BUCKETS - 1 gives the bucket the
// test compares. Real keys are rendered as "#" plus their integer so both kinds fit in one string
// list.
TEST_F(DSBuiltins, MapIterationFollowsBucketsThenInsertion)
{
    Call("ds_map_create", {});
    // An empty map has no first or last key: both answer undefined.
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_first", {R(0)})));
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_last", {R(0)})));
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("key" + std::to_string(i * 7));
    for (const auto& k : keys) Call("ds_map_add", {R(0), S(k.c_str()), R(1)});
    Call("ds_map_add", {R(0), R(12), R(1)}); // a real key too

    std::vector<std::string> forward;
    std::vector<uint32_t> buckets;
    TestValue k = Call("ds_map_find_first", {R(0)});
    while (!IsUndefined(k)) {
        forward.push_back(SValue_IsString(&k.v) ? k.v.str : std::string("#") + std::to_string((int)k.v.val));
        buckets.push_back(DS_MapKeyHash(&k.v) & (DS_MAP_DEFAULT_BUCKETS - 1));
        k = Call("ds_map_find_next", {R(0), k});
    }
    // Every key is visited exactly once: 40 text keys plus the real key 12.
    ASSERT_EQ(forward.size(), keys.size() + 1);
    for (size_t i = 1; i < buckets.size(); ++i) EXPECT_LE(buckets[i - 1], buckets[i]);
    TestValue last = Call("ds_map_find_last", {R(0)});
    EXPECT_EQ(SValue_IsString(&last.v) ? last.v.str : std::string("#") + std::to_string((int)last.v.val), forward.back());

    // Backwards from the last key gives the same keys reversed.
    std::vector<std::string> backward;
    k = Call("ds_map_find_last", {R(0)});
    while (!IsUndefined(k)) {
        backward.push_back(SValue_IsString(&k.v) ? k.v.str : std::string("#") + std::to_string((int)k.v.val));
        k = Call("ds_map_find_previous", {R(0), k});
    }
    std::vector<std::string> reversed(forward.rbegin(), forward.rend());
    EXPECT_EQ(backward, reversed);
    // Asking for the key after one that is not in the map answers undefined rather than reporting.
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_next", {R(0), S("absent")})));
    EXPECT_TRUE(NothingReported());
}

// ---- text forms ----------------------------------------------------------------------------

struct TextFormCase {
    const char* family; // "stack", ...
    const char* fill;   // the add built-in
    std::vector<TestValue> createArgs;
};

// For each family, structure a is filled, written to text and read into b. Writing b must give the
// same text. Every family's ids are 0 and 1, since tables are per family. The grid is 3 wide and 2
// high. The map has no add built-in in the table, so it is filled directly below.
TEST_F(DSBuiltins, WriteReadRoundTripsAndRefusesOtherKinds)
{
    const TextFormCase cases[] = {
        {"stack", "ds_stack_push", {}},
        {"queue", "ds_queue_enqueue", {}},
        {"list", "ds_list_add", {}},
        {"map", nullptr, {}},
        {"priority", "ds_priority_add", {}},
        {"grid", "ds_grid_set", {R(3), R(2)}},
    };
    std::vector<std::string> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        std::string create = std::string("ds_") + c.family + "_create";
        std::string write = std::string("ds_") + c.family + "_write";
        std::string read = std::string("ds_") + c.family + "_read";
        std::string size = std::string("ds_") + c.family + (std::string(c.family) == "grid" ? "_width" : "_size");
        int32_t a = (int32_t)Real(create.c_str(), c.createArgs);
        int32_t b = (int32_t)Real(create.c_str(), c.createArgs);
        std::string fam = c.family;
        if (fam == "map") {
            Call("ds_map_add", {R(a), S("name"), S("value \"q\"")});
            Call("ds_map_add", {R(a), R(2.5), R(-7)});
        } else if (fam == "priority") {
            Call(c.fill, {R(a), S("x"), R(3)});
            Call(c.fill, {R(a), R(1.25), R(1)});
        } else if (fam == "grid") {
            Call(c.fill, {R(a), R(2), R(1), S("cell")});
            Call(c.fill, {R(a), R(0), R(0), R(0.125)});
        } else {
            // Three values of mixed kinds, including an empty text, go into stack, queue and list
            // alike.
            Call(c.fill, {R(a), S("one"), R(2.75), S("")});
        }
        std::string text = Text(write.c_str(), {R(a)});
        Call(read.c_str(), {R(b), S(text.c_str())});
        EXPECT_EQ(Text(write.c_str(), {R(b)}), text);
        written.push_back(text);
        EXPECT_TRUE(NothingReported());
    }
    // A text of another kind leaves every structure (but the map, whose
    // reader takes any text) as it was; a real instead of a text changes nothing.
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string fam = cases[i].family;
        if (fam == "map") continue;
        std::string write = "ds_" + fam + "_write", read = "ds_" + fam + "_read";
        // The text of the next family in the table is used, or of the one after when the next is
        // the map's. For example, the list (index 2) is fed the priority text (index 4).
        const std::string& other = written[(i + 1) % std::size(cases)] == written[3] ? written[(i + 2) % std::size(cases)]
                                                                                   : written[(i + 1) % std::size(cases)];
        Call(read.c_str(), {R(1), S(other.c_str())});
        EXPECT_EQ(Text(write.c_str(), {R(1)}), written[i]) << fam;
        Call(read.c_str(), {R(1), R(5)});
        EXPECT_EQ(Text(write.c_str(), {R(1)}), written[i]) << fam;
        // Clears whatever the refused reads logged, so the next family starts from an empty log.
        m_Log.text.clear();
    }
}

// ---- priority queues -----------------------------------------------------------------------

TEST_F(DSBuiltins, PriorityEqualPrioritiesFirstStoredWins)
{
    // On an empty priority queue, delete_min answers 0, but the find built-ins answer undefined.
    Call("ds_priority_create", {});
    EXPECT_EQ(Real("ds_priority_delete_min", {R(0)}), 0);
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_min", {R(0)})));
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_max", {R(0)})));
    Call("ds_priority_add", {R(0), S("first"), R(2)});
    Call("ds_priority_add", {R(0), S("second"), R(1)});
    Call("ds_priority_add", {R(0), S("third"), R(1)});
    Call("ds_priority_add", {R(0), S("fourth"), R(2)});
    // Priorities are 2, 1, 1, 2. Among equals the first stored wins: "second" before "third" for
    // the minimum, and "first" before "fourth" for the maximum.
    EXPECT_EQ(Text("ds_priority_find_min", {R(0)}), "second");
    EXPECT_EQ(Text("ds_priority_find_max", {R(0)}), "first");
    EXPECT_EQ(Real("ds_priority_find_priority", {R(0), S("third")}), 1);
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_priority", {R(0), S("none")})));
    // Changing the priority of a value not in the queue changes nothing; the size stays 4.
    Call("ds_priority_change_priority", {R(0), S("none"), R(9)});
    EXPECT_EQ(Real("ds_priority_size", {R(0)}), 4);
    Call("ds_priority_change_priority", {R(0), S("third"), R(5)});
    EXPECT_EQ(Text("ds_priority_delete_max", {R(0)}), "third");
    EXPECT_EQ(Text("ds_priority_delete_min", {R(0)}), "second");
    Call("ds_priority_delete_value", {R(0), S("first")});
    // After "third" (now 5), "second" and "first" leave, only "fourth" remains.
    EXPECT_EQ(Text("ds_priority_find_min", {R(0)}), "fourth");
    EXPECT_TRUE(NothingReported());
}

// ---- grids ---------------------------------------------------------------------------------

TEST_F(DSBuiltins, GridCellBounds)
{
    // On a 10 by 10 grid, writing at x 10 is out of bounds. The write logs a message naming the
    // grid, the cell and the size, but raises no report. Out-of-bounds reads answer 0 and log
    // nothing.
    Call("ds_grid_create", {R(10), R(10)});
    Call("ds_grid_set", {R(0), R(10), R(0), R(5)});
    EXPECT_NE(m_Log.text.find("Grid 0, index out of bounds writing [10,0] - size is [10,10]\n"), std::string::npos);
    EXPECT_TRUE(NothingReported());
    // The sum over the whole grid is 0, so the refused write stored nothing anywhere.
    EXPECT_EQ(Real("ds_grid_get_sum", {R(0), R(0), R(0), R(9), R(9)}), 0);
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(10), R(0)}), 0);
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(0), R(-1)}), 0);
    EXPECT_EQ(m_Log.text, "");
    EXPECT_EQ(Real("ds_grid_set_post", {R(0), R(1), R(1), R(7)}), 0);
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(1), R(1)}), 7);
    EXPECT_EQ(Real("ds_grid_set_pre", {R(0), R(1), R(1), R(8)}), 8);
    // Traced on cell (1,1): set_post 7 answers 0; set_pre 8 answers 8; set_post 9 answers 8. The
    // cell then holds 9, add 1 makes 10, and multiply 2 makes 20.
    EXPECT_EQ(Real("ds_grid_set_post", {R(0), R(1), R(1), R(9)}), 8);
    Call("ds_grid_add", {R(0), R(1), R(1), R(1)});
    Call("ds_grid_multiply", {R(0), R(1), R(1), R(2)});
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(1.5), R(0.5)}), 0); // (2, 0)
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(1), R(1)}), 20);
    // ds_grid_add refuses out-of-bounds cells with the same log message as ds_grid_set.
    Call("ds_grid_add", {R(0), R(-1), R(3), R(1)});
    EXPECT_NE(m_Log.text.find("Grid 0, index out of bounds writing [-1,3] - size is [10,10]\n"), std::string::npos);
}

// One region operation applied to a fresh 4 by 3 grid of zeros, with the whole-grid sum expected
// afterwards.
struct RegionCase {
    const char* what;
    std::vector<TestValue> op; // the op's arguments after the id
    const char* opName;
    double sum; // ds_grid_get_sum over the whole 4 x 3 grid afterwards
};

// Traced sums: the 2 by 2 inside square of 1s gives 4, however its corners are ordered.
// Overhanging every side clips to all 12 cells. In the add case, x clips to 3 and y to 0..2: 3
// cells of 2, which is 6. A disk of radius 1 at (0,0) covers (0,0), (1,0) and (0,1) but not (1,1),
// giving 3. None of these may log.
TEST_F(DSBuiltins, GridRegionsClipToTheGrid)
{
    const RegionCase cases[] = {
        {"inside", {R(1), R(1), R(2), R(2), R(1)}, "ds_grid_set_region", 4},
        {"corners swapped", {R(2), R(2), R(1), R(1), R(1)}, "ds_grid_set_region", 4},
        {"overhangs every side", {R(-5), R(-5), R(50), R(50), R(1)}, "ds_grid_set_region", 12},
        {"entirely outside", {R(5), R(0), R(9), R(2), R(1)}, "ds_grid_set_region", 0},
        {"rounded corners", {R(0.5), R(0.5), R(1.5), R(0.4), R(1)}, "ds_grid_set_region", 3}, // x 0..2, y 0
        {"add overhang", {R(3), R(-1), R(10), R(10), R(2)}, "ds_grid_add_region", 6},
        {"disk at a corner", {R(0), R(0), R(1), R(1)}, "ds_grid_set_disk", 3},
        {"disk outside", {R(-9), R(-9), R(1), R(1)}, "ds_grid_set_disk", 0},
    };
    for (const auto& c : cases) {
        int32_t g = (int32_t)Real("ds_grid_create", {R(4), R(3)});
        std::vector<TestValue> args = {R(g)};
        for (const auto& a : c.op) args.push_back(a);
        Call(c.opName, args);
        EXPECT_EQ(Real("ds_grid_get_sum", {R(g), R(0), R(0), R(3), R(2)}), c.sum) << c.what;
        EXPECT_EQ(m_Log.text, "") << c.what;
        // Destroying each grid lets the next case reuse its id.
        Call("ds_grid_destroy", {R(g)});
    }
    // Queries over regions that overhang or miss the grid.
    Call("ds_grid_create", {R(4), R(3)});
    Call("ds_grid_set", {R(0), R(3), R(2), R(5)});
    Call("ds_grid_set", {R(0), R(0), R(0), R(-2)});
    // The grid holds 5 at (3,2) and -2 at (0,0). Regions clip to the grid whichever way their
    // corners run, so max and min see the whole grid.
    EXPECT_EQ(Real("ds_grid_get_max", {R(0), R(-10), R(-10), R(10), R(10)}), 5);
    EXPECT_EQ(Real("ds_grid_get_min", {R(0), R(10), R(10), R(-10), R(-10)}), -2);
    // The region (2,2)-(9,9) clips to x 2..3, y 2, and finds the 5 at x 3, y 2.
    EXPECT_EQ(Real("ds_grid_value_exists", {R(0), R(2), R(2), R(9), R(9), R(5)}), 1);
    EXPECT_EQ(Real("ds_grid_value_x", {R(0), R(2), R(2), R(9), R(9), R(5)}), 3);
    EXPECT_EQ(Real("ds_grid_value_y", {R(0), R(2), R(2), R(9), R(9), R(5)}), 2);
    EXPECT_EQ(Real("ds_grid_value_exists", {R(0), R(0), R(0), R(2), R(1), R(5)}), 0);
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {R(0), R(3), R(2), R(0.5), R(5)}), 1);
    // A radius of 0.5 at (0,0) covers only that cell, so the sum is its -2.
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {R(0), R(0), R(0), R(0.5)}), -2);
}

TEST_F(DSBuiltins, GridRegionFromAnotherGrid)
{
    Call("ds_grid_create", {R(3), R(3)}); // 0: target
    Call("ds_grid_create", {R(3), R(3)}); // 1: source
    // Source grid 1 becomes all 1s, 9 cells.
    Call("ds_grid_set_region", {R(1), R(0), R(0), R(2), R(2), R(1)});
    // Source rectangle overhanging the source, placed overhanging the target.
    Call("ds_grid_set_grid_region", {R(0), R(1), R(-1), R(-1), R(1), R(1), R(1), R(1)});
    // Four cells received 1 from the clipped copy. (0,0) later reads 1 and (2,2) reads 2, so the
    // copy reached (2,2) but not (0,0).
    EXPECT_EQ(Real("ds_grid_get_sum", {R(0), R(0), R(0), R(2), R(2)}), 4);
    Call("ds_grid_add_grid_region", {R(0), R(1), R(0), R(0), R(2), R(2), R(0), R(0)});
    // Adding all of grid 1 at (0,0) adds 9 more: 4 + 9 = 13.
    EXPECT_EQ(Real("ds_grid_get_sum", {R(0), R(0), R(0), R(2), R(2)}), 13);
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(0), R(0)}), 1);
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(2), R(2)}), 2);
    // A grid onto itself: the cell times itself.
    Call("ds_grid_multiply_grid_region", {R(0), R(0), R(2), R(2), R(2), R(2), R(2), R(2)});
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(2), R(2)}), 4);
    EXPECT_EQ(m_Log.text, "");
}

TEST_F(DSBuiltins, GridResizeAndSort)
{
    Call("ds_grid_create", {R(2), R(3)});
    // Column 0 holds 0, 9, 2 from top to bottom.
    for (int y = 0; y < 3; ++y) Call("ds_grid_set", {R(0), R(0), R(y), R(y == 1 ? 9 : y)});
    // Unlike ds_list_sort, where 0.5 sorted ascending, 0.5 here sorts descending: 9 on top, 0 at
    // the bottom.
    Call("ds_grid_sort", {R(0), R(0), R(0.5)}); // 0.5: descending
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(0), R(0)}), 9);
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(0), R(2)}), 0);
    Call("ds_grid_sort", {R(0), R(0), S("1")}); // not three plain reals: nothing
    Call("ds_grid_sort", {R(0.9), R(0), R(1)}); // id truncated to 0: ascending
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(0), R(0)}), 0);
    EXPECT_TRUE(NothingReported());

    // Resizing to 4 by 1 changes both dimensions reported by width and height.
    Call("ds_grid_resize", {R(0), R(4), R(1)});
    EXPECT_EQ(Real("ds_grid_width", {R(0)}), 4);
    EXPECT_EQ(Real("ds_grid_height", {R(0)}), 1);
    Call("ds_grid_resize", {R(0), R(0.3), R(5)}); // passes the test, width 0
    EXPECT_EQ(Real("ds_grid_width", {R(0)}), 0);
    EXPECT_TRUE(NothingReported());
    // A width of exactly 0 is refused with its own report.
    Call("ds_grid_resize", {R(0), R(0), R(5)});
    EXPECT_TRUE(Reported("Error: Can not resize a grid with a dimension of 0"));
    EXPECT_EQ(Real("ds_grid_height", {R(0)}), 5);
}

// With the checks switched off, writes outside the grid or to a missing grid id are dropped, and
// reads of either answer 0. Neither logs nor reports. Values of any kind still go in and out
// normally.
TEST_F(DSBuiltins, ReleaseModeSkipsChecksButNeverLeavesTheGrid)
{
    Call("ds_grid_create", {R(2), R(2)});
    DS_SelectGridAccessors(false);
    Call("ds_grid_set", {R(0), R(5), R(5), R(1)});
    Call("ds_grid_set", {R(9), R(0), R(0), R(1)});
    EXPECT_EQ(Real("ds_grid_get", {R(9), R(0), R(0)}), 0);
    EXPECT_EQ(Real("ds_grid_get", {R(0), R(-1), R(0)}), 0);
    EXPECT_EQ(m_Log.text, ""); // no message, no report
    Call("ds_grid_set", {R(0), R(1), R(1), S("v")});
    EXPECT_EQ(Text("ds_grid_get", {R(0), R(1), R(1)}), "v");
    // With the checks switched back on, a missing grid id reports again.
    DS_SelectGridAccessors(true);
    Call("ds_grid_set", {R(9), R(0), R(0), R(1)});
    EXPECT_TRUE(Reported(kMissing));
}

} // namespace
