// Helpers shared by the foundation tests: temporary files and running a
// reference program whose standard output is compared with our result.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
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

// Runs the test in a fresh temporary folder as the current directory (the
// save-area prefix is empty until the entry module provides one, so save
// files land there), and removes it afterwards.
class TempCwd {
public:
    TempCwd()
    {
        char name[] = "/tmp/fwcwdXXXXXX";
        dir_ = mkdtemp(name) ? name : "/tmp";
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        (void)!chdir(dir_.c_str());
    }
    ~TempCwd()
    {
        (void)!chdir(old_.c_str());
        RunCommand("rm -rf '" + dir_ + "'");
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_, old_;
};

} // namespace testtools
