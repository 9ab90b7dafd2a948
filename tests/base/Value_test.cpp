/*
 * Exercises the value layer: releasing and assigning SValues, and arrays addressed by one index
 * that splits into row and column by ARRAY_ROW_STRIDE. It also covers the arrays' owner and
 * reference-count rules with copy-on-write, text blocks shared by holder counts, text forms,
 * conversions, epsilon equality and string helpers. The fixture points g_BaseHost at hooks that
 * record run-time errors in g_Errors and return g_FunctionName as the current built-in. It resets
 * g_VariableIndexError, and TearDown checks that g_MemLiveBlocks is back where it started. Every
 * test must therefore free what it makes and break any array that holds itself first.
 */
#include "base/Value.h"

#include "base/BaseHost.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A value that owns nothing yet, as the runner's stores start.
SValue Fresh()
{
    // Zeroing after value-initialisation clears padding bytes as well, so no stray bits reach kind
    // or payload.
    SValue v{};
    std::memset(&v, 0, sizeof(v));
    return v;
}

// The returned value holds its own text block, which the caller must free.
SValue Str(const char* s)
{
    SValue v = Fresh();
    SValue_SetString(&v, s);
    return v;
}

// The block from SValue_ToText is freed at once, so the leak check is unaffected.
std::string Text(const SValue& v)
{
    char* t = SValue_ToText(&v);
    std::string s = t;
    MemoryManager_Free(t);
    return s;
}

// For example, Idx(2, 1) is 2 * ARRAY_ROW_STRIDE + 1, which SValue_SetIndexed splits back into row
// 2, column 1.
int32_t Idx(int32_t row, int32_t column) { return row * ARRAY_ROW_STRIDE + column; }

// What a base host in the interpreter's place sees: the run-time errors Value
// reports, and the built-in name it asks for.
std::vector<std::string> g_Errors;
const char* g_FunctionName = "";
using Errors = std::vector<std::string>;

// Live blocks and bytes before and after: every test frees what it made.
class ValueTest : public testing::Test {
protected:
    // Globals are reset first so that an error flag or message left by an earlier test cannot
    // satisfy a check here.
    void SetUp() override
    {
        blocks_ = g_MemLiveBlocks;
        g_VariableIndexError = false;
        g_Errors.clear();
        g_FunctionName = "";
        g_BaseHost = {};
        g_BaseHost.runtimeError = [](const char* message) { g_Errors.push_back(message); };
        g_BaseHost.currentFunctionName = [] { return g_FunctionName; };
    }
    void TearDown() override
    {
        // The host is cleared before the count check so that no later code reaches these test
        // hooks.
        g_BaseHost = {};
        EXPECT_EQ(g_MemLiveBlocks, blocks_) << "a block leaked";
    }
    int32_t blocks_ = 0;
};

// ---- release and copy -----------------------------------------------------

TEST_F(ValueTest, FreeLeavesUndefinedWithClearedPayloadForEveryKind)
{
    // Covers a real, a text, an array, an int64 and a real flagged as a map, each of which must
    // end undefined with a zero payload once freed.
    SValue vals[] = {SValue_Real(2.5), Str("abc"), Fresh(), Fresh(), Fresh()};
    SValue_SetIndexed(&vals[2], &vals[0], 3);   // an array
    SValue_SetInt64(&vals[3], -5);
    vals[4].kind = VALUE_REAL | VALUE_FLAG_DSMAP;
    for (SValue& v : vals) {
        SValue_Free(&v);
        EXPECT_EQ(v.kind, (uint32_t)VALUE_UNDEFINED);
        EXPECT_EQ(v.bits, 0u);
    }
}

TEST_F(ValueTest, AssignCopiesKindWordWholeAndSharesStrings)
{
    SValue map = SValue_Real(7);
    map.kind |= VALUE_FLAG_DSMAP;
    // spare sits outside kind and payload, so this shows that Assign copies the whole word.
    map.spare = 0xABCD;
    SValue t = Str("old");
    SValue_Assign(&t, &map);
    EXPECT_EQ(t.kind, VALUE_REAL | VALUE_FLAG_DSMAP);
    EXPECT_EQ(t.val, 7.0);
    EXPECT_EQ(t.spare, 0xABCDu);

    SValue s = Str("hello");
    SValue_Assign(&t, &s);
    ASSERT_EQ(SValue_Kind(&t), (uint32_t)VALUE_STRING);
    // Assign shares the text block instead of copying it.
    EXPECT_EQ(t.str, s.str);
    EXPECT_STREQ(t.str, "hello");
    SValue_Assign(&t, &t); // self-assignment keeps the value
    EXPECT_STREQ(t.str, "hello");
    SValue_Free(&t);
    SValue_Free(&s);
}

