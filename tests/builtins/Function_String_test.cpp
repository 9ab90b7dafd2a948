#include "ExpectedCases.h"

#include "base/MemoryManager.h"
#include "builtins/core/Function_String.h"

#include <clocale>
#include <cmath>
#include <cstring>

namespace {

class StringTest : public CaseTableTest {};

// Positions, copies, inserts, deletes, replacements, counts, case mapping,
// chr/ord and string_format against Python's str (gen_expected.py).
TEST_F(StringTest, ResultsMatchPythonStrOnBmpText)
{
    // Each generated case carries its own call and expected answer. `RunCase` performs and
    // compares it.
    for (const expected::SCallCase& c : expected::kStringCases) RunCase(c);
}

TEST_F(StringTest, EdgeCasesOfThePositions)
{
    struct Case { const char* name; std::vector<TestValue> args; const char* want; } cases[] = {
        {"string_copy", {S("hello"), R(2), R(3)}, "ell"},
        {"string_copy", {S("hello"), R(0), R(2)}, "he"},
        {"string_copy", {S("hello"), R(6), R(1)}, ""},
        {"string_copy", {S("hello"), R(2), R(-1)}, ""},
        {"string_copy", {S("hello"), R(2.5), R(2)}, "el"},  // 2.5 rounds to 2
        {"string_copy", {S("hello"), R(1e10), R(2)}, "he"}, // out of 32 bits: -2^31, then at least 1
        {"string_char_at", {S("abc"), R(0)}, "a"},
        {"string_char_at", {S("abc"), R(1)}, "a"},
        {"string_char_at", {S("abc"), R(3)}, "c"},
        {"string_char_at", {S("abc"), R(4)}, nullptr},
        {"string_char_at", {S("abc"), R(1e12)}, "a"},
        {"string_delete", {S("abcdef"), R(2), R(2)}, "adef"},
        {"string_delete", {S("abcdef"), R(3), R(0)}, "abcdef"},
        {"string_delete", {S("abc"), R(10), R(1)}, "abc"},
        {"string_delete", {S("abc"), R(0), R(1)}, "abc"},
        {"string_delete", {S("abc"), R(2), R(100)}, "a"},
        {"string_insert", {S("XY"), S("abc"), R(2)}, "aXYbc"},
        {"string_insert", {S("XY"), S("abc"), R(0)}, "XYabc"},
        {"string_insert", {S("XY"), S("abc"), R(100)}, "abcXY"},
        {"string_insert", {S(""), S("abc"), R(2)}, "abc"},
        {"string_replace_all", {S("aaa"), S("a"), S("aa")}, "aaaaaa"},
        {"string_replace", {S("abcabc"), S("b"), S("")}, "acabc"},
        {"string_replace_all", {S("abcabc"), S("b"), NoText()}, "acac"}, // no new text deletes
        {"string_replace_all", {S("abc"), S(""), S("x")}, "abc"},           // empty old: unchanged
        {"string_replace_all", {S(""), S("a"), S("x")}, ""},
        {"string_replace_all", {NoText(), S("a"), S("x")}, nullptr},
        {"string_repeat", {S("ab"), R(3)}, "ababab"},
        {"string_repeat", {S("ab"), R(0)}, nullptr},
        {"string_repeat", {S(""), R(3)}, nullptr},
        {"string_lettersdigits", {S("a1-b2_C3")}, "a1b2C3"},
        {"string_letters", {S("a1-b2_C3 \303\251")}, "abC"},
        {"string_digits", {S("a1-b2_C3")}, "123"},
        {"string_digits", {S("")}, nullptr},
        {"string_upper", {S("")}, ""},
        {"chr", {R(65)}, "A"},
        {"chr", {R(0)}, ""},
        {"chr", {R(65.9)}, "A"},          // truncated
        {"chr", {R(-191)}, "A"},          // -191 AND 0x7F
        {"chr", {R(233)}, "\303\251"},
        {"chr", {R(70000)}, "\341\205\260"}, // the low 16 bits: U+1170
        {"chr", {R(65536)}, "\340\200\200"}, // three bytes even when the low bits are small
        {"ansi_char", {R(233)}, "\351"},
        {"ansi_char", {R(321)}, "A"},
        {"ansi_char", {R(256)}, ""},
        {"string_format", {R(1.5), R(1), R(3)}, "1.500"},
        {"string_format", {R(3.14159), R(4), R(2)}, "  3.14"},
        {"string_format", {S("as is"), R(4), R(2)}, "as is"},
        {"string_format", {R(2.5), R(-6), R(1)}, "2.5  "}, // a negative width pads on the right
        {"string_format", {R(2), R(3), R(-2)}, "2"},       // a negative count prints no decimals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.want ? c.want : "<none>"));
        EXPECT_EQ(Text(c.name, c.args), c.want ? c.want : "<none>");
    }
    // Every position above is either in range or silently clamped, so none of these calls may
    // report.
    EXPECT_TRUE(NothingReported());

    // Positions are 1-based, so "lo" in "hello" is at 4, and an empty needle or text gives 0.
    // Counting is overlapping: "aa" occurs 3 times in "aaaa". Bytes come back signed, so the lead
    // byte 0xC3 (195) reads as 195 - 256 = -61. Character length counts 3 where byte length counts
    // 6.
    struct RealCase { const char* name; std::vector<TestValue> args; double want; } reals[] = {
        {"string_pos", {S("lo"), S("hello")}, 4},
        {"string_pos", {S(""), S("hello")}, 0},
        {"string_pos", {S("x"), S("")}, 0},
        {"string_pos", {R(1), S("hello")}, 0},
        {"string_count", {S("aa"), S("aaaa")}, 3},
        {"string_count", {S(""), S("aaaa")}, 0},
        {"string_ord_at", {S("abc"), R(4)}, -1},
        {"string_ord_at", {S("abc"), R(2)}, 98},
        {"string_byte_at", {S("\303\251t\303\251"), R(1)}, -61},
        {"string_byte_at", {S("\303\251t\303\251"), R(2)}, -87},
        {"string_byte_at", {S("abc"), R(0)}, 97},  // clamped to the first byte
        {"string_byte_at", {S("abc"), R(99)}, 99}, // and to the last
        {"string_byte_at", {S(""), R(1)}, 0},
        {"string_byte_length", {S("\303\251t\342\202\254")}, 6},
        {"string_length", {S("\303\251t\342\202\254")}, 3},
        {"string_length", {NoText()}, 0},
        {"ord", {S("")}, 0},
        {"ord", {NoText()}, 0},
        {"real", {S("2.5")}, 2.5},
        {"real", {R(4)}, 4},
    };
    for (const RealCase& c : reals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Real(c.name, c.args), c.want);
    }
    EXPECT_TRUE(NothingReported());
}

