// The file-handle built-ins: binary files, text files by handle and the
// single-file text built-ins, against files made and read back directly.
#include "FileBuiltinTest.h"

namespace {

using FileHandles = FileBuiltinTest;

// ---- binary files --------------------------------------------------------------------------------

TEST_F(FileHandles, ThirtyOneBinaryHandlesThenTheLimitThenAFreedHandleIsReused)
{
    // Handles are numbered from 1, so opening 31 files in write mode (1) with distinct names must
    // give exactly 1, 2, ..., 31 in that order.
    for (int h = 1; h <= 31; ++h)
        ASSERT_EQ(Real("file_bin_open", {S((std::string("f") + std::to_string(h)).c_str()), R(1)}), h);
    EXPECT_TRUE(NothingReported());
    // A 32nd open finds no free number, so it returns -1 and reports the limit instead of handing
    // out 32.
    EXPECT_EQ(Real("file_bin_open", {S("extra"), R(1)}), -1);
    EXPECT_TRUE(Reported("Cannot open another file (maximum exceeded)."));
    // Closing handle 5 leaves it as the only free number, so the next open must return 5 rather
    // than fail.
    Call("file_bin_close", {R(5)});
    EXPECT_EQ(Real("file_bin_open", {S("again"), R(1)}), 5);
}

// Mode 1 is write-only; the folders of the name are made when the file is opened, but the bytes
// are kept in memory until the close.
TEST_F(FileHandles, WritingCreatesTheFolderAtOnceAndTheFileOnlyWhenClosed)
{
    double h = Real("file_bin_open", {S("sub/dir/data.bin"), R(1)});
    ASSERT_EQ(h, 1);
    EXPECT_TRUE(IsDir(save + "/sub/dir"));
    // Each value is stored as its low byte: 0 stays 0x00, 255 stays 0xff, 256 + 7 = 263 keeps
    // 0x07, and -1 becomes 0xff, which gives the four bytes checked after the close.
    for (int b : {0, 255, 256 + 7, -1}) Call("file_bin_write_byte", {R(h), R(b)});
    EXPECT_FALSE(Exists(save + "/sub/dir/data.bin"));
    // Size and position count the buffered bytes even though nothing is on disk yet: four writes
    // give size 4, with the position at the end.
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 4);
    EXPECT_EQ(Real("file_bin_position", {R(h)}), 4);
    Call("file_bin_close", {R(h)});
    EXPECT_EQ(Get(save + "/sub/dir/data.bin"), std::string("\x00\xff\x07\xff", 4));
    // Writes go only to the save area, so the game folder gets no "sub" folder.
    EXPECT_FALSE(Exists(game + "/sub"));
}

TEST_F(FileHandles, ReadSeekAndSizeOnAGameFile)
{
    // The file is placed in the game folder only; mode 0 opens it read-only, so the open has to
    // look there.
    Put(game + "/bytes.bin", std::string("\x01\x02\xfe", 3));
    double h = Real("file_bin_open", {S("bytes.bin"), R(0)});
    ASSERT_EQ(h, 1);
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 3);
    EXPECT_EQ(Real("file_bin_position", {R(h)}), 0) << "the size is taken without moving";
    Call("file_bin_seek", {R(h), R(2)});
    // After seeking to 2, the read returns the third byte, 0xfe, as the unsigned value 254.
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 254);
    EXPECT_TRUE(NothingReported());
    // Past the end: the error and 0.
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 0);
    EXPECT_TRUE(Reported("Error reading byte."));
    // Writes to a read-only handle do nothing and report nothing.
    Call("file_bin_write_byte", {R(h), R(9)});
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 3);
    Call("file_bin_close", {R(h)});
    // Closing a read-only handle writes nothing back: the game file keeps its three bytes, and no
    // save-area copy appears.
    EXPECT_EQ(Get(game + "/bytes.bin"), std::string("\x01\x02\xfe", 3));
    EXPECT_FALSE(Exists(save + "/bytes.bin"));
}

TEST_F(FileHandles, TheSaveAreaCopyIsReadBeforeTheGameFile)
{
    // The same name exists in both folders with different contents, so the byte that is read shows
    // which copy was opened.
    Put(game + "/both.bin", "G");
    Put(save + "/both.bin", "S");
    double h = Real("file_bin_open", {S("both.bin"), R(0)});
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 'S');
}

