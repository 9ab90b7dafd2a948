// Feeds arbitrary bytes to the GIF decoder: failures come back as null, and a
// result is as large as the screen size it gives, within the decoders' bound.
#include "base/Console.h"
#include "base/Image_Decode.h"
#include "base/MemoryManager.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    if (size > (1u << 20)) return 0;
    int32_t w = 0, h = 0;
    uint32_t* pixels = GIF_Decode(data, (int32_t)size, &w, &h);
    if (pixels) {
        if (!Image_DecodeSizeAllowed(w, h) || MemoryManager_BlockSize(pixels) != w * h * 4) abort();
        MemoryManager_Free(pixels);
    }
    return 0;
}