TEST_F(StringTest, OutOfBoundsErrorsReportAndGiveTheirResults)
{
    // Index 7 on a five-character text reports, while index 6 earlier gave "" silently. Either way
    // the result is empty.
    EXPECT_EQ(Text("string_copy", {S("hello"), R(7), R(1)}), "");
    EXPECT_TRUE(Reported("string_copy(hello, 7, 1): Index is out of bounds"));
    // Out-of-range byte indices leave the text unchanged and report. Index 0 reports as well, so
    // byte positions start at 1.
    EXPECT_EQ(Text("string_set_byte_at", {S("abc"), R(4), R(65)}), "abc");
    EXPECT_TRUE(Reported("string_set_byte_at : index beyond end of string"));
    EXPECT_EQ(Text("string_set_byte_at", {S("abc"), R(0), R(65)}), "abc");
    EXPECT_TRUE(Reported("string_set_byte_at : index beyond end of string"));
    // The value 321.7 lands on 321 - 256 = 65, so 'A' is written at byte 2 without a report.
    EXPECT_EQ(Text("string_set_byte_at", {S("abc"), R(2), R(321.7)}), "aAc");
    EXPECT_TRUE(NothingReported());
}

TEST_F(StringTest, KindChecksGiveTheFailureResultsSilently)
{
    // This is a real carrying the list flag, which the kind checks refuse as a position.
    TestValue marked(2.0);
    marked.v.kind |= VALUE_FLAG_DSLIST;
    // Wrong kinds give no text, except that `string_set_byte_at` with a string index hands back
    // the original text. No kind failure here reports.
    struct Case { const char* name; std::vector<TestValue> args; const char* want; } cases[] = {
        {"string_copy", {S("hello"), S("2"), R(3)}, nullptr},
        {"string_copy", {R(5), R(2), R(3)}, nullptr},
        {"string_copy", {S("hello"), marked, R(3)}, nullptr},
        {"string_copy", {NoText(), R(1), R(3)}, nullptr},
        {"string_char_at", {S("abc"), S("1")}, nullptr},
        {"string_lower", {R(5)}, nullptr},
        {"string_upper", {NoText()}, nullptr},
        {"string_letters", {R(5)}, nullptr},
        {"string_digits", {S("a1"), R(5)}, nullptr}, // string_digits also checks its count
        {"string_set_byte_at", {S("abc"), S("1"), R(65)}, "abc"},
        {"string_set_byte_at", {R(5), R(1), R(65)}, nullptr},
        {"string_delete", {R(5), R(1), R(1)}, nullptr},
        {"string_insert", {R(5), S("abc"), R(1)}, nullptr},
        {"string_insert", {S("x"), NoText(), R(1)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.name, c.args), c.want ? c.want : "<none>");
    }
    // Numeric results on kind failure are -1 for `string_ord_at` and 0 for `string_byte_at`.
    EXPECT_EQ(Real("string_ord_at", {S("abc"), S("1")}), -1);
    EXPECT_EQ(Real("string_byte_at", {S("abc"), S("1")}), 0);
    EXPECT_TRUE(NothingReported());
}

