#include "base/Common.h"

#include "base/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

// ---- UTF-8 -------------------------------------------------------------

uint16_t UTF8_ReadChar(const char** cursor)
{
    const uint8_t* p = (const uint8_t*)*cursor;
    uint8_t lead = p[0];
    if (lead == 0) return 0;
    if ((lead & 0x80) == 0) {
        *cursor += 1;
        return lead;
    }
    // Each continuation byte is looked at only once the byte before it was
    // found not to be the terminator, so a cut-short character never makes
    // us read beyond the string.
    if (p[1] == 0) {
        *cursor += 1;
        return 0;
    }
    if ((lead & 0x20) == 0) {
        *cursor += 2;
        return (uint16_t)(((lead & 0x1F) << 6) | (p[1] & 0x3F));
    }
    if (p[2] == 0) {
        *cursor += 2;
        return 0;
    }
    *cursor += 3;
    return (uint16_t)(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

void UTF8_WriteChar(char** cursor, uint16_t cp)
{
    uint8_t* p = (uint8_t*)*cursor;
    if (cp < 0x80) {
        p[0] = (uint8_t)cp;
        *cursor += 1;
    } else if (cp < 0x800) {
        p[0] = (uint8_t)(0xC0 | (cp >> 6));
        p[1] = (uint8_t)(0x80 | (cp & 0x3F));
        *cursor += 2;
    } else {
        p[0] = (uint8_t)(0xE0 | (cp >> 12));
        p[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
        p[2] = (uint8_t)(0x80 | (cp & 0x3F));
        *cursor += 3;
    }
}

int32_t UTF8_CountChars(const char* text)
{
    if (!text) return 0;
    int32_t count = 0;
    while (UTF8_ReadChar(&text) != 0) ++count;
    return count;
}

int32_t UTF8_CompareChars(const char* a, const char* b, int32_t n)
{
    if (!a) a = "";
    if (!b) b = "";
    int32_t counted = 0;
    while (*a && *b && counted < n) {
        const char* atA = a;
        const char* atB = b;
        uint16_t ca = UTF8_ReadChar(&a);
        uint16_t cb = UTF8_ReadChar(&b);
        if (ca != cb) {
            a = atA;
            b = atB;
            break;
        }
        ++counted;
    }
    if (counted == n) return 0;
    int32_t ca = UTF8_ReadChar(&a);
    int32_t cb = UTF8_ReadChar(&b);
    return ca - cb;
}

char* Common_JoinStrings(char* target, const char* s1, const char* s2, const char* s3, const char* s4,
                         const char* s5, const char* s6, const char* s7, const char* s8, const char* s9,
                         const char* s10)
{
    const char* texts[10] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
    // Gathered before the target is resized: a text may be the target itself
    // (or lie inside it), and resizing may move or free it.
    std::string joined;
    for (const char* t : texts)
        if (t && *t) joined += t;
    if (joined.empty()) return nullptr;
    char* result = (char*)MemoryManager_Realloc(target, joined.size() + 1);
    std::memcpy(result, joined.c_str(), joined.size() + 1);
    return result;
}

int32_t Common_HashToNewline(char* text)
{
    if (!text) return 0;
    const char* in = text;
    char* out = text;
    char* lastWritten = nullptr;
    uint16_t previous = 0;
    int32_t count = 0;
    // Every character is written back in no more bytes than it was read
    // from, so the write cursor never overtakes the read cursor.
    for (;;) {
        uint16_t cp = UTF8_ReadChar(&in);
        if (cp == 0) break;
        if (cp == '#') {
            if (previous == '\\' && lastWritten) {
                // "\#": the backslash already written becomes the "#".
                out = lastWritten;
                UTF8_WriteChar(&out, '#');
            } else {
                lastWritten = out;
                UTF8_WriteChar(&out, 13);
                ++count;
            }
        } else {
            lastWritten = out;
            UTF8_WriteChar(&out, cp);
            ++count;
        }
        previous = cp;
    }
    *out = 0;
    return count;
}

char* Common_WideToNarrow(const char16_t* text)
{
    int32_t length = WideStr_Length(text);
    char* narrow = (char*)MemoryManager_AllocNoClear(length + 1);
    for (int32_t i = 0; i < length; ++i) narrow[i] = (char)(text[i] & 0xFF);
    narrow[length] = 0;
    return narrow;
}

int32_t WideStr_Length(const char16_t* text)
{
    if (!text) return 0;
    int32_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

bool Common_IsBigEndian()
{
    return false;
}

// ---- Random numbers (WELL512) -----------------------------------------

namespace {

constexpr SRandomState SeededState(int32_t seed)
{
    SRandomState state{};
    state.seed = seed;
    uint32_t x = (uint32_t)seed;
    for (uint32_t& word : state.words) {
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        word = x;
    }
    state.index = 0;
    return state;
}

} // namespace

// A game that never seeds draws the sequence of seed 0, from the first call.
SRandomState g_RandomState = SeededState(0);

int32_t Common_SeedRandom(int32_t seed)
{
    g_RandomState = SeededState(seed);
    return seed;
}

uint32_t Common_NextRandom()
{
    uint32_t* S = g_RandomState.words;
    uint32_t i = (uint32_t)g_RandomState.index & 15;
    uint32_t a = S[i];
    uint32_t c = S[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = S[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    S[i] = a;
    uint32_t d = a ^ ((a & 0xFED22169u) << 5);
    i = (i + 15) & 15;
    a = S[i];
    S[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_RandomState.index = (int32_t)i;
    return S[i];
}

double Common_RandomReal(double x)
{
    return (double)Common_NextRandom() * (1.0 / 4294967296.0) * x;
}

int32_t Common_RandomInt(int32_t n)
{
    if (n == 0) return 0;
    uint32_t range = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    return (int32_t)(Common_NextRandom() % range);
}

// ---- Environment -------------------------------------------------------

char* Platform_GetEnvironmentVariable(const char* name)
{
    if (!name) return nullptr;
    // The environment of a Linux process is already in bytes (UTF-8 here);
    // no wide-character form exists to convert through.
    const char* value = std::getenv(name);
    if (!value) return nullptr;
    size_t length = std::strlen(value);
    char* copy = (char*)MemoryManager_Alloc(length + 1);
    std::memcpy(copy, value, length);
    return copy;
}
