// Small shared services: UTF-8 text one character at a time, joining
// strings, "#" line breaks, 16-bit strings, the runner's own random number
// generator and environment variables. Strings made here are memory-manager
// blocks owned by the caller.
#pragma once

#include <cstdint>

// ---- UTF-8 -------------------------------------------------------------
// Characters are 16-bit code points of 1, 2 or 3 bytes; the lead byte alone
// decides the length and continuation bytes are not checked. Reading never
// moves past the terminating zero: at the terminator, or at a character cut
// short by it, the result is 0 and the cursor rests on the terminator.
uint16_t UTF8_ReadChar(const char** cursor);
inline uint16_t UTF8_ReadChar(char** cursor) { return UTF8_ReadChar((const char**)cursor); }
// Writes 1, 2 or 3 bytes at the cursor and moves it past them.
void UTF8_WriteChar(char** cursor, uint16_t codePoint);
int32_t UTF8_CountChars(const char* text);
// 0 when the first n characters agree (or both texts end together before
// that); otherwise a's code point minus b's at the first difference.
int32_t UTF8_CompareChars(const char* a, const char* b, int32_t n);

// Resizes the target (a managed block, or null for a new one) to hold the
// non-empty texts joined in argument order and returns it; null, with the
// target left alone, when every text is null or empty. A text may be the
// target itself: the join reads the texts as they were before the call.
char* Common_JoinStrings(char* target, const char* s1, const char* s2 = nullptr, const char* s3 = nullptr,
                         const char* s4 = nullptr, const char* s5 = nullptr, const char* s6 = nullptr,
                         const char* s7 = nullptr, const char* s8 = nullptr, const char* s9 = nullptr,
                         const char* s10 = nullptr);

// In place: "#" becomes a carriage return and "\#" a plain "#". Returns the
// number of characters of the result; 0 for null.
int32_t Common_HashToNewline(char* text);

// A new byte string of the same length holding the low byte of each unit.
char* Common_WideToNarrow(const char16_t* text);
// Number of 16-bit units before the terminator.
int32_t WideStr_Length(const char16_t* text);

bool Common_IsBigEndian();

// ---- Random numbers (WELL512) -----------------------------------------
struct SRandomState {
    uint32_t words[16];
    int32_t index; // the word the next step starts from
    int32_t seed;  // the last seed given
};
extern SRandomState g_RandomState;

int32_t Common_SeedRandom(int32_t seed);
uint32_t Common_NextRandom();
// A random real in [0, x).
double Common_RandomReal(double x);
// A random integer in [0, abs(n)); 0 for n = 0.
int32_t Common_RandomInt(int32_t n);

// ---- Environment -------------------------------------------------------
// A new string with the variable's value, or null when it is not set.
char* Platform_GetEnvironmentVariable(const char* name);