TEST_F(ValueTest, AssignFromAnElementOfTheTargetsOwnArray)
{
    // a = a[0], where a holds the only reference to its array.
    SValue a = Fresh(), s = Str("inner");
    SValue_SetIndexed(&a, &s, 0);
    // The source lives inside the array that releasing a would free. Assign must take its hold on
    // the text before dropping a's array, or it would read freed memory.
    SValue_Assign(&a, &a.arr->rows[0].values[0]);
    ASSERT_EQ(SValue_Kind(&a), (uint32_t)VALUE_STRING);
    EXPECT_STREQ(a.str, "inner");
    SValue_Free(&a);
    SValue_Free(&s);
}

// ---- arrays: growth, owner rules, copy-on-write ---------------------------------

TEST_F(ValueTest, WriteToIndex5OfUndefinedMakesOneRowOfSix)
{
    SValue v = Fresh(), x = SValue_Real(9);
    SValue_SetUndefined(&v);
    // Index 5 creates row 0 with length 6, and elements 0 to 4 become real zeros.
    SValue_SetIndexed(&v, &x, 5);
    ASSERT_EQ(SValue_Kind(&v), (uint32_t)VALUE_ARRAY);
    ASSERT_EQ(v.arr->rowCount, 1);
    ASSERT_EQ(v.arr->rows[0].length, 6);
    for (int i = 0; i < 5; i++) EXPECT_EQ(v.arr->rows[0].values[i].kind, (uint32_t)VALUE_REAL);
    EXPECT_EQ(v.arr->rows[0].values[5].val, 9.0);
    // The value that created the array is recorded as its owner.
    EXPECT_EQ(v.arr->owner, &v);
    EXPECT_EQ(Text(v), "{ { 0,0,0,0,0,9 },  }");
    SValue_Free(&v);
}

TEST_F(ValueTest, WriteToSecondRowMakesEmptyRowsBefore)
{
    SValue v = Fresh(), x = SValue_Real(1);
    // Rows 0 and 1 are created empty, and row 2 gets length 2, with column 0 as a padding zero.
    SValue_SetIndexed(&v, &x, Idx(2, 1));
    ASSERT_EQ(v.arr->rowCount, 3);
    EXPECT_EQ(v.arr->rows[0].length, 0);
    EXPECT_EQ(v.arr->rows[1].length, 0);
    EXPECT_EQ(v.arr->rows[2].length, 2);
    EXPECT_EQ(Text(v), "{ {  }, {  }, { 0,1 },  }");
    SValue_Free(&v);
}

TEST_F(ValueTest, NonOwnerWriteCopiesAndOwnerWriteIsShared)
{
    SValue a = Fresh(), b = Fresh(), one = SValue_Real(1), two = SValue_Real(2), three = SValue_Real(3);
    SValue_SetIndexed(&a, &one, 0);
    // ARRAY_INDEX_NONE assigns the whole value, so b shares a's block and the count becomes 2
    // while a stays owner.
    SValue_SetIndexed(&b, &a, ARRAY_INDEX_NONE); // b = a
    ASSERT_EQ(a.arr, b.arr);
    EXPECT_EQ(a.arr->refCount, 2);
    EXPECT_EQ(a.arr->owner, &a);

    SValue_SetIndexed(&b, &two, 0); // b is no owner: b gets its own copy
    ASSERT_NE(a.arr, b.arr);
    EXPECT_EQ(a.arr->refCount, 1);
    EXPECT_EQ(b.arr->owner, &b);
    EXPECT_EQ(Text(a), "{ { 1 },  }");
    EXPECT_EQ(Text(b), "{ { 2 },  }");

    SValue c = Fresh();
    SValue_SetIndexed(&c, &a, ARRAY_INDEX_NONE); // c shares a's array again
    SValue_SetIndexed(&a, &three, 0);            // the owner writes in place
    // The owner wrote in place even though c shares the array, so c sees 3.
    EXPECT_EQ(a.arr, c.arr);
    EXPECT_EQ(Text(c), "{ { 3 },  }");
    SValue_Free(&a);
    SValue_Free(&b);
    SValue_Free(&c);
}

