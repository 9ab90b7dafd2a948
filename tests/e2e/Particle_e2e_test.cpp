// Particle systems in a running game: particles made in a step event are
// aged by the frame's update after the end step, a stream fills its system
// step by step, a particle of life 1 never survives its first frame, and a
// room change empties the effect systems but leaves the game's own.
#include "GameBuilder.h"

namespace {

TEST(ParticleE2E, TheFrameUpdatesSystemsAndARoomChangeClearsTheEffects)
{
    e2e::GameBuilder b;
    const int32_t obj = b.Object("obj_particles");
    b.On(obj, e2e::EV_CREATE, 0,
         "global.ps = part_system_create();\n"
         "global.pt = part_type_create();\n"
         "part_type_life(global.pt, 1000, 1000);\n"
         "global.short = part_type_create();\n"
         "part_type_life(global.short, 1, 1);\n"
         "global.em = part_emitter_create(global.ps);\n"
         "part_emitter_region(global.ps, global.em, 0, 10, 0, 10, ps_shape_ellipse, ps_distr_linear);\n"
         "part_emitter_stream(global.ps, global.em, global.pt, 2);\n"
         "steps = 0;\n");
    b.On(obj, e2e::EV_STEP, e2e::STEP_NORMAL,
         "steps += 1;\n"
         "if (steps == 1) {\n"
         "  part_particles_create(global.ps, 5, 5, global.short, 3);\n"
         "  effect_create_above(ef_firework, 100, 100, 0, c_red);\n"
         "}\n"
         "show_debug_message(\"step \" + string(steps) + \" count \" + string(part_particles_count(global.ps))\n"
         "  + \" effects \" + string(part_particles_count(2)));\n"
         "if (steps == 3) room_goto(rm_next);\n");
    b.On(obj, e2e::EV_STEP, e2e::STEP_END,
         "if (steps == 1) show_debug_message(\"end step \" + string(part_particles_count(global.ps)));\n");
    const int32_t room = b.Room("rm_first", std::nullopt);
    b.Place(room, obj, 0, 0);
    const int32_t leaver = b.Object("obj_leaver");
    b.On(leaver, e2e::EV_CREATE, 0,
         "show_debug_message(\"next \" + string(part_particles_count(global.ps)) + \" \" + "
         "string(part_particles_count(2)));\n");
    b.On(leaver, e2e::EV_STEP, e2e::STEP_NORMAL, "room_goto(rm_end);\n");
    const int32_t next = b.Room("rm_next", std::nullopt);
    b.Place(next, leaver, 0, 0);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));

    e2e::RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    // Step 1 sees its 3 short-lived particles until the update after the
    // end step removes them and the stream adds 2 (one update per frame).
    // The frame that changes room ends before its update; the new room
    // starts with the game's system as it was and the effects gone.
    EXPECT_EQ(e2e::Lines(r.output),
              (std::vector<std::string>{"step 1 count 3 effects 75", "end step 3", "step 2 count 2 effects 75",
                                        "step 3 count 4 effects 75", "next 4 0", "done"}))
        << r.output << r.err;
}

} // namespace
