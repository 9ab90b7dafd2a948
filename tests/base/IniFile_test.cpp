/*
 * Tests CIniFile, which reads ini text into a list of sections, each holding a list of keys, and
 * writes it back as text or to a file. The Lookups helper walks those lists directly through
 * m_pSections and m_pKeys and keeps only the first of each name from the head, which is what
 * ReadString and FindSection see. One test runs python3's configparser on the same texts and
 * compares the results entry by entry. The other tests pin the grammar's own edge cases, the
 * written form, number conversion, deletion, the m_Dirty flag, and how names and values that hold
 * line breaks or brackets are refused or cut. The last group covers opening and flushing files
 * under the game and save roots.
 */
#include "base/IniFile.h"
#include "base/MemoryManager.h"
#include "base/VCL.h"

#include "TestTools.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace testtools;
using namespace std::string_literals;

namespace {

using Entry = std::tuple<std::string, std::string, std::string>; // section, key, value

// What lookups see: for each distinct section name the first section from
// the head, for each distinct key name in it the first key from the head.
std::vector<Entry> Lookups(CIniFile& ini)
{
    // Each section yields a row with empty key and value, so an empty section still takes part in
    // the comparison, as configparser's "S" lines do.
    std::vector<Entry> out;
    std::set<std::string> sections;
    // A repeated section name fails the set insert and is skipped. The head of the list is the
    // last section read, so for "[s]\na=1\n[s]\nb=2\n" only ("s","b","2") is listed.
    for (SIniSection* s = ini.m_pSections; s; s = s->m_pNext) {
        if (!sections.insert(s->m_pName).second) continue;
        out.emplace_back(s->m_pName, "", "");
        // The key set is fresh for each kept section, so the same key name in two sections is
        // listed for both.
        std::set<std::string> keys;
        for (SIniKey* k = s->m_pKeys; k; k = k->m_pNext)
            if (keys.insert(k->m_pName).second) out.emplace_back(s->m_pName, k->m_pName, k->m_pValue);
    }
    // Sorted so the comparison ignores order: the reader's lists run newest first, while
    // configparser prints in file order.
    std::sort(out.begin(), out.end());
    return out;
}

// The CIniFile is destroyed on return, so Lookups has to copy the names into std::string first. A
// failed OpenText is reported but still compared.
std::vector<Entry> Parse(const std::string& text)
{
    CIniFile ini;
    EXPECT_TRUE(ini.OpenText(text.c_str()));
    return Lookups(ini);
}

// Reads two hex digits at a time, so "6162" gives "ab". A lone trailing digit is dropped and ""
// gives "".
std::string Unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += (char)std::stoi(h.substr(i, 2), nullptr, 16);
    return out;
}

// The GetText block belongs to the caller and is freed here with MemoryManager_Free. GetText has
// effects beyond returning text: other tests show it clears m_Dirty for an unnamed ini and writes
// the file for an opened one.
std::string Text(CIniFile& ini)
{
    char* t = ini.GetText();
    std::string s(t);
    MemoryManager_Free(t);
    return s;
}

} // namespace

