// Feeds mutated SHDR chunks to the shader table's reader. The input is the
// whole data file image; its first word says where the chunk body starts
// (taken modulo the size). Without a device no shader is compiled, so the
// run covers the entry walk, the text and blob offsets and the version
// blocks. Any read outside the bytes is an AddressSanitizer report.
#include "FuzzQuiet.h"
#include "base/MemoryManager.h"
#include "graphics/state/Shader.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_SilenceConsoles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    uint32_t start;
    std::memcpy(&start, data, 4);
    start %= (uint32_t)size;
    // The image is a block of its own, so that reads past it are caught.
    uint8_t* image = (uint8_t*)MemoryManager_AllocNoClear(size);
    std::memcpy(image, data, size);
    Shader_Load(image + start, (uint32_t)(size - start), image, (uint32_t)size);
    for (int32_t i = 0; i < g_ShaderCount; ++i) Shader_Find(g_Shaders[i]->name);
    Shader_FreeAll();
    MemoryManager_Free(image);
    return 0;
}
