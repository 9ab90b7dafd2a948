// Data structures from source text, end to end: a game whose scripts fill
// lists, maps, grids, stacks, queues and priority queues, copy them through
// their text forms, nest them and print what they find.
#include "GameBuilder.h"

#include "script/VM_Error.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

// Each row builds one game; its list holds every line the game prints, in order, including the
// runner's error line for an out-of-range grid write.
const GameCase kGames[] = {
    {"ListsMapsAndGrids",
     [](GameBuilder& b) {
         // In the create event the list goes from sword, shield, potion to sword, bow, shield,
         // potion after the insert. Deleting index 2 leaves sword, bow, potion, so the size is 3,
         // index 1 is bow and potion is found at 2. Sorting ascending gives bow, potion, sword.
         int o = b.Object("obj_inventory");
         // The object keeps its list in an instance variable between events.
         b.On(o, EVENT_CREATE, 0, R"(
items = ds_list_create();
ds_list_add(items, "sword", "shield", "potion");
ds_list_insert(items, 1, "bow");
ds_list_delete(items, 2);
show_debug_message("items " + string(ds_list_size(items)) + " " + ds_list_find_value(items, 1) + " " + string(ds_list_find_index(items, "potion")));
ds_list_sort(items, true);
s = "";
for (i = 0; i < ds_list_size(items); i += 1) s += ds_list_find_value(items, i) + ",";
show_debug_message("sorted " + s);
)");
         // The room code reads obj_inventory.items, and the expected lines put the create event's
         // output first. The region (-2, -2)-(1, 1) is clipped to four cells of 2, which is 8. The
         // radius-1 disk at (3, 2) adds 10 to (2, 2), (3, 1) and (3, 2), giving a sum of 38. The
         // write at (4, 0) prints an error and the game goes on. A read at (9, 9) gives 0.
         // ds_map_add on an existing key returns 0, which is why the copy holds 7.
         int r = b.Room("rm", R"(
m = ds_map_create();
ds_map_add(m, "gold", 120);
ds_map_add(m, "name", "hero");
ds_map_add_list(m, "items", obj_inventory.items);
show_debug_message("map " + string(ds_map_size(m)) + " " + ds_map_find_value(m, "name") + " " + string(ds_map_find_value(m, "gold")));
show_debug_message("add again " + string(ds_map_add(m, "gold", 5)) + " replace " + string(ds_map_replace(m, "gold", 7)));
copy = ds_map_create();
ds_map_read(copy, ds_map_write(m));
show_debug_message("copy gold " + string(ds_map_find_value(copy, "gold")) + " missing " + string(is_undefined(ds_map_find_value(copy, "none"))));
n = 0;
k = ds_map_find_first(m);
while (!is_undefined(k)) { n += 1; k = ds_map_find_next(m, k); }
show_debug_message("walked " + string(n));

g = ds_grid_create(4, 3);
ds_grid_set_region(g, -2, -2, 1, 1, 2);
ds_grid_add_disk(g, 3, 2, 1, 10);
ds_grid_set(g, 4, 0, 99);
show_debug_message("grid sum " + string(ds_grid_get_sum(g, 0, 0, 3, 2)) + " max " + string(ds_grid_get_max(g, 0, 0, 3, 2)) + " at " + string(ds_grid_value_x(g, 0, 0, 3, 2, 10)) + "," + string(ds_grid_value_y(g, 0, 0, 3, 2, 10)) + " outside " + string(ds_grid_get(g, 9, 9)));
g2 = ds_grid_create(1, 1);
ds_grid_read(g2, ds_grid_write(g));
show_debug_message("grid copy " + string(ds_grid_width(g2)) + "x" + string(ds_grid_height(g2)) + " " + string(ds_grid_get(g2, 1, 1)));

st = ds_stack_create();
ds_stack_push(st, 1, 2, 3);
q = ds_queue_create();
ds_queue_enqueue(q, "a", "b");
p = ds_priority_create();
ds_priority_add(p, "low", 1);
ds_priority_add(p, "high", 5);
ds_priority_add(p, "also low", 1);
show_debug_message("pop " + string(ds_stack_pop(st)) + " head " + ds_queue_head(q) + " min " + ds_priority_delete_min(p) + " max " + ds_priority_find_max(p));

ds_map_destroy(m);
show_debug_message("nested list gone " + string(!ds_exists(obj_inventory.items, ds_type_list)) + " copy kept " + string(ds_exists(copy, ds_type_map)));
)");
         // Placing the inventory instance is what runs its create event and makes
         // obj_inventory.items readable in the room code.
         b.Place(r, o);
     },
     {"items 3 bow 2", "sorted bow,potion,sword,", "map 3 hero 120", "add again 0 replace 1", "copy gold 7 missing 1",
      "walked 3", "Grid 0, index out of bounds writing [4,0] - size is [4,3]",
      "grid sum 38 max 10 at 2,2 outside 0", "grid copy 4x3 2", "pop 3 head a min low max high",
      "nested list gone 1 copy kept 1"}},
    // 64-bit integers as ids, positions, sizes, radii and flags: the
    // numbers they hold, not the bytes of their payload read as a real.
    {"IntegerArguments",
     [](GameBuilder& b) {
         // Each int64 argument must act as the number it holds. Sorted ascending, 30, 10, 20
         // becomes 10, 20, 30, so index 2 is 30. A radius-0 disk at (2, 1) sums that one cell: 7.
         b.Room("rm", R"(
first = ds_list_create();
l = ds_list_create();
ds_list_add(l, 30, 10, 20);
ds_list_sort(l, int64(1));
show_debug_message("list " + string(ds_list_size(int64(l))) + " " + string(ds_list_find_value(l, int64(2))) + " exists " + string(ds_exists(int64(l), int64(ds_type_list))));
g = ds_grid_create(int64(3), int64(2));
ds_grid_set(g, int64(2), int64(1), 7);
show_debug_message("grid " + string(ds_grid_width(g)) + "x" + string(ds_grid_height(g)) + " " + string(ds_grid_get(int64(g), 2, 1)) + " disk " + string(ds_grid_get_disk_sum(g, int64(2), int64(1), int64(0))));
st = ds_stack_create();
st2 = ds_stack_create();
ds_stack_push(st2, "top");
show_debug_message("stack " + ds_stack_top(int64(st2)));
)");
     },
     {"list 3 30 exists 1", "grid 3x2 7 disk 7", "stack top"}},
};