// Texts on which this reader and python3's configparser (with "=" as the
// only delimiter, "#" and ";" comments, names kept as written) agree.
TEST(IniFile, ReadsAsConfigparserWhereTheGrammarsAgree)
{
    // Covers a byte-order mark, CR LF, inline comments, duplicate keys, "=" inside a value, tabs,
    // UTF-8, a last line with no newline, and an empty section.
    const std::vector<std::string> texts = {
        "[s]\nk=v\n",
        "[a]\nx = 1\ny=2\n[b]\nz =3\n",
        "; top\n# another\n[s]\n; c\nk = v ; note\nj = w # note2\n",
        "[s]\r\n# c\r\nk=1\r\nm = two words\r\n",
        "\xEF\xBB\xBF[s]\nk=v\n",
        "[S]\nKey=1\nkey=2\n[s]\nKEY=3\n",
        "[s]\nk\t=\tv\t\n",
        "[s]\nurl = a=b=c\n",
        "[s]\nk=1\nk=2\n",
        "[s]\nname = Gr\xC3\xBC\xC3\x9F" "e\n",
        "\n\n[s]\n\nk=v\n\n\nj=w",
        "[my section]\nk=v\n[ s ]\nq=1\n",
        "[s]\nk=",
        "[s]\na.b[0] = x\n[empty]\n",
        "[s]\nk=v\n; [not a section]\nj=1\n",
    };
    // The TempFile objects are held in files until RunCommand returns, one path per text, passed
    // in the same order as texts.
    std::vector<std::unique_ptr<TempFile>> files;
    // Every name and value is printed as hex, so blanks and line breaks cannot split the tokens
    // that >> reads. The "." after the value keeps an empty value as a token. default_section
    // '\x01' keeps "DEFAULT" from being special, optionxform=str keeps letter case, and utf-8-sig
    // drops the byte-order mark.
    std::string command =
        "python3 -c \"import sys,configparser\n"
        "for n in sys.argv[1:]:\n"
        "  c=configparser.RawConfigParser(delimiters=('=',),comment_prefixes=('#',';'),"
        "inline_comment_prefixes=('#',';'),strict=False,interpolation=None,default_section='\\x01')\n"
        "  c.optionxform=str\n"
        "  c.read(n,encoding='utf-8-sig')\n"
        "  for s in c.sections():\n"
        "    print('S',s.encode().hex())\n"
        "    for k,v in c.items(s):\n"
        "      print('K',s.encode().hex(),k.encode().hex(),v.encode().hex()+'.')\n"
        "  print('END')\"";
    for (const std::string& t : texts) {
        files.push_back(std::make_unique<TempFile>(t));
        command += " '" + files.back()->path() + "'";
    }
    // Holds one block per file, "S" and "K" lines ended by "END", read back in the same order as
    // the texts.
    std::istringstream out(RunCommand(command));
    for (const std::string& t : texts) {
        std::vector<Entry> expected;
        std::string tag;
        // If the output ends early, tag is left without "END" and the assert below stops the test.
        while (out >> tag && tag != "END") {
            std::string s, k, v;
            if (tag == "S") {
                out >> s;
                expected.emplace_back(Unhex(s), "", "");
            } else {
                out >> s >> k >> v;
                // Drops the "." that the script appends to each value's hex.
                expected.emplace_back(Unhex(s), Unhex(k), Unhex(v.substr(0, v.size() - 1)));
            }
        }
        ASSERT_EQ(tag, "END") << "configparser gave no answer";
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Parse(t), expected) << t;
    }
}

// The grammar's own rules, including where it differs from other readers.
TEST(IniFile, ParsesTheGrammarsEdgeCases)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Entry> entries;
    } cases[] = {
        {"blanks around = and before a comment are cut", "[s]\nk = v ; note\n", {{"s", "", ""}, {"s", "k", "v"}}},
        {"quoted value: trailing blanks inside cut, rest of line ignored", "[s]\nk=\"a b  \" more\nj=1\n",
         {{"s", "", ""}, {"s", "j", "1"}, {"s", "k", "a b"}}},
        {"single quotes and comment characters inside quotes", "[s]\nk='x;y#z'\n",
         {{"s", "", ""}, {"s", "k", "x;y#z"}}},
        {"value not on the key's line: the key is dropped", "[s]\nk =\nj=1\n", {{"s", "", ""}, {"s", "j", "1"}}},
        {"comment line between header and key, LF", "[s]\n; note\nk=1\n", {{"s", "", ""}, {"s", "k", "1"}}},
        {"comment line between header and key, CR LF", "[s]\r\n; note\r\nk=1\r\n", {{"s", "", ""}, {"s", "k", "1"}}},
        {"keys before the first section are ignored", "x=1\n[s]\nk=1\n", {{"s", "", ""}, {"s", "k", "1"}}},
        {"a line without = joins the next key's name", "[s]\nfoo\nk=1\n", {{"s", "", ""}, {"s", "foo\nk", "1"}}},
        {"an unterminated header ends the parse", "[s]\nk=1\n[t\nj=2\n", {{"s", "", ""}, {"s", "k", "1"}}},
        {"a header may span lines", "[a\nb]\nk=1\n", {{"a\nb", "", ""}, {"a\nb", "k", "1"}}},
        {"no header at all", "k=1\nj=2\n", {}},
        {"empty text", "", {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"names are case-sensitive", "[s]\nKey=1\nkey=2\n", {{"s", "", ""}, {"s", "Key", "1"}, {"s", "key", "2"}}},
        {"the later of two sections of one name wins lookups", "[s]\na=1\n[s]\nb=2\n",
         {{"s", "", ""}, {"s", "b", "2"}}},
        {"a value ends at a lone CR too", "[s]\nk=a\rb=c\n", {{"s", "", ""}, {"s", "b", "c"}, {"s", "k", "a"}}},
        {"text with no = after a header", "[s]\njust words", {{"s", "", ""}}},
    };
    // Case entries are written in any order, so they are sorted to match Lookups.
    for (const Case& c : cases) {
        std::vector<Entry> expected = c.entries;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Parse(c.text), expected) << c.what;
    }
}

