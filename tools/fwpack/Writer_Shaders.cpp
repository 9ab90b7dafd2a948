// The SHDR chunk of the data-file writer: a count-and-offsets list of
// shader entries (name, kind word, eight source texts, attribute names,
// then the optional version block with its blob offsets and sizes).
#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

Body BuildShaders(const Game& game)
{
    Body b;
    EntryList(b, game.shaders, "SHDR");
    for (size_t i = 0; i < game.shaders.size(); i++) {
        const Shader& s = game.shaders[i];
        if (!s.present) continue;
        const std::string key = "SHDR:" + std::to_string(i);
        b.Define(key);
        b.String(s.name);
        const uint32_t versionBit = s.version ? 0x80000000u : 0u;
        b.U32(((uint32_t)s.kind & 0x7FFFFFFFu) | versionBit);
        for (const auto& text : s.texts) {
            if (text) b.String(*text);
            else b.U32(0);
        }
        b.U32((uint32_t)s.attributes.size());
        for (const std::string& a : s.attributes) b.String(a);
        if (!s.version) continue;
        b.U32(*s.version);
        const int pairs = *s.version >= 2 ? 6 : *s.version >= 1 ? 4 : 0;
        for (int k = 0; k < pairs; ++k) {
            if (s.blobs[k].empty()) b.U32(0);
            else b.Label(key + ":blob" + std::to_string(k));
            b.U32((uint32_t)s.blobs[k].size());
        }
    }
    // The blobs follow the entries.
    for (size_t i = 0; i < game.shaders.size(); i++) {
        const Shader& s = game.shaders[i];
        if (!s.present || !s.version) continue;
        for (int k = 0; k < 6; ++k) {
            if (s.blobs[k].empty()) continue;
            b.Align4();
            b.Define("SHDR:" + std::to_string(i) + ":blob" + std::to_string(k));
            b.Raw(s.blobs[k].data(), s.blobs[k].size());
        }
    }
    return b;
}

} // namespace fwpack
