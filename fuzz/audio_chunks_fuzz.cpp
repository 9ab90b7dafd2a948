// Feeds mutated sound chunks to the audio engine's readers (SOND, then
// AUDO). The first eight bytes of an input are the offsets of the two chunk
// bodies inside the rest, which stands for the data file; each body runs to
// the end of the file. After the reads every name, file name and wave
// image that a record keeps is walked in full, so a record that points
// outside the bytes is an AddressSanitizer report.
#include "FuzzQuiet.h"
#include "audio/Audio_Main.h"
#include "base/MemoryManager.h"

#include <cstdint>
#include <cstring>

namespace {

volatile uint32_t s_Sink;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_SilenceConsoles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    uint32_t sond, audo;
    std::memcpy(&sond, data, 4);
    std::memcpy(&audo, data + 4, 4);
    size_t fileSize = size - 8;
    // A copy of its own, so that reads past the end are caught.
    uint8_t* file = (uint8_t*)MemoryManager_AllocNoClear(fileSize ? fileSize : 1);
    if (fileSize) std::memcpy(file, data + 8, fileSize);
    if (sond <= fileSize && Audio_Load(file + sond, (uint32_t)(fileSize - sond), file, fileSize) && audo <= fileSize)
        Audio_WAVs(file + audo, (uint32_t)(fileSize - audo), file, fileSize, 0);
    uint32_t sum = 0;
    for (int32_t i = 0; i < g_AudioSounds.count; ++i) {
        if (g_AudioSoundNames[i]) sum += (uint32_t)std::strlen(g_AudioSoundNames[i]);
        SAudioSound* s = g_AudioSounds.items[i];
        if (!s) continue;
        if (s->pFileName) sum += (uint32_t)std::strlen(s->pFileName);
        if (s->pWave)
            for (uint32_t k = 0; k < s->waveLength + 4; ++k) sum += s->pWave[k];
    }
    s_Sink = sum;
    Audio_Shutdown();
    MemoryManager_Free(file);
    return 0;
}
