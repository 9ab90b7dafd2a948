// Byte-code listings for the benchmarks that compile source text:
// FW_BENCH_LISTING=1 prints what the compiler made to stderr.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/Console.h"
#include "script/VMBuffer.h"

// Prints listings to stderr.
struct ListingConsole : tagIConsole {
    void Output(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};

// Lists `code` under `title` when FW_BENCH_LISTING is set.
inline void BenchListing_Show(const char* title, const VMBuffer* code)
{
    if (!std::getenv("FW_BENCH_LISTING") || !code) return;
    ListingConsole listing;
    std::fprintf(stderr, "---- %s\n", title);
    VM_Disassemble(code, &listing);
}
