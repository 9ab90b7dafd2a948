// The debug and output consoles: one printf-style operation that echoes to
// standard output, appends to the log file named on the command line and hands
// the line to the sink a higher layer registers (the debugger's log).
#pragma once

#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    // Kept for the slot order of the interface; answers true and does nothing.
    virtual bool Query(int a, int b) { return true; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    explicit TConsole(uint8_t logChoice) : m_LogChoice(logChoice) {}
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

private:
    uint8_t m_LogChoice; // 1: the -debugoutput file, 0: the -output file
};

extern tagIConsole* g_DebugConsole;
extern tagIConsole* g_OutputConsole;

// Settings the command line fixes before the first line is logged.
extern bool g_Headless;              // -headless: nothing echoed to standard output
// The files the two consoles also write to.
struct SConsoleLogFiles {
    bool outputEnabled = false;      // -output FILE
    char* outputName = nullptr;
    bool debugEnabled = false;       // -debugoutput FILE
    char* debugName = nullptr;
};
extern SConsoleLogFiles g_LogFiles;

// Size of the formatted text that reaches the log files and the sink: a
// longer message is cut to at most CONSOLE_BUFFER_SIZE - 1 bytes, at the end
// of a whole UTF-8 character, and followed by its line break when it ends
// with one ("\n" or "\r\n").
constexpr int CONSOLE_BUFFER_SIZE = 4096;

// Receives every formatted line of both consoles (cut to CONSOLE_BUFFER_SIZE - 1
// bytes, as in the logs), also when headless. Called under the console's lock,
// so lines from many threads reach it one at a time.
using ConsoleSink = void (*)(const char* line);
// Sets the one sink; null: none (the default).
void Console_SetSink(ConsoleSink sink);
