// Writes the windowed games that bench/frame-vs-love.sh and
// bench/sprites-vs-love.sh run through fwrunner beside the same programs in
// LÖVE 11 (bench/love/main.lua):
//   ScreenGame_bench frame FRAMES OUT.win
//     a 1024x768 room with nothing in it but a controller that draws
//     nothing: after 30 frames of warm-up it takes get_timer(), after FRAMES
//     more it prints "frames F us T" and ends the game;
//   ScreenGame_bench sprites N FRAMES OUT.win
//     the same room with N instances of an object whose 32x32 sprite is drawn
//     each frame; after 30 + FRAMES frames it prints "frames F us T" (the
//     FRAMES frames timed) and ends the game;
//   ScreenGame_bench bounce N FRAMES OUT.win
//     the same room with N balls placed in it by the data file (room
//     entries, not instance_create): each an instance of an object with
//     that 32x32 sprite, drawn each frame, whose create event gives it a
//     speed and whose step event moves it and turns it back at the room's
//     edges; after 30 + FRAMES frames it prints "frames F us T" and ends.
// Each room runs at speed 1,000,000 so frame pacing never waits.
#include "DataFileWriter.h"
#include "script/Event_Types.h"
#include "base/Image_TestEncode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr int kWidth = 1024, kHeight = 768, kWarmUp = 30;

// A 32x32 opaque sprite image: a diagonal gradient, a transparent corner.
std::vector<uint8_t> SpritePng()
{
    imagetest::PNGSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            spec.samples.insert(spec.samples.end(), {(uint16_t)(x * 8), (uint16_t)(y * 8), (uint16_t)128,
                                                     (uint16_t)(x + y < 6 ? 0 : 255)});
    const std::string png = imagetest::EncodePNG(spec);
    return std::vector<uint8_t>(png.begin(), png.end());
}

} // namespace

int main(int argc, char** argv)
{
    const bool bounce = argc == 5 && std::strcmp(argv[1], "bounce") == 0;
    const bool sprites = bounce || (argc == 5 && std::strcmp(argv[1], "sprites") == 0);
    const bool frame = argc == 4 && std::strcmp(argv[1], "frame") == 0;
    if (!sprites && !frame) {
        std::fprintf(stderr, "usage: %s frame FRAMES OUT.win | %s sprites|bounce N FRAMES OUT.win\n", argv[0],
                     argv[0]);
        return 2;
    }
    const int n = sprites ? std::atoi(argv[2]) : 0;
    const int frames = std::atoi(argv[sprites ? 3 : 2]);
    const char* out = argv[sprites ? 4 : 3];

    fwpack::Game game;
    game.general->roomOrder.clear();
    game.general->width = kWidth;
    game.general->height = kHeight;

    fwpack::Object control;
    control.name = "fwl_control";
    std::string create = "frame = 0; start = 0;\n";
    if (sprites && !bounce)
        create += "for (i = 0; i < " + std::to_string(n) + "; i += 1)\n"
                  "  instance_create((i * 37) mod " + std::to_string(kWidth - 32) + ", (i * 91) mod " +
                  std::to_string(kHeight - 32) + ", fwl_sprite);\n";
    control.events.push_back(Event(EVENT_CREATE, 0, create));
    control.events.push_back(Event(EVENT_STEP, ev_step_normal,
                                   "frame += 1;\n"
                                   "if (frame == " + std::to_string(kWarmUp) + ") start = get_timer();\n"
                                   "if (frame == " + std::to_string(kWarmUp + frames) + ") {\n"
                                   "  show_debug_message(\"frames " + std::to_string(frames) +
                                       " us \" + string(get_timer() - start));\n"
                                   "  game_end();\n"
                                   "}\n"));
    game.objects.push_back(control);

    if (sprites) {
        fwpack::Texture texture;
        texture.image = SpritePng();
        game.textures.push_back(texture);
        fwpack::TexturePage page;
        const int16_t fields[10] = {0, 0, 32, 32, 0, 0, 32, 32, 32, 32};
        std::memcpy(page.fields, fields, sizeof fields);
        game.texturePages.push_back(page);
        fwpack::Sprite sprite;
        sprite.name = "fwl_square";
        sprite.width = sprite.height = 32;
        sprite.bboxRight = sprite.bboxBottom = 31;
        sprite.frames = {0};
        game.sprites.push_back(sprite);
        fwpack::Object thing;
        thing.name = "fwl_sprite";
        thing.sprite = 0;
        if (bounce) {
            thing.events.push_back(Event(EVENT_CREATE, 0, "hs = (id mod 7) - 2.5; vs = (id mod 5) - 1.75;\n"));
            thing.events.push_back(Event(EVENT_STEP, ev_step_normal,
                                         "x += hs; y += vs;\n"
                                         "if (x < 0 || x > " + std::to_string(kWidth - 32) + ") hs = -hs;\n"
                                         "if (y < 0 || y > " + std::to_string(kHeight - 32) + ") vs = -vs;\n"));
        }
        game.objects.push_back(thing);
    }

    fwpack::Room room;
    room.name = "fwl_room";
    room.width = kWidth;
    room.height = kHeight;
    room.speed = 1000000;
    room.colour = 0x000000;
    fwpack::RoomInstance c;
    c.object = 0;
    c.id = 100001;
    room.instances.push_back(c);
    game.general->lastInstanceId = 100001;
    for (int i = 0; bounce && i < n; i++) {
        fwpack::RoomInstance ball;
        ball.object = 1;
        ball.x = (i * 37) % (kWidth - 32);
        ball.y = (i * 91) % (kHeight - 32);
        ball.id = ++game.general->lastInstanceId;
        room.instances.push_back(ball);
    }
    game.rooms.push_back(room);
    game.general->roomOrder.push_back(0);

    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(game, &bytes, &error)) {
        std::fprintf(stderr, "data file not written: %s\n", error.c_str());
        return 1;
    }
    FILE* f = std::fopen(out, "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    return 0;
}
