#include "base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

bool g_Headless = false;
SConsoleLogFiles g_LogFiles;

namespace {

std::recursive_mutex& ConsoleLock()
{
    static std::recursive_mutex lock;
    return lock;
}

TConsole s_DebugConsoleObject __attribute__((init_priority(102))) (1);
TConsole s_OutputConsoleObject __attribute__((init_priority(102))) (0);

ConsoleSink s_Sink = nullptr;

// `cut` holds the first CONSOLE_BUFFER_SIZE - 1 bytes of `whole`: when the
// whole message ends with a line break ("\n" or "\r\n"), the cut text's last
// bytes become that line break.
void KeepLineBreak(char* cut, const std::string& whole)
{
    size_t last = CONSOLE_BUFFER_SIZE - 1;
    if (whole.empty() || whole.back() != '\n') return;
    bool crlf = whole.size() >= 2 && whole[whole.size() - 2] == '\r';
    if (crlf) cut[last - 2] = '\r';
    cut[last - 1] = '\n';
    cut[last] = '\0';
}

} // namespace

tagIConsole* g_DebugConsole = &s_DebugConsoleObject;
tagIConsole* g_OutputConsole = &s_OutputConsoleObject;

void Console_SetSink(ConsoleSink sink)
{
    std::lock_guard<std::recursive_mutex> guard(ConsoleLock());
    s_Sink = sink;
}

void TConsole::Output(const char* format, ...)
{
    if (!format) return;
    std::lock_guard<std::recursive_mutex> guard(ConsoleLock());

    va_list args;
    if (!g_Headless) {
        va_start(args, format);
        std::vfprintf(stdout, format, args);
        va_end(args);
    }

    char buffer[CONSOLE_BUFFER_SIZE];
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length >= CONSOLE_BUFFER_SIZE) {
        // Cut: the message's own line break ends the cut text too, or the
        // next message would carry on the same line.
        std::string whole((size_t)length + 1, '\0');
        va_start(args, format);
        std::vsnprintf(whole.data(), whole.size(), format, args);
        va_end(args);
        whole.resize((size_t)length);
        KeepLineBreak(buffer, whole);
    }

    if (s_Sink) s_Sink(buffer);

    const char* file = nullptr;
    if (m_LogChoice == 1 && g_LogFiles.debugEnabled) file = g_LogFiles.debugName;
    if (m_LogChoice == 0 && g_LogFiles.outputEnabled) file = g_LogFiles.outputName;
    if (file && *file) {
        // Opened and closed for every line, so the log is complete up to the
        // last line written before a crash. The text is written as it stands.
        if (FILE* f = std::fopen(file, "a+")) {
            std::fputs(buffer, f);
            std::fclose(f);
        }
    }
    std::fflush(stdout);
}
