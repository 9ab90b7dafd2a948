// Feeds arbitrary bytes to the PNG decoder, with and without halving. Every
// failure must come back as null with nothing held and nothing leaked.
#include "base/Console.h"
#include "base/Image_Decode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    if (size > (1u << 20)) return 0;
    g_TextureScale = 2;
    for (uint8_t halve = 0; halve < 2; ++halve) {
        int32_t w = 0, h = 0;
        uint32_t* pixels = PNG_Load(data, (int32_t)size, &w, &h, halve);
        if (pixels) {
            // Touch the last pixel: the size given must match the pixels.
            volatile uint32_t last = pixels[(size_t)w * h - 1];
            (void)last;
        } else if (w != -1 || h != -1 || g_PNGImage) {
            abort();
        }
        PNG_Free();
    }
    return 0;
}
