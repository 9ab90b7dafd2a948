// Writes the bouncing game that bench/bounce-vs-lua.sh runs through fwrunner
// beside bench/lua/bounce.lua (the same simulation):
//   BounceGame_bench N FRAMES OUT.win
// A room (speed 1,000,000: pacing never waits) with one controller, whose
// create event creates N instances of fwl_ball at spread places with spread
// speeds; each ball's step event moves it by its own speed and turns back at
// the room's edges. The controller counts frames in its step event: after 10
// frames of warm-up it takes get_timer (microseconds), after FRAMES more it
// prints "frames F instances N ms T step_ms S" and ends the game: T the whole
// FRAMES frames, S the step phases of those frames alone (from the
// controller's begin step event to its end step event, which run before and
// after every instance's step event), both timed by the game itself. Balls
// have no sprite and draw nothing of their own.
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
                                   "frame = 0; start = 0; step_start = 0; step_us = 0;\n"
                                   "for (i = 0; i < " + std::to_string(n) + "; i += 1) {\n"
                                   "  b = instance_create((i * 37) mod 640, (i * 91) mod 480, fwl_ball);\n"
                                   "  b.hs = (i mod 7) - 2.5; b.vs = (i mod 5) - 1.75;\n"
                                   "}\n"));
    const std::string last = "10 + " + std::to_string(frames);
    control.events.push_back(Event(EVENT_STEP, ev_step_begin, "step_start = get_timer();\n"));
    control.events.push_back(Event(EVENT_STEP, ev_step_normal,
                                   "frame += 1;\n"
                                   "if (frame == 10) start = get_timer();\n"
                                   "if (frame == " + last + ") {\n"
                                   "  show_debug_message(\"frames " + std::to_string(frames) + " instances " +
                                       std::to_string(n) + " ms \" + string_format((get_timer() - start) / 1000, 1, 3)"
                                       " + \" step_ms \" + string_format(step_us / 1000, 1, 3));\n"
                                   "  game_end();\n"
                                   "}\n"));
    control.events.push_back(Event(EVENT_STEP, ev_step_end,
                                   "if (frame >= 10 && frame < " + last + ") step_us += get_timer() - step_start;\n"));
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
