// A fixture for the file built-ins: a scratch folder holding a game folder
// (the current folder of the test, as for the runner started beside its
// game) and a save area, with HOME and XDG_DATA_HOME pointed inside it so no
// test ever touches the real home folder. Raw file helpers go straight to
// the operating system, so the built-ins are never used to check themselves.
#pragma once

#include "BuiltinCall.h"
#include "common/KeepWorkingFolder.h"
#include "base/LoadSave.h"
#include "builtins/core/Function_File.h"
#include "builtins/Register.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

class FileBuiltinTest : public BuiltinTest {
protected:
    // The folder the process was in comes back after the test.
    KeepWorkingFolder m_KeepFolder;
    void SetUp() override
    {
        BuiltinTest::SetUp();
        char tmpl[] = "/tmp/fw_filebuiltins_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        game = root + "/game";
        save = root + "/save";
        mkdir(game.c_str(), 0777);
        mkdir(save.c_str(), 0777);
        mkdir((root + "/home").c_str(), 0777);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/home/data").c_str(), 1);
        ASSERT_EQ(chdir(game.c_str()), 0);
        LoadSave_SetFoldersForTest((game + "/").c_str(), (save + "/").c_str());
        InitFileFunctions();
    }
    void TearDown() override
    {
        // Whatever a test left open is closed, so nothing outlives it.
        for (int h = 1; h < FILE_MAX_HANDLES; ++h) Call("file_text_close", {R(h)});
        Call("file_close", {});
        Call("ini_close", {});
        File_CloseAllBinary();
        File_ClearFoundNames();
        File_FreeRegistry();
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
        BuiltinTest::TearDown();
    }

    static void Put(const std::string& path, const std::string& bytes)
    {
        std::ofstream f(path, std::ios::binary);
        f << bytes;
    }
    static std::string Get(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    static bool IsDir(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    std::string root, game, save;
};
