/*
 * Trims bytes up to 32 (spaces and control characters) from both ends of a text into a new
 * memory-manager block, which replaces the holder's old text.
 */
#include "base/VCL.h"

#include "base/MemoryManager.h"

#include <cstring>

void VCL_TrimString(char** holder, const char* text)
{
    if (!holder) return;
    char* result = nullptr;
    if (text) {
        const unsigned char* b = (const unsigned char*)text;
        const unsigned char* e = b + std::strlen(text);
        while (b < e && *b <= 32) ++b;
        while (e > b && e[-1] <= 32) --e;
        size_t n = (size_t)(e - b);
        result = (char*)MemoryManager_AllocNoClear((int32_t)(n + 1));
        std::memcpy(result, b, n);
        result[n] = 0;
    }
    // The old text is freed only after the copy is made, so text may be the holder's own string.
    MemoryManager_Free(*holder);
    *holder = result;
}

void VCL_Shutdown()
{
}
