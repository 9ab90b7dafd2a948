// Text forms of the containers: the byte-exact vectors, round trips, the
// legacy record form, the map text, and the checks that keep a hostile text
// from allocating or reading what it does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DSTestValues.h"
#include "TestTools.h"
#include "base/DS_Grid.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Priority.h"
#include "base/DS_Queue.h"
#include "base/DS_Stack.h"
#include "base/DS_TextForm.h"
#include "base/Stream.h"

using dstest::Show;
using dstest::Val;

namespace {

// Tests the hex text forms of the containers, which are CStream records written as uppercase hex.
// Each record starts with a tag: 101 for a stack or a legacy record, 201 for a queue, 301 for a
// list, 501 for a priority queue and 601 for a grid. Counts follow, then each value as a kind
// integer and its payload. ReadFromString refuses a wrong tag, and any count the remaining text
// cannot hold, without touching the container; a text that ends early reads zeros. Maps use their
// own comma-separated text with hex fields instead. Written returns whatever a container writes.
template <typename C>
std::string Written(const C& c)
{
    Val out;
    c.WriteToString(out.get());
    // When nothing was written, str stays null and is shown as <null>.
    return out.get()->str ? out.get()->str : "<null>";
}

TEST(DSTextForm, StackVector)
{
    CDS_Stack s;
    s.Push(Val(1.0).get());
    s.Push(Val("abc").get());
    EXPECT_EQ(Written(s), "650000000200000000000000000000000000F03F0100000003000000616263");
    CDS_Stack back;
    // A stack read back gets a capacity equal to its count, 2, not the default 16.
    ASSERT_TRUE(back.ReadFromString(Written(s).c_str(), false));
    EXPECT_EQ(back.Size(), 2);
    EXPECT_EQ(back.m_Capacity, 2);
    EXPECT_EQ(Show(back.Top()), "s:abc");
}

TEST(DSTextForm, EmptyListVector)
{
    CDS_List l;
    EXPECT_EQ(Written(l), "2D01000000000000");
}

TEST(DSTextForm, MatchesTheRecordPythonPacks)
{
    CDS_List l;
    l.Add(Val(1.5).get());
    l.Add(Val("h\xC3\xA9").get());
    l.Add(Val::Int64(9).get());
    l.Add(Val::Undefined().get());
    l.Add(Val::Marked(4, VALUE_FLAG_DSMAP).get());
    // The expected bytes are packed by Python's struct module in little-endian order, so the check
    // does not rely on CStream.
    std::string expected = testtools::RunCommand(
        "python3 -c \"import struct;t='h\\u00e9'.encode();"
        "r=struct.pack('<iiid',301,5,0,1.5)+struct.pack('<ii',1,len(t))+t+struct.pack('<iii',3,5,-2147483648);"
        "print(r.hex().upper(),end='')\"");
    // An empty result means python3 could not run, and the comparison would be meaningless.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Written(l), expected);
}

TEST(DSTextForm, QueueWritesEverySlotAndReadsBackItsRange)
{
    CDS_Queue q;
    for (const char* t : {"gone", "b", "c"}) q.Enqueue(Val(t).get());
    // The queue writes every slot, including the one already dequeued, together with its head,
    // tail and capacity.
    q.Dequeue();
    std::string text = Written(q);
    EXPECT_EQ(text.substr(0, 32), "C9000000030000000100000010000000"); // 201, 3, 1, 16
    // The 16-byte header, "gone" (12 bytes), "b" and "c" (9 each), and 13 unused slots of 12 bytes
    // each as real 0, doubled for hex.
    EXPECT_EQ(text.size(), (size_t)(2 * (16 + 12 + 9 + 9 + 13 * 12)));
    CDS_Queue back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(back.m_Tail, 3);
    EXPECT_EQ(back.m_Head, 1);
    EXPECT_EQ(back.m_Capacity, 16);
    // The dequeued slot below the head comes back as written, but Dequeue resumes at the head, 1.
    EXPECT_EQ(Show(&back.m_pValues[0]), "s:gone");
    EXPECT_EQ(Show(back.Dequeue()), "s:b");
}

TEST(DSTextForm, PriorityWritesPrioritiesFirst)
{
    CDS_Priority p;
    p.Add(Val("v").get(), Val(2.0).get());
    std::string text = Written(p);
    // 501, 1, priority (0, 2.0), value (1, 1, "v")
    EXPECT_EQ(text, std::string("F5010000") + "01000000" + "00000000" + "0000000000000040" + "01000000" + "01000000" + "76");
    CDS_Priority back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(Show(back.FindPriority(Val("v").get())), "r:2");
    // The value capacity is read back as the count, 1.
    EXPECT_EQ(back.m_ValueCapacity, 1);
}

TEST(DSTextForm, GridGoesColumnByColumn)
{
    CDS_Grid g(2, 3);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) g.SetCell(x, y, Val((double)(x * 10 + y)).get());
    std::string text = Written(g);
    CStream s;
    // The record is decoded by hand to check the cell order: every y of column x=0, then column
    // x=1.
    s.FromHexString(text.c_str());
    EXPECT_EQ(s.ReadInteger(), 601);
    EXPECT_EQ(s.ReadInteger(), 2);
    EXPECT_EQ(s.ReadInteger(), 3);
    for (double expected : {0, 1, 2, 10, 11, 12}) {
        EXPECT_EQ(s.ReadInteger(), 0);
        EXPECT_EQ(s.ReadReal(), expected);
    }
    CDS_Grid back(0, 0);
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(back.GetCell(1, 2)->val, 12);
}

