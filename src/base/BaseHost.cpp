/*
 * These functions pass reports from the base layer to the callbacks that the upper layers put in
 * g_BaseHost. While a member is null, the report goes to standard error through plain write calls
 * instead. The write loop allocates nothing, so the fatal-message path can still run when memory
 * has run out.
 */
#include "base/BaseHost.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Every member starts null, so any report made before the interpreter and platform fill the table
// goes to standard error.
SBaseHost g_BaseHost = {nullptr, nullptr, nullptr, nullptr};

namespace {

// The size of the interpreter's error text.
constexpr size_t RUNTIME_ERROR_SIZE = 1024;

// Writes the whole text to descriptor fd, repeating after partial writes. It stops silently when
// write fails or writes zero bytes, since there is nowhere left to report that.
void WriteAll(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= (size_t)n;
    }
}

} // namespace

void Base_WriteToStderr(const char* caption, const char* text)
{
    if (caption && *caption) {
        WriteAll(2, caption);
        WriteAll(2, ": ");
    }
    WriteAll(2, text ? text : "");
    WriteAll(2, "\n");
}

void Base_RuntimeError(const char* format, ...)
{
    char message[RUNTIME_ERROR_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (g_BaseHost.runtimeError) {
        g_BaseHost.runtimeError(message);
        return;
    }
    Base_WriteToStderr(nullptr, message);
}

void Base_RuntimeNotice(const char* message)
{
    if (g_BaseHost.runtimeNotice) {
        g_BaseHost.runtimeNotice(message);
        return;
    }
    Base_WriteToStderr(nullptr, message);
}

const char* Base_CurrentFunctionName()
{
    const char* name = g_BaseHost.currentFunctionName ? g_BaseHost.currentFunctionName() : nullptr;
    return name ? name : "";
}

void Base_FatalMessage(const char* text, const char* caption)
{
    if (g_BaseHost.fatalMessage) {
        g_BaseHost.fatalMessage(text, caption);
        return;
    }
    Base_WriteToStderr(caption, text);
}
