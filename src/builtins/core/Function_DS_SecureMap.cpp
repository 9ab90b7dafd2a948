// Machine-bound map saves: ds_map_secure_save writes a header derived from
// this machine's identity in front of the map's content (Base64 of its JSON
// text); ds_map_secure_load accepts a file only when its header is the one
// this machine derives, so a file copied to another machine is refused there.
// The content is encoded, not enciphered.
//
// Header: 80 lower-case hex digits, five groups of 16; group i is word i of
// the first digest then word i of the second ("%08x" each). The digests are
// HMAC-SHA1 under the header key of "1:" and "2:" followed by the identity
// text: the same for every save on one machine, different for machines
// whose identity texts differ, and not computable without the key.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"

#include <cstdio>
#include <cstring>

#include "base/Checksum.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "platform/MachineId.h"

namespace {

constexpr int kHeaderLength = 80;
const char* const kEmptyJson = "{ }";
const char* s_SecureMapKey = nullptr; // null: the default

// HMAC-SHA1 (RFC 2104) of the two message parts under the key; the digest
// as five big-endian words.
void HmacSha1(const char* key, const char* part1, const char* part2, uint32_t out[5])
{
    uint8_t block[64] = {};
    size_t keyLength = std::strlen(key);
    if (keyLength > sizeof block) {
        SSHA1Context k;
        SHA1_Reset(&k);
        SHA1_Input(&k, key, (uint32_t)keyLength);
        SHA1_Result(&k);
        for (int i = 0; i < 5; ++i)
            for (int b = 0; b < 4; ++b) block[i * 4 + b] = (uint8_t)(k.Intermediate_Hash[i] >> (24 - 8 * b));
    } else {
        std::memcpy(block, key, keyLength);
    }
    uint8_t pad[64];
    SSHA1Context inner;
    SHA1_Reset(&inner);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    SHA1_Input(&inner, pad, 64);
    SHA1_Input(&inner, part1, (uint32_t)std::strlen(part1));
    SHA1_Input(&inner, part2, (uint32_t)std::strlen(part2));
    SHA1_Result(&inner);
    uint8_t innerDigest[20];
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) innerDigest[i * 4 + b] = (uint8_t)(inner.Intermediate_Hash[i] >> (24 - 8 * b));
    SSHA1Context outer;
    SHA1_Reset(&outer);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Input(&outer, pad, 64);
    SHA1_Input(&outer, innerDigest, 20);
    SHA1_Result(&outer);
    for (int i = 0; i < 5; ++i) out[i] = outer.Intermediate_Hash[i];
}

} // namespace

const char* const DS_SECURE_MAP_DEFAULT_KEY = "Fablewick machine-bound map";

void DS_SetSecureMapKey(const char* key)
{
    if (s_SecureMapKey) MemoryManager_Free((void*)s_SecureMapKey);
    s_SecureMapKey = key ? MemStrDup(key) : nullptr;
}

void DS_SecureMapHeader(char out[81])
{
    char* identity = nullptr;
    Platform_GetMachineId(&identity);
    const char* key = s_SecureMapKey ? s_SecureMapKey : DS_SECURE_MAP_DEFAULT_KEY;
    uint32_t first[5], second[5];
    HmacSha1(key, "1:", identity, first);
    HmacSha1(key, "2:", identity, second);
    MemoryManager_Free(identity);
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 16, 17, "%08x%08x", first[i], second[i]);
}

static FW_BUILTIN(F_DsMapSecureSave)
{
    SValue_SetReal(result, 0.0);
    if (!SValue_IsString(&args[1]) || !args[1].str) return;
    char header[81];
    DS_SecureMapHeader(header);

    SValue json = SValue_Real(0.0);
    Json_EncodeMap(Arg_Round(args, 0), &json);
    const char* text = SValue_IsString(&json) && json.str ? json.str : kEmptyJson;
    int32_t length = (int32_t)std::strlen(text);

    // Base64 takes 4 characters per 3 bytes (and its terminator).
    int32_t encodedCapacity = (int32_t)(((int64_t)length + 2) / 3 * 4 + 1);
    char* file = (char*)MemoryManager_AllocNoClear((size_t)kHeaderLength + encodedCapacity);
    std::memcpy(file, header, kHeaderLength);
    Base64_EncodeBytes(text, length, file + kHeaderLength);
    LoadSave_WriteFile(args[1].str, file, kHeaderLength + (int)std::strlen(file + kHeaderLength));
    MemoryManager_Free(file);
    SValue_Free(&json);
}

static FW_BUILTIN(F_DsMapSecureLoad)
{
    SValue_SetReal(result, -1.0);
    if (!SValue_IsString(&args[0]) || !args[0].str) return;
    int size = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(args[0].str, &size);
    if (!bytes) return;
    char header[81];
    DS_SecureMapHeader(header);
    if (size < kHeaderLength || std::memcmp(bytes, header, kHeaderLength) != 0) {
        MemoryManager_Free(bytes);
        return;
    }
    // The body as a terminated text, then decoded into a terminated text.
    int32_t bodyLength = size - kHeaderLength;
    char* body = (char*)MemoryManager_Alloc((size_t)bodyLength + 1);
    std::memcpy(body, bytes + kHeaderLength, (size_t)bodyLength);
    MemoryManager_Free(bytes);
    int32_t capacity = (int32_t)((int64_t)(bodyLength + 1) * 3 / 4 + 4);
    uint8_t* json = (uint8_t*)MemoryManager_Alloc((size_t)capacity);
    Base64_DecodeText(body, capacity, json, 1);
    MemoryManager_Free(body);
    SValue_SetReal(result, (double)Json_DecodeIntoMap((const char*)json, -1));
    MemoryManager_Free(json);
}

namespace {

const SBuiltinBinding kSecureMapRows[] = {
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
};

} // namespace

FW_BINDINGS(g_SecureMapBindings, kSecureMapRows);