TEST(DSTextForm, ValuesRoundTrip)
{
    Val arr;
    SValue_SetIndexed(arr.get(), Val("in array").get(), 1);
    // ARRAY_ROW_STRIDE as the index puts 2.0 at row 1, column 0, while index 1 is column 1 of row
    // 0.
    SValue_SetIndexed(arr.get(), Val(2.0).get(), ARRAY_ROW_STRIDE); // row 1
    Val nested;
    SValue_SetIndexed(nested.get(), arr.get(), 0);
    CDS_List l;
    l.Add(Val("").get());
    l.Add(Val::NullString().get());
    l.Add(nested.get());
    l.Add(Val(-0.0).get());
    CDS_List back;
    ASSERT_TRUE(back.ReadFromString(Written(l).c_str(), false));
    // Writing the read-back list gives the original text, so an empty text and a null text write
    // the same way.
    EXPECT_EQ(Written(back), Written(l));
    EXPECT_EQ(Show(back.GetItem(0)), "s:<null>"); // an empty text comes back without text
    const SValueArray* a = back.GetItem(2)->arr->rows[0].values[0].arr;
    EXPECT_EQ(Show(&a->rows[0].values[1]), "s:in array");
    EXPECT_EQ(Show(&a->rows[1].values[0]), "r:2");
    // -0.0 keeps its sign bit through the 8-byte real.
    EXPECT_TRUE(std::signbit(back.GetItem(3)->val));
}

TEST(DSTextForm, MarkedRecordsComeBackWithoutTheirMark)
{
    CDS_List l;
    // Values marked as map or list references are not restored as references; each reads back as
    // real 0.
    l.Add(Val::Marked(3, VALUE_FLAG_DSMAP).get());
    l.Add(Val::Marked(3, VALUE_FLAG_DSLIST).get());
    CDS_List back;
    ASSERT_TRUE(back.ReadFromString(Written(l).c_str(), false));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.GetItem(i)->kind, VALUE_REAL);
        EXPECT_EQ(back.GetItem(i)->val, 0.0);
    }
}

TEST(DSTextForm, LegacyRecordsCarryKindRealAndString)
{
    CStream s;
    s.WriteInteger(101);
    s.WriteInteger(3);
    // In legacy records (101, read with the flag true) every record carries a kind, a real and a
    // string. Kind 0 keeps the real, kind 1 keeps the string, and kind 3 gives an int64 of 0.
    s.WriteInteger(0), s.WriteReal(4.5), s.WriteString("ignored");
    s.WriteInteger(1), s.WriteReal(9), s.WriteString("text");
    s.WriteInteger(3), s.WriteReal(9), s.WriteString("x");
    char* hex = nullptr;
    s.ToHexString(&hex);
    CDS_Stack st;
    ASSERT_TRUE(st.ReadFromString(hex, true));
    EXPECT_EQ(Show(&st.m_pValues[0]), "r:4.5");
    EXPECT_EQ(Show(&st.m_pValues[1]), "s:text");
    EXPECT_EQ(st.m_pValues[2].kind, (uint32_t)VALUE_INT64);
    EXPECT_EQ(st.m_pValues[2].v64, 0);
    MemoryManager_Free(hex);
}

// Returns the hex text of the given 32-bit words, for building malformed records word by word. The
// CStream buffer is freed before the string is returned.
std::string Record(std::initializer_list<int32_t> words)
{
    CStream s;
    for (int32_t w : words) s.WriteInteger(w);
    char* hex = nullptr;
    s.ToHexString(&hex);
    std::string out = hex ? hex : "";
    MemoryManager_Free(hex);
    return out;
}

