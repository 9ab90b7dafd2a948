// Objects and rooms as the writer takes them: the records of the OBJT and
// ROOM chunks. Event code and creation code are either a CODE index (a game
// with byte code) or source text (a game without a CODE chunk, compiled by
// the runner at load).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

// The code of an event, a room or an instance: a CODE index (-1 none) when
// the game has byte code, else the source text (absent: none).
struct CodeRef {
    int32_t index = -1;
    std::optional<std::string> source;
};

struct ObjectEvent {
    uint32_t type = 0;       // 0..11
    int32_t subtype = 0;
    CodeRef code;
    uint32_t actions = 1;    // only the first action is read
};

struct Object {
    bool present = true;     // false: offset 0 in the list (a hole)
    std::string name = "object";
    int32_t sprite = -1;     // written as is (bit 31 may carry the marker)
    bool visible = true, solid = false, persistent = false;
    int32_t depth = 0;
    int32_t parent = -100;
    int32_t mask = -1;
    // Written from data format version 6 on (friction, awake and
    // kinematic from version 9 on).
    bool physics = false, sensor = false;
    int32_t shape = 1;
    float density = 0.5f, restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f, angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true, kinematic = false;
    std::vector<std::pair<float, float>> points;
    std::vector<ObjectEvent> events;
    uint32_t eventTypes = 12;   // event-list count written (12)
};

struct RoomBackground {
    bool visible = false, foreground = false;
    int32_t index = -1, x = 0, y = 0;
    bool htiled = true, vtiled = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

struct RoomView {
    bool visible = false;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
};

struct RoomInstance {
    int32_t x = 0, y = 0, object = 0, id = 100001;
    CodeRef code;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
};

struct RoomTile {
    int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 10000001;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

struct Room {
    bool present = true;
    std::string name = "room";
    std::optional<std::string> caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    CodeRef code;
    uint32_t flags = 0;
    std::vector<RoomBackground> backgrounds;
    std::vector<RoomView> views;
    std::vector<RoomInstance> instances;
    std::vector<RoomTile> tiles;
    bool physics = false;
    float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
};

} // namespace fwpack