TEST_F(StringTest, StringGivesTheValueToTextForms)
{
    TestValue i32, i64, undef, arr, inner;
    SValue_SetInt32(&i32.v, -42);
    SValue_SetInt64(&i64.v, 9007199254740993LL);
    SValue_SetUndefined(&undef.v);
    // arr = [[1, 2.5, "x", [7]], [], [undefined]]
    SetElement(inner, R(7), 0);
    SetElement(arr, R(1), 0);
    SetElement(arr, R(2.5), 1);
    SetElement(arr, S("x"), 2);
    SetElement(arr, inner, 3);
    // Passing 2 * `ARRAY_ROW_STRIDE` writes to row 2 and leaves row 1 empty. That is why "{  }"
    // appears between the first and last rows.
    SetElement(arr, undef, 2 * ARRAY_ROW_STRIDE);
    // Integral reals print without decimals, other reals print with two, NaN prints "NaN", and no
    // text prints "". Integer kinds print all their digits, so 9007199254740993 survives even
    // though a double cannot hold it.
    struct Case { TestValue value; const char* want; } cases[] = {
        {R(3), "3"},
        {R(-3), "-3"},
        {R(1.5), "1.50"},
        {R(0.125), "0.12"}, // "%.2f" rounds the exact binary value, halves to even
        {R(-0.005), "-0.01"},
        {R(1e15), "1000000000000000"},
        {R(1e20), "100000000000000000000.00"}, // integral, but beyond 64 bits,
        {R(1e300), "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00"},
        {R(std::nan("")), "NaN"},
        {S("text"), "text"},
        {NoText(), ""},
        {i32, "-42"},
        {i64, "9007199254740993"},
        {undef, "undefined"},
        {arr, "{ { 1,2.50,x,{ { 7 },  } }, {  }, { undefined },  }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(Text("string", {c.value}), c.want);
        // The direct form returns an allocated copy of the same text, which the caller must free.
        char* text = String_FromValue(&c.value.v);
        EXPECT_STREQ(text, c.want);
        MemoryManager_Free(text);
    }
}

// A character cut short by the end of the text ends it for every character
// operation; nothing reads past the terminator (the sanitizer build checks
// the reads against the exact size of each block).
TEST_F(StringTest, TruncatedCharactersAtTheEndAreNeverReadPast)
{
    const char* cut2 = "ab\303";        // a two-byte character missing its second byte
    const char* cut3 = "ab\346\227";    // a three-byte character missing its last byte
    const char* cutOnly = "\342";
    for (const char* t : {cut2, cut3, cutOnly}) {
        SCOPED_TRACE(t);
        // A lone lead byte holds no complete character, so it counts as 0 characters. The other
        // two inputs keep "ab".
        double chars = t == cutOnly ? 0 : 2;
        EXPECT_EQ(Real("string_length", {S(t)}), chars);
        EXPECT_EQ(Text("string_upper", {S(t)}), t == cutOnly ? "" : "AB");
        EXPECT_EQ(Text("string_lower", {S(t)}), t == cutOnly ? "" : "ab");
        EXPECT_EQ(Text("string_char_at", {S(t), R(3)}), "<none>");
        EXPECT_EQ(Real("string_ord_at", {S(t), R(3)}), -1);
        EXPECT_EQ(Text("string_copy", {S(t), R(1), R(10)}), t == cutOnly ? "" : "ab");
        // Inserting past the end places the text after the complete characters. The cut bytes are
        // carried along after it, because `t + 2` skips "ab".
        EXPECT_EQ(Text("string_insert", {S("X"), S(t), R(10)}), t == cutOnly ? std::string("X") + t : std::string("abX") + (t + 2));
        EXPECT_EQ(Text("string_letters", {S(t)}), t == cutOnly ? "" : "ab");
        // Byte length still counts every byte, including the cut ones.
        EXPECT_EQ(Real("string_byte_length", {S(t)}), (double)std::strlen(t));
        EXPECT_EQ(Real("string_pos", {S("b"), S(t)}), t == cutOnly ? 0 : 2);
    }
    EXPECT_EQ(Real("ord", {S(cutOnly)}), 0);
    EXPECT_EQ(Real("ord", {S("\303")}), 0);
    // A delete that reaches the cut character keeps its bytes where they were.
    EXPECT_EQ(Text("string_delete", {S(cut3), R(1), R(5)}), "\346\227");
}

TEST_F(StringTest, CaseMappingUsesItsOwnTableWhateverTheLocale)
{
    // One-character mappings only: sharp s and dotted capital I keep their form.
    EXPECT_EQ(Text("string_upper", {S("stra\303\237e i \304\261")}), "STRA\303\237E I I");
    EXPECT_EQ(Text("string_lower", {S("\304\260 I \316\243")}), "\304\260 i \317\203");
    // Lengths change with the encoding: U+023A (2 bytes) lowers to U+2C65 (3).
    EXPECT_EQ(Text("string_lower", {S("\310\272")}), "\342\261\245");
    // The mapping functions work on code points directly. 0xFF uppercases to 0x178, and 0xFFFF has
    // no mapping, so it maps to itself.
    EXPECT_EQ(String_ToUpper(0x00FF), 0x0178);
    EXPECT_EQ(String_ToLower(0xFFFF), 0xFFFF);

    // Under a locale whose rules differ (Turkish dotted and dotless i), nothing changes; the test
    // packages generate it.
    ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr) << "the tr_TR.UTF-8 locale is not installed";
    EXPECT_EQ(Text("string_upper", {S("i")}), "I");
    // Formatting also ignores the locale, and a decimal point still appears.
    EXPECT_EQ(Text("string_format", {R(1.5), R(1), R(3)}), "1.500");
    std::setlocale(LC_ALL, "C");
}