TEST(DSTextForm, WrongTagsAndImpossibleCountsLeaveTheContainerAlone)
{
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"wrong tag", Record({101, 0})},
        {"negative count", Record({301, -1})},
        {"count beyond the text", Record({301, 1000000000})},
        {"array rows beyond the text", Record({301, 1, 2, 0x7FFFFFFF})},
        {"array row beyond the text", Record({301, 1, 2, 1, 0x40000000})},
        {"negative row length", Record({301, 1, 2, 1, -5})},
        // Each count fits what is left when it is read, but the rows they
        // promise past the end (which read as zeros) add up to more records
        // than the text has room for: refused rather than allocated.
        {"rows promised past the end", Record({301, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 0, 0, 0})},
        {"no text", ""},
    };
    for (auto& c : cases) {
        CDS_List l;
        l.Add(Val("kept").get());
        EXPECT_FALSE(l.ReadFromString(c.text.c_str(), false)) << c.what;
        EXPECT_EQ(l.Size(), 1) << c.what;
        EXPECT_EQ(Show(l.GetItem(0)), "s:kept") << c.what;
    }
    // A null text is refused like an empty one.
    EXPECT_FALSE(CDS_List().ReadFromString(nullptr, false));

    struct QueueCase {
        const char* what;
        std::string text;
    } queues[] = {
        {"head after tail", Record({201, 1, 2, 4, 5, 5, 5, 5})},
        {"tail past capacity", Record({201, 5, 0, 1, 5})},
        {"negative head", Record({201, 0, -1, 0})},
        {"capacity beyond the text", Record({201, 0, 0, 100})},
    };
    for (auto& c : queues) {
        CDS_Queue q;
        q.Enqueue(Val(1.0).get());
        EXPECT_FALSE(q.ReadFromString(c.text.c_str(), false)) << c.what;
        EXPECT_EQ(q.Size(), 1) << c.what;
    }

    CDS_Grid g(1, 1);
    // Grids refuse huge or negative sizes and a height the text cannot fill, and the width stays
    // 1.
    EXPECT_FALSE(g.ReadFromString(Record({601, 65536, 65536}).c_str(), false));
    EXPECT_FALSE(g.ReadFromString(Record({601, -1, -1}).c_str(), false));
    EXPECT_FALSE(g.ReadFromString(Record({601, 2, 0x7FFFFFFF, 0}).c_str(), false));
    EXPECT_EQ(g.m_Width, 1);
    CDS_Priority p;
    EXPECT_FALSE(p.ReadFromString(Record({501, 2, 5, 5, 5}).c_str(), false)); // needs four records
    // A count of 0x40000000 pairs cannot fit the five-word text either.
    EXPECT_FALSE(p.ReadFromString(Record({501, 0x40000000}).c_str(), false));
}

TEST(DSTextForm, ATextThatEndsEarlyReadsZerosWithinItsBounds)
{
    // Two records claimed, one real given: the second reads as real 0.
    CStream s;
    s.WriteInteger(301);
    s.WriteInteger(2);
    s.WriteInteger(0);
    s.WriteReal(7);
    char* hex = nullptr;
    s.ToHexString(&hex);
    CDS_List l;
    ASSERT_TRUE(l.ReadFromString(hex, false));
    EXPECT_EQ(Show(l.GetItem(0)), "r:7");
    EXPECT_EQ(Show(l.GetItem(1)), "r:0");
    MemoryManager_Free(hex);
}

TEST(DSTextForm, ArraysNestedPastTheLimitAreRefused)
{
    // Each level: kind 2, one row, one value.
    std::string text = Record({301, 1});
    std::string level = Record({2, 1, 1});
    // SVALUE_MAX_NESTING+1 nested arrays plus an innermost real make one level more than the
    // reader allows.
    for (int i = 0; i <= SVALUE_MAX_NESTING; ++i) text += level;
    text += Record({0, 0, 0});
    CDS_List l;
    EXPECT_FALSE(l.ReadFromString(text.c_str(), false));

    // The writer stops at the same depth: an array holding itself.
    Val self;
    SValue_SetIndexed(self.get(), Val(1.0).get(), 0);
    self.get()->arr->rows[0].values[0] = *self.get();
    // The array now holds itself, so its reference count is raised to match. The writer still ends
    // because it stops at the nesting limit.
    self.get()->arr->refCount++;
    CDS_List holder;
    holder.Add(self.get());
    std::string written = Written(holder);
    CDS_List back;
    EXPECT_TRUE(back.ReadFromString(written.c_str(), false));
    // Break the cycle so the array can be freed.
    self.get()->arr->rows[0].values[0] = SValue_Real(0);
    self.get()->arr->refCount--;
}

// ---- maps --------------------------------------------------------------------------------

