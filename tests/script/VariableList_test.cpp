#include "script/VariableList.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "script/Code_Variable.h"
#include "base/ValueStream.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Collects console output.
struct StringConsole : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override
    {
        char buf[4096];
        va_list args;
        va_start(args, format);
        vsnprintf(buf, sizeof(buf), format, args);
        va_end(args);
        text += buf;
    }
};

SValue Fresh()
{
    SValue v{};
    std::memset(&v, 0, sizeof(v));
    return v;
}

std::string Printed(const SValue& v)
{
    StringConsole c;
    SValue_Print(&c, &v);
    return c.text;
}

TEST(VariableList, GetOfUnsetSlotDependsOnTheOption)
{
    CVariableList list;
    SValue out = Fresh();
    SValue_SetString(&out, "released");
    EXPECT_TRUE(list.Get(100003, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.kind, (uint32_t)VALUE_REAL);
    EXPECT_EQ(out.val, 0.0);
    g_VariableUnsetIsError = true;
    EXPECT_FALSE(list.Get(100003, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 12345678.9);
    g_VariableUnsetIsError = false;
}

TEST(VariableList, SetGetAndIndexedWritesMakeArrays)
{
    CVariableList list;
    SValue five = SValue_Real(5), out = Fresh();
    EXPECT_TRUE(list.Set(100000, ARRAY_INDEX_NONE, &five));
    EXPECT_TRUE(list.Get(100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 5.0);
    EXPECT_TRUE(list.Set(100000, 2, &five)); // the real becomes an array
    EXPECT_TRUE(list.Get(100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(SValue_Kind(&out), (uint32_t)VALUE_ARRAY);
    EXPECT_FALSE(list.Get(100000, 7, &out));
    EXPECT_TRUE(g_VariableIndexError);
    EXPECT_FALSE(list.Set(100000, -1, &five));
    EXPECT_EQ(list.Count(), 1);
    SValue_Free(&out);
}

TEST(VariableList, SlotsSharingABucketStayApart)
{
    CVariableList list;
    for (int i = 0; i < 5; i++) {
        SValue v = SValue_Real(i);
        list.Set(100000 + i * 64, ARRAY_INDEX_NONE, &v); // all in one bucket
    }
    for (int i = 0; i < 5; i++) {
        SValue out = Fresh();
        ASSERT_TRUE(list.Get(100000 + i * 64, ARRAY_INDEX_NONE, &out));
        EXPECT_EQ(out.val, (double)i);
    }
    EXPECT_FALSE(list.Contains(100001));
}

// Nodes past the inline ones come from the shared pool and go back to it on
// Clear; the bucket table goes to its own pool when the list is destroyed.
TEST(VariableList, ClearedNodesServeTheNextList)
{
    constexpr int kSpilled = 2;
    constexpr int kVars = VARIABLE_INLINE_NODES + kSpilled;
    {
        CVariableList a;
        SValue s = Fresh();
        SValue_SetString(&s, "text");
        for (int i = 0; i < kVars; i++) a.Set(100001 + i, i % 2 ? 0 : ARRAY_INDEX_NONE, &s);
        SValue_Free(&s);
        int32_t pool = VariableList_PoolSize();
        a.Clear();
        EXPECT_EQ(VariableList_PoolSize(), pool + kSpilled);
        SValue out = Fresh();
        EXPECT_TRUE(a.Get(100001, ARRAY_INDEX_NONE, &out));
        EXPECT_EQ(out.val, 0.0);
        EXPECT_TRUE(a.Get(100001 + kVars - 1, ARRAY_INDEX_NONE, &out));
        EXPECT_EQ(out.val, 0.0);
    }
    int32_t afterFirst = g_MemLiveBlocks; // the pools keep the nodes and the table
    int32_t tables = VariableList_TablePoolSize();
    EXPECT_GE(tables, 1);
    CVariableList b;
    SValue x = SValue_Real(1);
    for (int i = 0; i < kVars; i++) b.Set(100005 + i, ARRAY_INDEX_NONE, &x);
    EXPECT_EQ(g_MemLiveBlocks, afterFirst); // no new node or table was allocated
    EXPECT_EQ(VariableList_TablePoolSize(), tables - 1);
}

TEST(VariableList, CopyFromIsDeep)
{
    CVariableList a, b;
    SValue s = Fresh(), x = SValue_Real(3);
    SValue_SetString(&s, "abc");
    a.Set(100000, ARRAY_INDEX_NONE, &s);
    a.Set(100001, 0, &x);
    b.CopyFrom(&a);
    EXPECT_EQ(b.Count(), 2);
    SVariableNode* text = b.Find(100000);
    SVariableNode* arr = b.Find(100001);
    EXPECT_EQ(text->value.str, a.Find(100000)->value.str); // texts are shared, arrays cloned
    EXPECT_STREQ(text->value.str, "abc");
    EXPECT_NE(arr->value.arr, a.Find(100001)->value.arr);
    EXPECT_EQ(arr->value.arr->owner, &arr->value);
    SValue_Free(&s);
}

TEST(VariableList, SaveAndLoadByName)
{
    int32_t slotA = Code_Variable_Add("alpha");
    int32_t slotB = Code_Variable_Add("beta");
    int32_t slotC = Code_Variable_Add("gamma");
    CVariableList list;
    SValue s = Fresh(), x = SValue_Real(2.5), i = Fresh();
    SValue_SetString(&s, "text");
    SValue_SetInt64(&i, -99);
    list.Set(slotA, ARRAY_INDEX_NONE, &s);
    list.Set(slotB, 3, &x);
    list.Set(slotC, ARRAY_INDEX_NONE, &i);
    MemoryValueStream st;
    ASSERT_TRUE(list.Save(&st));

    // Bucket order: the count, then names in slot-mod-64 order.
    st.Rewind();
    int32_t count;
    st.ReadS32(&count);
    EXPECT_EQ(count, 3);
    bool ok;
    char* first = st.ReadString(&ok);
    EXPECT_STREQ(first, Code_Variable_Name(slotA % 64 < slotB % 64 ? slotA : slotB));
    MemoryManager_Free(first);

    st.Rewind();
    CVariableList back;
    ASSERT_TRUE(back.Load(&st));
    EXPECT_EQ(back.Count(), 3);
    EXPECT_STREQ(back.Find(slotA)->value.str, "text");
    EXPECT_EQ(back.Find(slotB)->value.arr->rows[0].values[3].val, 2.5);
    EXPECT_EQ(back.Find(slotC)->value.v64, -99);
    SValue_Free(&s);
}

TEST(VariableList, LoadWarnsAboutUnknownNamesAndRestoresTheOthers)
{
    int32_t known = Code_Variable_Add("known");
    MemoryValueStream st;
    SValue one = SValue_Real(1), two = SValue_Real(2);
    st.WriteS32(2);
    st.WriteString("vanished");
    SValue_WriteToStream(&one, &st);
    st.WriteString("known");
    SValue_WriteToStream(&two, &st);

    CVariableList list;
    SValue old = SValue_Real(7);
    list.Set(100999, ARRAY_INDEX_NONE, &old); // cleared by the load
    StringConsole console;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &console;
    EXPECT_TRUE(list.Load(&st));
    g_DebugConsole = saved;
    const std::string& log = console.text;
    EXPECT_NE(log.find("WARNING: Load game failed to find variable \"vanished\"\n"), std::string::npos);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Find(known)->value.val, 2.0);
}

TEST(VariableList, LoadRefusesShortAndOversizedData)
{
    Code_Variable_Add("v");
    MemoryValueStream whole;
    SValue x = SValue_Real(1);
    whole.WriteS32(1);
    whole.WriteString("v");
    SValue_WriteToStream(&x, &whole);
    for (size_t cut = 0; cut < whole.Bytes().size(); cut++) {
        MemoryValueStream st(whole.Bytes().data(), cut);
        CVariableList list;
        EXPECT_FALSE(list.Load(&st)) << cut;
    }
    MemoryValueStream huge;
    huge.WriteS32(0x7FFFFFFF);
    CVariableList list;
    EXPECT_FALSE(list.Load(&huge));
}

// ---- the inline part and the buckets ---------------------------------------------

// The slot of the k-th test name (consecutive slots for consecutive k).
int32_t NamedSlot(int k) { return Code_Variable_Add(("fwl_vl" + std::to_string(k)).c_str()); }

// Print's text for slots added in the given order with the values Value(i):
// a 64-bucket hash's order (slot modulo 64, the newest first within a bucket).
SValue ValueOf(int i)
{
    SValue v = Fresh();
    if (i % 3 == 1) SValue_SetString(&v, (std::string("s") + std::to_string(i)).c_str());
    else SValue_SetReal(&v, i + 0.5);
    return v;
}

std::string BucketOrderText(const std::vector<std::pair<int32_t, int>>& added)
{
    std::vector<std::pair<int32_t, int>> order(added.rbegin(), added.rend());
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first % 64 < b.first % 64; });
    std::string text;
    for (const auto& [slot, i] : order) {
        SValue v = ValueOf(i);
        text += std::string(Code_Variable_Name(slot)) + "(" + std::to_string(slot) + ") = " + Printed(v) + "\n";
        SValue_Free(&v);
    }
    return text;
}

std::string PrintedList(const CVariableList& list)
{
    StringConsole c;
    list.Print(&c);
    return c.text;
}

// Checks that `list` holds exactly the added slots with their values.
void ExpectHolds(const CVariableList& list, const std::vector<std::pair<int32_t, int>>& added, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(list.Count(), (int32_t)added.size());
    for (const auto& [slot, i] : added) {
        SVariableNode* node = list.Find(slot);
        ASSERT_NE(node, nullptr) << slot;
        EXPECT_EQ(list.SlotOf(node), slot);
        SValue want = ValueOf(i);
        EXPECT_EQ(Printed(node->value), Printed(want)) << slot;
        SValue_Free(&want);
    }
    EXPECT_EQ(list.Find(NamedSlot(0) - 1), nullptr);
    EXPECT_EQ(PrintedList(list), BucketOrderText(added));
}

struct SpillCase {
    const char* name;
    int count;  // variables
    int stride; // between the test names' numbers: 64 puts every slot in one bucket
};

const SpillCase kSpillCases[] = {
    {"empty", 0, 1},
    {"one", 1, 1},
    {"inline_but_one", VARIABLE_INLINE_NODES - 1, 1},
    {"inline_full", VARIABLE_INLINE_NODES, 1},
    {"first_spill", VARIABLE_INLINE_NODES + 1, 1},
    {"spilled_one_bucket", VARIABLE_INLINE_NODES + 5, 64},
    {"spilled_mixed_buckets", 40, 37},
    {"more_than_the_buckets", 150, 1},
};

// Filling a list across its inline part into the buckets, and everything
// that walks or rebuilds a list: node addresses, Print's order, CopyFrom,
// Save and Load, Clear and reuse.
// Each case runs on a list of the full inline capacity and on lists made
// smaller, in a block only as large as their capacity needs (as an instance
// record holds one): they spill sooner and save the same.
TEST(VariableList, InlineNodesAndSpilledBuckets)
{
    for (int32_t capacity : {VARIABLE_INLINE_NODES, 4, 1})
    for (const SpillCase& c : kSpillCases) {
        SCOPED_TRACE(std::string(c.name) + " capacity " + std::to_string(capacity));
        std::vector<std::pair<int32_t, int>> added;
        std::vector<SVariableNode*> nodes;
        void* block = std::malloc(CVariableList::BytesFor(capacity));
        CVariableList& list = *new (block) CVariableList(capacity);
        ASSERT_EQ(list.InlineCapacity(), capacity);
        for (int i = 0; i < c.count; i++) {
            int32_t slot = NamedSlot(i * c.stride);
            SValue v = ValueOf(i);
            SVariableNode* node = list.FindOrAdd(slot);
            EXPECT_TRUE(list.Set(slot, ARRAY_INDEX_NONE, &v));
            SValue_Free(&v);
            added.emplace_back(slot, i);
            nodes.push_back(node);
            // Earlier nodes keep their addresses while the list grows.
            for (size_t j = 0; j < nodes.size(); j++) ASSERT_EQ(list.Find(added[j].first), nodes[j]) << i << " " << j;
        }
        ExpectHolds(list, added, "filled");

        // A copy over a list that held other variables.
        CVariableList copy;
        SValue junk = SValue_Real(-1);
        for (int i = 0; i < 12; i++) copy.Set(NamedSlot(9000 + i), ARRAY_INDEX_NONE, &junk);
        copy.CopyFrom(&list);
        // The copy adds the variables in the source's bucket order.
        std::vector<std::pair<int32_t, int>> copied(added);
        std::reverse(copied.begin(), copied.end());
        std::stable_sort(copied.begin(), copied.end(), [](const auto& a, const auto& b) { return a.first % 64 < b.first % 64; });
        ExpectHolds(copy, copied, "copied");
        for (const auto& [slot, i] : added)
            if (i % 3 == 1) { EXPECT_EQ(copy.Find(slot)->value.str, list.Find(slot)->value.str); }

        // Save writes the count and the variables in Print's order; Load over
        // a list that held other variables gives them back.
        MemoryValueStream st;
        ASSERT_TRUE(list.Save(&st));
        st.Rewind();
        int32_t saved = -1;
        ASSERT_TRUE(st.ReadS32(&saved));
        EXPECT_EQ(saved, c.count);
        std::string names;
        for (int i = 0; i < saved; i++) {
            bool ok;
            char* name = st.ReadString(&ok);
            ASSERT_TRUE(ok);
            names += std::string(name) + "(" + std::to_string(Code_Variable_FindUser(name)) + ") = ";
            MemoryManager_Free(name);
            SValue v = Fresh();
            ASSERT_TRUE(SValue_ReadFromStream(&v, &st));
            names += Printed(v) + "\n";
            SValue_Free(&v);
        }
        EXPECT_EQ(names, BucketOrderText(added));
        st.Rewind();
        CVariableList loaded;
        for (int i = 0; i < 12; i++) loaded.Set(NamedSlot(9000 + i), ARRAY_INDEX_NONE, &junk);
        ASSERT_TRUE(loaded.Load(&st));
        ExpectHolds(loaded, copied, "loaded"); // loaded in the saved order, as a copy is

        // Cleared, the list holds nothing; slots added again after a clear do
        // not bring back what the inline part held before.
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        for (const auto& [slot, i] : added) EXPECT_EQ(list.Find(slot), nullptr) << slot;
        std::vector<std::pair<int32_t, int>> again;
        for (int i = c.count - 1; i >= 0 && i >= c.count - 3; i--) {
            SValue v = ValueOf(i + 1000);
            list.Set(added[i].first, ARRAY_INDEX_NONE, &v);
            SValue_Free(&v);
            again.emplace_back(added[i].first, i + 1000);
        }
        ExpectHolds(list, again, "added again");
        for (const auto& [slot, i] : added) {
            bool back = false;
            for (const auto& a : again) back |= a.first == slot;
            if (!back) { EXPECT_EQ(list.Find(slot), nullptr) << slot; }
        }
        list.~CVariableList();
        std::free(block);
    }
}

TEST(VariableList, PrintShowsNamesSlotsAndValues)
{
    int32_t slot = Code_Variable_Add("score");
    CVariableList list;
    SValue x = SValue_Real(3);
    list.Set(slot, ARRAY_INDEX_NONE, &x);
    StringConsole c;
    list.Print(&c);
    EXPECT_EQ(c.text, "score(" + std::to_string(slot) + ") = 3\n");
}

TEST(VariableList, ValuePrintForms)
{
    SValue v = Fresh();
    struct { double d; const char* text; } reals[] = {
        {3.0, "3"}, {3.5, "3.500000"}, {-2147483648.0, "-2147483648"}, {2147483648.0, "2147483648.000000"},
        {-0.0, "0"},
    };
    for (const auto& r : reals) EXPECT_EQ(Printed(SValue_Real(r.d)), r.text);
    SValue_SetString(&v, "s");
    EXPECT_EQ(Printed(v), "\"s\"");
    SValue_SetInt64(&v, 1LL << 40);
    EXPECT_EQ(Printed(v), "1099511627776");
    SValue_SetInt32(&v, -4);
    EXPECT_EQ(Printed(v), "-4");
    SValue_SetUndefined(&v);
    EXPECT_EQ(Printed(v), "undefined");

    SValue one = SValue_Real(1), two = SValue_Real(2);
    SValue_SetIndexed(&v, &one, 0);
    SValue_SetIndexed(&v, &two, 1);
    SValue_SetIndexed(&v, &one, 32000);
    EXPECT_EQ(Printed(v), "{ { 1 ,2},  { 1},   }");
    SValue_Free(&v);
}

TEST(VariableList, LargeArraysPrintThirtyRowsOfThirty)
{
    SValue v = Fresh(), x = SValue_Real(7);
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 40; c++) SValue_SetIndexed(&v, &x, r * 32000 + c);
    std::string row = "{ 7";
    for (int c = 1; c < 30; c++) row += " ,7";
    row += " ... },  ";
    std::string expect = "{ ";
    for (int r = 0; r < 30; r++) expect += row;
    expect += " ...  }";
    EXPECT_EQ(Printed(v), expect);
    SValue_Free(&v);
}

} // namespace