TEST(IniFile, WritesBackInListOrderWithQuotedValues)
{
    CIniFile ini;
    ASSERT_TRUE(ini.OpenText("[a]\nx=1\ny=2\n[b]\nz=3\n"));
    // The written form runs in reverse of reading order for both sections and keys. Each value is
    // in double quotes and every line ends in CR LF.
    std::string expected = "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n";
    EXPECT_EQ(Text(ini), expected);
    // TextSize must agree byte for byte with the length of GetText's text.
    EXPECT_EQ(ini.TextSize(), (int32_t)expected.size());

    CIniFile twice;
    ASSERT_TRUE(twice.OpenText("[s]\na=1\n[s]\nb=2\n"));
    // The later [s] sits at the head, so key "a" in the first [s] is unreachable and the default
    // comes back, yet both sections are written.
    EXPECT_EQ(twice.ReadString("s", "a", "none"), std::string("none"));
    EXPECT_EQ(Text(twice), "[s]\r\nb=\"2\"\r\n[s]\r\na=\"1\"\r\n") << "both sections are written";
}

TEST(IniFile, LookupsAndConversions)
{
    CIniFile ini;
    // The cases show the conversion rules. Leading blanks and a sign are accepted. Digits stop at
    // the first non-digit ("12abc" gives 12). Text with no digits gives 0, not the default. Values
    // out of range clamp to INT32_MAX or INT32_MIN.
    ASSERT_TRUE(ini.OpenText("[n]\na= 42\nb=-7\nc=+3\nd=abc\ne=12abc\nf=99999999999\ng=-99999999999\nh=  \t 5\n"));
    struct Case {
        const char* key;
        int32_t value;
    } cases[] = {{"a", 42}, {"b", -7}, {"c", 3}, {"d", 0}, {"e", 12},
                 {"f", INT32_MAX}, {"g", INT32_MIN}, {"h", 5}, {"missing", -1}};
    for (const Case& c : cases) EXPECT_EQ(ini.ReadInt("n", c.key, -1), c.value) << c.key;
    EXPECT_EQ(ini.ReadInt("other", "a", 77), 77);
    EXPECT_STREQ(ini.ReadString("n", "a", "x"), "42");
    EXPECT_STREQ(ini.ReadString("n", "zz", "x"), "x");
    // With a null section the default comes back, here nullptr itself.
    EXPECT_EQ(ini.ReadString(nullptr, "a", nullptr), nullptr);
    EXPECT_EQ(ini.FindKey("n", nullptr), nullptr);
}

TEST(IniFile, WriteStringCreatesAndReplaces)
{
    CIniFile ini;
    EXPECT_EQ(ini.m_Dirty, 0);
    EXPECT_TRUE(ini.WriteString("s", "k", "1"));
    EXPECT_EQ(ini.m_Dirty, 1);
    // A null value is stored as an empty string, as the read of "j" below shows.
    EXPECT_TRUE(ini.WriteString("s", "j", nullptr));
    EXPECT_TRUE(ini.WriteString("t", "k", "2"));
    EXPECT_TRUE(ini.WriteString("s", "k", "3"));
    EXPECT_STREQ(ini.ReadString("s", "k", ""), "3");
    EXPECT_STREQ(ini.ReadString("s", "j", "x"), "");
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
    // New keys go to the head of their section, but replacing "k" keeps its place, so "j" is
    // written before "k".
    EXPECT_EQ(Text(ini), "[t]\r\nk=\"2\"\r\n[s]\r\nj=\"\"\r\nk=\"3\"\r\n");
    EXPECT_EQ(ini.m_Dirty, 0) << "an ini without a name is clean once its text is taken";
}