TEST_F(StringTest, ResultsTooLargeForABlockGiveNoText)
{
    // 2000000000 copies of eight bytes exceed what a block can hold, so no text is given instead
    // of a partial one.
    EXPECT_EQ(Text("string_repeat", {S("abcdefgh"), R(2000000000)}), "<none>");
    EXPECT_EQ(Text("string_repeat", {S("ab"), R(1e300)}), "<none>"); // rounds to -2^31
    // The width and decimal count are cut back, so the formatted result stays at 255 characters.
    EXPECT_EQ(Text("string_format", {R(1e300), R(1000000), R(100)}).size(), 255u);
}

TEST_F(StringTest, CharacterHelpers)
{
    const char* text = "abcdefghijklmnop\303\251qrstuvwxyz0123456789\342\202\254!";
    size_t bytes = std::strlen(text);
    // The text holds 16 letters, one two-byte character, 10 letters, 10 digits, one three-byte
    // character and "!", which makes 39.
    EXPECT_EQ(String_CountChars(text, bytes), 39);
    // The eight-at-a-time walk and the one-by-one walk agree at every count.
    size_t previous = 0;
    // The count goes past the end, so skipping stops at 39 characters. Each step is compared with
    // a single-character skip from the previous position.
    for (int64_t n = 0; n <= 41; n++) {
        int64_t skipped;
        size_t at = String_SkipChars(text, bytes, n, &skipped);
        EXPECT_EQ(skipped, n < 39 ? n : 39);
        if (n > 0 && n <= 39) {
            size_t one = String_SkipChars(text + previous, bytes - previous, 1, nullptr);
            EXPECT_EQ(at, previous + one) << n;
        }
        previous = at;
    }
    // Find answers a 0-based character index, not a byte offset. "!" is at byte 41 but at
    // character 38.
    EXPECT_EQ(String_Find("\303\251q", text), 16);
    EXPECT_EQ(String_Find("!", text), 38);
    EXPECT_EQ(String_Find("zz", text), -1);
    EXPECT_EQ(String_Find(nullptr, text), -1);

    char* slot = MemStrDup("old");
    // Copy takes a 0-based start: 15 is 'p', and three characters run through the two-byte
    // character to 'q'. Starts near or past the end clamp to "!" or "".
    String_CopyChars(&slot, text, 15, 3);
    EXPECT_STREQ(slot, "p\303\251q");
    String_CopyChars(&slot, text, 38, 5);
    EXPECT_STREQ(slot, "!");
    String_CopyChars(&slot, text, 45, 5);
    EXPECT_STREQ(slot, "");
    MemoryManager_Free(slot);

    char* owned = MemStrDup("\303\251a\342\202\254b");
    // Delete takes a 1-based start. On the four characters of `owned`, start 2 with count 2
    // removes 'a' and the three-byte character.
    String_DeleteChars(&owned, 2, 2);
    EXPECT_STREQ(owned, "\303\251b");
    MemoryManager_Free(owned);
}

