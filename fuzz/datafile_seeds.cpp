// Writes the seed corpus of the data-file fuzz target with the data-file
// writer: small games that between them hold every chunk the loader reads
// (general settings of several format versions, options, byte code with
// variable and function references, strings, objects with events, rooms
// with instances and tiles, paths, timelines, scripts, sprites, texture
// pages, sounds and their audio, fonts), so that mutations start from
// files the loader accepts.
//   datafile_seeds DIRECTORY
#include "DataFileWriter.h"
#include "script/Code_Bytecode.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PushDouble(std::vector<uint32_t>& w, double d)
{
    uint32_t parts[2];
    std::memcpy(parts, &d, 8);
    w.push_back(VM_Word(VM_TopByte[OP_PUSH], VT_DOUBLE, 0, 0));
    w.push_back(parts[0]);
    w.push_back(parts[1]);
}

// An event's byte code: a number stored into self.fwl_score (a VARI
// reference at word 3), a call of a built-in with one argument (a FUNC
// reference at word 7), a string pushed and dropped, a comparison and a
// branch, then exit.
std::vector<uint32_t> EventCode(double value)
{
    std::vector<uint32_t> w;
    PushDouble(w, value);                                                    // words 0-2
    w.push_back(VM_Word(VM_TopByte[OP_POP], VT_VAR, VT_DOUBLE, -1));         // word 3
    w.push_back(VAR_INSTANCE_IMM | VAR_NO_INDEX);                            // its reference
    w.push_back(VM_Word(VM_TopByte[OP_PUSH], VT_INT, 0, 0));                 // word 5
    w.push_back(3);
    w.push_back(VM_Word(VM_TopByte[OP_CONV], VT_INT, VT_VAR, 0));            // word 7
    w.push_back(VM_Word(VM_TopByte[OP_CALL], VT_INT, 0, 1));                 // word 8
    w.push_back(0);                                                          // its reference
    w.push_back(VM_Word(VM_TopByte[OP_POPZ], VT_VAR, 0, 0));
    w.push_back(VM_Word(VM_TopByte[OP_PUSH], VT_STRING, 0, 0));
    w.push_back(0);                                                          // string 0
    w.push_back(VM_Word(VM_TopByte[OP_POPZ], VT_STRING, 0, 0));
    w.push_back(VM_Word(VM_TopByte[OP_PUSH], VT_INT, 0, 0));
    w.push_back(1);
    w.push_back(VM_Word(VM_TopByte[OP_PUSH], VT_INT, 0, 0));
    w.push_back(2);
    w.push_back(VM_Word(VM_TopByte[OP_SLT], VT_INT, VT_INT, 0));
    w.push_back(VM_BranchWord(VM_TopByte[OP_BF], 2));
    w.push_back(VM_Word(VM_TopByte[OP_EXIT], 0, 0, 0));
    w.push_back(VM_Word(VM_TopByte[OP_EXIT], 0, 0, 0));
    return w;
}

std::vector<uint8_t> TinyPng()
{
    // A 1x1 RGBA image.
    static const uint8_t png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
        0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
        0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
    };
    return std::vector<uint8_t>(png, png + sizeof png);
}

