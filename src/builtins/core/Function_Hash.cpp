// The hashing and encoding built-ins: Base64 of a string, the MD5 and SHA-1
// digests of a string (its UTF-8 bytes or its 16-bit units) or of a file, as
// lower-case hexadecimal text; the empty string when there is nothing to
// digest.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Checksum.h"
#include "base/Common.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

// The one string argument with text, or null.
const char* OneText(int32_t argc, const SValue* args) { return argc == 1 ? Arg_StringOrNull(args, 0) : nullptr; }

// A null string sets the empty string, which every handler here returns when it has nothing to
// digest.
void SetEmptyString(SValue* result) { SValue_SetString(result, nullptr); }

// Writes two lower-case hex digits per byte, so the 16 bytes of an MD5 digest give 32 characters.
std::string Hex(const uint8_t* bytes, int n)
{
    std::string s;
    char two[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        s += two;
    }
    return s;
}

// Incremental digests for the string and file forms.
struct SDigest {
    // Chooses which context below is initialised and fed; the other one is never touched.
    bool sha1;
    SMD5Context md5;
    SSHA1Context sha;
    explicit SDigest(bool useSha1) : sha1(useSha1)
    {
        if (sha1) SHA1_Reset(&sha);
        else MD5_Init(&md5);
    }
    // A zero-length input is skipped, and lengths reach the digest routines as 32-bit values.
    void Add(const void* bytes, size_t n)
    {
        if (n == 0) return;
        if (sha1) SHA1_Input(&sha, bytes, (uint32_t)n);
        else MD5_Update(&md5, bytes, (uint32_t)n);
    }
    // Finalises the digest, so it must be called once, after every Add.
    std::string Text()
    {
        if (!sha1) {
            MD5_Final(&md5);
            return Hex(md5.digest, 16);
        }
        // The SHA-1 result is read from its five 32-bit state words, each printed as eight hex
        // digits, 40 characters in all.
        SHA1_Result(&sha);
        std::string s;
        char eight[9];
        for (int i = 0; i < 5; ++i) {
            std::snprintf(eight, sizeof eight, "%08x", sha.Intermediate_Hash[i]);
            s += eight;
        }
        return s;
    }
};

void DigestString(SValue* result, int32_t argc, const SValue* args, bool sha1, bool unicode)
{
    // Set first so that wrong arguments leave the empty string. An empty text, by contrast, still
    // gives the digest of no bytes.
    SetEmptyString(result);
    const char* text = OneText(argc, args);
    if (!text) return;
    SDigest d(sha1);
    if (!unicode) {
        d.Add(text, std::strlen(text));
    } else {
        // One 16-bit unit per character, little-endian.
        const char* p = text;
        while (*p) {
            // Example: "A" is fed as the two bytes 0x41 and 0x00.
            uint16_t unit = UTF8_ReadChar(&p);
            uint8_t two[2] = {(uint8_t)(unit & 0xFF), (uint8_t)(unit >> 8)};
            d.Add(two, 2);
        }
    }
    SValue_SetString(result, d.Text().c_str());
}

// The digest of a file of the save area (preferred) or of the game's folder.
void DigestFile(SValue* result, int32_t argc, const SValue* args, bool sha1)
{
    SetEmptyString(result);
    const char* name = OneText(argc, args);
    if (!name) return;
    SDigest d(sha1);
    char path[1024];
    // The save area is checked first, so a save file hides a game file of the same name.
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_MapSavePath(path, sizeof path, name);
        // An empty mapped path or a failed open leaves the empty string.
        FILE* f = path[0] ? std::fopen(path, "rb") : nullptr;
        if (!f) return;
        uint8_t block[2048];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) d.Add(block, n);
        std::fclose(f);
    } else if (LoadSave_GameFileExists(name)) {
        int length = 0;
        // The whole game file is read at once and freed after it is digested.
        uint8_t* bytes = LoadSave_ReadGameFile(name, &length);
        if (!bytes) return;
        d.Add(bytes, (size_t)length);
        MemoryManager_Free(bytes);
    } else {
        return;
    }
    SValue_SetString(result, d.Text().c_str());
}

FW_BUILTIN(F_Base64Encode)
{
    SetEmptyString(result);
    const char* text = OneText(argc, args);
    if (!text) return;
    size_t n = std::strlen(text);
    // The cap keeps the length within int32_t for the encoder.
    if (n > (size_t)INT32_MAX / 2) return;
    // Allocates n * 4 / 3 + 4 bytes: for n = 3 that is 8, more than the 4 characters three bytes
    // encode to. The buffer passes to the result through SValue_TakeString.
    char* out = (char*)MemoryManager_Alloc(n * 4 / 3 + 4);
    Base64_EncodeBytes(text, (int32_t)n, out);
    SValue_TakeString(result, out);
}

FW_BUILTIN(F_Base64Decode)
{
    SetEmptyString(result);
    const char* text = OneText(argc, args);
    if (!text) return;
    size_t n = std::strlen(text);
    if (n > (size_t)INT32_MAX / 2) return;
    int32_t capacity = (int32_t)(n * 3 / 4 + 4);
    uint8_t* out = (uint8_t*)MemoryManager_Alloc((size_t)capacity); // cleared: the text ends at a zero
    Base64_DecodeText(text, capacity, out, 1);
    // When the decoded text starts with a zero byte, the result stays the empty string.
    if (out[0]) SValue_SetString(result, (const char*)out);
    MemoryManager_Free(out);
}

FW_BUILTIN(F_MD5StringUTF8) { DigestString(result, argc, args, false, false); }
FW_BUILTIN(F_MD5StringUnicode) { DigestString(result, argc, args, false, true); }
FW_BUILTIN(F_SHA1StringUTF8) { DigestString(result, argc, args, true, false); }
FW_BUILTIN(F_SHA1StringUnicode) { DigestString(result, argc, args, true, true); }
FW_BUILTIN(F_MD5File) { DigestFile(result, argc, args, false); }
FW_BUILTIN(F_SHA1File) { DigestFile(result, argc, args, true); }

// Every entry takes exactly one argument, which matches the argc == 1 check in OneText.
const SBuiltinBinding kHashRows[] = {
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_unicode", F_MD5StringUnicode, 1},
    {"md5_string_utf8", F_MD5StringUTF8, 1},
    {"md5_file", F_MD5File, 1},
    {"sha1_string_unicode", F_SHA1StringUnicode, 1},
    {"sha1_string_utf8", F_SHA1StringUTF8, 1},
    {"sha1_file", F_SHA1File, 1},
};

} // namespace

FW_BINDINGS(g_HashBindings, kHashRows);
