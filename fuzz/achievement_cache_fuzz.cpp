// Feeds arbitrary bytes to the achievement cache reader: every record it
// hands out lies inside the input, and writing the records back in the
// cache form gives exactly the bytes they were read from.
#include "FuzzQuiet.h"
#include "builtins/platform/Zuzo_Functions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct SRebuilt {
    std::string bytes;
};

void Append(int32_t type, const char* name, float value, void* user)
{
    auto* r = static_cast<SRebuilt*>(user);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) r->bytes += (char)(uint8_t)((uint32_t)type >> (8 * i));
    r->bytes.append(name, std::strlen(name) + 1);
    for (int i = 0; i < 4; ++i) r->bytes += (char)(uint8_t)(bits >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_SilenceConsoles();
    if (size > (1u << 20)) return 0;
    SRebuilt rebuilt;
    int32_t count = ZuzoFunctions_ParseAchievementCache(data, (int32_t)size, Append, &rebuilt);
    if (count < 0 || (size_t)count * 9 > size) std::abort();
    if (rebuilt.bytes.size() > size || std::memcmp(rebuilt.bytes.data(), data, rebuilt.bytes.size()) != 0) std::abort();
    return 0;
}