TEST(IniFile, DeleteKeyAndSection)
{
    CIniFile ini;
    ASSERT_TRUE(ini.OpenText("[a]\nx=1\ny=2\nz=3\n[b]\nq=1\n"));
    EXPECT_TRUE(ini.DeleteKey("a", "y"));
    EXPECT_EQ(ini.m_Dirty, 1);
    EXPECT_FALSE(ini.DeleteKey("a", "y"));
    EXPECT_FALSE(ini.DeleteKey("nope", "x"));
    EXPECT_TRUE(ini.DeleteSection("b"));
    EXPECT_FALSE(ini.DeleteSection("b"));
    EXPECT_EQ(Text(ini), "[a]\r\nz=\"3\"\r\nx=\"1\"\r\n");
    EXPECT_TRUE(ini.DeleteKey("a", "z"));
    EXPECT_TRUE(ini.DeleteKey("a", "x"));
    // A section emptied of keys stays in the list and is still written as a header.
    EXPECT_EQ(Text(ini), "[a]\r\n");
}

// A value written with a double quote reads back up to that quote and
// nothing on the rest of its line becomes a key.
TEST(IniFile, ValueWithADoubleQuoteReadsBackCutAtTheQuote)
{
    CIniFile ini;
    // Reading back, the quoted value ends at the inner quote, and "b; j=1" on the rest of the line
    // is ignored rather than read as a key.
    ini.WriteString("s", "k", "a\"b; j=1");
    CIniFile back;
    back.OpenText(Text(ini).c_str());
    EXPECT_EQ(Lookups(back), (std::vector<Entry>{{"s", "", ""}, {"s", "k", "a"}}));
}

// Text that a script writes into a value or a name never turns into keys or
// sections of their own when the file is read again.
TEST(IniFile, WrittenTextCannotInjectKeysOrSections)
{
    // Values are stored whole in memory but read back cut at their first line break or quote.
    // Names with breaks, brackets or comment characters are refused, and nothing is written for
    // them.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        bool stored;
        std::vector<Entry> readBack;
    } cases[] = {
        {"s", "k", "a\r\n[evil]\r\nadmin=1", true, {{"s", "", ""}, {"s", "k", "a"}}},
        {"s", "k", "a\nj=2", true, {{"s", "", ""}, {"s", "k", "a"}}},
        {"s", "k", "a\rj=2", true, {{"s", "", ""}, {"s", "k", "a"}}},
        {"s", "k", "\"\r\n[evil]", true, {{"s", "", ""}, {"s", "k", ""}}},
        {"s", "k=1\r\n[evil]\r\nadmin", "v", false, {}},
        {"s", "[evil]", "v", false, {}},
        {"s", " \t#x\n[evil]\nk", "v", false, {}},
        {"s", ";x", "v", false, {}},
        {"s]\r\n[evil", "k", "v", false, {}},
        // Names the parser itself produces are fine, line breaks and all.
        {"a\nb", "foo\n[x]\nk", "v", true, {{"a\nb", "", ""}, {"a\nb", "foo\n[x]\nk", "v"}}},
    };
    for (const Case& c : cases) {
        CIniFile ini;
        EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), c.stored) << c.key;
        if (c.stored) {
            EXPECT_STREQ(ini.ReadString(c.section, c.key, nullptr), c.value) << "kept whole in memory";
        }
        std::string text = Text(ini);
        EXPECT_EQ(ini.TextSize(), (int32_t)text.size());
        CIniFile back;
        back.OpenText(text.c_str());
        EXPECT_EQ(Lookups(back), c.readBack) << c.key;
        // Checked for every case, including those refused at write time.
        EXPECT_EQ(back.FindSection("evil"), nullptr);
    }
}

