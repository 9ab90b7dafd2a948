// Feeds mutated bytes to the audio readers added with audio groups, the
// legacy sound table and Ogg decoding. The first byte picks the reader:
//   0: the AGRP reader (the rest stands for the data file, the chunk body
//      from byte 4 of it to its end); every group name kept is walked;
//   1: the legacy SOND then AUDO readers (two u32 body offsets first, as in
//      the engine's chunk target); every kept name and wave is walked;
//   2: Ogg data decoded from memory through the decoder's memory callbacks,
//      piece by piece, looping once past the end.
#include "FuzzQuiet.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Sound_Legacy.h"
#include "base/MemoryManager.h"

#include <cstdint>
#include <cstring>

namespace {

volatile uint32_t s_Sink;

uint32_t Walk(const char* text) { return text ? (uint32_t)std::strlen(text) : 0; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_SilenceConsoles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t which = data[0] % 3;
    ++data;
    --size;
    uint32_t sum = 0;
    if (which == 0 || which == 1) {
        size_t skip = which == 1 ? 8 : 0;
        if (size < skip) return 0;
        uint32_t sond = 0, audo = 0;
        if (which == 1) {
            std::memcpy(&sond, data, 4);
            std::memcpy(&audo, data + 4, 4);
        }
        size_t fileSize = size - skip;
        uint8_t* file = (uint8_t*)MemoryManager_AllocNoClear(fileSize ? fileSize : 1);
        if (fileSize) std::memcpy(file, data + skip, fileSize);
        if (which == 0) {
            if (fileSize >= 4 && AudioGroup_Load(file + 4, (uint32_t)(fileSize - 4), file, fileSize))
                for (int32_t i = 0; i < g_AudioGroups.m_Count; ++i) sum += Walk(g_AudioGroups.Name(i));
            g_AudioGroups.Destroy();
        } else {
            if (sond <= fileSize && Sound_Init(file + sond, (uint32_t)(fileSize - sond), file, fileSize) &&
                audo <= fileSize)
                Wave_Init(file + audo, (uint32_t)(fileSize - audo), file, fileSize);
            for (int32_t i = 0; i < g_Sounds.count; ++i) {
                sum += Walk(g_Sounds.names[i]);
                CSound* s = g_Sounds.sounds[i];
                if (!s) continue;
                sum += Walk(s->m_pFileName) + Walk(s->m_pExtension);
                if (s->m_pWave)
                    for (uint32_t k = 0; k < s->m_WaveLength; ++k) sum += s->m_pWave[k];
            }
            Sound_Shutdown();
        }
        MemoryManager_Free(file);
    } else {
        uint8_t* bytes = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
        if (size) std::memcpy(bytes, data, size);
        SAudioSound sound;
        sound.compressed = 1;
        sound.pOggData = bytes;
        sound.oggSize = (int32_t)size;
        SOggChannel channel;
        channel.SetUp(false);
        if (channel.Open(&sound, nullptr) == 0) {
            sum += (uint32_t)ov_pcm_total(&channel.decoder, -1);
            // Buffer 0: decode only, nothing reaches OpenAL.
            for (int piece = 0; piece < 8 && channel.Fill(0, piece < 4, nullptr) > 0; ++piece)
                sum += channel.half[channel.nextHalf][0];
        }
        channel.Free();
        channel.current = nullptr;
        MemoryManager_Free(bytes);
    }
    s_Sink = sum;
    return 0;
}
