// The loader's chunk tables: every chunk the data-file writer can emit has a
// reader in the load (the load fails on a tag it does not know), and the
// pre-scan's tags are known to the load too.
#include "app/App_Loader.h"

#include "DataFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A game that makes the writer emit every chunk it knows.
fwpack::Game EveryChunk()
{
    fwpack::Game game;
    game.writeCode = game.writeVariables = game.writeFunctions = true;
    game.texturePages.push_back(fwpack::TexturePage{});
    game.textures.push_back(fwpack::Texture{});
    game.writeSprites = game.writeObjects = game.writeRooms = game.writePaths = true;
    game.writeScripts = game.writeTimeLines = game.writeSounds = game.writeAudio = true;
    game.audioGroups.push_back("audiogroup_default");
    game.writeShaders = game.writeFonts = true;
    return game;
}

// The tags of the file's chunks, in order.
std::vector<std::string> Tags(const std::vector<uint8_t>& file)
{
    std::vector<std::string> tags;
    size_t at = 8;
    while (at + 8 <= file.size()) {
        uint32_t length;
        std::memcpy(&length, file.data() + at + 4, 4);
        tags.emplace_back(reinterpret_cast<const char*>(file.data() + at), 4);
        at += 8 + (size_t)length;
    }
    EXPECT_EQ(at, file.size()) << "the chunks do not fill the file";
    return tags;
}

const uint8_t* Tag(const std::string& tag) { return reinterpret_cast<const uint8_t*>(tag.data()); }

} // namespace

TEST(AppLoader, EveryChunkTheWriterEmitsHasAReaderInTheLoad)
{
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(EveryChunk(), &file, &error)) << error;
    std::vector<std::string> tags = Tags(file);
    for (const char* expected : {"GEN8", "OPTN", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "SPRT", "OBJT",
                                 "ROOM", "PATH", "SCPT", "TMLN", "SOND", "AGRP", "AUDO", "SHDR", "FONT"})
        EXPECT_NE(std::find(tags.begin(), tags.end(), expected), tags.end()) << expected << " was not written";
    for (const std::string& tag : tags)
        EXPECT_NE(App_ChunkReader(EChunkWalk::Load, Tag(tag)), nullptr) << tag << " has no reader in the load";
}

TEST(AppLoader, WhatEachWalkKnows)
{
    struct Case {
        EChunkWalk walk;
        const char* tag;
        bool known;
        bool reads;  // the walk reads something of it
    } cases[] = {
        {EChunkWalk::PreScan, "GEN7", true, true},
        {EChunkWalk::PreScan, "VARI", true, true},
        {EChunkWalk::PreScan, "SPRT", false, false},
        {EChunkWalk::Load, "GENL", true, true},
        {EChunkWalk::Load, "VARI", true, false},
        {EChunkWalk::Load, "HELP", true, false},
        {EChunkWalk::Load, "ZZZZ", false, false},
        {EChunkWalk::Load, "DBGI", false, false},
        {EChunkWalk::DebugFile, "SCPT", true, true},
        {EChunkWalk::DebugFile, "INST", true, true},
        {EChunkWalk::DebugFile, "GEN8", false, false},
    };
    for (const Case& c : cases) {
        const SChunkReader* reader = App_ChunkReader(c.walk, reinterpret_cast<const uint8_t*>(c.tag));
        EXPECT_EQ(reader != nullptr, c.known) << c.tag;
        if (reader) {
            EXPECT_EQ(std::memcmp(reader->tag, c.tag, 4), 0) << c.tag;
            EXPECT_EQ(reader->read != nullptr, c.reads) << c.tag;
        }
    }
}
