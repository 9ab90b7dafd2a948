#include "base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// `cut` holds the first CONSOLE_BUFFER_SIZE - 1 bytes of `whole`, a message
// longer than that. The cut text ends at a whole character: a UTF-8
// character the cut would split is left out. When the whole message ends with
// a line break ("\n" or "\r\n"), that line break follows the kept text.
void CutMessage(char* cut, const std::string& whole)
{
    const char* lineBreak = "";
    if (!whole.empty() && whole.back() == '\n')
        lineBreak = whole.size() >= 2 && whole[whole.size() - 2] == '\r' ? "\r\n" : "\n";
    const size_t breakLength = std::strlen(lineBreak);
    size_t keep = CONSOLE_BUFFER_SIZE - 1 - breakLength;
    // whole[keep] is the first byte left out; when it continues a character
    // (10xxxxxx), that character's lead byte (11xxxxxx) is at most three
    // bytes back and the character goes too. Bytes that are no UTF-8 are
    // cut where they fall.
    size_t at = keep;
    for (int back = 0; back < 3 && at > 0 && ((unsigned char)whole[at] & 0xC0) == 0x80; back++) at--;
    if (at < keep && ((unsigned char)whole[at] & 0xC0) == 0xC0) keep = at;
    std::memcpy(cut + keep, lineBreak, breakLength);
    cut[keep + breakLength] = '\0';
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
        CutMessage(buffer, whole);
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
