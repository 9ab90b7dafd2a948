#include "builtins/core/Function_String.h"

#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Math.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

struct SCaseMapping {
    uint16_t from;
    uint16_t to;
};
#include "builtins/core/Function_String_CaseTable.inc"

// The longest text a block can hold (block sizes are 32-bit, with a header).
constexpr size_t MAX_TEXT_BYTES = 0x7FFFFF00u;

// ---- characters ----------------------------------------------------------------------------------

// Bytes of the character starting at p, or 0 when none starts there: the
// end of the text, or a character the end of the text cuts short.
inline size_t CharBytes(const uint8_t* p, const uint8_t* end)
{
    if (p >= end) return 0;
    uint8_t lead = *p;
    size_t n = lead < 0x80 ? 1 : ((lead & 0x20) ? 3 : 2);
    return (size_t)(end - p) >= n ? n : 0;
}

inline uint16_t DecodeChar(const uint8_t* p, size_t n)
{
    if (n == 1) return p[0];
    if (n == 2) return (uint16_t)(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
    return (uint16_t)(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

inline size_t EncodeChar(uint8_t* out, uint16_t cp)
{
    if (cp < 0x80) {
        out[0] = (uint8_t)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (uint8_t)(0xC0 | (cp >> 6));
        out[1] = (uint8_t)(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = (uint8_t)(0xE0 | (cp >> 12));
    out[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (cp & 0x3F));
    return 3;
}

inline size_t EncodedBytes(uint16_t cp) { return cp < 0x80 ? 1 : (cp < 0x800 ? 2 : 3); }

// Eight bytes that are all single-byte characters (0x01..0x7F: none is the
// terminator, none has its top bit set).
inline bool EightAsciiChars(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
    return ((w | (w - kOnes)) & kHigh) == 0;
}

uint16_t MapCase(const SCaseMapping* table, size_t count, uint16_t cp)
{
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (table[mid].from < cp) lo = mid + 1;
        else hi = mid;
    }
    return lo < count && table[lo].from == cp ? table[lo].to : cp;
}

// ---- result helpers ------------------------------------------------------------------------------

inline void SetNoText(SValue* result) { SValue_TakeString(result, nullptr); }

// A result text of `bytes` bytes (terminator added); null when it is too
// large to hold, which callers turn into no text.
char* NewText(size_t bytes)
{
    if (bytes > MAX_TEXT_BYTES) return nullptr;
    char* block = (char*)MemoryManager_AllocNoClear(bytes + 1);
    block[bytes] = 0;
    return block;
}

void SetTextBytes(SValue* result, const char* bytes, size_t length)
{
    char* block = NewText(length);
    if (block && length) std::memcpy(block, bytes, length);
    SValue_TakeString(result, block);
}

// ---- handlers ------------------------------------------------------------------------------------

FW_BUILTIN(F_String)
{
    SValue_TakeString(result, String_FromValue(&args[0]));
}

// string_format(value, total, decimals): fixed-point text, right-aligned in
// total + decimals characters, at most 255 bytes. Printed with std::to_chars
// so that the decimal point never depends on a locale.
FW_BUILTIN(F_StringFormat)
{
    if (SValue_Kind(&args[0]) == VALUE_STRING) {
        SValue_SetString(result, args[0].str);
        return;
    }
    constexpr int kMaxBytes = 255;
    double value = Arg_Real(args, 0);
    int64_t total = Arg_Int32(args, 1);
    int64_t decimals = Arg_Int32(args, 2);
    int64_t width = total + decimals;
    // More decimals than the text can hold would only be cut off again; a
    // negative count prints none.
    int precision = decimals < 0 ? 0 : (decimals > kMaxBytes ? kMaxBytes : (int)decimals);

    char digits[1024];
    auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, precision);
    size_t length = ec == std::errc() ? (size_t)(end - digits) : 0;

    // A positive width pads on the left; a negative one (the format "%-W.Df"
    // that a negative width spells) pads on the right.
    char out[kMaxBytes + 1];
    size_t target = (size_t)(width < 0 ? -width : width);
    size_t pad = target > length ? target - length : 0;
    size_t n = 0;
    auto put = [&](char c) {
        if (n < (size_t)kMaxBytes) out[n++] = c;
    };
    if (width >= 0)
        for (size_t i = 0; i < pad && n < (size_t)kMaxBytes; i++) put(' ');
    for (size_t i = 0; i < length && n < (size_t)kMaxBytes; i++) put(digits[i]);
    if (width < 0)
        for (size_t i = 0; i < pad && n < (size_t)kMaxBytes; i++) put(' ');
    SetTextBytes(result, out, n);
}

// chr: the argument truncated to 32 bits; up to 127 (negative values too)
// one byte of its low 7 bits, up to 2047 two bytes, above that three bytes
// of its low 16 bits.
FW_BUILTIN(F_Chr)
{
    int32_t v = Arg_Trunc(args, 0);
    uint8_t bytes[3];
    size_t n;
    if (v <= 127) {
        bytes[0] = (uint8_t)(v & 0x7F);
        n = bytes[0] ? 1 : 0;
    } else if (v <= 2047) {
        n = EncodeChar(bytes, (uint16_t)v);
    } else {
        uint16_t c = (uint16_t)(v & 0xFFFF);
        bytes[0] = (uint8_t)(0xE0 | (c >> 12));
        bytes[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = (uint8_t)(0x80 | (c & 0x3F));
        n = 3;
    }
    SetTextBytes(result, (const char*)bytes, n);
}

FW_BUILTIN(F_AnsiChar)
{
    char byte = (char)(uint8_t)(Arg_Round(args, 0) & 0xFF);
    SetTextBytes(result, &byte, byte ? 1 : 0);
}

FW_BUILTIN(F_Ord)
{
    const char* text = Arg_StringOrNull(args, 0);
    if (!text || !*text) return;
    const uint8_t* p = (const uint8_t*)text;
    size_t n = CharBytes(p, p + strnlen(text, 3));
    SValue_SetReal(result, n ? DecodeChar(p, n) : 0);
}

FW_BUILTIN(F_StringLength)
{
    const char* text = Arg_StringOrNull(args, 0);
    SValue_SetReal(result, text ? String_CountChars(text, std::strlen(text)) : 0);
}

FW_BUILTIN(F_StringByteLength)
{
    const char* text = Arg_StringOrNull(args, 0);
    SValue_SetReal(result, text ? (double)std::strlen(text) : 0.0);
}

FW_BUILTIN(F_StringPos)
{
    SValue_SetReal(result, String_Find(Arg_StringOrNull(args, 0), Arg_StringOrNull(args, 1)) + 1);
}

// The kind tests of the built-ins that check them: the whole kind words
// (string 1, numbers 0) and the argument count.
bool TextAndNumbers(int32_t argc, const SValue* args, int32_t want)
{
    if (argc != want || args[0].kind != VALUE_STRING || !args[0].str) return false;
    for (int32_t i = 1; i < want; i++)
        if (args[i].kind != VALUE_REAL) return false;
    return true;
}

FW_BUILTIN(F_StringCopy)
{
    SetNoText(result);
    if (!TextAndNumbers(argc, args, 3)) return;
    const char* text = args[0].str;
    int32_t index = Real_RoundToInt32(args[1].val);
    int32_t count = Real_RoundToInt32(args[2].val);
    int64_t start = (int64_t)(index < 1 ? 1 : index) - 1;
    int64_t n = count < 0 ? 0 : count;
    size_t bytes = std::strlen(text);
    int64_t length = String_CountChars(text, bytes);
    if (start + n > length) n = length - start;
    if (n < 0) {
        Function_Error(false, "string_copy(%s, %d, %d): Index is out of bounds", text, index, count);
        SetTextBytes(result, "", 0);
        return;
    }
    size_t from = String_SkipChars(text, bytes, start, nullptr);
    size_t to = from + String_SkipChars(text + from, bytes - from, n, nullptr);
    SetTextBytes(result, text + from, to - from);
}

// The character that string_char_at and string_ord_at select: index rounded
// minus 1, at least 0. False when the text has no character there.
bool CharAt(const SValue* args, const uint8_t** at, size_t* n)
{
    const char* text = args[0].str;
    int64_t i = (int64_t)Real_RoundToInt32(args[1].val) - 1;
    if (i < 0) i = 0;
    size_t bytes = std::strlen(text);
    int64_t skipped;
    size_t offset = String_CharOffset(text, bytes, i, &skipped);
    if (skipped < i) return false;
    const uint8_t* p = (const uint8_t*)text + offset;
    *n = CharBytes(p, (const uint8_t*)text + bytes);
    *at = p;
    return *n != 0;
}

FW_BUILTIN(F_StringCharAt)
{
    SetNoText(result);
    const uint8_t* p;
    size_t n;
    if (!TextAndNumbers(argc, args, 2) || !CharAt(args, &p, &n)) return;
    uint8_t bytes[3];
    SetTextBytes(result, (const char*)bytes, EncodeChar(bytes, DecodeChar(p, n)));
}

FW_BUILTIN(F_StringOrdAt)
{
    const uint8_t* p;
    size_t n;
    if (!TextAndNumbers(argc, args, 2) || !CharAt(args, &p, &n)) {
        SValue_SetReal(result, -1.0);
        return;
    }
    SValue_SetReal(result, DecodeChar(p, n));
}

FW_BUILTIN(F_StringByteAt)
{
    if (!TextAndNumbers(argc, args, 2)) return;
    const char* text = args[0].str;
    int64_t length = (int64_t)std::strlen(text);
    if (length == 0) return;
    int64_t i = (int64_t)Real_RoundToInt32(args[1].val) - 1;
    if (i < 0) i = 0;
    if (i > length - 1) i = length - 1;
    SValue_SetReal(result, (int8_t)(uint8_t)text[i]);
}

FW_BUILTIN(F_StringSetByteAt)
{
    const char* text = Arg_StringOrNull(args, 0);
    SValue_SetString(result, text);
    if (!TextAndNumbers(argc, args, 3)) return;
    int64_t i = (int64_t)Real_RoundToInt32(args[1].val) - 1;
    if (i < 0 || i >= (int64_t)std::strlen(result->str)) {
        Function_Error(false, "string_set_byte_at : index beyond end of string");
        return;
    }
    result->str[i] = (char)(uint8_t)(Real_ToInt64(args[2].val) & 0xFF);
}

FW_BUILTIN(F_StringDelete)
{
    SValue_SetString(result, Arg_StringOrNull(args, 0));
    if (result->str) String_DeleteChars(&result->str, Arg_Round(args, 1), Arg_Round(args, 2));
}

FW_BUILTIN(F_StringInsert)
{
    const char* piece = Arg_StringOrNull(args, 0);
    const char* text = Arg_StringOrNull(args, 1);
    if (!piece || !text) {
        SetNoText(result);
        return;
    }
    int64_t k = (int64_t)Arg_Round(args, 2) - 1;
    if (k < 0) k = 0;
    size_t bytes = std::strlen(text), pieceBytes = std::strlen(piece);
    size_t at = String_SkipChars(text, bytes, k, nullptr); // clamped to the characters there are
    char* out = NewText(bytes + pieceBytes);
    if (out) {
        std::memcpy(out, text, at);
        std::memcpy(out + at, piece, pieceBytes);
        std::memcpy(out + at + pieceBytes, text + at, bytes - at);
    }
    SValue_TakeString(result, out);
}

// string_lower / string_upper: every character mapped through the table,
// re-encoded into a block of exactly the encoded length.
template <bool Upper>
FW_BUILTIN(F_StringCase)
{
    SetNoText(result);
    if (argc < 1 || args[0].kind != VALUE_STRING || !args[0].str) return;
    const uint8_t* text = (const uint8_t*)args[0].str;
    const uint8_t* end = text + std::strlen(args[0].str);
    auto map = [](uint16_t cp) { return Upper ? String_ToUpper(cp) : String_ToLower(cp); };
    size_t total = 0;
    for (const uint8_t* p = text; size_t n = CharBytes(p, end); p += n) total += EncodedBytes(map(DecodeChar(p, n)));
    char* out = NewText(total);
    if (out) {
        uint8_t* w = (uint8_t*)out;
        for (const uint8_t* p = text; size_t n = CharBytes(p, end); p += n) w += EncodeChar(w, map(DecodeChar(p, n)));
    }
    SValue_TakeString(result, out);
}

FW_BUILTIN(F_StringRepeat)
{
    SetNoText(result);
    const char* text = Arg_StringOrNull(args, 0);
    int32_t count = Arg_Round(args, 1);
    if (!text || !*text || count <= 0) return;
    size_t bytes = std::strlen(text);
    if (bytes > MAX_TEXT_BYTES / (size_t)count) return; // would not fit in a block
    char* out = NewText(bytes * (size_t)count);
    for (int32_t i = 0; i < count; i++) std::memcpy(out + (size_t)i * bytes, text, bytes);
    SValue_TakeString(result, out);
}

enum { KEEP_LETTERS = 1, KEEP_DIGITS = 2 };

template <int Keep>
FW_BUILTIN(F_StringFilter)
{
    SetNoText(result);
    if (argc < 1 || args[0].kind != VALUE_STRING || !args[0].str) return;
    if (Keep == KEEP_DIGITS && argc != 1) return;
    const uint8_t* text = (const uint8_t*)args[0].str;
    size_t bytes = std::strlen(args[0].str);
    if (bytes == 0) return;
    // Every kept character is one byte, so the result is never longer.
    char* out = NewText(bytes);
    size_t w = 0;
    for (const uint8_t *p = text, *end = text + bytes; size_t n = CharBytes(p, end); p += n) {
        uint16_t cp = DecodeChar(p, n);
        bool letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
        bool digit = cp >= '0' && cp <= '9';
        if (((Keep & KEEP_LETTERS) && letter) || ((Keep & KEEP_DIGITS) && digit)) out[w++] = (char)cp;
    }
    out[w] = 0;
    SValue_TakeString(result, out);
}

template <bool All>
FW_BUILTIN(F_StringReplace)
{
    String_Replace(result, Arg_StringOrNull(args, 0), Arg_StringOrNull(args, 1), Arg_StringOrNull(args, 2), All);
}

// Byte-wise occurrences, overlapping ones counted: the search goes on from
// the byte after the start of each match.
FW_BUILTIN(F_StringCount)
{
    const char* needle = Arg_StringOrNull(args, 0);
    const char* text = Arg_StringOrNull(args, 1);
    if (!needle || !text || !*needle) return;
    size_t needleBytes = std::strlen(needle), bytes = std::strlen(text);
    int64_t count = 0;
    const char* p = text;
    const char* end = text + bytes;
    while ((size_t)(end - p) >= needleBytes) {
        const char* hit = (const char*)memmem(p, (size_t)(end - p), needle, needleBytes);
        if (!hit) break;
        count++;
        p = hit + 1;
    }
    SValue_SetReal(result, (double)count);
}

} // namespace

// ---- helpers -------------------------------------------------------------------------------------

namespace {

// Scripts read a text character by character with increasing indices, and
// each lookup walks from the start of the text. The position the previous
// lookup ended at is remembered, with a copy of its text: a text's address
// says nothing about its content (freed blocks are reused at once), so a
// lookup goes on from the remembered position only when the text is byte
// for byte the same, which a comparison checks far faster than a walk.
struct SCharPositionCache {
    std::string text;     // the text of the last lookup
    int64_t chars = 0;    // whole characters before `offset`
    size_t offset = 0;
};
SCharPositionCache s_CharPositionCache;

// Shorter texts are walked at once; copying them would cost more.
constexpr size_t CHAR_CACHE_MIN_BYTES = 64;

} // namespace

size_t String_CharOffset(const char* text, size_t bytes, int64_t n, int64_t* skipped)
{
    SCharPositionCache& cache = s_CharPositionCache;
    if (bytes < CHAR_CACHE_MIN_BYTES) return String_SkipChars(text, bytes, n, skipped);
    bool same = cache.text.size() == bytes && std::memcmp(cache.text.data(), text, bytes) == 0;
    if (!same) {
        cache.text.assign(text, bytes);
        cache.chars = 0;
        cache.offset = 0;
    } else if (n < cache.chars) {
        // Going back: start again from the beginning.
        cache.chars = 0;
        cache.offset = 0;
    }
    int64_t more;
    cache.offset += String_SkipChars(text + cache.offset, bytes - cache.offset, n - cache.chars, &more);
    cache.chars += more;
    if (skipped) *skipped = cache.chars;
    return cache.offset;
}

int32_t String_CountChars(const char* text, size_t bytes)
{
    int64_t skipped;
    String_SkipChars(text, bytes, INT64_MAX, &skipped);
    return (int32_t)skipped;
}

size_t String_SkipChars(const char* text, size_t bytes, int64_t n, int64_t* skipped)
{
    const uint8_t* start = (const uint8_t*)text;
    const uint8_t* p = start;
    const uint8_t* end = start + bytes;
    int64_t done = 0;
    int slow = 0; // characters to walk one by one before trying eight again
    while (done < n) {
        // Runs of single-byte characters go eight at a time; the result is
        // the same as walking them one by one. In text where such runs are
        // rare, a failed try is followed by eight single steps.
        if (slow == 0 && n - done >= 8 && end - p >= 8) {
            if (EightAsciiChars(p)) {
                p += 8;
                done += 8;
                continue;
            }
            slow = 8;
        }
        size_t k = CharBytes(p, end);
        if (k == 0) break;
        p += k;
        done++;
        if (slow) slow--;
    }
    if (skipped) *skipped = done;
    return (size_t)(p - start);
}

uint16_t String_ToLower(uint16_t cp)
{
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? (uint16_t)(cp + 32) : cp;
    return MapCase(kLowerCase, sizeof(kLowerCase) / sizeof(kLowerCase[0]), cp);
}

uint16_t String_ToUpper(uint16_t cp)
{
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? (uint16_t)(cp - 32) : cp;
    return MapCase(kUpperCase, sizeof(kUpperCase) / sizeof(kUpperCase[0]), cp);
}

char* String_FromValue(const SValue* value) { return SValue_ToText(value); }

int32_t String_Find(const char* needle, const char* text)
{
    if (!needle || !text || !*needle || !*text) return -1;
    size_t bytes = std::strlen(text);
    const char* hit = (const char*)memmem(text, bytes, needle, std::strlen(needle));
    if (!hit) return -1;
    // Characters that start before the match.
    const uint8_t* p = (const uint8_t*)text;
    const uint8_t* stop = (const uint8_t*)hit;
    const uint8_t* end = p + bytes;
    int32_t index = 0;
    while (p < stop) {
        size_t k = CharBytes(p, end);
        if (k == 0) break;
        p += k;
        index++;
    }
    return index;
}

void String_DeleteChars(char** text, int32_t start, int32_t count)
{
    if (!text || !*text) return;
    char* s = *text;
    int64_t first = (int64_t)start - 1;
    size_t bytes = std::strlen(s);
    int64_t length = String_CountChars(s, bytes);
    if (first < 0 || first >= length || count <= 0) return;
    size_t from = String_SkipChars(s, bytes, first, nullptr);
    size_t to = from + String_SkipChars(s + from, bytes - from, count, nullptr);
    std::memmove(s + from, s + to, bytes - to + 1);
}

void String_CopyChars(char** slot, const char* text, int32_t start, int32_t count)
{
    if (*slot) MemoryManager_Free(*slot);
    *slot = nullptr;
    if (!text) text = "";
    size_t bytes = std::strlen(text);
    int64_t length = String_CountChars(text, bytes);
    int64_t n = (start < 0 || length < start) ? 0 : (count < length - start ? count : length - start);
    if (n < 0) n = 0;
    size_t from = n ? String_SkipChars(text, bytes, start, nullptr) : 0;
    size_t to = from + String_SkipChars(text + from, bytes - from, n, nullptr);
    char* block = (char*)MemoryManager_Alloc(bytes + 1); // cleared: the text ends after the copy
    std::memcpy(block, text + from, to - from);
    *slot = block;
}

void String_Replace(SValue* result, const char* text, const char* oldText, const char* newText, bool all)
{
    if (!text) {
        SValue_TakeString(result, nullptr);
        return;
    }
    size_t bytes = std::strlen(text);
    size_t oldBytes = oldText ? std::strlen(oldText) : 0;
    size_t newBytes = newText ? std::strlen(newText) : 0;
    if (oldBytes == 0 || bytes == 0) {
        SValue_SetString(result, text);
        return;
    }
    // Occurrences left to right, each search starting after the previous
    // match, so inserted text is never searched again.
    const char* end = text + bytes;
    size_t matches = 0;
    for (const char* p = text; (size_t)(end - p) >= oldBytes;) {
        const char* hit = (const char*)memmem(p, (size_t)(end - p), oldText, oldBytes);
        if (!hit) break;
        matches++;
        p = hit + oldBytes;
        if (!all) break;
    }
    // New bytes minus removed bytes, checked against the largest block.
    size_t removed = matches * oldBytes;
    if (newBytes && matches > (MAX_TEXT_BYTES - (bytes - removed)) / newBytes) {
        SValue_TakeString(result, nullptr);
        return;
    }
    char* out = NewText(bytes - removed + matches * newBytes);
    char* w = out;
    const char* p = text;
    for (size_t m = 0; m < matches; m++) {
        const char* hit = (const char*)memmem(p, (size_t)(end - p), oldText, oldBytes);
        std::memcpy(w, p, (size_t)(hit - p));
        w += hit - p;
        if (newBytes) std::memcpy(w, newText, newBytes);
        w += newBytes;
        p = hit + oldBytes;
    }
    std::memcpy(w, p, (size_t)(end - p));
    SValue_TakeString(result, out);
}

namespace {

const SBuiltinBinding kFunctions[] = {
    {"string", F_String, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringCase<false>, 1},
    {"string_upper", F_StringCase<true>, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringFilter<KEEP_LETTERS>, 1},
    {"string_digits", F_StringFilter<KEEP_DIGITS>, 1},
    {"string_lettersdigits", F_StringFilter<KEEP_LETTERS | KEEP_DIGITS>, 1},
    {"string_replace", F_StringReplace<false>, 3},
    {"string_replace_all", F_StringReplace<true>, 3},
    {"string_count", F_StringCount, 2},
};

} // namespace

FW_BINDINGS(g_StringBindings, kFunctions);

void String_RegisterFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::String, {&g_StringBindings, &g_TypeBindings});
}
