#pragma once
// Where a test finds the source tree, the build and the helper programs built beside it. CTest
// puts the two folders into every test's environment, so no compile carries the location of
// the clone it was built in (a fresh clone's build is then served from the compiler cache).
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fwtest {

inline std::string FolderFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        std::fprintf(stderr, "%s is not set: run the tests through ctest\n", name);
        std::abort();
    }
    return value;
}

inline const std::string& SourceDir() { static const std::string dir = FolderFromEnv("FW_SOURCE_DIR"); return dir; }
inline const std::string& BinaryDir() { static const std::string dir = FolderFromEnv("FW_BINARY_DIR"); return dir; }
// The native libraries and small programs built for the tests, with a trailing slash.
inline std::string FixtureDir() { return BinaryDir() + "/tests/fixtures/"; }
inline std::string RunnerExe() { return BinaryDir() + "/fwrunner"; }
inline std::string GameExe() { return BinaryDir() + "/game/fwgame"; }

} // namespace fwtest
