// Helpers shared by the file-layer tests: a scratch folder of their own, a
// console that keeps what is logged, and small file helpers that go straight
// to the operating system (so the code under test is not used to check itself).
#pragma once

#include "base/Console.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps every line written to it; installed as the debug console.
class CaptureConsole : public tagIConsole {
public:
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buffer[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
    std::string text;
};

// A fresh folder under /tmp, removed (without following links) afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char tmpl[] = "/tmp/fw_filetest_XXXXXX";
        char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        path = made;
    }
    ~ScratchFolder()
    {
        nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline void MakeDir(const std::string& path)
{
    mkdir(path.c_str(), 0777);
}