TEST_F(ValueTest, HolderOfTheOnlyReferenceBecomesOwnerAfterTheOwnerLeft)
{
    SValue a = Fresh(), b = Fresh(), x = SValue_Real(4);
    SValue_SetIndexed(&a, &x, 0);
    SValue_SetIndexed(&b, &a, ARRAY_INDEX_NONE);
    SValueArray* shared = a.arr;
    SValue_Free(&a); // the owner releases it
    EXPECT_EQ(shared->owner, nullptr);
    EXPECT_EQ(shared->refCount, 1);
    SValue_SetIndexed(&b, &x, 1); // count 1: written in place, b takes over
    EXPECT_EQ(b.arr, shared);
    EXPECT_EQ(shared->owner, &b);
    SValue_Free(&b);
}

TEST_F(ValueTest, ReleasingLastHolderFreesStringsAndDropsNestedArrays)
{
    SValue inner = Fresh(), outer = Fresh(), s = Str("text"), x = SValue_Real(1);
    SValue_SetIndexed(&inner, &x, 0);
    SValue_SetIndexed(&outer, &s, 0);
    // Storing inner's array as an element adds a reference, bringing the count to 2.
    SValue_SetIndexed(&outer, &inner, 1);
    SValueArray* nested = inner.arr;
    EXPECT_EQ(nested->refCount, 2);
    // Releasing outer drops its element's hold, but inner keeps both the array and ownership.
    SValue_Free(&outer);
    EXPECT_EQ(nested->refCount, 1);
    EXPECT_EQ(nested->owner, &inner);
    SValue_Free(&inner);
    SValue_Free(&s);
}

TEST_F(ValueTest, CloneSharesNestedArraysAndStrings)
{
    SValue inner = Fresh(), outer = Fresh(), s = Str("t"), x = SValue_Real(1);
    SValue_SetIndexed(&inner, &x, 0);
    SValue_SetIndexed(&outer, &s, 0);
    SValue_SetIndexed(&outer, &inner, 1);
    SValue holder = Fresh();
    // The holder is named as owner before its kind and pointer are set, so the clone is recorded
    // against it from the start.
    SValueArray* copy = SValueArray_Clone(outer.arr, &holder);
    holder.kind = VALUE_ARRAY;
    holder.arr = copy;
    EXPECT_EQ(copy->refCount, 1);
    EXPECT_EQ(copy->owner, &holder);
    EXPECT_EQ(copy->rows[0].values[0].str, outer.arr->rows[0].values[0].str);
    EXPECT_EQ(copy->rows[0].values[1].arr, inner.arr);
    // The three references are inner itself, outer's element, and the clone's element.
    EXPECT_EQ(inner.arr->refCount, 3);
    EXPECT_EQ(SValueArray_Clone(nullptr, &holder), nullptr);
    for (SValue* v : {&holder, &outer, &inner, &s}) SValue_Free(v);
}

TEST_F(ValueTest, ElementWriteWithAnElementOfTheSameArrayAsValue)
{
    // a[0][40] = a[0][0]: the row's block moves while the value is copied.
    SValue a = Fresh(), s = Str("moving");
    SValue_SetIndexed(&a, &s, 0);
    // Writing index 40 grows row 0 from 1 value to 41, which can move the row's block while the
    // source still points into it.
    SValue_SetIndexed(&a, &a.arr->rows[0].values[0], 40);
    EXPECT_STREQ(a.arr->rows[0].values[40].str, "moving");
    SValue_Free(&a);
    SValue_Free(&s);
}

