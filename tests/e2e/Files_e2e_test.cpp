// The file built-ins from source text in a real run: a room's creation code
// writes and reads text and binary files, an ini file and the registry, and
// searches, copies and deletes; the files land in the game's save area
// (under XDG_DATA_HOME, pointed at a scratch folder) and nowhere else.
#include "GameBuilder.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

using namespace e2e;

const char* kFilesCode = R"(
f = file_text_open_write("notes/log.txt");
file_text_write_string(f, "hello");
file_text_writeln(f);
file_text_write_real(f, 42);
file_text_close(f);
show_debug_message(file_exists("notes/log.txt"));
f = file_text_open_read("notes/log.txt");
show_debug_message(file_text_read_string(f));
file_text_readln(f);
show_debug_message(file_text_read_real(f));
show_debug_message(file_text_eof(f));
file_text_close(f);

b = file_bin_open("data.bin", 1);
file_bin_write_byte(b, 200);
file_bin_write_byte(b, 7);
file_bin_close(b);
b = file_bin_open("data.bin", 0);
show_debug_message(file_bin_size(b));
show_debug_message(file_bin_read_byte(b) + file_bin_read_byte(b));
file_bin_close(b);

ini_open("options.ini");
ini_write_real("audio", "volume", 0.5);
ini_close();
ini_open("options.ini");
show_debug_message(ini_read_real("audio", "volume", 1));
show_debug_message(ini_read_string("audio", "missing", "none"));
ini_close();

registry_write_string("Name", "Ann");
show_debug_message(registry_read_string("NAME"));
show_debug_message(file_find_first("*.bin", 0));
show_debug_message(file_find_next());
file_find_close();
show_debug_message(filename_change_ext("a.txt", ".png"));
show_debug_message(file_copy("data.bin", "copy/data2.bin"));
show_debug_message(file_delete("data.bin"));
show_debug_message(file_exists("data.bin"));
show_debug_message(file_text_open_write("../outside.txt"));
show_debug_message("end");
)";

std::string Read(const std::string& path) { return runner_e2e::Slurp(path); }

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(FilesEndToEnd, ScriptsReadAndWriteFilesInTheSaveArea)
{
    runner_e2e::Folder data;
    // The runner started below inherits this: its save area is data/game/.
    setenv("XDG_DATA_HOME", data.dir.c_str(), 1);
    setenv("HOME", data.dir.c_str(), 1);

    GameBuilder b;
    b.Room("rm_files", std::string(kFilesCode));
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    RunOutcome r = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    std::vector<std::string> expected = {"1",   "hello", "42",    "0", "2", "207", "0.50", "none", "Ann",
                                         "data.bin", "",  "a.png", "0", "1", "0",   "-1",   "end"};
    EXPECT_EQ(Lines(r.output), expected) << r.output << r.log;

    std::string saveArea = data.dir + "/game";
    EXPECT_EQ(Read(saveArea + "/notes/log.txt"), "hello\r\n42 ");
    EXPECT_EQ(Read(saveArea + "/copy/data2.bin"), "\xC8\x07");
    EXPECT_EQ(Read(saveArea + "/options.ini"), "[audio]\r\nvolume=\"0.500000\"\r\n");
    EXPECT_FALSE(Exists(saveArea + "/data.bin"));
    EXPECT_FALSE(Exists(folder.dir + "/notes"));
    EXPECT_FALSE(Exists(folder.dir + "/../outside.txt"));
    EXPECT_NE(r.log.find("Error! not allowing save with filename"), std::string::npos) << r.log;
}

} // namespace