TEST(DSTextForm, RealHexFields)
{
    struct Case {
        double d;
        const char* hex;
    } cases[] = {{0, ""}, {1, "3FF0"}, {2, "40"}, {-1, "BFF0"}, {100, "4059"}, {0.1, "3FB999999999999A"}};
    for (auto& c : cases) {
        SValue v = SValue_Real(c.d);
        char out[17] = {};
        // DS_WriteRealHex writes the bits most significant byte first, drops trailing zero bytes
        // and returns the digit count. 1.0 (3FF0000000000000) becomes 3FF0, and 0 becomes empty.
        int n = DS_WriteRealHex(v.bits, out);
        EXPECT_EQ(std::string(out, n), c.hex) << c.d;
        uint64_t bits = DS_ReadHexReal(c.hex, c.hex + std::strlen(c.hex));
        EXPECT_EQ(bits, v.bits) << c.d;
    }
    const char* lower = "3ff0";
    EXPECT_EQ(DS_ReadHexReal(lower, lower + 4), SValue_Real(1).bits);
    const char* odd = "3FF";
    // Missing bytes read as zeros, and the single trailing digit does not form a byte.
    EXPECT_EQ(DS_ReadHexReal(odd, odd + 3), 0x3F00000000000000ull); // a last single digit is dropped
    const char* longer = "3FF000000000000011"; // beyond eight bytes: ignored
    EXPECT_EQ(DS_ReadHexReal(longer, longer + 18), SValue_Real(1).bits);
}

TEST(DSTextForm, MapVectors)
{
    // The leading digit marks which fields are text: 3 both key and value, 1 only the key, 0
    // neither. Fields are hex, and a real is trimmed as above.
    CDS_Map one(1); // one bucket: insertion order
    one.Add(Val("k").get(), Val("v").get());
    one.Add(Val("n").get(), Val(1.0).get());
    EXPECT_EQ(Written(one), "3:6B:76,1:6E:3FF0");

    CDS_Map zero;
    zero.Add(Val(0.0).get(), Val(0.0).get());
    // A real 0 key and value write empty fields, and "0::" reads back as that one entry.
    EXPECT_EQ(Written(zero), "0::");
    CDS_Map back;
    back.ReadFromString("0::");
    ASSERT_EQ(back.Size(), 1);
    EXPECT_EQ(Show(&back.Find(Val(0.0).get())->m_Value), "r:0");

    CDS_Map empty;
    EXPECT_EQ(Written(empty), "");
}

TEST(DSTextForm, MapReadKeepsRepeatedKeysAndFindsTheFirst)
{
    CDS_Map m;
    m.Add(Val("old").get(), Val(1.0).get());
    // Reading replaces the old contents but keeps both k entries; Find returns the first, with
    // value 2 rather than 100.
    EXPECT_TRUE(m.ReadFromString("1:6B:40,1:6B:4059"));
    EXPECT_EQ(m.Size(), 2);
    EXPECT_FALSE(m.Exists(Val("old").get()));
    EXPECT_EQ(Show(&m.Find(Val("k").get())->m_Value), "r:2");
}

TEST(DSTextForm, MapIntegersAndMarksComeBackAsReals)
{
    CDS_Map m(1);
    // An int64 whose bits match 100.0 is written as those bits and reads back as the real 100.
    m.Add(Val("i").get(), Val::Int64(0x4059000000000000ll).get());
    // A marked 5 comes back as the real 5 with no mark, unlike the list form, which gives 0.
    m.Add(Val("m").get(), Val::Marked(5, VALUE_FLAG_DSMAP).get());
    CDS_Map back;
    back.ReadFromString(Written(m).c_str());
    EXPECT_EQ(Show(&back.Find(Val("i").get())->m_Value), "r:100");
    SValue* marked = &back.Find(Val("m").get())->m_Value;
    EXPECT_EQ(marked->kind, VALUE_REAL);
    EXPECT_EQ(marked->val, 5.0);
}

TEST(DSTextForm, MapTextsThatAreNotMapTextsStillRead)
{
    // None of these malformed texts makes the read fail, and whatever each one produced must write
    // again.
    const char* texts[] = {"1", "3", "3:", "x:41", ",,,", "1:4:", "2::414", "3:zz:zz", "0:FFFFFFFFFFFFFFFFFFFF:1"};
    for (const char* t : texts) {
        CDS_Map m;
        EXPECT_TRUE(m.ReadFromString(t)) << t;
        Val out;
        m.WriteToString(out.get()); // whatever it spelled writes again
    }
    CDS_Map m;
    // Key 41 42 reads as "AB" and value 43 as "C".
    m.ReadFromString("3:4142:43");
    EXPECT_EQ(Show(&m.Find(Val("AB").get())->m_Value), "s:C");
}

} // namespace