TEST_F(FileHandles, ReadWriteOfAGameFileWritesTheChangeToTheSaveArea)
{
    // Mode 2 opens for reading and writing; a game file serves as the starting contents.
    Put(game + "/rw.bin", "abc");
    double h = Real("file_bin_open", {S("rw.bin"), R(2)});
    ASSERT_EQ(h, 1);
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 'a');
    // The read of 'a' moved the position to 1, so this write replaces 'b' and gives "aXc".
    Call("file_bin_write_byte", {R(h), R('X')});
    Call("file_bin_close", {R(h)});
    EXPECT_EQ(Get(save + "/rw.bin"), "aXc");
    // The change goes to a save-area copy; the game file is left as it was.
    EXPECT_EQ(Get(game + "/rw.bin"), "abc");
}

TEST_F(FileHandles, ReadingAWriteOnlyHandleAndRewriteOfAReadWriteHandle)
{
    // A mode 1 handle cannot be read, even after seeking back over a byte it just wrote.
    double w = Real("file_bin_open", {S("w.bin"), R(1)});
    Call("file_bin_write_byte", {R(w), R(1)});
    Call("file_bin_seek", {R(w), R(0)});
    EXPECT_EQ(Real("file_bin_read_byte", {R(w)}), 0);
    EXPECT_TRUE(Reported("Error reading byte."));

    // The file is put in the save area so that the mode 2 open reads it from there.
    Put(save + "/rw.bin", "hello");
    double h = Real("file_bin_open", {S("rw.bin"), R(2)});
    Call("file_bin_seek", {R(h), R(3)});
    // Rewrite empties the handle wherever its position is: size and position both become 0.
    Call("file_bin_rewrite", {R(h)});
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 0);
    EXPECT_EQ(Real("file_bin_position", {R(h)}), 0);
    Call("file_bin_write_byte", {R(h), R('z')});
    Call("file_bin_seek", {R(h), R(0)});
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 0);
    EXPECT_TRUE(Reported("Error reading byte.")) << "after a rewrite the handle only writes";
    Call("file_bin_close", {R(h)});
    // Only the byte written after the rewrite remains: "hello" is gone, and the file is just "z".
    EXPECT_EQ(Get(save + "/rw.bin"), "z");
}

TEST_F(FileHandles, InvalidBinaryHandlesReportTheirErrors)
{
    // One row per built-in: its name, how many arguments it takes, and the message it must report
    // for a handle that does not refer to an open file.
    struct Case {
        const char* name;
        int argc;
        const char* message;
    } cases[] = {
        {"file_bin_rewrite", 1, "Trying to rewrite unopened file."},
        {"file_bin_close", 1, "Trying to close unopened file."},
        {"file_bin_position", 1, "File is not opened."},
        {"file_bin_size", 1, "File is not opened."},
        {"file_bin_seek", 2, "File is not opened."},
        {"file_bin_read_byte", 1, "File is not opened."},
        {"file_bin_write_byte", 2, "File is not opened."},
    };
    // Opening and closing a file leaves `open` as a number inside the valid range that is no
    // longer open; the test checks its state, not just its range.
    double open = Real("file_bin_open", {S("x.bin"), R(1)});
    Call("file_bin_close", {R(open)});
    for (const Case& c : cases) {
        // The handles tried are 0, a negative number, 32 (one past the last valid handle), a
        // closed handle and a huge value; each must report rather than touch a file.
        for (double h : {0.0, -1.0, 32.0, open, 1e300}) {
            std::vector<TestValue> args = {R(h)};
            // The two-argument built-ins (seek and write_byte) get 0 as their second argument, so
            // only the handle can cause the error.
            if (c.argc == 2) args.push_back(R(0));
            Call(c.name, args);
            EXPECT_TRUE(Reported(c.message)) << c.name << " " << h;
        }
    }
}

TEST_F(FileHandles, OpeningAMissingFileForReadingFails)
{
    // A missing file opened for reading gives -1; the message is looked up in the log text rather
    // than through Reported.
    EXPECT_EQ(Real("file_bin_open", {S("missing.bin"), R(0)}), -1);
    EXPECT_NE(m_Log.text.find("Error opening binary file missing.bin\n"), std::string::npos) << m_Log.text;
}

// ---- text files by handle ------------------------------------------------------------------------

