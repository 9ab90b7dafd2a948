// The profile a player asks for with -profiledump: a game that moves,
// collides, animates, runs scripts and built-ins, updates particles and then
// steps a physics world writes a report that names every block the runner
// times, its own phases as well as the scripts and built-ins the game ran.
#include "GameBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace e2e;


// Adds a size x size sprite with one frame and a precise mask set on every pixel, backed by a new
// texture page, and returns the sprite's index. The bounding box is inclusive, so size 8 gives
// right and bottom 7.
int32_t BoxSprite(GameBuilder& b, const std::string& name, int32_t size)
{
    fwpack::Sprite s;
    s.name = name;
    s.width = s.height = size;
    s.bboxRight = s.bboxBottom = size - 1;
    s.maskKind = fwpack::MaskKind::Precise;
    // One mask frame of `size` rows, each `size` '#' characters; size 8 gives eight "########"
    // rows.
    s.masks = {std::vector<std::string>((size_t)size, std::string((size_t)size, '#'))};
    fwpack::TexturePage page;
    int16_t w = (int16_t)size;
    int16_t fields[10] = {0, 0, w, w, 0, 0, w, w, w, w};
    std::memcpy(page.fields, fields, sizeof fields);
    b.game.texturePages.push_back(page);
    // The frame refers to the page pushed just above, so this must follow that push_back.
    s.frames.push_back((int32_t)b.game.texturePages.size() - 1);
    b.game.sprites.push_back(s);
    return (int32_t)b.game.sprites.size() - 1;
}

// The report's rows: the first word of each line below the header.
std::vector<std::string> ReportRows(const std::string& report)
{
    std::vector<std::string> rows;
    // Rows start on the line after the one holding "CALL "; a report without it yields no rows,
    // and every expected name then fails.
    size_t at = report.find("CALL ");
    if (at == std::string::npos) return rows;
    // A line without a space is taken whole, since find returns npos.
    for (const std::string& line : Lines(report.substr(report.find('\n', at) + 1)))
        if (!line.empty()) rows.push_back(line.substr(0, line.find(' ')));
    return rows;
}

TEST(ProfilerE2E, TheDumpNamesEveryPhaseScriptAndBuiltinTheGameRan)
{
    GameBuilder b;
    int32_t spr = BoxSprite(b, "spr_box", 8);
    b.Script("scr_work", "return sqrt(argument0);");
    int32_t mover = b.Object("obj_mover"), wall = b.Object("obj_wall"), ball = b.Object("obj_ball");
    b.game.objects[(size_t)mover].sprite = spr;
    b.game.objects[(size_t)wall].sprite = spr;
    b.game.objects[(size_t)wall].solid = true;
    // The alarm, set again by its own event every 2 steps, keeps HandleAlarm busy. The three
    // particles with life 5 give the particle update something to run.
    b.On(mover, EVENT_CREATE, 0,
         "hspeed = 2; alarm[0] = 2; t = 0;"
         "global.ps = part_system_create(); global.pt = part_type_create();"
         "part_type_life(global.pt, 5, 5); part_particles_create(global.ps, 10, 10, global.pt, 3);");
    b.On(mover, EVENT_ALARM, 0, "alarm[0] = 2;");
    // At t == 12 the mover leaves for rm_physics, so its step, scr_work and sqrt each run 12 times
    // in rm_play.
    b.On(mover, EVENT_STEP, ev_step_normal, "t += 1; v = scr_work(t); if (t == 12) room_goto(rm_physics);");
    // Starting at x 0 with hspeed 2, the mover's 8-pixel box reaches the solid wall at x 20 within
    // a few steps, so the collision phases run.
    b.On(mover, EVENT_COLLISION, wall, "hspeed = -hspeed;");
    b.On(mover, EVENT_OTHER, ev_outside, "x = 0;");
    b.On(mover, EVENT_DRAW, ev_draw_normal, "draw_self(); draw_sprite_ext(sprite_index, 0, 40, 40, 2, 2, 30, c_white, 1);");
    int32_t r = b.Room("rm_play", std::nullopt);
    b.game.rooms[(size_t)r].speed = 60;
    b.Place(r, mover, 0, 0);
    b.Place(r, wall, 20, 0);

    // The circle fixture bound to the ball gives the physics world a body to step.
    b.On(ball, EVENT_CREATE, 0,
         "n = 0; f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 8);"
         "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id); physics_fixture_delete(f);");
    // Ending after 5 steps in the physics room lets the run finish with exit code 0.
    b.On(ball, EVENT_STEP, ev_step_normal, "n += 1; if (n == 5) game_end();");
    int32_t p = b.Room("rm_physics", std::nullopt);
    b.game.rooms[(size_t)p].speed = 60;
    b.game.rooms[(size_t)p].physics = true;
    b.game.rooms[(size_t)p].gravityY = 10;
    b.Place(p, ball, 50, 50);

    runner_e2e::Folder folder;
    std::string profile = folder.dir + "/profile.txt";
    std::vector<uint8_t> bytes = runner_e2e::BuildGameBytes(b.game);
    // The profile is written to `profile`, inside the folder, so it can be read back after the
    // run.
    RunOutcome run = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes),
                                         {"-profiledump", profile, "0"});
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err << run.log;
    std::string report = runner_e2e::Slurp(profile);
    std::vector<std::string> rows = ReportRows(report);
    const char* expected[] = {
        // The runner's phases.
        "[HandleCollision]", "[Collision_Instance]", "[Compute_BoundingBox]", "[PreciseCollision]", "[HandleStep]",
        "[HandleInstanceMovement]", "[PhysicsWorldUpdate]", "[UpdateActiveLists]", "[HandleAlarm]",
        "[HandleMouse]", "[HandleOther]", "[ParticleSystem_UpdateAll]", "[DrawRoom]", "[DrawTheRoom]",
        "[GraphicsFlush]", "[SpriteDraw]", "[SpriteDrawSimple]", "[SoundTick]", "[RoomSpeedSync]", "[DoAStep]",
        "[Start_Frame]", "[End_Frame]",
        // Event code, the script it called and built-ins.
        "Object.obj_mover.Step.0", "Object.obj_mover.Alarm_0.0", "Object.obj_ball.Create.0", "Script.scr_work",
        "sqrt", "physics_fixture_create", "room_goto"};
    for (const char* name : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name << " missing from\n" << report;
    // No row may carry the placeholder name "<?>".
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "<?>"), rows.end()) << report;
}

} // namespace
