// A chunk body as the writer builds it: its bytes, the places that hold an
// offset known only once the file is laid out (string fields and labels),
// and the labels defined inside it. Shared by the chunk builders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DataFileWriter.h"

namespace fwpack {

// A place in the file that holds an offset known only once every chunk is
// laid out: a string field (the offset of the text's first character), or
// a label (a named place in the file, plus a byte displacement).
struct Fixup {
    size_t pos;
    bool isString;
    std::string key;
    uint32_t displacement = 0;
};

// A chunk body being built: its bytes and the fix-ups inside it.
struct Body {
    std::vector<uint8_t> bytes;
    std::vector<Fixup> fixups;
    std::map<std::string, size_t> labels;

    size_t Here() const { return bytes.size(); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Raw(const void* p, size_t n)
    {
        const size_t at = bytes.size();
        bytes.resize(at + n);
        if (n) std::memcpy(bytes.data() + at, p, n);
    }
    void PutU32(size_t at, uint32_t v)
    {
        if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
        std::memcpy(&bytes[at], &v, 4);
    }
    void PutU64(size_t at, uint64_t v)
    {
        if (bytes.size() < at + 8) bytes.resize(at + 8, 0);
        std::memcpy(&bytes[at], &v, 8);
    }
    void StringAt(size_t at, const OptString& s)
    {
        PutU32(at, 0);
        if (s) fixups.push_back({at, true, *s});
    }
    void String(const OptString& s) { StringAt(Here(), s); }
    void LabelAt(size_t at, const std::string& label, uint32_t displacement = 0)
    {
        PutU32(at, 0);
        fixups.push_back({at, false, label, displacement});
    }
    void Label(const std::string& label, uint32_t displacement = 0) { LabelAt(Here(), label, displacement); }
    void Define(const std::string& label) { labels[label] = Here(); }
    void Align4()
    {
        while (bytes.size() % 4) bytes.push_back(0);
    }
    // Drops the fix-ups that lie in [from, to): those bytes were written over.
    void DropFixups(size_t from, size_t to)
    {
        fixups.erase(std::remove_if(fixups.begin(), fixups.end(),
                                    [&](const Fixup& f) { return f.pos + 4 > from && f.pos < to; }),
                     fixups.end());
    }
};

} // namespace fwpack

namespace fwpack {

// The count-and-offsets list that begins a chunk of entries: the count, then
// per entry a label "TAG:index" naming the entry, or 0 for an empty slot.
template <typename Entry>
void EntryList(Body& b, const std::vector<Entry>& entries, const std::string& tag)
{
    b.U32((uint32_t)entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        if (entries[i].present) b.Label(tag + ":" + std::to_string(i));
        else b.U32(0);
    }
}

// The OBJT and ROOM chunks (Writer_World.cpp); the game's data format
// version decides which fields are written, and whether it has byte code
// how code is referred to.
Body BuildObjects(const Game& game);
Body BuildRooms(const Game& game);
// The PATH chunk (Writer_Paths.cpp).
Body BuildPaths(const Game& game);
// The SHDR chunk (Writer_Shaders.cpp).
Body BuildShaders(const Game& game);
// The FONT chunk (Writer_Font.cpp).
Body BuildFonts(const Game& game);
// The SPRT chunk (Writer_Sprites.cpp).
Body BuildSprites(const Game& game);
// The SCPT chunk (Writer_Scripts.cpp).
Body BuildScripts(const Game& game);
// The TMLN chunk (Writer_TimeLines.cpp).
Body BuildTimeLines(const Game& game);
// The SOND and AUDO chunks (Writer_Sounds.cpp).
Body BuildSounds(const Game& game);
Body BuildAudio(const Game& game);
Body BuildAudioGroups(const Game& game);
// An event's action list as objects and timelines hold it: a count-and-
// offsets list of `actions` action records (labelled prefix + index), each
// carrying the code (Writer_World.cpp).
void ActionList(Body& b, const Game& game, const std::string& prefix, const CodeRef& code, uint32_t actions = 1);

} // namespace fwpack