TEST_F(FileHandles, ReadingTwoLinesSeparatedByCrLf)
{
    // "a\r\nb" is two lines, so the steps below can test the state at the line end and at the end
    // of the file separately.
    Put(game + "/two.txt", "a\r\nb");
    double h = Real("file_text_open_read", {S("two.txt")});
    ASSERT_EQ(h, 1);
    struct Step {
        const char* call;
        // Each row is checked either as text or as a real, depending on whether `text` is set.
        const char* text;  // expected text, or null for a real
        double real;
    } steps[] = {
        {"file_text_eoln", nullptr, 0},   {"file_text_read_string", "a", 0}, {"file_text_eoln", nullptr, 1},
        {"file_text_eof", nullptr, 0},    {"file_text_readln", "\r\n", 0},   {"file_text_read_string", "b", 0},
        {"file_text_eof", nullptr, 1},    {"file_text_eoln", nullptr, 1},    {"file_text_read_string", "", 0},
        {"file_text_readln", "", 0},
    };
    // The rows run in order, each on the state the one before it left: eoln 0 at the start,
    // read_string "a" stops before the CR LF, so eoln becomes 1; readln returns that "\r\n"; after
    // "b" both eof and eoln are 1, and read_string and readln return "" without an error.
    for (const Step& s : steps) {
        if (s.text) EXPECT_EQ(Text(s.call, {R(h)}), s.text) << s.call;
        else EXPECT_EQ(Real(s.call, {R(h)}), s.real) << s.call;
    }
    EXPECT_TRUE(NothingReported());
}

TEST_F(FileHandles, ReadingRealsAndAByteOrderMark)
{
    // The file starts with a UTF-8 byte order mark and two spaces; both must be skipped before the
    // first number.
    Put(game + "/reals.txt", "\xEF\xBB\xBF  2.5 -1e3\r\nx 7");
    double h = Real("file_text_open_read", {S("reals.txt")});
    EXPECT_EQ(Real("file_text_read_real", {R(h)}), 2.5);
    // "-1e3" is read in exponent form as -1000.
    EXPECT_EQ(Real("file_text_read_real", {R(h)}), -1000);
    // readln returns what is left of the line after the second number, here just its CR LF.
    EXPECT_EQ(Text("file_text_readln", {R(h)}), "\r\n");
    // The failed read must leave the position at "x": the read_string below still gets the whole
    // "x 7".
    EXPECT_EQ(Real("file_text_read_real", {R(h)}), 0) << "no number stands at x";
    EXPECT_EQ(Text("file_text_read_string", {R(h)}), "x 7");
}

TEST_F(FileHandles, WritingTextStoresCrLfAndTheRealWithASpace)
{
    // Text files opened for writing follow the binary rule: the folder is made at once, and the
    // file is made at the close.
    double h = Real("file_text_open_write", {S("out/w.txt")});
    ASSERT_EQ(h, 1);
    EXPECT_TRUE(IsDir(save + "/out"));
    // A lone "\n" is written as "\r\n", while a "\r\n" that is already present is not doubled, so
    // "one\ntwo\r\n" becomes "one\r\ntwo\r\n".
    Call("file_text_write_string", {R(h), S("one\ntwo\r\n")});
    // Each real is followed by a space, and 1e20 takes exponent form: the two calls write "2.5
    // 1e+20 ".
    Call("file_text_write_real", {R(h), R(2.5)});
    Call("file_text_write_real", {R(h), R(1e20)});
    Call("file_text_writeln", {R(h)});
    EXPECT_FALSE(Exists(save + "/out/w.txt")) << "nothing reaches the disk before the close";
    Call("file_text_close", {R(h)});
    EXPECT_EQ(Get(save + "/out/w.txt"), "one\r\ntwo\r\n2.5 1e+20 \r\n");
}

TEST_F(FileHandles, AppendingToAGameFileLeavesItAndWritesASaveAreaCopy)
{
    Put(game + "/log.txt", "first\r\n");
    // Appending to a game file starts from the game file's contents, but the result is written to
    // the save area.
    double h = Real("file_text_open_append", {S("log.txt")});
    ASSERT_EQ(h, 1);
    Call("file_text_write_string", {R(h), S("second")});
    Call("file_text_close", {R(h)});
    EXPECT_EQ(Get(save + "/log.txt"), "first\r\nsecond");
    EXPECT_EQ(Get(game + "/log.txt"), "first\r\n");

    // A second append continues the save-area copy.
    h = Real("file_text_open_append", {S("log.txt")});
    Call("file_text_writeln", {R(h)});
    Call("file_text_close", {R(h)});
    EXPECT_EQ(Get(save + "/log.txt"), "first\r\nsecond\r\n");
}

