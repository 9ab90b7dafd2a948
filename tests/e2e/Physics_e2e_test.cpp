// A room with a physics world: a ball bound in its create event falls onto a
// static floor, both get their collision events with readable contact
// points, and the ball comes to rest on the floor.
#include "GameBuilder.h"

namespace {

TEST(PhysicsE2E, BallFallsOntoTheFloorAndCollides)
{
    e2e::GameBuilder b;
    const int32_t floor = b.Object("obj_floor");
    const int32_t ball = b.Object("obj_ball");
    b.On(floor, EVENT_CREATE, 0,
         "global.hit = 0; global.floorhit = 0;\n"
         "f = physics_fixture_create();\n"
         "physics_fixture_set_box_shape(f, 100, 8);\n"
         "physics_fixture_bind(f, id);\n"
         "physics_fixture_delete(f);\n");
    b.On(ball, EVENT_CREATE, 0,
         "steps = 0;\n"
         "f = physics_fixture_create();\n"
         "physics_fixture_set_circle_shape(f, 8);\n"
         "physics_fixture_set_density(f, 1);\n"
         "physics_fixture_bind(f, -1);\n"
         "physics_fixture_delete(f);\n");
    b.On(ball, EVENT_COLLISION, floor,
         "if (global.hit == 0) {\n"
         "  global.hit = 1;\n"
         "  show_debug_message(\"ball hit floor points \" + string(phy_collision_points));\n"
         "  show_debug_message(\"normal \" + string(abs(round(phy_col_normal_y[0]))));\n"
         "  show_debug_message(\"contact y \" + string(round(phy_collision_y[0])));\n"
         "}\n");
    b.On(floor, EVENT_COLLISION, ball, "global.floorhit = 1;\n");
    b.On(ball, EVENT_STEP, ev_step_normal,
         "steps += 1;\n"
         "if (steps == 90) {\n"
         "  show_debug_message(\"floor hit \" + string(global.floorhit));\n"
         "  show_debug_message(\"rest y \" + string(round(y)));\n"
         "  room_goto(rm_end);\n"
         "}\n");
    const int32_t room = b.Room("rm_physics", std::nullopt);
    b.game.rooms[(size_t)room].speed = 60;
    b.game.rooms[(size_t)room].physics = true;
    b.game.rooms[(size_t)room].pixelsToMetres = 0.1f;
    b.game.rooms[(size_t)room].gravityY = 10;
    b.Place(room, floor, 200, 300);
    b.Place(room, ball, 200, 250);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));

    e2e::RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(e2e::Lines(r.output),
              (std::vector<std::string>{"ball hit floor points 1", "normal 1", "contact y 292", "floor hit 1",
                                        "rest y 284", "done"}))
        << r.output << r.err;
}

// The room entry's gravity is truncated toward zero before the world pulls
// with it. A free ball without damping, 60 steps of a room at speed 60 with
// 10 pixels to the metre: its velocity in pixels per second is then ten times
// the whole-number gravity.
struct GravityCase {
    const char* name;
    float gravityX, gravityY;          // as the room entry stores them
    std::vector<std::string> expected; // the ball's velocity after the steps
};

class RoomGravity : public ::testing::TestWithParam<GravityCase> {};

TEST_P(RoomGravity, PullsWithTheStoredValuesTruncatedTowardZero)
{
    const GravityCase& c = GetParam();
    e2e::GameBuilder b;
    const int32_t ball = b.Object("obj_ball");
    b.On(ball, EVENT_CREATE, 0,
         "steps = 0;\n"
         "f = physics_fixture_create();\n"
         "physics_fixture_set_circle_shape(f, 8);\n"
         "physics_fixture_set_density(f, 1);\n"
         "physics_fixture_set_linear_damping(f, 0);\n"
         "physics_fixture_bind(f, id);\n"
         "physics_fixture_delete(f);\n");
    b.On(ball, EVENT_STEP, ev_step_end,
         "steps += 1;\n"
         "if (steps == 60) {\n"
         "  show_debug_message(\"velocity \" + string(round(phy_linear_velocity_x)) + \" \" +\n"
         "                     string(round(phy_linear_velocity_y)));\n"
         "  game_end();\n"
         "}\n");
    const int32_t room = b.Room("rm_physics", std::nullopt);
    fwpack::Room& r = b.game.rooms[(size_t)room];
    r.speed = 60;
    r.physics = true;
    r.pixelsToMetres = 0.1f;
    r.gravityX = c.gravityX;
    r.gravityY = c.gravityY;
    b.Place(room, ball, 200, 100);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        e2e::RunOutcome out = b.Run(extra);
        ASSERT_TRUE(out.finished) << out.output << out.err;
        EXPECT_EQ(out.exitCode, 0) << out.err << out.log;
        EXPECT_EQ(e2e::Lines(out.output), c.expected) << (extra.empty() ? "" : "-oldexec\n") << out.output << out.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Physics, RoomGravity,
    ::testing::Values(GravityCase{"FractionsCutTowardZero", -2.5f, 9.8f, {"velocity -20 90"}},
                      GravityCase{"WholeNumbersAsStored", -2.0f, 9.0f, {"velocity -20 90"}},
                      GravityCase{"NegativeYCutTowardZero", 1.7f, -9.9f, {"velocity 10 -90"}},
                      GravityCase{"BelowOneIsNone", -0.9f, 0.5f, {"velocity 0 0"}},
                      GravityCase{"DownwardFraction", 0.0f, 10.9f, {"velocity 0 100"}}),
    [](const ::testing::TestParamInfo<GravityCase>& info) { return std::string(info.param.name); });


