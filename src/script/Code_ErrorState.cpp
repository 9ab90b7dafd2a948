// The error state of script code and the recording of a code object's error.
#include "script/Code_ErrorState.h"

#include "base/MemoryManager.h"
#include "script/Code_Record.h"
#include "script/ScriptHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool g_RuntimeErrorRaised = false;
char g_RuntimeErrorText[1024];

bool g_CodeErrorFlag = false;
char* g_CodeErrorText = nullptr;
bool g_ErrorOccurred = false;
char* g_ErrorLast = nullptr;
bool g_ErrorAbort = false;
bool g_ErrorDialogSwitch = true;
bool g_ErrorAbortOnAll = false;
bool g_VMWatchEvaluation = false;
bool g_VMHaltAll = false;
int g_VMErrorExitCode = 0;

void PrepareForDialog()
{
    if (g_ScriptHost.prepareForDialog) g_ScriptHost.prepareForDialog();
}

// ---- recording ------------------------------------------------------------------------------------

void Code_Error_Compile(CCode* code, int32_t position, const char* message)
{
    // The host's dialog hook runs even when this error is dropped because one is already recorded.
    PrepareForDialog();
    // Only the first error after the flag was cleared is kept; later calls leave the recorded text
    // as it is.
    if (g_CodeErrorFlag) return;
    g_CodeErrorFlag = true;
    if (g_CodeErrorText) MemoryManager_Free(g_CodeErrorText);
    g_CodeErrorText = nullptr;

    const char* text = code ? code->GetText() : nullptr;
    if (!text) text = "";
    int32_t length = (int32_t)std::strlen(text);
    // The position is clamped to 0 .. length so that both scans stay inside the text.
    if (position < 0) position = 0;
    if (position > length) position = length;
    // For example, text "a=1;\nb=?" at position 7 counts one newline, so line is 2 and lineStart
    // is 5; the column scan counts "b=", so the report says "position 3".
    int32_t line = 1, lineStart = 0;
    for (int32_t i = 0; i < position; i++)
        if (text[i] == '\n') { line++; lineStart = i + 1; }
    int32_t column = 0;
    // Carriage returns are not counted, so CRLF text gives the same column as LF text.
    for (int32_t i = lineStart; i < position; i++)
        if (text[i] != '\r' && text[i] != '\n') column++;
    int32_t lineEnd = lineStart;
    while (lineEnd < length && text[lineEnd] != '\n') lineEnd++;
    std::string lineText(text + lineStart, (size_t)(lineEnd - lineStart));
    if (!message) message = "";

    std::string out;
    char head[64];
    // A program shows its line number and that line's text; any other kind shows its whole text.
    if (code && code->m_Kind == CODE_PROGRAM) {
        snprintf(head, sizeof(head), "Error in code at line %d:\n   ", line);
        out = head + lineText + "\n\nat position ";
    } else {
        out = std::string("Error in expression: ") + text + "\n position ";
    }
    out += std::to_string(column + 1) + ": " + message;
    // The text is a memory-manager block; the next recorded error frees it with
    // MemoryManager_Free.
    g_CodeErrorText = MemStrDup(out.c_str());
}

// The recorded text, g_ErrorOccurred and g_ErrorLast are left as they are.
void Code_Error_ResetState()
{
    g_ErrorAbort = false;
    g_VMHaltAll = false;
    g_VMErrorExitCode = 0;
    g_CodeErrorFlag = false;
    g_RuntimeErrorRaised = false;
    g_RuntimeErrorText[0] = 0;
}

// error_last lives outside the memory manager's counts: it is process
// state, not a block of the game. The block is reused while it is large
// enough; a null text frees it.
void Code_Error_SetLast(const char* text)
{
    static size_t s_ErrorLastCapacity = 0;
    if (!text) {
        std::free(g_ErrorLast);
        g_ErrorLast = nullptr;
        s_ErrorLastCapacity = 0;
        return;
    }
    size_t len = std::strlen(text);
    // A block is reused when it holds len + 1 bytes; for example, "abc" after "abcdef" reuses the
    // 7-byte block.
    if (!g_ErrorLast || s_ErrorLastCapacity < len + 1) {
        // The text may be the old block's own contents: copy before freeing.
        char* block = (char*)std::malloc(len + 1);
        if (!block) Memory_OnOutOfMemory();
        std::memcpy(block, text, len + 1);
        std::free(g_ErrorLast);
        g_ErrorLast = block;
        s_ErrorLastCapacity = len + 1;
        return;
    }
    // memmove rather than memcpy, because the text may lie inside the block it overwrites, such as
    // a suffix of the current error_last.
    std::memmove(g_ErrorLast, text, len + 1);
}
