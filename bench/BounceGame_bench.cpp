// Writes the bouncing game that bench/bounce-vs-lua.sh runs through fwrunner
// beside bench/lua/bounce.lua (the same simulation):
//   BounceGame_bench N FRAMES OUT.win
// A room (speed 1,000,000: pacing never waits) with one controller, whose
// create event creates N instances of fwl_ball at spread places with spread
// speeds; each ball's step event moves it by its own speed and turns back at
// the room's edges. The controller counts frames in its step event: after 10
// frames of warm-up it takes current_time, after FRAMES more it prints
// "frames F instances N ms T" and ends the game. Balls have no sprite and draw
// nothing of their own.
#include "DataFileWriter.h"
#include "script/Event_Types.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

fwpack::ObjectEvent Event(uint32_t type, int32_t subtype, const std::string& source)
{
    fwpack::ObjectEvent e;
    e.type = type;
    e.subtype = subtype;
    e.code.source = source;
    return e;
}


} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s N FRAMES OUT.win\n", argv[0]);
        return 2;
    }
    int n = std::atoi(argv[1]);
    int frames = std::atoi(argv[2]);
    fwpack::Game game;
    game.general->roomOrder.clear();

    fwpack::Object ball;
    ball.name = "fwl_ball";
    ball.events.push_back(Event(EVENT_STEP, ev_step_normal,
                                "x += hs; y += vs;\n"
                                "if (x < 0 || x > 640) hs = -hs;\n"
                                "if (y < 0 || y > 480) vs = -vs;\n"));
    game.objects.push_back(ball);

    fwpack::Object control;
    control.name = "fwl_control";
    control.events.push_back(Event(EVENT_CREATE, 0,
                                   "frame = 0; start = 0;\n"
                                   "for (i = 0; i < " + std::to_string(n) + "; i += 1) {\n"
                                   "  b = instance_create((i * 37) mod 640, (i * 91) mod 480, fwl_ball);\n"
                                   "  b.hs = (i mod 7) - 2.5; b.vs = (i mod 5) - 1.75;\n"
                                   "}\n"));
    control.events.push_back(Event(EVENT_STEP, ev_step_normal,
                                   "frame += 1;\n"
                                   "if (frame == 10) start = current_time;\n"
                                   "if (frame == 10 + " + std::to_string(frames) + ") {\n"
                                   "  show_debug_message(\"frames " + std::to_string(frames) + " instances " +
                                       std::to_string(n) + " ms \" + string(current_time - start));\n"
                                   "  game_end();\n"
                                   "}\n"));
    game.objects.push_back(control);

    fwpack::Room room;
    room.name = "fwl_room";
    room.speed = 1000000;
    fwpack::RoomInstance c;
    c.object = 1;
    c.id = 100001;
    room.instances.push_back(c);
    game.general->lastInstanceId = 100001;
    game.rooms.push_back(room);
    game.general->roomOrder.push_back(0);

    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(game, &bytes, &error)) {
        std::fprintf(stderr, "data file not written: %s\n", error.c_str());
        return 1;
    }
    FILE* f = std::fopen(argv[3], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