TEST_F(FileHandles, OpenFromStringReadsTheTextAndWritesNothing)
{
    // The text itself is the contents; the "\n" is kept as it is when read back, unlike text that
    // is written out.
    double h = Real("file_text_open_from_string", {S("7 apples\nrest")});
    ASSERT_EQ(h, 1);
    EXPECT_EQ(Real("file_text_read_real", {R(h)}), 7);
    // After the real 7, readln returns the rest of the line, " apples" together with its "\n".
    EXPECT_EQ(Text("file_text_readln", {R(h)}), " apples\n");
    EXPECT_EQ(Text("file_text_read_string", {R(h)}), "rest");
    Call("file_text_write_string", {R(h), S("x")});
    EXPECT_TRUE(Reported("File not opened for writing."));
    // A handle opened from a string leaves no file behind under the name FileFromString in either
    // folder.
    Call("file_text_close", {R(h)});
    EXPECT_FALSE(Exists(save + "/FileFromString"));
    EXPECT_FALSE(Exists(game + "/FileFromString"));
}

TEST_F(FileHandles, TextOpenFailuresAndWrongKinds)
{
    // A missing file gives -1 and a log line instead of a Reported message.
    EXPECT_EQ(Real("file_text_open_read", {S("nowhere.txt")}), -1);
    EXPECT_NE(m_Log.text.find("ERROR!!! :: Failed to open file: nowhere.txt\n"), std::string::npos) << m_Log.text;
    m_Log.text.clear();
    // A real where a filename is expected gives -1 for every open kind. The log line is checked
    // for read and from_string; for write and append only the -1 is checked.
    EXPECT_EQ(Real("file_text_open_read", {R(3)}), -1);
    EXPECT_NE(m_Log.text.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
    m_Log.text.clear();
    EXPECT_EQ(Real("file_text_open_from_string", {R(3)}), -1);
    EXPECT_NE(m_Log.text.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
    EXPECT_EQ(Real("file_text_open_write", {R(3)}), -1);
    EXPECT_EQ(Real("file_text_open_append", {R(3)}), -1);
}

TEST_F(FileHandles, TextHandleStatesAndErrors)
{
    // w becomes handle 1 and r becomes handle 2, so the later checks can assume those numbers.
    double w = Real("file_text_open_write", {S("w.txt")});
    double r = Real("file_text_open_from_string", {S("abc")});
    ASSERT_EQ(w, 1);
    ASSERT_EQ(r, 2);
    // Every reader must report the same message for a write handle, for 0, for an unopened number
    // inside the range (9) and for 32.
    for (const char* reader : {"file_text_read_string", "file_text_read_real", "file_text_readln", "file_text_eof",
                               "file_text_eoln"}) {
        for (double h : {w, 0.0, 9.0, 32.0}) {
            Call(reader, {R(h)});
            EXPECT_TRUE(Reported("File is not opened for reading.")) << reader << " " << h;
        }
    }
    // The three writers report for the read handle, for 0 and for the unopened 9.
    for (double h : {r, 0.0, 9.0}) {
        Call("file_text_write_string", {R(h), S("x")});
        EXPECT_TRUE(Reported("File not opened for writing."));
        Call("file_text_write_real", {R(h), R(1)});
        EXPECT_TRUE(Reported("File not opened for writing."));
        Call("file_text_writeln", {R(h)});
        EXPECT_TRUE(Reported("File not opened for writing."));
    }
    // Closing: outside 1..31 is an error, an unopened handle inside is not.
    for (double h : {0.0, 32.0, -1.0}) {
        Call("file_text_close", {R(h)});
        EXPECT_TRUE(Reported("Trying to close text file that has not been opened.")) << h;
    }
    // 17 lies inside 1..31 but was never opened; closing it must be silent.
    Call("file_text_close", {R(17)});
    EXPECT_TRUE(NothingReported());
}

TEST_F(FileHandles, ThirtyOneTextHandlesThenTheLimit)
{
    // Handles opened from strings use up the same 31 slots as files, so the following open_write
    // finds none free.
    for (int h = 1; h <= 31; ++h) ASSERT_EQ(Real("file_text_open_from_string", {S("x")}), h);
    EXPECT_EQ(Real("file_text_open_write", {S("one-more.txt")}), -1);
    EXPECT_TRUE(Reported("Cannot open another file (maximum exceeded)."));
    Call("file_text_close", {R(12)});
    // After handle 12 is closed, the write open gets that number back.
    EXPECT_EQ(Real("file_text_open_write", {S("one-more.txt")}), 12);
}

TEST_F(FileHandles, NamesLeavingTheSaveAreaAreRefused)
{
    // A real folder beside the save area, so that an escape would have a place to land and could
    // be seen.
    mkdir((root + "/outside").c_str(), 0777);
    // The names tried are a parent-relative path, an absolute path, and a path that goes down into
    // "sub" and then climbs two levels out.
    const char* names[] = {"../outside/escape.txt", "/tmp/fw_escape_never.txt", "sub/../../outside/x.txt"};
    for (const char* name : names) {
        EXPECT_EQ(Real("file_text_open_write", {S(name)}), -1) << name;
        EXPECT_EQ(Real("file_bin_open", {S(name), R(1)}), -1) << name;
        // The single-file open gives no result, so its refusal shows in the next write, which
        // reports that no file is open for writing.
        Call("file_open_write", {S(name)});
        Call("file_write_string", {S("x")});
        EXPECT_TRUE(Reported("File not opened for writing.")) << name;
    }
    // Besides the -1 results, no file may exist at any of the places the names point to.
    EXPECT_FALSE(Exists(root + "/outside/escape.txt"));
    EXPECT_FALSE(Exists(root + "/outside/x.txt"));
    EXPECT_FALSE(Exists("/tmp/fw_escape_never.txt"));
}

// ---- the single file ------------------------------------------------------------------------------

TEST_F(FileHandles, SingleFileWritesCrLfAndReadsItBack)
{
    // The single file is the one text file that needs no handle; its write, writeln and close
    // calls act on whatever the last open chose.
    Call("file_open_write", {S("single.txt")});
    Call("file_write_string", {S("alpha\nbeta")});
    Call("file_writeln", {});
    // The single-file real is written right-aligned in ten characters with four decimals: 3.14159
    // becomes "3.1416" with four spaces in front, unlike the handle form "2.5 ".
    Call("file_write_real", {R(3.14159)});
    Call("file_writeln", {});
    Call("file_close", {});
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Get(save + "/single.txt"), "alpha\r\nbeta\r\n    3.1416\r\n");

    // Appending continues the save-area file, and "end" is written without a line end.
    Call("file_open_append", {S("single.txt")});
    Call("file_write_string", {S("end")});
    Call("file_close", {});
    EXPECT_EQ(Get(save + "/single.txt"), "alpha\r\nbeta\r\n    3.1416\r\nend");

    Call("file_open_read", {S("single.txt")});
    // read_string returns "alpha" and moves on to the next line, so the following readln returns
    // the whole line "beta", with its CR LF given back as "\n".
    EXPECT_EQ(Text("file_read_string", {}), "alpha");
    EXPECT_EQ(Text("file_readln", {}), "beta\n");
    // The four leading spaces are skipped, and the real comes back as 3.1416.
    EXPECT_NEAR(Real("file_read_real", {}), 3.1416, 1e-12);
    // The real ended its line, so readln returns just that line's "\n".
    EXPECT_EQ(Text("file_readln", {}), "\n");
    EXPECT_EQ(Real("file_eof", {}), 0);
    EXPECT_EQ(Text("file_read_string", {}), "end");
    EXPECT_EQ(Real("file_eof", {}), 1) << "the read ran into the end";
    EXPECT_TRUE(NothingReported());
}

// One line of 2500 characters, longer than a single read_string returns.
TEST_F(FileHandles, SingleFileLongLinesComeInPiecesOf1023)
{
    std::string line(2500, 'q');
    Put(game + "/long.txt", line + "\r\nnext");
    Call("file_open_read", {S("long.txt")});
    // Each read_string gives at most 1023 characters and the next call continues the same line:
    // 1023 + 1023 + 454 = 2500, and only then does "next" start.
    EXPECT_EQ(Text("file_read_string", {}), line.substr(0, 1023));
    EXPECT_EQ(Text("file_read_string", {}), line.substr(0, 1023));
    EXPECT_EQ(Text("file_read_string", {}), line.substr(0, 454));
    EXPECT_EQ(Text("file_read_string", {}), "next");
}

TEST_F(FileHandles, SingleFileErrors)
{
    // The open of a missing file fails without an error here; the failure shows in each read
    // afterwards.
    Call("file_open_read", {S("missing.txt")});
    Call("file_read_string", {});
    EXPECT_TRUE(Reported("File not opened for reading."));
    Call("file_readln", {});
    EXPECT_TRUE(Reported("File not opened for reading."));
    Call("file_read_real", {});
    EXPECT_TRUE(Reported("File not opened for reading."));
    // file_eof uses a different wording ("is not") from the read built-ins, and both wordings are
    // checked.
    Call("file_eof", {});
    EXPECT_TRUE(Reported("File is not opened for reading."));
    Call("file_writeln", {});
    EXPECT_TRUE(Reported("File not opened for writing."));
    // A real instead of a filename is reported separately for write and for append.
    Call("file_open_write", {R(1)});
    EXPECT_TRUE(Reported("Error opening file for writing."));
    Call("file_open_append", {R(1)});
    EXPECT_TRUE(Reported("Error opening file for appending."));
}

} // namespace