// string_char_at remembers where its previous lookup ended. Another text of
// the same length (as a freed block reused at the same address would hold)
// must not reuse that position, and going back must still find the right
// character.
TEST_F(StringTest, CharAtGivesTheSameCharactersWithARememberedPosition)
{
    std::string ascii(300, 'a');
    for (size_t i = 0; i < ascii.size(); i++) ascii[i] = (char)('a' + i % 26);
    std::string mixed; // "x", U+00E9, U+20AC repeated: 150 characters in 300 bytes
    while (mixed.size() < 300) mixed += "x\303\251\342\202\254";
    auto expect = [](const std::string& text, int index) {
        size_t p = 0;
        for (int i = 1; p < text.size(); i++) {
            uint8_t lead = (uint8_t)text[p];
            size_t n = lead < 0x80 ? 1 : ((lead & 0x20) ? 3 : 2);
            if (i == index) return text.substr(p, n);
            p += n;
        }
        return std::string("<none>");
    };
    // The steps go forward, backward and beyond the end on one text. They then switch to another
    // 300-byte text, so a remembered position from one text would give wrong characters in the
    // other.
    struct Step { const std::string* text; int index; } steps[] = {
        {&ascii, 1}, {&ascii, 2}, {&ascii, 50}, {&ascii, 51}, {&ascii, 200}, {&ascii, 120}, {&ascii, 300},
        {&ascii, 301}, {&mixed, 5}, {&mixed, 6}, {&mixed, 50}, {&mixed, 101}, {&mixed, 150}, {&mixed, 151},
        {&mixed, 3}, {&ascii, 120}, {&mixed, 120},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.index) + (s.text == &ascii ? " single-byte" : " mixed"));
        EXPECT_EQ(Text("string_char_at", {S(s.text->c_str()), R(s.index)}), expect(*s.text, s.index));
    }
    // Mixed text repeats three characters. Index 101 falls on the second character of a group,
    // since (101 - 1) % 3 = 1, giving 0xE9, and 102 gives 0x20AC. Mixed holds 150 characters, so
    // 151 gives -1.
    EXPECT_EQ(Real("string_ord_at", {S(mixed.c_str()), R(101)}), 0xE9);
    EXPECT_EQ(Real("string_ord_at", {S(mixed.c_str()), R(102)}), 0x20AC);
    EXPECT_EQ(Real("string_ord_at", {S(mixed.c_str()), R(151)}), -1);
}

} // namespace