// A ball without damping falls from (200, 100) towards a floor at y 300 and
// reaches it after some 115 steps. Something changes its fixtures once: in a
// step event at step 10, in its own collision event with the floor, or in the
// floor's collision event with it. Printed: its y at step 100 (238 while it
// falls freely: 99 world steps of 1/60 s have run then), whether it is below the floor at step 180, and what its
// vertical speed gained between steps 150 and 180 (50 pixels a second while
// it falls freely, 0 at rest). A dynamic body whose fixtures give it no mass
// goes on falling with a mass of 1, through the floor once it has no fixture
// left.
struct FixtureLossCase {
    const char* name;
    bool twoFixtures;         // a second circle bound beside the first
    const char* atStep10;     // the ball's code at step 10
    const char* inCollision;  // the ball's code at its first collision with the floor
    const char* inFloor;      // the floor's code at its first collision with the ball
    std::vector<std::string> expected;
};

class FixtureLoss : public ::testing::TestWithParam<FixtureLossCase> {};

TEST_P(FixtureLoss, LeavesADynamicBodyFalling)
{
    const FixtureLossCase& c = GetParam();
    e2e::GameBuilder b;
    const int32_t floor = b.Object("obj_floor");
    const int32_t ball = b.Object("obj_ball");
    b.On(floor, EVENT_CREATE, 0,
         "global.ballhit = false; global.floorhit = false;\n"
         "f = physics_fixture_create();\n"
         "physics_fixture_set_box_shape(f, 100, 8);\n"
         "physics_fixture_bind(f, id);\n"
         "physics_fixture_delete(f);\n");
    b.On(ball, EVENT_CREATE, 0,
         std::string("steps = 0; vy150 = 0;\n"
                     "f = physics_fixture_create();\n"
                     "physics_fixture_set_circle_shape(f, 8);\n"
                     "physics_fixture_set_density(f, 1);\n"
                     "physics_fixture_set_linear_damping(f, 0);\n"
                     "physics_fixture_bind(f, id);\n") +
             (c.twoFixtures ? "physics_fixture_bind(f, id);\n" : "") + "physics_fixture_delete(f);\n");
    b.On(ball, EVENT_COLLISION, floor,
         std::string("if (!global.ballhit) { global.ballhit = true; ") + c.inCollision + " }\n");
    b.On(floor, EVENT_COLLISION, ball,
         std::string("if (!global.floorhit) { global.floorhit = true; ") + c.inFloor + " }\n");
    b.On(ball, EVENT_STEP, ev_step_normal,
         std::string("steps += 1;\n"
                     "if (steps == 10) { ") +
             c.atStep10 +
             " }\n"
             "if (steps == 100) show_debug_message(\"y \" + string(round(y)));\n"
             "if (steps == 150) vy150 = phy_linear_velocity_y;\n"
             "if (steps == 180) {\n"
             "  show_debug_message(\"below floor \" + string(y > 320));\n"
             "  show_debug_message(\"gain \" + string(round(phy_linear_velocity_y - vy150)));\n"
             "  game_end();\n"
             "}\n");
    const int32_t room = b.Room("rm_physics", std::nullopt);
    fwpack::Room& r = b.game.rooms[(size_t)room];
    r.speed = 60;
    r.physics = true;
    r.pixelsToMetres = 0.1f;
    r.gravityY = 10;
    b.Place(room, floor, 200, 300);
    b.Place(room, ball, 200, 100);
    e2e::RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.err << out.log;
    EXPECT_EQ(e2e::Lines(out.output), c.expected) << out.output << out.err;
}

const std::vector<std::string> kFallsThrough = {"y 238", "below floor 1", "gain 50"};
const std::vector<std::string> kRests = {"y 238", "below floor 0", "gain 0"};

INSTANTIATE_TEST_SUITE_P(
    Physics, FixtureLoss,
    ::testing::Values(
        FixtureLossCase{"OneOfTwoRemovedInItsCollision", true, "", "physics_remove_fixture(id, 0);", "", kRests},
        FixtureLossCase{"TheOnlyOneRemovedInAStep", false, "physics_remove_fixture(id, 0);", "", "", kFallsThrough},
        FixtureLossCase{"TheOnlyOneRemovedInItsCollision", false, "", "physics_remove_fixture(id, 0);", "",
                        kFallsThrough},
        FixtureLossCase{"TheOnlyOneRemovedInTheFloorsCollision", false, "", "", "physics_remove_fixture(other.id, 0);",
                        kFallsThrough},
        FixtureLossCase{"TheOnlyOneRemovedThenRotationFixed", false,
                        "physics_remove_fixture(id, 0); phy_fixed_rotation = true;", "", "", kFallsThrough},
        FixtureLossCase{"DensityChanged", false, "physics_set_density(0, 2);", "", "", kRests},
        FixtureLossCase{"DensitySetToNone", false, "physics_set_density(0, 0);", "", "", kRests}),
    [](const ::testing::TestParamInfo<FixtureLossCase>& info) { return std::string(info.param.name); });

} // namespace