std::vector<uint8_t> TinyWave()
{
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back((uint8_t)(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { w.push_back((uint8_t)v); w.push_back((uint8_t)(v >> 8)); };
    const uint32_t samples = 16;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    u32(36 + samples * 2);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) u16((uint16_t)(i * 1000));
    return w;
}

// A game with byte code: version `version`, every world chunk.
fwpack::Game WorldGame(int32_t version)
{
    fwpack::Game g;
    g.general->version = version;
    g.strings = {"fwl_text", "fwl_other"};
    g.code.push_back({"fwl_Object_create", EventCode(1.5)});
    g.code.push_back({"fwl_Object_step", EventCode(-2)});
    g.code.push_back({"fwl_Script_run", EventCode(7)});
    g.code.push_back({"fwl_Room_create", EventCode(0)});
    g.variables.push_back({"fwl_score", {{0, 12}, {1, 12}, {2, 12}, {3, 12}}, {}});
    g.functions.push_back({"abs", {{0, 32}, {1, 32}, {2, 32}, {3, 32}}, {}});

    fwpack::Object parent;
    parent.name = "fwl_parent";
    fwpack::ObjectEvent create;
    create.type = 0;
    create.code.index = 0;
    parent.events.push_back(create);
    g.objects.push_back(parent);
    fwpack::Object child;
    child.name = "fwl_child";
    child.parent = 0;
    child.sprite = 0;
    child.physics = version >= 6;
    child.points = {{0, 0}, {4, 0}, {4, 4}};
    fwpack::ObjectEvent step;
    step.type = 3;
    step.code.index = 1;
    child.events.push_back(step);
    fwpack::ObjectEvent collide;
    collide.type = 4;
    collide.subtype = 0;
    collide.code.index = 1;
    child.events.push_back(collide);
    g.objects.push_back(child);
    fwpack::Object hole;
    hole.present = false;
    g.objects.push_back(hole);

    fwpack::Room room;
    room.name = "fwl_room";
    room.code.index = 3;
    fwpack::RoomInstance a;
    a.object = 0;
    a.code.index = 0;
    room.instances.push_back(a);
    fwpack::RoomInstance b;
    b.object = 1;
    b.id = 100002;
    room.instances.push_back(b);
    room.tiles.push_back({});
    room.views.push_back({});
    room.backgrounds.push_back({});
    g.rooms.push_back(room);
    g.general->roomOrder = {0};

    fwpack::Path path;
    path.name = "fwl_path";
    path.points = {{0, 0, 100}, {10, 0, 50}, {10, 10, 100}};
    g.paths.push_back(path);
    fwpack::Path smooth = path;
    smooth.name = "fwl_smooth";
    smooth.kind = 1;
    g.paths.push_back(smooth);

    fwpack::TimeLine line;
    line.name = "fwl_line";
    line.moments.push_back({0, {2, std::nullopt}});
    line.moments.push_back({5, {1, std::nullopt}});
    g.timelines.push_back(line);

    // SCPT: one script (name, code index 2) and an empty slot.
    return g;
}

fwpack::Game AssetGame()
{
    fwpack::Game g;
    g.texturePages.push_back({});
    g.textures.push_back({0, TinyPng()});
    fwpack::Sprite s;
    s.name = "fwl_sprite";
    s.frames = {0, 0};
    g.sprites.push_back(s);
    fwpack::Sound wave;
    wave.name = "fwl_wave";
    wave.audio = 0;
    g.sounds.push_back(wave);
    g.audio.push_back({true, TinyWave()});
    g.general->roomOrder.clear();
    return g;
}

bool Write(const std::string& dir, const char* name, const fwpack::Game& game)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(game, &bytes, &error) || !fwpack::WriteFile(dir + "/" + name, bytes, &error)) {
        std::fprintf(stderr, "datafile_seeds: %s: %s\n", name, error.c_str());
        return false;
    }
    return true;
}

// Appends a raw SCPT chunk to a written game: entries name a string of the
// game and a code index.
bool WriteWithScripts(const std::string& dir, const char* name, fwpack::Game game)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(game, &bytes, &error)) return false;
    size_t body;
    uint32_t length;
    if (!fwpack::FindChunk(bytes, "STRG", &body, &length)) return false;
    uint32_t firstString;
    std::memcpy(&firstString, &bytes[body + 4], 4);
    // The script entry lies in the SCPT body itself, behind the list.
    uint32_t scptBody = (uint32_t)bytes.size() + 8;
    std::vector<uint32_t> words = {2, scptBody + 12, 0, firstString + 4, 2};
    std::vector<uint8_t> chunk(words.size() * 4);
    std::memcpy(chunk.data(), words.data(), chunk.size());
    game.raw.push_back({"SCPT", chunk});
    return Write(dir, name, game);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    bool ok = true;
    for (int32_t version : {5, 8, 10, 14}) {
        std::string name = "world-v" + std::to_string(version) + ".win";
        ok &= Write(dir, name.c_str(), WorldGame(version));
    }
    ok &= WriteWithScripts(dir, "scripts.win", WorldGame(14));
    ok &= Write(dir, "assets.win", AssetGame());
    return ok ? 0 : 1;
}
