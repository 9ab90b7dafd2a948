#include "script/VariableList.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "script/Code_Variable.h"
#include "base/ValueStream.h"

#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
    SValue v;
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

TEST(VariableList, ClearedNodesServeTheNextList)
{
    {
        CVariableList a;
        SValue s = Fresh();
        SValue_SetString(&s, "text");
        a.Set(100001, ARRAY_INDEX_NONE, &s);
        a.Set(100002, 0, &s);
        SValue_Free(&s);
        int32_t pool = VariableList_PoolSize();
        a.Clear();
        EXPECT_EQ(VariableList_PoolSize(), pool + 2);
        SValue out = Fresh();
        EXPECT_TRUE(a.Get(100001, ARRAY_INDEX_NONE, &out));
        EXPECT_EQ(out.val, 0.0);
    }
    int32_t afterFirst = g_MemLiveBlocks; // the pool keeps the nodes
    CVariableList b;
    SValue x = SValue_Real(1);
    b.Set(100005, ARRAY_INDEX_NONE, &x);
    b.Set(100006, ARRAY_INDEX_NONE, &x);
    EXPECT_EQ(g_MemLiveBlocks, afterFirst); // no new node was allocated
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
    EXPECT_NE(text->value.str, a.Find(100000)->value.str);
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
    testing::internal::CaptureStdout();
    EXPECT_TRUE(list.Load(&st));
    std::string log = testing::internal::GetCapturedStdout();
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