TEST_F(ValueTest, IndexedReadsInAndOutOfRange)
{
    SValue a = Fresh(), out = Str("junk"), x = SValue_Real(6);
    SValue_SetIndexed(&a, &x, 1); // row 0 has length 2
    EXPECT_TRUE(SValue_GetIndexed(&out, &a, 1));
    EXPECT_EQ(out.val, 6.0);

    // Each case gives the index, then the row, column, row count and row length expected in
    // g_VariableIndexErrorInfo. For example, -32000 splits to row -1, column 0, and a row past the
    // end reports length -1.
    struct Bad { int32_t index, row, column, rows, length; } bad[] = {
        {3, 0, 3, 1, 2},
        {Idx(1, 0), 1, 0, 1, -1},
        {-1, 0, -1, 1, 2},
        {-32000, -1, 0, 1, -1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.index);
        g_VariableIndexError = false;
        // The kind is set to int32 so that the failed read visibly overwrites it.
        out.kind = VALUE_INT32;
        EXPECT_FALSE(SValue_GetIndexed(&out, &a, b.index));
        EXPECT_TRUE(g_VariableIndexError);
        // A failed read leaves out as a real zero whatever it held before.
        EXPECT_EQ(out.kind, (uint32_t)VALUE_REAL);
        EXPECT_EQ(out.bits, 0u);
        EXPECT_EQ(g_VariableIndexErrorInfo[0], b.row);
        EXPECT_EQ(g_VariableIndexErrorInfo[1], b.column);
        EXPECT_EQ(g_VariableIndexErrorInfo[2], b.rows);
        EXPECT_EQ(g_VariableIndexErrorInfo[3], b.length);
    }

    // The whole value shares the array; a null array reads 0 rows.
    EXPECT_TRUE(SValue_GetIndexed(&out, &a, ARRAY_INDEX_NONE));
    EXPECT_EQ(out.arr, a.arr);
    EXPECT_EQ(a.arr->refCount, 2);
    SValue nullArray = Fresh();
    nullArray.kind = VALUE_ARRAY;
    EXPECT_FALSE(SValue_GetIndexed(&out, &nullArray, 0));
    // A null array reports a row count of 0.
    EXPECT_EQ(g_VariableIndexErrorInfo[2], 0);
    SValue_Free(&out);
    SValue_Free(&a);
}

TEST_F(ValueTest, IndexingANonArrayRaisesAndCopiesTheWholeValue)
{
    SValue s = Str("abc"), out = Fresh();
    // Indexing a text reports an error but still succeeds, copying the whole text into out.
    EXPECT_TRUE(SValue_GetIndexed(&out, &s, 2));
    EXPECT_EQ(g_Errors, Errors{"trying to index a variable which is not an array"});
    EXPECT_STREQ(out.str, "abc");
    g_Errors.clear();
    // With ARRAY_INDEX_NONE no error is reported, because no index is applied.
    EXPECT_TRUE(SValue_GetIndexed(&out, &s, ARRAY_INDEX_NONE));
    EXPECT_EQ(g_Errors, Errors{});
    SValue_Free(&out);
    SValue_Free(&s);
}

TEST_F(ValueTest, NegativeWriteIndexWritesNothing)
{
    SValue a = Fresh(), x = SValue_Real(1);
    SValue_SetIndexed(&a, &x, 0);
    // -5 splits to row 0, column -5. Nothing is written, and the info records row 0's length of 1.
    SValue_SetIndexed(&a, &x, -5);
    EXPECT_TRUE(g_VariableIndexError);
    EXPECT_EQ(g_VariableIndexErrorInfo[0], 0);
    EXPECT_EQ(g_VariableIndexErrorInfo[1], -5);
    EXPECT_EQ(g_VariableIndexErrorInfo[3], 1);
    EXPECT_EQ(a.arr->rows[0].length, 1);
    SValue_Free(&a);
}

TEST_F(ValueTest, CopyIntoClonesArraysAndSharesTexts)
{
    SValue src = Str("abc"), dst = Str("a longer old text");
    // CopyInto shares the source's text block even when the target held a longer text.
    SValue_CopyInto(&dst, &src);
    EXPECT_EQ(dst.str, src.str);
    EXPECT_STREQ(dst.str, "abc");

    SValue big = Str("this text is longer than the block it replaces");
    SValue_CopyInto(&dst, &big);
    EXPECT_EQ(dst.str, big.str);
    EXPECT_STREQ(src.str, "abc");

    SValue nullText = Fresh();
    nullText.kind = VALUE_STRING;
    // A string kind with a null pointer copies as null.
    SValue_CopyInto(&dst, &nullText);
    EXPECT_EQ(dst.str, nullptr);

    SValue arr = Fresh(), x = SValue_Real(3);
    SValue_SetIndexed(&arr, &x, 0);
    // An array is cloned, not shared. dst owns the clone, and the source's count stays 1.
    SValue_CopyInto(&dst, &arr);
    ASSERT_NE(dst.arr, arr.arr);
    EXPECT_EQ(dst.arr->owner, &dst);
    EXPECT_EQ(arr.arr->refCount, 1);
    for (SValue* v : {&src, &dst, &big, &arr}) SValue_Free(v);
}

