// Shared helpers of the data-file tests: a console that keeps every line, a
// link record the tests can fill, and loading a data file made by the
// writer the way start-up does (take the bytes, pre-scan, dispatch).
#pragma once

#include "DataFileWriter.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runner/data/GameLink.h"
#include "runner/files/Runner_Load.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace dftest {

// Keeps the debug console's lines while a test runs.
class CaptureConsole : public tagIConsole {
public:
    CaptureConsole() : previous_(g_DebugConsole) { g_DebugConsole = this; }
    ~CaptureConsole() override { g_DebugConsole = previous_; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buf[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        text += buf;
    }
    bool Has(const std::string& piece) const { return text.find(piece) != std::string::npos; }
    size_t Count(const std::string& piece) const
    {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }
    std::string text;

private:
    tagIConsole* previous_;
};

// The link record CatchFailures installs for the test executable
// (zeroed: the plain runner's empty record).
extern SGameLinkRecord g_TestLink;

// The message of the first failed check, when one was reported.
extern std::string g_LastFailure;
// Starts a test from a fresh loader and process state (the game data, the
// run's game file and folder freed, the process a plain launch that is not
// ending) and catches the loader's failure reports.
void CatchFailures();

// Builds the game; the test fails when the writer refuses it.
std::vector<uint8_t> Build(const fwpack::Game& game);

// Loads bytes as start-up does: a private copy taken over as the data file,
// the pre-scan, then the dispatcher. Returns LoadGameData's result (false
// too when a check failed before it).
bool LoadBytes(const std::vector<uint8_t>& bytes);

uint32_t ReadU32(const uint8_t* p);

} // namespace dftest