TEST(IniFile, FlushCommandWritesTheFileAtOnce)
{
    // TempRoots provides a game root to read from and a save root to write into.
    TempRoots roots;
    WriteFileBytes(roots.Game("options.ini"), "[s]\nk=1\n");

    CIniFile ini;
    ASSERT_TRUE(ini.Open("options.ini", false));
    EXPECT_STREQ(ini.ReadString("s", "k", ""), "1");
    ini.WriteString("s", "k", "2");
    EXPECT_EQ(ReadFileBytes(roots.Save("options.ini")), "") << "nothing written before the flush";

    // A write to SYSTEM_COMMAND with any key other than INI_FILE_FLUSH returns true and sets
    // m_Dirty, but stores nothing and writes no file.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
    EXPECT_EQ(ini.m_Dirty, 1);
    EXPECT_EQ(ReadFileBytes(roots.Save("options.ini")), "");
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr) << "nothing is stored for that section";

    // INI_FILE_FLUSH writes the stored sections to the save root at once and clears m_Dirty.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ini.m_Dirty, 0);
    EXPECT_EQ(ReadFileBytes(roots.Save("options.ini")), "[s]\r\nk=\"2\"\r\n");
    EXPECT_EQ(ReadFileBytes(roots.Game("options.ini")), "[s]\nk=1\n") << "the game's own file stays";

    CIniFile again;
    ASSERT_TRUE(again.Open("options.ini", false));
    EXPECT_STREQ(again.ReadString("s", "k", ""), "2") << "the saved file shadows the game's";
}

TEST(IniFile, MissingFileGivesAnEmptyIniThatIsCreatedOnWrite)
{
    TempRoots roots;
    CIniFile ini;
    // Open returns false for a missing file, but the ini stays usable and keeps its name.
    EXPECT_FALSE(ini.Open("sub/dir/new.ini", false));
    EXPECT_EQ(ini.m_pSections, nullptr);
    ini.WriteString("s", "k", "v");
    // GetText on a named, dirty ini writes the file, creating the missing sub/dir folders in the
    // save root.
    MemoryManager_Free(ini.GetText());
    EXPECT_EQ(ReadFileBytes(roots.Save("sub/dir/new.ini")), "[s]\r\nk=\"v\"\r\n");

    CIniFile again;
    EXPECT_TRUE(again.Open("sub/dir/new.ini", false));
    EXPECT_STREQ(again.ReadString("s", "k", ""), "v");
}

// A file that cannot be written leaves the ini dirty, so the changes are
// not reported as saved.
TEST(IniFile, FailedWriteKeepsTheIniDirty)
{
    TempRoots roots;
    CIniFile ini;
    // The name leads out of the roots, so the write done by GetText fails and m_Dirty stays 1.
    ini.Open("../outside.ini", false);
    ini.WriteString("s", "k", "v");
    MemoryManager_Free(ini.GetText());
    EXPECT_EQ(ini.m_Dirty, 1);
    EXPECT_EQ(ReadFileBytes(roots.Root("outside.ini")), "");
}

TEST(IniFile, OpenWithLoggingShowsTheContents)
{
    TempRoots roots;
    // The "%s" checks that the log prints the contents as plain text, not as a format string.
    WriteFileBytes(roots.Game("options.ini"), "[s]\nk=%s\n");
    testing::internal::CaptureStdout();
    CIniFile ini;
    EXPECT_TRUE(ini.Open("options.ini", true));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("options.ini file contents: [s]\nk=%s\n\n"), std::string::npos) << out;
    EXPECT_STREQ(ini.ReadString("s", "k", ""), "%s");
}

TEST(IniFile, TrimString)
{
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  abc \t", "abc"}, {"    ", ""}, {"", ""}, {"\x01\x1f a b \r\n", "a b"}, {"caf\xC3\xA9 ", "caf\xC3\xA9"},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char* holder = MemStrDup("previous");
        VCL_TrimString(&holder, c.text);
        if (c.trimmed) EXPECT_STREQ(holder, c.trimmed);
        else EXPECT_EQ(holder, nullptr);
        MemoryManager_Free(holder);
    }
    VCL_Shutdown();
}
