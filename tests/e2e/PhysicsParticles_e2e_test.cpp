// Physics particles as a game meets them: a room with a physics world, walls
// made of static boxes, particles and particle groups made by a controller,
// and numbers the controller reads back through the particle built-ins
// (positions and velocities copied into a buffer, group statistics) and
// prints. Each game prints "name value" lines that the tests compare within
// tolerances: the world steps by fixed rules, so every run gives the same
// numbers.
#include <cmath>
#include <map>
#include <sstream>

#include "GameBuilder.h"

namespace {

// A static box of half size (hw, hh) centred at (x, y).
std::string Wall(int x, int y, int hw, int hh)
{
    std::ostringstream s;
    s << "w = instance_create(" << x << ", " << y << ", obj_wall);\n"
      << "with (w) { f = physics_fixture_create(); physics_fixture_set_box_shape(f, " << hw << ", " << hh
      << "); physics_fixture_bind(f, id); physics_fixture_delete(f); }\n";
    return s.str();
}

// A container open at the top: inner floor top at y = 390, inner sides at
// x = left and x = right, sides up to y = 190.
std::string Container(int left, int right)
{
    const int mid = (left + right) / 2, half = (right - left) / 2;
    return Wall(mid, 400, half + 20, 10) + Wall(left - 10, 290, 10, 100) + Wall(right + 10, 290, 10, 100);
}

// Reads the positions (and with `velocities` the velocities) of group g's
// particles into px, py (vx, vy); n of them.
std::string ReadGroup(const std::string& g, bool velocities)
{
    return "n = physics_particle_group_count(" + g + ");\n"
           "physics_particle_group_get_data(" + g + ", buf, " + (velocities ? "2 | 4" : "2") + ");\n"
           "for (i = 0; i < n; i += 1) {\n"
           "  px[i] = buffer_read(buf, 8); py[i] = buffer_read(buf, 8);\n" +
           (velocities ? "  vx[i] = buffer_read(buf, 8); vy[i] = buffer_read(buf, 8);\n" : "") +
           "}\n"
           "buffer_seek(buf, 0, 0);\n";
}

// The mean speed of the n particles read by ReadGroup into `speed`.
const char* kMeanSpeed = "speed = 0; for (i = 0; i < n; i += 1) speed += sqrt(vx[i] * vx[i] + vy[i] * vy[i]);\n"
                         "speed /= n;\n";

// The bounding box of the n particles read by ReadGroup into wide and high.
const char* kExtent = "lo = 100000; hi = -100000; top = 100000; bottom = -100000;\n"
                      "for (i = 0; i < n; i += 1) {\n"
                      "  lo = min(lo, px[i]); hi = max(hi, px[i]); top = min(top, py[i]); bottom = max(bottom, py[i]);\n"
                      "}\n"
                      "wide = hi - lo; high = bottom - top;\n";

// A game line that prints "name value".
std::string Show(const std::string& name, const std::string& expression)
{
    return "show_debug_message(\"" + name + " \" + string(" + expression + "));\n";
}

// A physics room with a controller whose create event runs `setup` (after a
// buffer `buf` is made) and whose step event runs `step` with `frame`
// counting from 1; the step code prints its numbers and goes to rm_end.
e2e::RunOutcome RunParticleGame(const std::string& setup, const std::string& step, float gravity = 60)
{
    e2e::GameBuilder b;
    b.Object("obj_wall");
    const int32_t control = b.Object("obj_control");
    b.On(control, EVENT_CREATE, 0,
         "frame = 0;\n"
         "buf = buffer_create(65536, 0, 1);\n"
         "physics_particle_set_radius(4);\n" +
             setup);
    b.On(control, EVENT_STEP, ev_step_normal, "frame += 1;\n" + step);
    const int32_t room = b.Room("rm_particles", std::nullopt);
    fwpack::Room& r = b.game.rooms[(size_t)room];
    r.speed = 60;
    r.width = 640;
    r.height = 480;
    r.physics = true;
    r.pixelsToMetres = 0.05f;
    r.gravityY = gravity;
    b.Place(room, control, 0, 0);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    return b.Run();
}

// The "name value" lines a game printed.
std::map<std::string, double> Numbers(const e2e::RunOutcome& r)
{
    std::map<std::string, double> out;
    for (const std::string& line : e2e::Lines(r.output)) {
        std::istringstream s(line);
        std::string name;
        double value;
        if (s >> name >> value) out[name] = value;
    }
    return out;
}

#define EXPECT_RAN(r)                                                  \
    do {                                                               \
        ASSERT_TRUE((r).finished) << (r).output << (r).err;            \
        EXPECT_EQ((r).exitCode, 0) << (r).err << (r).log;              \
        EXPECT_EQ(e2e::Lines((r).output).back(), "done") << (r).output; \
    } while (0)

TEST(PhysicsParticlesE2E, WaterSpreadsIntoALevelPoolAndViscousParticlesComeToRestSooner)
{
    // Two containers with inner sides 100..220 and 300..420 and floor tops at
    // 390; a column of water stands at the left side of the first, one of
    // viscous particles at the left side of the second. Each frame the mean
    // speed of both is read; the first frame after the fall at which a group
    // moves slower than 2 pixels a second is its resting frame.
    const std::string setup = Container(100, 220) + Container(300, 420) +
                              "physics_particle_group_begin(0, 0, 116, 335, 0, 0, 0, 0, c_blue, 1, 1, 1);\n"
                              "physics_particle_group_box(12, 50, 0);\n"
                              "water = physics_particle_group_end();\n"
                              "physics_particle_group_begin(32, 0, 316, 335, 0, 0, 0, 0, c_green, 1, 1, 2);\n"
                              "physics_particle_group_box(12, 50, 0);\n"
                              "viscous = physics_particle_group_end();\n"
                              "rest_water = -1; rest_viscous = -1;\n";
    const std::string step = ReadGroup("viscous", true) + kMeanSpeed +
                             "if (frame > 30 && rest_viscous < 0 && speed < 2) rest_viscous = frame;\n" +
                             ReadGroup("water", true) + kMeanSpeed +
                             "if (frame > 30 && rest_water < 0 && speed < 2) rest_water = frame;\n"
                             "if (frame == 330) {\n"
                             "  inside = 0; lo = 10000; hi = -10000; topl = 10000; topr = 10000;\n"
                             "  for (i = 0; i < n; i += 1) {\n"
                             "    if (px[i] > 100 && px[i] < 220 && py[i] < 390 && py[i] > 190) inside += 1;\n"
                             "    lo = min(lo, px[i]); hi = max(hi, px[i]);\n"
                             "    if (px[i] < 140) topl = min(topl, py[i]);\n"
                             "    if (px[i] > 180) topr = min(topr, py[i]);\n"
                             "  }\n" + Show("count", "n") + Show("outside", "n - inside") + Show("left", "lo") +
                             Show("right", "hi") + Show("level", "abs(topl - topr)") +
                             Show("depth", "390 - (topl + topr) / 2") + Show("speed", "speed") +
                             Show("rest_water", "rest_water") + Show("rest_viscous", "rest_viscous") +
                             "  room_goto(rm_end);\n"
                             "}\n";
    const e2e::RunOutcome r = RunParticleGame(setup, step);
    EXPECT_RAN(r);
    std::map<std::string, double> v = Numbers(r);
    // About 100 particles: a 24 x 100 pixel column on a 6-pixel grid.
    EXPECT_GT(v["count"], 80) << r.output;
    EXPECT_EQ(v["outside"], 0) << r.output;
    // The pool covers the floor from side to side with a level surface (the
    // column was 100 pixels high: 120 wide, the pool is 20 to 30 deep) and
    // has come to rest.
    EXPECT_LT(v["left"], 110) << r.output;
    EXPECT_GT(v["right"], 210) << r.output;
    EXPECT_LT(v["level"], 6) << r.output;
    EXPECT_GT(v["depth"], 15) << r.output;
    EXPECT_LT(v["depth"], 35) << r.output;
    EXPECT_LT(v["speed"], 2) << r.output;
    // Viscous particles settle well before water.
    EXPECT_GT(v["rest_viscous"], 30) << r.output;
    EXPECT_GT(v["rest_water"], v["rest_viscous"] + 60) << r.output;
}

TEST(PhysicsParticlesE2E, AnElasticGroupDroppedOnTheFloorRegainsItsShape)
{
    // A 40 x 40 box of elastic particles falls 120 pixels onto a floor whose
    // top is at 390; a box of water beside it falls the same way into a
    // container.
    const std::string setup = Wall(200, 400, 100, 10) + Container(380, 580) +
                              "physics_particle_group_begin(16, 0, 200, 250, 0, 0, 0, 0, c_red, 1, 1, 1);\n"
                              "physics_particle_group_box(20, 20, 0);\n"
                              "jelly = physics_particle_group_end();\n"
                              "physics_particle_group_begin(0, 0, 480, 250, 0, 0, 0, 0, c_blue, 1, 1, 2);\n"
                              "physics_particle_group_box(20, 20, 0);\n"
                              "water = physics_particle_group_end();\n"
                              "squash = 100000; rise = 0; wsum = 0; hsum = 0;\n";
    const std::string step = ReadGroup("jelly", false) + kExtent +
                             "if (frame == 1) { wide0 = wide; high0 = high; }\n"
                             "squash = min(squash, high);\n"
                             "if (bottom > 380) rise = max(rise, -physics_particle_group_get_vel_y(jelly));\n"
                             "if (frame > 120) { wsum += wide; hsum += high; }\n"
                             "if (frame == 180) {\n" + Show("start_wide", "wide0") + Show("start_high", "high0") +
                             Show("squash", "squash") + Show("rise", "rise") + Show("wide", "wsum / 60") + Show("high", "hsum / 60") +
                             ReadGroup("water", false) + kExtent + Show("water_high", "high") +
                             "  room_goto(rm_end);\n"
                             "}\n";
    const e2e::RunOutcome r = RunParticleGame(setup, step);
    EXPECT_RAN(r);
    std::map<std::string, double> v = Numbers(r);
    // It was squashed by the landing and bounced up again...
    EXPECT_NEAR(v["start_wide"], 36, 1) << r.output;
    EXPECT_NEAR(v["start_high"], 36, 1) << r.output;
    EXPECT_LT(v["squash"], 30) << r.output;
    EXPECT_GT(v["rise"], 50) << r.output;
    // ...and stands in its own shape again, where the water has flowed flat.
    EXPECT_NEAR(v["wide"], 36, 7) << r.output;
    EXPECT_NEAR(v["high"], 36, 5) << r.output;
    EXPECT_LT(v["water_high"], 20) << r.output;
}

TEST(PhysicsParticlesE2E, ARigidGroupKeepsItsParticleDistancesWhileItFallsAndTurns)
{
    // A spinning rigid box of particles falls onto a floor and tumbles; the
    // distances from its first particle to its middle and last ones are
    // checked every frame.
    const std::string setup = Wall(320, 400, 300, 10) +
                              "physics_particle_group_begin(0, 2, 200, 250, 0, 0, 0, 90, c_red, 1, 1, 1);\n"
                              "physics_particle_group_box(20, 20, 0);\n"
                              "g = physics_particle_group_end();\n"
                              "worst = 0; turned = 0; lowest = 0;\n";
    const std::string step = ReadGroup("g", false) +
                             "m = n div 2;\n"
                             "d1 = point_distance(px[0], py[0], px[m], py[m]);\n"
                             "d2 = point_distance(px[0], py[0], px[n - 1], py[n - 1]);\n"
                             "if (frame == 1) { s1 = d1; s2 = d2; }\n"
                             "worst = max(worst, abs(d1 - s1), abs(d2 - s2));\n"
                             "turned = max(turned, abs(physics_particle_group_get_angle(g)));\n"
                             "for (i = 0; i < n; i += 1) lowest = max(lowest, py[i]);\n"
                             "if (frame == 150) {\n" + Show("diagonal", "s2") + Show("worst", "worst") +
                             Show("turned", "turned") + Show("lowest", "lowest") +
                             Show("centre_y", "physics_particle_group_get_centre_y(g)") +
                             "  room_goto(rm_end);\n"
                             "}\n";
    const e2e::RunOutcome r = RunParticleGame(setup, step);
    EXPECT_RAN(r);
    std::map<std::string, double> v = Numbers(r);
    EXPECT_NEAR(v["diagonal"], 36 * std::sqrt(2.0), 1) << r.output;
    EXPECT_LT(v["worst"], 0.05) << r.output;
    EXPECT_GT(v["turned"], 20) << r.output;
    // It landed on the floor and did not sink into it.
    EXPECT_GT(v["lowest"], 380) << r.output;
    EXPECT_LE(v["lowest"], 390) << r.output;
    EXPECT_GT(v["centre_y"], 350) << r.output;
}

TEST(PhysicsParticlesE2E, AJetOfParticlesPushesADynamicBox)
{
    // No gravity: a free box at (300, 200) and, for a second, three
    // particles a frame shot at it from x = 150 at 300 pixels a second.
    const std::string setup =
        "box = instance_create(300, 200, obj_wall);\n"
        "with (box) { f = physics_fixture_create(); physics_fixture_set_box_shape(f, 20, 20);\n"
        "  physics_fixture_set_density(f, 1); physics_fixture_bind(f, id); physics_fixture_delete(f); }\n";
    const std::string step = "if (frame <= 60) for (k = -1; k <= 1; k += 1)\n"
                             "  physics_particle_create(0, 150, 200 + 6 * k, 300, 0, c_white, 1, 0);\n"
                             "if (frame == 10) moved10 = box.x - 300;\n"
                             "if (frame == 90) {\n" + Show("early", "moved10") + Show("moved", "box.x - 300") +
                             Show("drift", "abs(box.y - 200)") + Show("speed", "box.phy_speed_x") +
                             "  room_goto(rm_end);\n"
                             "}\n";
    const e2e::RunOutcome r = RunParticleGame(setup, step, 0);
    EXPECT_RAN(r);
    std::map<std::string, double> v = Numbers(r);
    // Untouched until the first particles arrive (110 pixels at 5 a frame),
    // then pushed along the jet.
    EXPECT_EQ(v["early"], 0) << r.output;
    EXPECT_GT(v["moved"], 20) << r.output;
    EXPECT_GT(v["speed"], 0) << r.output;
    EXPECT_LT(v["drift"], 5) << r.output;
}

} // namespace
