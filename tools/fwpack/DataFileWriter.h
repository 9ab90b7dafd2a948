// The data-file writer: builds a game data file (the FORM container and its
// chunks, byte for byte as the runner reads them) from a description of the
// game. Tests build the small games they need with it; the fwpack tool
// builds one from a JSON description (GameDescription.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

// A string field: absent (offset 0) or a text stored in STRG.
using OptString = std::optional<std::string>;

struct General {
    uint32_t debugFlag = 0;
    int32_t version = 14;  // the data format version (0-255)
    OptString name = std::string("game");
    OptString config = std::string("Default");
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    int32_t gameId = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
    OptString project = std::string("game");
    uint32_t versionNumbers[4] = {1, 0, 0, 0};
    int32_t width = 640, height = 480;
    uint32_t infoFlags = 0;
    uint32_t word72 = 0;
    uint64_t words76[2] = {0, 0};
    int32_t word92 = 0;
    OptString displayName = std::string("Game");
    uint64_t word104 = 0;
    uint64_t usageFlags = ~(uint64_t)0;
    uint32_t steamAppId = 0;
    uint32_t word124 = 0;
    std::vector<uint32_t> roomOrder;
};

struct Options {
    bool newForm = true;
    int32_t formVersion = 2;  // new form; anything but 2 is refused by the runner
    uint64_t flags = 0x10 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;
    int32_t valueA = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t depthCode = 0, resolutionCode = 0, frequencyCode = 0;
    int32_t valueB = 0, valueC = 0;
    OptString text;
    int32_t valueD = 0;
    std::vector<std::pair<OptString, OptString>> constants;
};

// One entry of the CODE chunk: its name and its byte code (instruction words).
struct CodeEntry {
    std::string name;
    std::vector<uint32_t> words;
};

// An instruction that refers to a variable or function: a code entry and
// the byte offset of the instruction in its byte code. Its operand word is
// the word behind it; the writer stores the distance to the next reference
// of the same name there (VARI keeps the operand's top 3 bits).
struct Reference {
    uint32_t code = 0;
    uint32_t at = 0;
};

struct NamedReferences {
    std::string name;
    std::vector<Reference> refs;
    // Written as the reference count instead of refs.size() (to make
    // malformed files); the chain still holds refs.
    std::optional<uint32_t> countOverride;
};

struct TexturePage {
    int16_t fields[10] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1};  // x, y, w, h, offsets, crop and original sizes
    int16_t texture = 0;
};

struct Texture {
    uint32_t flags = 0;
    std::vector<uint8_t> image;  // the image file's bytes (PNG)
};

} // namespace fwpack

#include "Writer_World.h"
#include "Writer_Paths.h"
#include "Writer_TimeLines.h"
#include "Writer_Scripts.h"
#include "Writer_Sprites.h"
#include "Writer_Sounds.h"
#include "Writer_Shaders.h"
#include "Writer_Font.h"

namespace fwpack {

// A chunk written as given (a tag the writer does not build, or a test's
// malformed chunk).
struct RawChunk {
    std::string tag;  // four characters
    std::vector<uint8_t> body;
};

struct Game {
    std::optional<General> general = General{};
    std::optional<Options> options = Options{};
    // Strings of STRG in this order (byte code refers to them by index);
    // the names every other chunk uses are added behind them.
    std::vector<std::string> strings;
    std::vector<CodeEntry> code;
    bool writeCode = false;  // write a CODE chunk even when code is empty
    // The game's code is native code compiled into the executable that
    // carries the file: the CODE chunk is written empty and every code field
    // holds an index into the executable's table (code.index), as it does
    // in a game of byte code. Without it, a game with no code entries keeps
    // its code as source text, whether or not an empty CODE chunk is written.
    bool nativeCode = false;
    std::vector<NamedReferences> variables;
    bool writeVariables = false;
    std::vector<NamedReferences> functions;
    bool writeFunctions = false;
    std::vector<TexturePage> texturePages;
    std::vector<Texture> textures;
    std::vector<RawChunk> raw;
    // Objects (OBJT) and rooms (ROOM), by index (Writer_World.h).
    std::vector<Object> objects;
    bool writeObjects = false;
    std::vector<Room> rooms;
    bool writeRooms = false;
    // Paths (PATH), by index (Writer_Paths.h).
    std::vector<Path> paths;
    bool writePaths = false;
    // Sprites (SPRT), by index (Writer_Sprites.h); their frames name
    // entries of texturePages.
    std::vector<Sprite> sprites;
    bool writeSprites = false;
    // Scripts (SCPT), by index (Writer_Scripts.h); script n is called as
    // function 100000 + n.
    std::vector<Script> scripts;
    bool writeScripts = false;
    // Timelines (TMLN), by index (Writer_TimeLines.h).
    std::vector<TimeLine> timelines;
    bool writeTimeLines = false;
    // Sounds (SOND) and their images (AUDO), by index (Writer_Sounds.h).
    // The runner's audio engine reads them when options.flags has 0x4.
    std::vector<Sound> sounds;
    bool writeSounds = false;
    std::vector<AudioEntry> audio;
    bool writeAudio = false;
    // Audio groups (AGRP): group names; group 0 is the default group.
    std::vector<std::string> audioGroups;
    // Shaders (SHDR), by index (Writer_Shaders.h).
    std::vector<Shader> shaders;
    bool writeShaders = false;
    // Fonts (FONT), by index (Writer_Font.h); their page names an entry of
    // texturePages. The chunk ends with fontCharTable (256 codes; empty for
    // the usual table).
    std::vector<Font> fonts;
    bool writeFonts = false;
    std::vector<uint16_t> fontCharTable;
    // Chunk order by tag; chunks that are not named follow in the order
    // the runner's own files have (kChunkOrder), a raw chunk at the place
    // of its tag and after a built chunk of the same tag; raw chunks of
    // other tags come last, in their order. A raw chunk's tag names it here.
    std::vector<std::string> order;
};

// The order in which data files hold their chunks.
extern const char* const kChunkOrder[22];

// Whether code fields hold code indices (byte code or native code) rather
// than source-text offsets.
bool CodeFieldsAreIndices(const Game& game);

// The byte offset of the room order's count in a general chunk body.
uint32_t RoomOrderOffset(int32_t version);

// Builds the data file. False with a message for a description that cannot
// be written (a reference outside its code entry, a bad tag, ...).
bool BuildDataFile(const Game& game, std::vector<uint8_t>* out, std::string* error);

// Finds the first chunk with this tag in a data file: the offset of its
// body and its length. False when there is none.
bool FindChunk(const std::vector<uint8_t>& file, const char* tag, size_t* body, uint32_t* length);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

} // namespace fwpack
