// A console that keeps what is written to it, so tests can read what the
// runner logged (error reports, warnings).
#pragma once

#include "base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

class TCaptureConsole : public tagIConsole {
public:
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buf[8192];
        va_list args;
        va_start(args, format);
        vsnprintf(buf, sizeof(buf), format, args);
        va_end(args);
        text += buf;
    }
    std::string text;
};

// Sends the debug and the output console to one console and puts the two it
// found back afterwards (a fixture's SetUp and TearDown).
class TConsoleSwap {
public:
    // A swap still in place when it goes puts the consoles back, so a
    // console that dies with a test is never left behind for the next one.
    ~TConsoleSwap()
    {
        if (m_Swapped) Back();
    }
    void To(tagIConsole* console)
    {
        if (!m_Swapped) {
            m_Debug = g_DebugConsole;
            m_Output = g_OutputConsole;
        }
        g_DebugConsole = console;
        g_OutputConsole = console;
        m_Swapped = true;
    }
    void Back()
    {
        g_DebugConsole = m_Debug;
        g_OutputConsole = m_Output;
        m_Swapped = false;
    }

private:
    tagIConsole* m_Debug = nullptr;
    tagIConsole* m_Output = nullptr;
    bool m_Swapped = false;
};