class DataStructures : public ::testing::TestWithParam<GameCase> {};
TEST_P(DataStructures, PrintsInOrder) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(DS, DataStructures, ::testing::ValuesIn(kGames), CaseName);

// An id or an index that is not a number ends the game with the argument
// report naming the built-in and the argument; nothing after it runs.
struct WrongKindCase {
    // Used as the generated test's name.
    const char* name;
    // Source placed between the "before" and "after" prints of the room code.
    const char* call;
    // The report line expected after the fatal-error header.
    const char* message;
};

class WrongKinds : public ::testing::TestWithParam<WrongKindCase> {};
TEST_P(WrongKinds, EndTheGameWithTheArgumentReport)
{
    const WrongKindCase& c = GetParam();
    GameBuilder b;
    // The call sits between two prints, so the output shows both that the code reached it and that
    // nothing after it ran.
    b.Room("rm", std::string("show_debug_message(\"before\");\n") + c.call + "\nshow_debug_message(\"after\");");
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    // Only the low eight bits of VM_ERROR_EXIT_CODE are compared, since those are what the exit
    // status carries.
    EXPECT_EQ(out.exitCode, VM_ERROR_EXIT_CODE & 0xFF) << out.output << out.err;
    size_t before = out.output.find("before\n");
    // The search for the header starts at the "before" line, so the report must come after it; if
    // "before" is missing, this search fails too.
    size_t message = out.output.find(std::string("FATAL ERROR in\n"), before);
    EXPECT_NE(before, std::string::npos) << out.output;
    // The report line must follow three newlines after the header and end its own line.
    EXPECT_NE(out.output.find(std::string("\n\n\n") + c.message + "\n", message), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("after\n"), std::string::npos) << out.output;
}
// Each case is named after its name field instead of a number.
INSTANTIATE_TEST_SUITE_P(
    DS, WrongKinds,
    ::testing::Values(WrongKindCase{"ListIdText", R"(ds_list_size("fwl_list");)",
                                    "ds_list_size argument 1 incorrect type expecting a Number"},
                      WrongKindCase{"GridIndexUndefined", "ds_grid_get(ds_grid_create(2, 2), 0, undefined);",
                                    "ds_grid_get argument 3 incorrect type expecting a Number"},
                      WrongKindCase{"MapIdArray", "arr[0] = 1; ds_map_add(arr, \"k\", 1);",
                                    "ds_map_add argument 1 incorrect type expecting a Number"}),
    [](const ::testing::TestParamInfo<WrongKindCase>& info) { return std::string(info.param.name); });

} // namespace
