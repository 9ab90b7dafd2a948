// Feeds arbitrary bytes to the vector sprite reader as both a data-file
// record and a file would reach it, then uses whatever it accepted as a game
// would: every gradient's colours, and every frame drawn (without a device
// the drawer still transforms every point its triangles and fringes name).
// A refused block must say why.
#include "FuzzQuiet.h"
#include "assets/Sprite_Class.h"
#include "assets/Sprite_Vector.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FuzzKeepConsole : public tagIConsole {
public:
    void Output(const char*, ...) override { ++lines; }
    int lines = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_SilenceConsoles();
    FuzzKeepConsole console;
    g_OutputConsole = &console;
    // An exact copy, so that a read past the end is caught.
    std::vector<uint8_t> block(data, data + size);
    for (uint8_t fromDataFile : {0, 1}) {
        CSprite sprite;
        sprite.m_FromDataFile = fromDataFile;
        sprite.m_Kind = SPRITE_KIND_VECTOR;
        console.lines = 0;
        if (!sprite.LoadVectorData(block.data(), block.size(), 3, 4)) {
            if (size > 0 && console.lines == 0) std::abort(); // refused without a reason
            continue;
        }
        for (int32_t i = 0; i < sprite.m_VectorItemCount; ++i)
            for (const SVectorStyleGroup& g : sprite.m_ppVectorItems[i]->groups)
                for (const SVectorFill* fill : g.fills)
                    if (fill && fill->type == VECTOR_FILL_GRADIENT)
                        for (int32_t p = -1; p <= 256; p += 37) (void)VectorGradient_ColourAt(fill, p);
        for (int32_t f = 0; f < sprite.m_FrameCount && f < 8; ++f)
            sprite.DrawVector(f, 3, 4, 10, 10, 1.5f, -2, 30, 0xFFFFFF, 1);
    }
    Fuzz_SilenceConsoles();
    return 0;
}
