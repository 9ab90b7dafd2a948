#include "base/TextSlot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SlotCase {
    const char* name;
    const char* before; // the slot's text first (null: empty slot)
    const char* value;  // what is set
};

class TextSlotSet : public testing::TestWithParam<SlotCase> {};

} // namespace

// The slot ends up holding its own managed copy of the value (or nothing for
// null), the text it held before is freed, and freeing the slot leaves no
// block behind.
TEST_P(TextSlotSet, HoldsAManagedCopyAndFreesTheOldText)
{
    const SlotCase& c = GetParam();
    const int32_t blocksBefore = g_MemLiveBlocks;
    char* slot = c.before ? MemStrDup(c.before) : nullptr;
    TextSlot_Set(slot, c.value);
    if (c.value) {
        ASSERT_NE(slot, nullptr);
        EXPECT_NE(slot, c.value);
        EXPECT_STREQ(slot, c.value);
        EXPECT_TRUE(MemoryManager_IsOwnBlock(slot));
        EXPECT_EQ(g_MemLiveBlocks, blocksBefore + 1);
    } else {
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(g_MemLiveBlocks, blocksBefore);
    }
    TextSlot_Free(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(g_MemLiveBlocks, blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextSlotSet,
                         testing::Values(SlotCase{"EmptyGetsText", nullptr, "title"},
                                         SlotCase{"TextReplaced", "old caption", "new"},
                                         SlotCase{"LongerTextReplaced", "a", "a much longer caption than before"},
                                         SlotCase{"EmptyText", "old", ""},
                                         SlotCase{"NullEmptiesTheSlot", "old", nullptr},
                                         SlotCase{"NullOnEmpty", nullptr, nullptr}),
                         [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

// A slot set from its own text keeps that text: the copy is made before the
// old text is freed.
TEST(TextSlot, SetFromTheSlotsOwnTextKeepsIt)
{
    const int32_t blocksBefore = g_MemLiveBlocks;
    char* slot = MemStrDup("the room's caption, long enough to fill a block");
    TextSlot_Set(slot, slot);
    EXPECT_STREQ(slot, "the room's caption, long enough to fill a block");
    EXPECT_EQ(g_MemLiveBlocks, blocksBefore + 1);
    TextSlot_Free(slot);
    EXPECT_EQ(g_MemLiveBlocks, blocksBefore);
}
