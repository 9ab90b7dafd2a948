// The debug and output consoles: one printf-style operation that echoes to
// standard output and appends to the log file named on the command line.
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
extern bool g_OutputLogEnabled;      // -output FILE
extern char* g_OutputLogName;
extern bool g_DebugLogEnabled;       // -debugoutput FILE
extern char* g_DebugLogName;

// Size of the formatted text that reaches the log files and the debugger.
constexpr int CONSOLE_BUFFER_SIZE = 4096;
