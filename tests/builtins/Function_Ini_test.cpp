// The ini built-ins against files in the save area and texts, and the
// in-memory registry store.
#include "FileBuiltinTest.h"

namespace {

using IniBuiltins = FileBuiltinTest;

// The file does not exist yet; the ini starts empty, and nothing is written until the close.
TEST_F(IniBuiltins, AMissingFileIsCreatedInTheSaveAreaWhenClosed)
{
    Call("ini_open", {S("settings.ini")});
    Call("ini_write_string", {S("video"), S("mode"), S("full")});
    EXPECT_FALSE(Exists(save + "/settings.ini"));
    // ini_close returns the text it wrote: the section in brackets, the value in double quotes,
    // and every line ending in CR LF.
    std::string text = Text("ini_close", {});
    EXPECT_EQ(text, "[video]\r\nmode=\"full\"\r\n");
    EXPECT_EQ(Get(save + "/settings.ini"), text);
    EXPECT_FALSE(Exists(game + "/settings.ini"));
    EXPECT_TRUE(NothingReported());
}

TEST_F(IniBuiltins, ReadingAGameFileAndWritingTheChangeToTheSaveArea)
{
    // The game file uses bare LF line ends, spaces around "=" and a comment after ";", which the
    // reads below have to cope with.
    Put(game + "/config.ini", "[player]\nname=Ann\nlevel = 4 ; comment\n");
    Call("ini_open", {S("config.ini")});
    EXPECT_EQ(Text("ini_read_string", {S("player"), S("name"), S("?")}), "Ann");
    // "4 ; comment" reads as the real 4: the spaces and the text after ";" are dropped.
    EXPECT_EQ(Real("ini_read_real", {S("player"), S("level"), R(0)}), 4);
    EXPECT_EQ(Real("ini_key_exists", {S("player"), S("name")}), 1);
    // Section names are compared exactly: "Player" does not find "player".
    EXPECT_EQ(Real("ini_key_exists", {S("Player"), S("name")}), 0) << "names compare exactly";
    EXPECT_EQ(Real("ini_section_exists", {S("player")}), 1);
    EXPECT_EQ(Real("ini_section_exists", {S("nobody")}), 0);
    Call("ini_write_real", {S("player"), S("level"), R(5)});
    Call("ini_close", {});
    // The close writes the change to the save area, and the game file keeps its text, including
    // the comment.
    EXPECT_EQ(Get(game + "/config.ini"), "[player]\nname=Ann\nlevel = 4 ; comment\n");
    // Reopening finds the save-area copy first, so the new value and the unchanged key are both
    // read from it.
    Call("ini_open", {S("config.ini")});
    // A real written by ini_write_real reads back as text with six decimals, "5.000000".
    EXPECT_EQ(Text("ini_read_string", {S("player"), S("level"), S("")}), "5.000000");
    EXPECT_EQ(Text("ini_read_string", {S("player"), S("name"), S("")}), "Ann");
}

TEST_F(IniBuiltins, DefaultsOfMissingKeys)
{
    // The values are quoted, as ini_close writes them; the quotes are not part of the value that
    // is read.
    Call("ini_open_from_string", {S("[s]\r\nk=\"abc\"\r\nn=\"12.5\"\r\n")});
    struct Case {
        const char* section;
        const char* key;
        TestValue def;
        const char* text;
    } strings[] = {
        {"s", "none", R(3.9), "3"},    {"s", "none", R(-2.7), "-2"}, {"s", "none", S("fallback"), "fallback"},
        {"none", "k", R(7), "7"},      {"s", "k", R(1), "abc"},      {"s", "n", S("x"), "12.5"},
    };
    for (const Case& c : strings)
        EXPECT_EQ(Text("ini_read_string", {S(c.section), S(c.key), c.def}), c.text) << c.section << "/" << c.key;
    struct RealCase {
        const char* key;
        double def;
        double value;
    } reals[] = {{"n", 1, 12.5}, {"k", 9, 0}, {"none", 9, 9}};
    for (const RealCase& c : reals) EXPECT_EQ(Real("ini_read_real", {S("s"), S(c.key), R(c.def)}), c.value) << c.key;
    EXPECT_TRUE(NothingReported());
}

TEST_F(IniBuiltins, OpenFromStringWritesNothingAndClosesWithTheChangedText)
{
    Call("ini_open_from_string", {S("[a]\nx=1\n")});
    Call("ini_write_string", {S("a"), S("y"), S("2")});
    Call("ini_key_delete", {S("a"), S("x")});
    // The close text has the write applied and key x removed, and it is rebuilt with CR LF and
    // quoted values.
    EXPECT_EQ(Text("ini_close", {}), "[a]\r\ny=\"2\"\r\n");
    EXPECT_EQ(Text("ini_close", {}), "<none>") << "nothing open: no text, no error";
    EXPECT_TRUE(NothingReported());
    // A real passed as the text still opens an ini, whose close returns empty text rather than no
    // text.
    Call("ini_open_from_string", {R(4)});
    EXPECT_EQ(Text("ini_close", {}), "");
}

TEST_F(IniBuiltins, FlushCommandWritesAtOnceAndStoresNoSection)
{
    Call("ini_open", {S("flush.ini")});
    Call("ini_write_string", {S("k"), S("v"), S("1")});
    // This section/key pair is a command: it writes the ini to disk at once, and the pair is never
    // stored as data.
    Call("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
    EXPECT_EQ(Get(save + "/flush.ini"), "[k]\r\nv=\"1\"\r\n");
    EXPECT_EQ(Real("ini_section_exists", {S("SYSTEM_COMMAND")}), 0);
}

TEST_F(IniBuiltins, OpeningAnotherIniWritesTheChangedOneBack)
{
    Call("ini_open", {S("first.ini")});
    Call("ini_write_string", {S("s"), S("k"), S("v")});
    // Opening a second ini writes back the first one, which was changed.
    Call("ini_open", {S("second.ini")});
    EXPECT_EQ(Get(save + "/first.ini"), "[s]\r\nk=\"v\"\r\n");
    // Deleting a section that is not there counts as no change, so the open_from_string below
    // closes second.ini without making the file.
    Call("ini_section_delete", {S("absent")});
    Call("ini_open_from_string", {S("")});
    EXPECT_FALSE(Exists(save + "/second.ini")) << "an unchanged ini is not written";
}

TEST_F(IniBuiltins, SectionDeleteRemovesItsKeys)
{
    Call("ini_open_from_string", {S("[a]\nx=1\n[b]\ny=2\n")});
    Call("ini_section_delete", {S("a")});
    EXPECT_EQ(Real("ini_key_exists", {S("a"), S("x")}), 0);
    // The deleted section leaves neither its header nor its keys in the closed text.
    EXPECT_EQ(Text("ini_close", {}), "[b]\r\ny=\"2\"\r\n");
}

TEST_F(IniBuiltins, ErrorsWithoutAnIniAndWithWrongArguments)
{
    // Each row gives a built-in called with no ini open and the message it must report. The write
    // built-ins report the "read" message; only the two deletes report the "change" message.
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
    } closed[] = {
        {"ini_read_string", {S("s"), S("k"), S("d")}, "Trying to read from undefined INI file"},
        {"ini_read_real", {S("s"), S("k"), R(1)}, "Trying to read from undefined INI file"},
        {"ini_write_string", {S("s"), S("k"), S("v")}, "Trying to read from undefined INI file"},
        {"ini_write_real", {S("s"), S("k"), R(1)}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {S("s"), S("k")}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {S("s")}, "Trying to read from undefined INI file"},
        {"ini_key_delete", {S("s"), S("k")}, "Trying to change undefined INI file"},
        {"ini_section_delete", {S("s")}, "Trying to change undefined INI file"},
    };
    for (const Case& c : closed) {
        Call(c.name, c.args);
        EXPECT_TRUE(Reported(c.message)) << c.name;
    }
    // Without an ini, ini_read_string gives a string with no text, not its default.
    EXPECT_EQ(Text("ini_read_string", {S("s"), S("k"), S("d")}), "<none>");

    Call("ini_open_from_string", {S("[s]\nk=1\n")});
    // Each row is a wrong argument kind, with the message expected. The row with null in its
    // message field is a default with no text, which must be accepted without any report.
    Case wrong[] = {
        {"ini_read_string", {S("s"), R(1), S("d")}, "ini_read_string wrong type of arguments"},
        {"ini_read_string", {S("s"), S("k"), NoText()}, nullptr},
        {"ini_read_real", {S("s"), S("k"), S("1")}, "ini_read_real wrong type of arguments"},
        {"ini_write_string", {S("s"), S("k"), R(1)}, "Wrong argument types for ini_write_string"},
        {"ini_write_real", {S("s"), S("k"), S("1")}, "Wrong argument types for ini_write_real"},
        {"ini_write_real", {R(0), S("k"), R(1)}, "Wrong argument types for ini_write_real"},
    };
    for (const Case& c : wrong) {
        Call(c.name, c.args);
        if (c.message) EXPECT_TRUE(Reported(c.message)) << c.name;
        else EXPECT_TRUE(NothingReported()) << c.name;
    }
    // A string default given to ini_read_real is refused, and the result is 0.
    EXPECT_EQ(Real("ini_read_real", {S("s"), S("k"), S("1")}), 0);
    // Fatal: the game ends, so the raised error is read directly.
    for (auto args : {std::vector<TestValue>{R(1)}, std::vector<TestValue>{S("a.ini"), S("b.ini")}}) {
        // ini_open with a real name or with two arguments raises a fatal error; the flag is
        // cleared first so each call shows its own.
        g_RuntimeErrorRaised = false;
        Call("ini_open", args);
        EXPECT_TRUE(g_RuntimeErrorRaised);
        EXPECT_STREQ(g_RuntimeErrorText, "invalid parameter");
    }
}

TEST_F(IniBuiltins, IniFileNamesStayInTheSaveArea)
{
    Call("ini_open", {S("../escape.ini")});
    Call("ini_write_string", {S("s"), S("k"), S("v")});
    Call("ini_close", {});
    // The ini opened with a parent-relative name must not appear one level above the save area.
    EXPECT_FALSE(Exists(root + "/escape.ini"));
}

// ---- registry ------------------------------------------------------------------------------------

TEST_F(IniBuiltins, RegistryNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    Call("registry_write_string", {S("Player"), S("Ann")});
    // Registry names are matched regardless of case, so a value written under one spelling is read
    // under another.
    EXPECT_EQ(Text("registry_read_string", {S("PLAYER")}), "Ann");
    EXPECT_EQ(Real("registry_exists", {S("player")}), 1);
    // Writing under another spelling of the same name replaces the value instead of adding a
    // second entry.
    Call("registry_write_string", {S("PLAYER"), S("Bo")});
    EXPECT_EQ(Text("registry_read_string", {S("Player")}), "Bo");
    Call("registry_write_real", {S("score"), R(1.5)});
    // A real is kept as text with six decimals: 1.5 reads back as the string "1.500000", and again
    // as 1.5 when read as a real.
    EXPECT_EQ(Text("registry_read_string", {S("SCORE")}), "1.500000");
    EXPECT_EQ(Real("registry_read_real", {S("Score")}), 1.5);
    EXPECT_EQ(Real("registry_read_real", {S("Player")}), 0) << "a text that is no number reads as 0";
    // A missing name gives 0 as a real and no text as a string, and none of this reports anything.
    EXPECT_EQ(Real("registry_read_real", {S("none")}), 0);
    EXPECT_EQ(Text("registry_read_string", {S("none")}), "<none>");
    EXPECT_EQ(Real("registry_exists", {S("none")}), 0);
    EXPECT_TRUE(NothingReported());
}

TEST_F(IniBuiltins, RegistryIgnoresWrongKindsAndTheKeyForms)
{
    // A real name, or a real where text is expected, stores nothing and reports nothing, as the
    // exists checks below show.
    Call("registry_write_string", {R(1), S("x")});
    Call("registry_write_string", {S("n"), R(1)});
    Call("registry_write_real", {R(1), R(2)});
    EXPECT_EQ(Real("registry_exists", {S("n")}), 0);
    EXPECT_EQ(Real("registry_exists", {R(1)}), 0);
    EXPECT_EQ(Text("registry_read_string", {R(1)}), "<none>");

    Call("registry_write_string", {S("k"), S("v")});
    // The _ext forms and set_root are accepted but store nothing: their reads give no text and 0,
    // and the plain key "k" keeps "v".
    Call("registry_write_string_ext", {S("Software\\x"), S("k"), S("w")});
    Call("registry_write_real_ext", {S("Software\\x"), S("k"), R(3)});
    Call("registry_set_root", {R(1)});
    EXPECT_EQ(Text("registry_read_string_ext", {S("Software\\x"), S("k")}), "<none>");
    EXPECT_EQ(Real("registry_read_real_ext", {S("Software\\x"), S("k")}), 0);
    EXPECT_EQ(Real("registry_exists_ext", {S("Software\\x"), S("k")}), 0);
    EXPECT_EQ(Text("registry_read_string", {S("k")}), "v");
    EXPECT_TRUE(NothingReported());
}

TEST_F(IniBuiltins, RegistryIsEmptyAfterItIsFreed)
{
    Call("registry_write_string", {S("a"), S("1")});
    // Freeing the registry drops every name, and the store can be written to again afterwards.
    File_FreeRegistry();
    EXPECT_EQ(Real("registry_exists", {S("a")}), 0);
    Call("registry_write_string", {S("b"), S("2")});
    EXPECT_EQ(Text("registry_read_string", {S("b")}), "2");
}

} // namespace
