// Helpers shared by the foundation tests: temporary files and running a
// reference program whose standard output is compared with our result.
#pragma once

#include "base/LoadSave.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testtools {

// A file in /tmp that is removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::string& contents = "")
    {
        char name[] = "/tmp/fwtestXXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            if (!contents.empty()) (void)!write(fd, contents.data(), contents.size());
            close(fd);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Standard output of a command run by the shell (the commands are fixed
// text of the test; file names come from mkstemp).
inline std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline std::string RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = (char)(rng() & 0xFF);
    return s;
}

inline std::string Hex(const uint8_t* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// A scratch tree with a game folder and a save area that the file layer
// uses instead of the real ones; the game folder is the current directory
// while the object lives. Everything is removed afterwards.
class TempRoots {
public:
    TempRoots()
    {
        char name[] = "/tmp/fwrootsXXXXXX";
        root_ = mkdtemp(name) ? name : "/tmp/fwroots-failed";
        game_ = root_ + "/game";
        save_ = root_ + "/save";
        mkdir(game_.c_str(), 0700);
        mkdir(save_.c_str(), 0700);
        LoadSave_SetFoldersForTest((game_ + "/").c_str(), (save_ + "/").c_str());
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        (void)!chdir(game_.c_str());
    }
    ~TempRoots()
    {
        (void)!chdir(old_.c_str());
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        RunCommand("rm -rf '" + root_ + "'");
    }
    std::string Game(const std::string& name) const { return game_ + "/" + name; }
    std::string Save(const std::string& name) const { return save_ + "/" + name; }
    std::string Root(const std::string& name) const { return root_ + "/" + name; }

private:
    std::string root_, game_, save_, old_;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace testtools