// ---- shared texts --------------------------------------------------------------

uint32_t Holders(const char* text) { return MemoryManager_TextState(text) & MEM_TEXT_HOLDERS; }

// Reads, stores, array elements and clones hold one text; each release lets
// go of one hold and the last frees the block.
TEST_F(ValueTest, ReadsStoresAndElementsShareOneText)
{
    int32_t blocks = g_MemLiveBlocks;
    SValue s = Str("a text every holder shares");
    char* text = s.str;

    SValue read = Fresh();
    ASSERT_TRUE(SValue_GetIndexed(&read, &s, ARRAY_INDEX_NONE));
    EXPECT_EQ(read.str, text);

    SValue arr = Fresh();
    // s is stored at row 0, column 3, which adds a hold on the same text.
    SValue_SetIndexed(&arr, &s, Idx(0, 3));
    SValue element = Fresh();
    ASSERT_TRUE(SValue_GetIndexed(&element, &arr, Idx(0, 3)));
    EXPECT_EQ(element.str, text);

    SValue other = Fresh();
    SValue_SetIndexed(&other, &arr, ARRAY_INDEX_NONE);
    SValue x = SValue_Real(1);
    SValue_SetIndexed(&other, &x, Idx(0, 0)); // copy-on-write of the array: the text stays shared
    EXPECT_NE(other.arr, arr.arr);
    EXPECT_EQ(other.arr->rows[0].values[3].str, text);
    EXPECT_EQ(Holders(text), 4u); // s, read, arr[3], element, other[3]

    for (SValue* v : {&s, &read, &arr, &element}) SValue_Free(v);
    EXPECT_STREQ(other.arr->rows[0].values[3].str, "a text every holder shares");
    // With only other's element left the count reads 0, and five holders read 4 above, so the
    // field counts holds beyond the first.
    EXPECT_EQ(Holders(text), 0u);
    SValue_Free(&other);
    EXPECT_EQ((int32_t)g_MemLiveBlocks, blocks);
}

// Appending writes only a text no one else holds; the other holders keep the
// text they had. A text grown by appends keeps its length and has room to
// grow in place.
TEST_F(ValueTest, AppendGrowsAnUnsharedTextInPlaceAndCopiesASharedOne)
{
    // 40 characters, so the later appends start from a text of known length.
    const std::string start(40, 's');
    SValue s = Str(start.c_str());
    s.str = VM_AppendString(s.str, "-one");
    char* grown = s.str;
    s.str = VM_AppendString(s.str, "+");
    EXPECT_EQ(s.str, grown); // the first append grew the block by half: room for more
    EXPECT_EQ(std::string(s.str), start + "-one+");
    // The stored length is 40 + 5 = 45, kept in step with every append.
    EXPECT_EQ(VM_StringLength(s.str), start.size() + 5);

    SValue held = Fresh();
    SValue_Assign(&held, &s);
    ASSERT_EQ(held.str, s.str);
    MemoryManager_Free(s.str); // s lets go of its hold before it appends
    // VM_ShareString adds a hold to held's text, so s's append finds it shared.
    s.str = VM_ShareString(held.str);
    s.str = VM_AppendString(s.str, "two"); // shared: the append copies
    EXPECT_NE(s.str, held.str);
    EXPECT_EQ(std::string(held.str), start + "-one+");
    EXPECT_EQ(VM_StringLength(held.str), start.size() + 5);
    EXPECT_EQ(std::string(s.str), start + "-one+two");
    // After the copying append, held's text has a single holder again.
    EXPECT_EQ(Holders(held.str), 0u);

    // Texts of many sizes, appended to many times: every length is kept.
    std::string expected;
    SValue t = Fresh();
    SValue_SetString(&t, "");
    // This makes 3000 appends of 0 to 96 characters each, checking the stored length after every
    // one against the running total.
    for (int i = 0; i < 3000; i++) {
        std::string piece(i % 97, (char)('a' + i % 26));
        t.str = VM_AppendString(t.str, piece.c_str());
        expected += piece;
        ASSERT_EQ(VM_StringLength(t.str), expected.size());
    }
    EXPECT_EQ(std::string(t.str), expected);
    SValue joined = Fresh();
    // SValue_TakeString takes the block from VM_ConcatStrings without adding a hold, so freeing
    // joined frees it.
    SValue_TakeString(&joined, VM_ConcatStrings(t.str, "!"));
    EXPECT_EQ(std::string(joined.str), expected + "!");
    for (SValue* v : {&s, &held, &t, &joined}) SValue_Free(v);
}

