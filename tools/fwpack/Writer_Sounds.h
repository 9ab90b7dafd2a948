// Sounds as the writer takes them: the entries of the SOND chunk and the
// sound images of the AUDO chunk (RIFF WAVE or Ogg Vorbis bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

struct Sound {
    bool present = true;                 // false: offset 0 in the list (an empty slot)
    std::string name = "sound";
    int32_t kind = 101;                  // 101 a plain wave image; 100 streamed, 102 compressed, 103 decoded on load
    std::optional<std::string> extension = std::string(".wav");
    std::optional<std::string> fileName; // the asset's file name; absent: offset 0
    uint32_t effects = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;                   // audio group (the legacy system reads a preload flag here)
    int32_t audio = -1;                  // index into the AUDO entries
};

// One AUDO entry: the bytes of a sound image.
struct AudioEntry {
    bool present = true;                 // false: offset 0 in the list
    std::vector<uint8_t> bytes;
};

// A RIFF WAVE image of 16-bit PCM samples (interleaved when stereo).
std::vector<uint8_t> MakeWav(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);
// A mono 16-bit sine tone: `seconds` long at `frequency` Hz, peak `amplitude` (0..1).
std::vector<uint8_t> MakeToneWav(uint32_t rate, double seconds, double frequency, double amplitude);

// An audio-group file: a FORM container whose first chunk is an AUDO chunk
// of these entries, its entry offsets counted from the start of the file.
std::vector<uint8_t> MakeAudioGroupFile(const std::vector<AudioEntry>& entries);

} // namespace fwpack
