/*
 * Builds a game data file in memory from a Game description. Each chunk body is built as a Body
 * whose labels mark positions and whose fix-ups name labels or strings still to be resolved. STRG
 * is filled only after every other body exists, so it can take every string those bodies name. The
 * chunks are then ordered, laid out behind the eight-byte FORM header, and patched: first every
 * fix-up gets its label's absolute file offset, then each variable's and function's references are
 * chained through the operand words of the byte code. FindChunk walks a finished file and
 * WriteFile stores it.
 */
#include "DataFileWriter.h"
#include "WriterBody.h"
#include "Writer_World.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace fwpack {

// Versions 0 to 7 keep the count at 36, and 8 to 14 each have their own place. Any other version,
// negative or above 14, falls back to 100, the place used for versions 8 and 9.
uint32_t RoomOrderOffset(int32_t version)
{
    if (version >= 0 && version <= 7) return 36;
    switch (version) {
    case 8:
    case 9: return 100;
    case 10: return 104;
    case 11: return 112;
    case 12: return 120;
    case 13: return 124;
    case 14: return 128;
    default: return 100;
    }
}

// ChunkRank sorts every chunk not named in Game::order by its place in this list.
const char* const kChunkOrder[22] = {"GEN8", "OPTN", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH",
                                     "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM", "DAFL", "TPAG",
                                     "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};

// Code entries or native code make code fields indices; with neither, they hold source-text
// offsets.
bool CodeFieldsAreIndices(const Game& game) { return !game.code.empty() || game.nativeCode; }

namespace {

// The place of a tag in kChunkOrder; the older general chunks stand where
// GEN8 does, any other tag behind them all.
size_t ChunkRank(const std::string& tag)
{
    // The older general tags tie with GEN8 at rank 0, and the stable sort keeps their relative
    // order.
    if (tag == "GEN7" || tag == "GENL") return 0;
    for (size_t i = 0; i < sizeof kChunkOrder / sizeof kChunkOrder[0]; ++i)
        if (tag == kChunkOrder[i]) return i;
    // Unknown tags all get rank 22, so they follow every known tag in the order they were added.
    return sizeof kChunkOrder / sizeof kChunkOrder[0];
}

// Marks the first instruction word of a code entry; a reference's address is this label plus its
// byte offset.
std::string CodeLabel(uint32_t index) { return "code:" + std::to_string(index); }

// The body is a zeroed block sized by the version thresholds, for example 120 bytes for version 12
// and 44 for anything below 8, with each field written at a fixed offset.
Body BuildGeneral(const General& g)
{
    Body b;
    int32_t v = g.version;
    uint32_t need = 44;
    if (v >= 8) need = 100;
    if (v >= 10) need = 104;
    if (v >= 11) need = 112;
    if (v >= 12) need = 120;
    if (v >= 13) need = 124;
    if (v >= 14) need = 128;
    b.bytes.assign(need, 0);
    // Only the low byte of debugFlag survives; the version takes the second byte.
    b.PutU32(0, (g.debugFlag & 0xFF) | ((uint32_t)(v & 0xFF) << 8));
    b.StringAt(4, g.name);
    b.StringAt(8, g.config);
    b.PutU32(12, (uint32_t)g.lastInstanceId);
    b.PutU32(16, (uint32_t)g.lastTileId);
    b.PutU32(20, (uint32_t)g.gameId);
    for (int i = 0; i < 4; ++i) b.PutU32(24 + 4 * i, g.guid[i]);
    b.StringAt(40, g.project);
    if (v >= 8) {
        for (int i = 0; i < 4; ++i) b.PutU32(44 + 4 * i, g.versionNumbers[i]);
        b.PutU32(60, (uint32_t)g.width);
        b.PutU32(64, (uint32_t)g.height);
        b.PutU32(68, g.infoFlags);
        b.PutU32(72, g.word72);
        b.PutU64(76, g.words76[0]);
        b.PutU64(84, g.words76[1]);
        b.PutU32(92, (uint32_t)g.word92);
    }
    if (v >= 10) b.StringAt(100, g.displayName);
    if (v >= 11) b.PutU64(104, g.word104);
    if (v >= 12) b.PutU64(112, g.usageFlags);
    if (v >= 13) b.PutU32(120, g.steamAppId);
    if (v >= 14) b.PutU32(124, g.word124);
    // The room order goes last: for some versions it stands where other
    // fields would be, and then it wins.
    size_t at = RoomOrderOffset(v);
    size_t end = at + 4 + 4 * g.roomOrder.size();
    // Fix-ups are patched only after layout, so any left inside the room-order range would
    // overwrite the words written below.
    b.DropFixups(at, end);
    b.PutU32(at, (uint32_t)g.roomOrder.size());
    for (size_t i = 0; i < g.roomOrder.size(); ++i) b.PutU32(at + 4 + 4 * i, g.roomOrder[i]);
    return b;
}

// The new form starts with the 0xFFFFFFFF marker and the form version, followed by its fields in
// sequence. The old form is a fixed 140-byte block in which each flag bit has its own 32-bit word.
// Both forms end with the constants.
Body BuildOptions(const Options& o)
{
    Body b;
    if (o.newForm) {
        b.U32(0xFFFFFFFFu);
        b.U32((uint32_t)o.formVersion);
        b.U64(o.flags);
        b.U32((uint32_t)o.valueA);
        b.U32(o.windowColour);
        b.U32((uint32_t)o.depthCode);
        b.U32((uint32_t)o.resolutionCode);
        b.U32((uint32_t)o.frequencyCode);
        b.U32((uint32_t)o.valueB);
        b.U32((uint32_t)o.valueC);
        b.U64(0);
        b.String(o.text);
        b.U32((uint32_t)o.valueD);
    } else {
        b.bytes.assign(140, 0);
        struct Bit { uint32_t at; uint64_t bit; };
        static const Bit kBits[] = {
            {0, 0x1},       {4, 0x2},        {8, 0x4},        {12, 0x8},       {16, 0x10},     {24, 0x20},
            {28, 0x40},     {36, 0x80},      {52, 0x100},     {60, 0x200},     {64, 0x400},    {68, 0x800},
            {72, 0x1000},   {76, 0x2000},    {80, 0x4000},    {88, 0x8000},    {92, 0x10000},  {108, 0x20000},
            {116, 0x40000}, {124, 0x100000}, {128, 0x200000}, {132, 0x400000}, {136, 0x800000},
        };
        // Each listed bit becomes a 0 or 1 word; for example the default flags include 0x10, so
        // the word at 16 is 1.
        for (const Bit& bit : kBits) b.PutU32(bit.at, (o.flags & bit.bit) ? 1 : 0);
        b.PutU32(20, (uint32_t)o.valueA);
        b.PutU32(32, o.windowColour);
        b.PutU32(40, (uint32_t)o.depthCode);
        b.PutU32(44, (uint32_t)o.resolutionCode);
        b.PutU32(48, (uint32_t)o.frequencyCode);
        b.PutU32(56, (uint32_t)o.valueB);
        b.PutU32(84, (uint32_t)o.valueC);
        b.StringAt(104, o.text);
        b.PutU32(112, (uint32_t)o.valueD);
    }
    // A count, then a name/value pair of string fields for each constant.
    b.U32((uint32_t)o.constants.size());
    for (const auto& c : o.constants) {
        b.String(c.first);
        b.String(c.second);
    }
    return b;
}

// A count, then a table of pointers to the entries. Each entry holds its name, its byte length and
// its words. The code:i label points past the length word, at the first instruction, so an entry
// of 3 words has length 12.
Body BuildCode(const std::vector<CodeEntry>& code)
{
    Body b;
    b.U32((uint32_t)code.size());
    for (size_t i = 0; i < code.size(); ++i) b.Label("entry:" + std::to_string(i));
    for (size_t i = 0; i < code.size(); ++i) {
        b.Define("entry:" + std::to_string(i));
        b.String(code[i].name);
        b.U32((uint32_t)(code[i].words.size() * 4));
        b.Define(CodeLabel((uint32_t)i));
        for (uint32_t w : code[i].words) b.U32(w);
    }
    return b;
}

// For each name it writes the name, the count and the file address of its first reference, or 0
// when there is none. The chain written later leads from that reference to the rest.
Body BuildReferences(const std::vector<NamedReferences>& names)
{
    Body b;
    for (const auto& n : names) {
        b.String(n.name);
        b.U32(n.countOverride ? *n.countOverride : (uint32_t)n.refs.size());
        if (n.refs.empty()) b.U32(0);
        else b.Label(CodeLabel(n.refs[0].code), n.refs[0].at);
    }
    return b;
}

// Ten int16 fields plus the texture index take 22 bytes, and Align4 pads each entry to 24.
Body BuildTexturePages(const std::vector<TexturePage>& pages)
{
    Body b;
    b.U32((uint32_t)pages.size());
    for (size_t i = 0; i < pages.size(); ++i) b.Label("tpag:" + std::to_string(i));
    for (size_t i = 0; i < pages.size(); ++i) {
        b.Define("tpag:" + std::to_string(i));
        for (int16_t f : pages[i].fields) b.U16((uint16_t)f);
        b.U16((uint16_t)pages[i].texture);
        b.Align4();
    }
    return b;
}

// A pointer table, then one flags-and-image-pointer pair per texture. The images themselves come
// after all of these pairs, each padded to a multiple of 4.
Body BuildTextures(const std::vector<Texture>& textures)
{
    Body b;
    b.U32((uint32_t)textures.size());
    for (size_t i = 0; i < textures.size(); ++i) b.Label("txtr:" + std::to_string(i));
    for (size_t i = 0; i < textures.size(); ++i) {
        b.Define("txtr:" + std::to_string(i));
        b.U32(textures[i].flags);
        b.Label("image:" + std::to_string(i));
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        b.Define("image:" + std::to_string(i));
        b.Raw(textures[i].image.data(), textures[i].image.size());
        b.Align4();
    }
    return b;
}

} // namespace

bool BuildDataFile(const Game& game, std::vector<uint8_t>* out, std::string* error)
{
    // Every reference names an instruction with its operand inside a code entry.
    for (const auto* names : {&game.variables, &game.functions})
        for (const auto& n : *names)
            for (const Reference& r : n.refs)
                if (r.code >= game.code.size() || r.at % 4 != 0 ||
                    (size_t)r.at + 8 > game.code[r.code].words.size() * 4) {
                    *error = "a reference of " + n.name + " lies outside its code entry";
                    // Both the instruction word and the operand word behind it must lie inside the
                    // entry. For example, a 2-word entry (8 bytes) accepts only at = 0.
                    return false;
                }

    for (const Sprite& s : game.sprites)
        for (int32_t page : s.frames)
            if (page >= (int32_t)game.texturePages.size()) {
                *error = "a frame of sprite " + s.name + " names texture-page entry " + std::to_string(page) +
                         ", which is not written";
                // A frame naming a page at or past the end of texturePages is refused before
                // anything is built.
                return false;
            }

    for (const Font& f : game.fonts)
        if (f.present && f.page >= (int32_t)game.texturePages.size()) {
            *error = "font " + f.name + " names texture-page entry " + std::to_string(f.page) + ", which is not written";
            return false;
        }

    // Every chunk body, by tag, with its fix-ups.
    std::vector<std::pair<std::string, Body>> chunks;
    // Duplicate listed strings stay as separate entries, but emplace keeps the first index, so
    // fix-ups resolve to that one.
    std::vector<std::string> strings = game.strings;
    std::map<std::string, size_t> stringIndex;
    for (size_t i = 0; i < strings.size(); ++i) stringIndex.emplace(strings[i], i);

    auto add = [&](const std::string& tag, Body body) { chunks.emplace_back(tag, std::move(body)); };
    if (game.general) add("GEN8", BuildGeneral(*game.general));
    if (game.options) add("OPTN", BuildOptions(*game.options));
    if (!game.texturePages.empty()) add("TPAG", BuildTexturePages(game.texturePages));
    // CODE is written even with no entries when writeCode or nativeCode asks for it.
    if (!game.code.empty() || game.writeCode || game.nativeCode) add("CODE", BuildCode(game.code));
    if (!game.variables.empty() || game.writeVariables) add("VARI", BuildReferences(game.variables));
    if (!game.functions.empty() || game.writeFunctions) add("FUNC", BuildReferences(game.functions));
    // STRG is reserved as an empty body at this point and filled once every chunk's string fix-ups
    // are known; its index stays valid because later adds only append.
    size_t strgIndex = chunks.size();
    add("STRG", Body{});
    if (!game.textures.empty()) add("TXTR", BuildTextures(game.textures));
    if (!game.sprites.empty() || game.writeSprites) add("SPRT", BuildSprites(game));
    if (!game.objects.empty() || game.writeObjects) add("OBJT", BuildObjects(game));
    if (!game.rooms.empty() || game.writeRooms) add("ROOM", BuildRooms(game));
    if (!game.paths.empty() || game.writePaths) add("PATH", BuildPaths(game));
    if (!game.scripts.empty() || game.writeScripts) add("SCPT", BuildScripts(game));
    if (!game.timelines.empty() || game.writeTimeLines) add("TMLN", BuildTimeLines(game));
    if (!game.sounds.empty() || game.writeSounds) add("SOND", BuildSounds(game));
    // The groups come before the waves: the AUDO reader asks them.
    if (!game.audioGroups.empty()) add("AGRP", BuildAudioGroups(game));
    if (!game.audio.empty() || game.writeAudio) add("AUDO", BuildAudio(game));
    if (!game.shaders.empty() || game.writeShaders) add("SHDR", BuildShaders(game));
    if (!game.fonts.empty() || game.writeFonts) add("FONT", BuildFonts(game));
    // Raw chunks are added after the built ones, so the stable sort places a raw chunk behind a
    // built chunk of the same tag.
    for (const RawChunk& raw : game.raw) {
        if (raw.tag.size() != 4) {
            *error = "a chunk tag must have four characters: \"" + raw.tag + "\"";
            return false;
        }
        Body b;
        b.bytes = raw.body;
        add(raw.tag, std::move(b));
    }

    // Every string a chunk names goes into STRG behind the listed ones.
    for (auto& c : chunks)
        for (const Fixup& f : c.second.fixups)
            if (f.isString && stringIndex.emplace(f.key, strings.size()).second) strings.push_back(f.key);
    // STRG is written only when at least one listed or named string exists.
    bool needStrings = !strings.empty();
    {
        // Each string is a length word, the bytes, a NUL and padding, so "abc" takes 8 bytes. The
        // table points at the length word (strlen:i), while string fix-ups point at the text
        // itself (str:i).
        Body& s = chunks[strgIndex].second;
        s.U32((uint32_t)strings.size());
        for (size_t i = 0; i < strings.size(); ++i) s.Label("strlen:" + std::to_string(i));
        for (size_t i = 0; i < strings.size(); ++i) {
            s.Define("strlen:" + std::to_string(i));
            s.U32((uint32_t)strings[i].size());
            s.Define("str:" + std::to_string(i));
            s.Raw(strings[i].data(), strings[i].size());
            s.U8(0);
            s.Align4();
        }
    }
    // It is erased before the order is worked out, so every index below refers to the remaining
    // chunks.
    if (!needStrings) chunks.erase(chunks.begin() + (long)strgIndex);

    // The order: named tags first, in the order named, then the rest in
    // the usual order.
    std::vector<size_t> order;
    std::vector<bool> placed(chunks.size(), false);
    // Each named tag takes the first chunk of that tag not yet placed, so naming a tag twice takes
    // its second chunk. A tag with no chunk left to take is an error.
    for (const std::string& tag : game.order) {
        bool found = false;
        for (size_t i = 0; i < chunks.size(); ++i)
            if (!placed[i] && chunks[i].first == tag) {
                order.push_back(i);
                placed[i] = true;
                found = true;
                break;
            }
        if (!found) {
            *error = "the order names a chunk that is not written: " + tag;
            return false;
        }
    }
    std::vector<size_t> rest;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (!placed[i]) rest.push_back(i);
    // Stable, so chunks of equal rank keep the order in which they were added.
    std::stable_sort(rest.begin(), rest.end(),
                     [&](size_t a, size_t b) { return ChunkRank(chunks[a].first) < ChunkRank(chunks[b].first); });
    order.insert(order.end(), rest.begin(), rest.end());

    // Lay out the file and collect the labels' file offsets.
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    // Maps each label to its absolute file offset; a label defined in two bodies keeps the later
    // one.
    std::map<std::string, size_t> labels;
    std::vector<std::pair<size_t, const Body*>> placedBodies;
    // Each chunk is written as its four-byte tag, a 32-bit length copied in host byte order, then
    // its body.
    for (size_t i : order) {
        const std::string& tag = chunks[i].first;
        const Body& body = chunks[i].second;
        file.insert(file.end(), tag.begin(), tag.end());
        uint32_t length = (uint32_t)body.bytes.size();
        file.insert(file.end(), (uint8_t*)&length, (uint8_t*)&length + 4);
        size_t at = file.size();
        file.insert(file.end(), body.bytes.begin(), body.bytes.end());
        for (const auto& l : body.labels) labels[l.first] = at + l.second;
        placedBodies.emplace_back(at, &body);
    }
    // The FORM length counts everything behind the eight-byte header.
    if (file.size() - 8 > 0xFFFFFFFFu) {
        *error = "the data file would be larger than 4 GB";
        return false;
    }
    uint32_t formLength = (uint32_t)(file.size() - 8);
    std::memcpy(&file[4], &formLength, 4);

    // Stores one fix-up value as a 32-bit word, or fails when the offset is too large.
    auto put = [&](size_t at, uint64_t value) -> bool {
        if (value > 0xFFFFFFFFu) {
            *error = "an offset does not fit in 32 bits";
            return false;
        }
        uint32_t v = (uint32_t)value;
        std::memcpy(&file[at], &v, 4);
        return true;
    };
    for (const auto& pb : placedBodies) {
        for (const Fixup& f : pb.second->fixups) {
            // After the STRG fill every string key has an index, so a string fix-up becomes the
            // label of its text.
            std::string label = f.isString ? "str:" + std::to_string(stringIndex[f.key]) : f.key;
            auto it = labels.find(label);
            if (it == labels.end()) {
                *error = "nothing is written for " + label;
                return false;
            }
            if (!put(pb.first + f.pos, it->second + f.displacement)) return false;
        }
    }

    // The chains of references: each operand word (4 bytes behind its
    // instruction) holds the distance to the next reference of the name.
    auto chain = [&](const std::vector<NamedReferences>& names, bool variables) -> bool {
        for (const auto& n : names) {
            std::vector<size_t> addresses;
            for (const Reference& r : n.refs) addresses.push_back(labels[CodeLabel(r.code)] + r.at);
            for (size_t k = 0; k < addresses.size(); ++k) {
                int64_t distance = k + 1 < addresses.size() ? (int64_t)addresses[k + 1] - (int64_t)addresses[k] : 0;
                uint32_t w;
                std::memcpy(&w, &file[addresses[k] + 4], 4);
                if (variables) {
                    if (distance < -(1 << 28) || distance >= (1 << 28)) {
                        *error = "references of " + n.name + " lie too far apart";
                        return false;
                    }
                    w = (w & 0xE0000000u) | ((uint32_t)distance & 0x1FFFFFFFu);
                } else {
                    w = (uint32_t)(int32_t)distance;
                }
                std::memcpy(&file[addresses[k] + 4], &w, 4);
            }
        }
        return true;
    };
    // Variables are chained before functions. On a failure, out is left untouched.
    if (!chain(game.variables, true) || !chain(game.functions, false)) return false;
    *out = std::move(file);
    return true;
}

// The walk starts after the FORM header, moves forward by each chunk's length and stops when fewer
// than 8 bytes remain.
bool FindChunk(const std::vector<uint8_t>& file, const char* tag, size_t* body, uint32_t* length)
{
    size_t at = 8;
    while (at + 8 <= file.size()) {
        uint32_t len;
        std::memcpy(&len, &file[at + 4], 4);
        if (std::memcmp(&file[at], tag, 4) == 0) {
            *body = at + 8;
            *length = len;
            return true;
        }
        at += 8 + (size_t)len;
    }
    return false;
}

// The result of fclose is checked as well, so a failed final flush still reports an error; an
// empty vector writes an empty file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + path;
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) *error = "cannot write " + path;
    return ok;
}

} // namespace fwpack
