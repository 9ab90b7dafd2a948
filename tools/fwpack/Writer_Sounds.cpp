// The SOND and AUDO chunks of the data-file writer, and WAV images for them.
// SOND: a count-and-offsets list of 36-byte entries (name, kind, extension,
// file name, effects, volume, pan, group, AUDO index). AUDO: a
// count-and-offsets list of entries, each a u32 length and that many bytes.
#include "Writer_Sounds.h"

#include <cmath>
#include <cstring>

#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

namespace {

// Put16 and Put32 write low byte first, which is the byte order RIFF uses, whatever the host's own
// order.
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
// Copies exactly four characters and adds no terminator, so every tag passed in must have at least
// four.
void PutTag(std::vector<uint8_t>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)tag[i]);
}

} // namespace

// The header is 44 bytes. The RIFF size counts everything after its own 8-byte header: 4 for
// "WAVE", 24 for the fmt chunk, 8 for the data chunk's header, then the samples. `samples` holds
// every channel's values, so for stereo it holds twice the frame count.
std::vector<uint8_t> MakeWav(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples)
{
    uint32_t dataBytes = (uint32_t)samples.size() * 2;
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    Put32(b, 36 + dataBytes);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, channels);
    Put32(b, rate);
    // Byte rate is rate × channels × 2 bytes per sample. For example, 44100 Hz stereo gives
    // 176400, with a block align of 4.
    Put32(b, rate * channels * 2);
    Put16(b, (uint16_t)(channels * 2));
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataBytes);
    for (int16_t s : samples) Put16(b, (uint16_t)s);
    return b;
}

// The sample count is rate × seconds, truncated: 8000 Hz for 0.5 s gives 4000 samples. Sample i is
// round(32767 · amplitude · sin(2π · frequency · i / rate)), so a 1000 Hz tone at 8000 Hz repeats
// every 8 samples.
std::vector<uint8_t> MakeToneWav(uint32_t rate, double seconds, double frequency, double amplitude)
{
    size_t n = (size_t)(rate * seconds);
    std::vector<int16_t> samples(n);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < n; ++i)
        samples[i] = (int16_t)std::lround(32767.0 * amplitude * std::sin(2.0 * pi * frequency * (double)i / rate));
    return MakeWav(rate, 1, samples);
}

// Each present entry is 9 words. The three optional-or-name strings become fix-ups, and an absent
// extension or file name writes offset 0 with no fix-up. Volume and pan are copied as raw float
// bits. Group and audio are written as given, so audio -1 becomes 0xFFFFFFFF.
Body BuildSounds(const Game& game)
{
    Body b;
    b.U32((uint32_t)game.sounds.size());
    for (size_t i = 0; i < game.sounds.size(); ++i) {
        if (game.sounds[i].present) b.Label("SOND:" + std::to_string(i));
        else b.U32(0);
    }
    for (size_t i = 0; i < game.sounds.size(); ++i) {
        const Sound& s = game.sounds[i];
        if (!s.present) continue;
        b.Define("SOND:" + std::to_string(i));
        b.String(s.name);
        b.U32((uint32_t)s.kind);
        b.String(s.extension);
        b.String(s.fileName);
        b.U32(s.effects);
        b.Raw(&s.volume, 4);
        b.Raw(&s.pan, 4);
        b.U32((uint32_t)s.group);
        b.U32((uint32_t)s.audio);
    }
    return b;
}

// Each entry is aligned to 4 before its label is defined, so every entry offset is a multiple of
// 4. The final Align4 keeps the chunk length a multiple of 4. An empty entry still gets its length
// word of 0.
Body BuildAudio(const Game& game)
{
    Body b;
    b.U32((uint32_t)game.audio.size());
    for (size_t i = 0; i < game.audio.size(); ++i) {
        if (game.audio[i].present) b.Label("AUDO:" + std::to_string(i));
        else b.U32(0);
    }
    for (size_t i = 0; i < game.audio.size(); ++i) {
        const AudioEntry& a = game.audio[i];
        if (!a.present) continue;
        b.Align4();
        b.Define("AUDO:" + std::to_string(i));
        b.U32((uint32_t)a.bytes.size());
        b.Raw(a.bytes.data(), a.bytes.size());
    }
    b.Align4();
    return b;
}

// Unlike the other lists this one has no empty slots: every group gets a label. Each entry is just
// the offset of its name string.
Body BuildAudioGroups(const Game& game)
{
    Body b;
    b.U32((uint32_t)game.audioGroups.size());
    for (size_t i = 0; i < game.audioGroups.size(); ++i) b.Label("AGRP:" + std::to_string(i));
    for (size_t i = 0; i < game.audioGroups.size(); ++i) {
        b.Define("AGRP:" + std::to_string(i));
        b.String(game.audioGroups[i]);
    }
    return b;
}

// The file stands alone, so no fix-ups are involved. Offsets are patched straight into `out` as
// positions counted from byte 0. The layout is FORM and its size (0–7), AUDO and its size (8–15),
// the count at 16, then the offset list from 20.
std::vector<uint8_t> MakeAudioGroupFile(const std::vector<AudioEntry>& entries)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
    };
    // Overwrites bytes already pushed, so at + 3 must already lie inside `out`.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = (uint8_t)(v >> (8 * i));
    };
    // Byte by byte: a ranged insert here trips a false overflow warning of the compiler.
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back((uint8_t)t[i]);
    };
    tag("FORM");
    u32(0);
    tag("AUDO");
    u32(0);
    u32((uint32_t)entries.size());
    // Always 20, since the two 8-byte chunk headers and the 4-byte count come first.
    size_t list = out.size();
    for (size_t i = 0; i < entries.size(); ++i) u32(0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].present) continue;
        while (out.size() % 4) out.push_back(0);
        // Absent entries keep the 0 written by the placeholder loop above, which is what marks
        // them as empty slots.
        put(list + 4 * i, (uint32_t)out.size());
        u32((uint32_t)entries[i].bytes.size());
        out.insert(out.end(), entries[i].bytes.begin(), entries[i].bytes.end());
    }
    while (out.size() % 4) out.push_back(0);
    // The FORM size counts all bytes after the first 8, and the AUDO size all bytes after the
    // first 16. For example, one 3-byte entry sits at 24, ends at 31, and is padded to 32, giving
    // 24 and 16.
    put(4, (uint32_t)(out.size() - 8));
    put(12, (uint32_t)(out.size() - 16));
    return out;
}

} // namespace fwpack
