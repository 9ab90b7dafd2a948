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

} // namespace