// A text that is not a value's own block (static text, a block made
// elsewhere) is copied by the first store, and that copy is shared after.
TEST_F(ValueTest, TextsOutsideValueBlocksAreCopiedOnce)
{
    static char fixed[] = "fixed text";
    SValue borrowed = Fresh();
    borrowed.kind = VALUE_STRING;
    borrowed.str = fixed;
    SValue a = Fresh(), b = Fresh();
    SValue_Assign(&a, &borrowed);
    // The static text is copied into a value block by the first store.
    EXPECT_NE(a.str, fixed);
    SValue_Assign(&b, &a);
    // The second store shares that copy instead of copying again.
    EXPECT_EQ(b.str, a.str);

    char* plain = MemStrDup("plain block");
    borrowed.str = plain;
    SValue c = Fresh();
    SValue_Assign(&c, &borrowed);
    EXPECT_NE(c.str, plain);
    // The plain block is freed while c still reads its own copy.
    MemoryManager_Free(plain);
    EXPECT_STREQ(c.str, "plain block");
    for (SValue* v : {&a, &b, &c}) SValue_Free(v);
}

// ---- text forms ----------------------------------------------------------------

struct TextCase {
    double real;
    // The expected text for the real.
    const char* text; // as glibc's printf writes "%lld" / "%.2f"
};

TEST_F(ValueTest, RealTextFormsFollowPrintf)
{
    // Whole numbers in int64 range take the integer form and the rest take two decimals. So 3
    // gives 3 and 2.5 gives 2.50, -2^63 is whole while +2^63 and 1e20 are not, and NaN gives NaN
    // rather than printf's nan.
    const TextCase cases[] = {
        {3, "3"},
        {-7, "-7"},
        {-0.0, "0"},
        {2.5, "2.50"},
        {0.126, "0.13"},
        {0.125, "0.12"}, // exact binary tie: printf rounds to even
        {2.675, "2.67"}, // the double is just below 2.675
        {-0.5, "-0.50"},
        {1e15, "1000000000000000"},
        {1e20, "100000000000000000000.00"},
        {9223372036854775808.0, "9223372036854775808.00"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
        {1e-300, "0.00"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(SValue_Real(c.real)), c.text);
    }
    // The largest double needs 309 digits and ".00".
    std::string max = Text(SValue_Real(1.7976931348623157e308));
    // 309 digits plus ".00" make 312 characters.
    EXPECT_EQ(max.size(), 312u);
    EXPECT_EQ(max.substr(0, 6), "179769");
}

TEST_F(ValueTest, OtherKindsTextForms)
{
    SValue v = Fresh();
    SValue_SetInt64(&v, INT64_MIN);
    EXPECT_EQ(Text(v), "-9223372036854775808");
    SValue_SetInt32(&v, -42);
    EXPECT_EQ(Text(v), "-42");
    SValue_SetUndefined(&v);
    EXPECT_EQ(Text(v), "undefined");
    SValue_SetPointer(&v, 0x1234);
    EXPECT_EQ(Text(v), "0x1234");
    SValue_SetPointer(&v, 0);
    EXPECT_EQ(Text(v), "(nil)");
    // A vector kind has an empty text form.
    v.kind = VALUE_VECTOR;
    EXPECT_EQ(Text(v), "");
    SValue_SetString(&v, nullptr);
    EXPECT_EQ(Text(v), "");
    // The text is copied as it stands and never used as a format, so %d stays.
    SValue_SetString(&v, "as is %d");
    EXPECT_EQ(Text(v), "as is %d");
    SValue_Free(&v);

    SValue empty = Fresh();
    empty.kind = VALUE_ARRAY;
    EXPECT_EQ(Text(empty), "{  }");
}

TEST_F(ValueTest, ArrayTextFormListsRowsAndNestedArrays)
{
    // Two rows [1, 2] and [3], then a nested array and a string in row 2.
    SValue a = Fresh(), inner = Fresh(), s = Str("x");
    SValue one = SValue_Real(1), two = SValue_Real(2), three = SValue_Real(3), half = SValue_Real(0.5);
    SValue_SetIndexed(&a, &one, Idx(0, 0));
    SValue_SetIndexed(&a, &two, Idx(0, 1));
    SValue_SetIndexed(&a, &three, Idx(1, 0));
    EXPECT_EQ(Text(a), "{ { 1,2 }, { 3 },  }");
    SValue_SetIndexed(&inner, &half, 0);
    SValue_SetIndexed(&a, &inner, Idx(2, 0));
    SValue_SetIndexed(&a, &s, Idx(2, 1));
    // A nested array is written with its own braces inside the row, and 0.5 is written as 0.50.
    EXPECT_EQ(Text(a), "{ { 1,2 }, { 3 }, { { { 0.50 },  },x },  }");
    SValue_Free(&a);
    SValue_Free(&inner);
    SValue_Free(&s);
}

TEST_F(ValueTest, ArrayHoldingItselfHasAFiniteTextForm)
{
    SValue a = Fresh(), x = SValue_Real(1);
    SValue_SetIndexed(&a, &x, 0);
    SValue_SetIndexed(&a, &a, 1); // a[1] = a
    std::string t = Text(a);
    // The self-reference is cut off and marked with "...", so the text form ends.
    EXPECT_NE(t.find("..."), std::string::npos);
    // Break the cycle so the array can be freed.
    SValue_Free(&a.arr->rows[0].values[1]);
    SValue_Free(&a);
}

TEST_F(ValueTest, AppendTextGrowsByDoublingOrToTheNeed)
{
    STextBuffer t = {nullptr, nullptr, 0};
    Code_AppendText(&t, "abc");
    // When the need exceeds twice the capacity, the new capacity is used + added + 2. Otherwise
    // the capacity doubles, so adding "ef" needs 4 + 2 + 1 = 7, more than 5, and the capacity
    // doubles to 10.
    EXPECT_EQ(t.capacity, 5); // 0 + 3 + 2
    Code_AppendText(&t, "d"); // 3 + 1 + 1 fits in 5
    EXPECT_EQ(t.capacity, 5);
    Code_AppendText(&t, "ef");
    EXPECT_EQ(t.capacity, 10);
    Code_AppendText(&t, "0123456789abc");
    EXPECT_EQ(t.capacity, 21); // 6 + 13 + 2 is more than twice 10
    // A null text appends nothing.
    Code_AppendText(&t, nullptr);
    EXPECT_STREQ(t.base, "abcdef0123456789abc");
    // write points at the terminator after the 19 characters.
    EXPECT_EQ(t.write, t.base + 19);
    STextBuffer_Free(&t);
}

// ---- conversions ---------------------------------------------------------------

TEST_F(ValueTest, ConversionsByKind)
{
    SValue v = Fresh();
    // The leading number is read and the rest ignored, so the real is 12.5 and the int64 is 12.
    SValue_SetString(&v, "12.5abc");
    EXPECT_EQ(SValue_ToReal(&v), 12.5);
    EXPECT_EQ(SValue_ToInt64(&v), 12);
    // As a pointer the text is read as hexadecimal, so ff gives 255.
    SValue_SetString(&v, "ff");
    EXPECT_EQ(SValue_ToPointer(&v), 255);
    SValue_SetString(&v, nullptr);
    EXPECT_EQ(SValue_ToReal(&v), 0.0);
    EXPECT_EQ(SValue_ToInt64(&v), 0);
    EXPECT_EQ(SValue_ToPointer(&v), 0);
    SValue_SetReal(&v, -3.9);
    // -3.9 truncates toward zero to -3.
    EXPECT_EQ(SValue_ToInt64(&v), -3);
    EXPECT_EQ(SValue_ToPointer(&v), -3);
    SValue_SetReal(&v, std::nan(""));
    // NaN converts to INT64_MIN.
    EXPECT_EQ(SValue_ToInt64(&v), INT64_MIN);
    SValue_SetInt32(&v, -9);
    EXPECT_EQ(SValue_ToInt64(&v), -9);
    EXPECT_EQ(SValue_ToReal(&v), -9.0);
    // None of these conversions reports an error.
    EXPECT_EQ(g_Errors, Errors{});
    SValue_Free(&v);
}

TEST_F(ValueTest, ConversionsReportLossOfDataAndWrongKinds)
{
    // Error messages begin with the current built-in's name.
    g_FunctionName = "real";
    SValue v = Fresh();
    SValue_SetInt64(&v, (1LL << 53) + 1);
    // 2^53 + 1 rounds to 2^53 as a double, so the value does not survive the conversion and the
    // loss is reported.
    EXPECT_EQ(SValue_ToReal(&v), 9007199254740992.0);
    EXPECT_EQ(g_Errors, Errors{"real conversion results in loss of data"});

    g_Errors.clear();
    SValue_SetInt64(&v, INT64_MAX); // converts to 2^63, which does not convert back
    SValue_ToReal(&v);
    EXPECT_EQ(g_Errors, Errors{"real conversion results in loss of data"});

    g_Errors.clear();
    // 2^62 is exact as a double, so no loss is reported.
    SValue_SetInt64(&v, 1LL << 62);
    SValue_ToReal(&v);
    EXPECT_EQ(g_Errors, Errors{});

    SValue_SetUndefined(&v);
    EXPECT_EQ(SValue_ToReal(&v), 0.0);
    EXPECT_EQ(SValue_ToInt64(&v), 0);
    EXPECT_EQ(SValue_ToPointer(&v), 0);
    // Undefined converts to 0 each time and reports the wrong type once per conversion, three
    // times in all.
    EXPECT_EQ(g_Errors, Errors(3, "real argument incorrect type"));
}

// ---- equality ------------------------------------------------------------------

TEST_F(ValueTest, EqualityUsesTheEpsilonAndKinds)
{
    SValue nullA = Fresh(), nullB = Fresh(), empty = Str(""), abc1 = Str("abc"), abc2 = Str("abc");
    nullA.kind = nullB.kind = VALUE_STRING;
    SValue i32 = Fresh(), i64 = Fresh(), undefA = Fresh(), undefB = Fresh(), flagged = SValue_Real(1);
    SValue_SetInt32(&i32, 1);
    SValue_SetInt64(&i64, 1);
    undefA.kind = undefB.kind = VALUE_UNDEFINED;
    flagged.kind |= VALUE_FLAG_DSLIST;
    SValue arr = Fresh();
    SValue_SetIndexed(&arr, &i32, 0);

    // A difference of exactly 1e-10 is unequal while half of it is equal, so the difference must
    // be below g_MathEpsilon. Kinds must match, except that flags are ignored, and an array is
    // unequal even to itself.
    struct Case { SValue a, b; bool equal; } cases[] = {
        {SValue_Real(1e-10), SValue_Real(0), false},
        {SValue_Real(5e-11), SValue_Real(0), true},
        {SValue_Real(0.1 + 0.2), SValue_Real(0.3), true},
        {SValue_Real(std::nan("")), SValue_Real(std::nan("")), false},
        {nullA, nullB, true},
        {nullA, empty, false},
        {abc1, abc2, true},
        {undefA, undefB, true},
        {i32, i64, false},
        {i32, SValue_Real(1), false},
        {flagged, SValue_Real(1), true},
        {arr, arr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SValue_Equal(&c.a, &c.b), c.equal) << Text(c.a) << " vs " << Text(c.b);
    }
    // A larger epsilon makes 1 and 1.4 equal.
    g_MathEpsilon = 0.5;
    SValue a = SValue_Real(1), b = SValue_Real(1.4);
    EXPECT_TRUE(SValue_Equal(&a, &b));
    // The global epsilon is put back so that later tests compare with 1e-10.
    g_MathEpsilon = 1e-10;
    for (SValue* v : {&empty, &abc1, &abc2, &arr}) SValue_Free(v);
}

// ---- strings -------------------------------------------------------------------

TEST_F(ValueTest, StringHelpers)
{
    EXPECT_EQ(VM_DupString(nullptr), nullptr);
    EXPECT_EQ(VM_ConcatStrings(nullptr, nullptr), nullptr);
    const char* text = "abc";
    // With a null first text the second is copied into a new block.
    char* c1 = VM_ConcatStrings(nullptr, text);
    EXPECT_STREQ(c1, "abc");
    EXPECT_NE(c1, text);
    char* c2 = VM_ConcatStrings(c1, "de");
    EXPECT_STREQ(c2, "abcde");
    // Counting stops at the first NUL or at the limit, whichever comes first.
    EXPECT_EQ(VM_StringLengthWithin("ab\0cd", 5), 2);
    EXPECT_EQ(VM_StringLengthWithin("abcdef", 4), 4);
    VM_Free(c1);
    VM_Free(c2);
    // A null pointer is accepted.
    VM_Free(nullptr);
}

} // namespace
