// Particle systems in a running game: particles made in a step event are
// aged by the frame's update after the end step, a stream fills its system
// step by step, a particle of life 1 never survives its first frame, and a
// room change empties the effect systems but leaves the game's own; the
// particle actions make a system, a type, an emitter and a burst that the
// room draws.
#include "GameBuilder.h"

namespace {

TEST(ParticleE2E, TheFrameUpdatesSystemsAndARoomChangeClearsTheEffects)
{
    e2e::GameBuilder b;
    const int32_t obj = b.Object("obj_particles");
    b.On(obj, EVENT_CREATE, 0,
         "global.ps = part_system_create();\n"
         "global.pt = part_type_create();\n"
         "part_type_life(global.pt, 1000, 1000);\n"
         "global.short = part_type_create();\n"
         "part_type_life(global.short, 1, 1);\n"
         "global.em = part_emitter_create(global.ps);\n"
         "part_emitter_region(global.ps, global.em, 0, 10, 0, 10, ps_shape_ellipse, ps_distr_linear);\n"
         "part_emitter_stream(global.ps, global.em, global.pt, 2);\n"
         "steps = 0;\n");
    b.On(obj, EVENT_STEP, ev_step_normal,
         "steps += 1;\n"
         "if (steps == 1) {\n"
         "  part_particles_create(global.ps, 5, 5, global.short, 3);\n"
         "  effect_create_above(ef_firework, 100, 100, 0, c_red);\n"
         "}\n"
         "show_debug_message(\"step \" + string(steps) + \" count \" + string(part_particles_count(global.ps))\n"
         "  + \" effects \" + string(part_particles_count(2)));\n"
         "if (steps == 3) room_goto(rm_next);\n");
    b.On(obj, EVENT_STEP, ev_step_end,
         "if (steps == 1) show_debug_message(\"end step \" + string(part_particles_count(global.ps)));\n");
    const int32_t room = b.Room("rm_first", std::nullopt);
    b.Place(room, obj, 0, 0);
    const int32_t leaver = b.Object("obj_leaver");
    b.On(leaver, EVENT_CREATE, 0,
         "show_debug_message(\"next \" + string(part_particles_count(global.ps)) + \" \" + "
         "string(part_particles_count(2)));\n");
    b.On(leaver, EVENT_STEP, ev_step_normal, "room_goto(rm_end);\n");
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

// A particle whose type is destroyed stays in its system, counted, until
// the system's next update removes it; meanwhile it is not drawn, and a new
// type that takes the free slot takes the particle over (it is drawn with
// that type's shape and scale, in the colour and size it was born with).
TEST(ParticleE2E, AParticleOfADestroyedTypeIsNotDrawnAndGoesAtTheNextUpdate)
{
    e2e::GameBuilder b;
    const int32_t painter = b.Object("obj_painter");
    b.On(painter, EVENT_DRAW, ev_draw_normal, R"(
        ps = part_system_create();
        part_system_automatic_update(ps, false);
        part_system_automatic_draw(ps, false);
        pt = part_type_create();
        part_type_shape(pt, pt_shape_square);
        part_type_size(pt, 0.25, 0.25, 0, 0);
        part_type_colour1(pt, c_red);
        part_particles_create(ps, 16, 16, pt, 1);
        s = surface_create(32, 32);
        surface_set_target(s); draw_clear(c_black); part_system_drawit(ps); surface_reset_target();
        show_debug_message("live " + string(surface_getpixel(s, 16, 16)) + " " + string(surface_getpixel(s, 2, 2)));
        part_type_destroy(pt);
        surface_set_target(s); draw_clear(c_black); part_system_drawit(ps); surface_reset_target();
        show_debug_message("destroyed " + string(surface_getpixel(s, 16, 16)) + " count "
            + string(part_particles_count(ps)));
        again = part_type_create();
        part_type_shape(again, pt_shape_square);
        part_type_scale(again, 2, 2);
        part_type_colour1(again, c_lime);
        surface_set_target(s); draw_clear(c_black); part_system_drawit(ps); surface_reset_target();
        show_debug_message("slot " + string(again == pt) + " reused " + string(surface_getpixel(s, 16, 16)) + " "
            + string(surface_getpixel(s, 2, 2)));
        part_system_update(ps);
        show_debug_message("kept " + string(part_particles_count(ps)));
        part_type_destroy(again);
        part_system_update(ps);
        show_debug_message("updated " + string(part_particles_count(ps)));
        surface_free(s);
        room = rm_end;)");
    const int32_t room = b.Room("rm_first", std::nullopt);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    b.Place(room, painter, 0, 0);
    e2e::RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.log;
    // The particle keeps the colour it was born with; the new type's scale
    // (32 pixels wide, no longer 16) reaches the corner.
    const std::vector<std::string> want = {"live 255 0", "destroyed 0 count 1", "slot 1 reused 255 255",
                                           "kept 1",     "updated 0",           "done"};
    EXPECT_EQ(e2e::Lines(out.output), want) << out.output << out.log;
}

// The particle actions through a running game: they make the game's
// particle system (the game's first, index 0), a type (a lime square drawn
// from an image 32 pixels wide at size 0.5), an emitter whose region is the
// one point (50, 70) and a burst from it. The room draws the system; the GUI
// event reads the square back from the application surface, the room's
// colour around it, and counts the particles.
TEST(ParticleE2E, TheParticleActionsMakeASystemATypeAnEmitterAndABurst)
{
    e2e::GameBuilder b;
    b.game.general->width = 160;
    b.game.general->height = 120;
    const int32_t maker = b.Object("obj_maker");
    b.On(maker, EVENT_CREATE, 0, R"(
        action_partsyst_create(10);
        action_parttype_create(0, pt_shape_square, -1, 0.5, 0.5, 0);
        action_parttype_color(0, 1, c_lime, c_lime, 1, 1);
        action_parttype_life(0, 1000, 1000);
        action_partemit_create(0, ps_shape_rectangle, 50, 50, 70, 70);
        action_partemit_burst(0, 0, 5);
        show_debug_message("made " + string(part_particles_count(0)));
        steps = 0;)");
    b.On(maker, EVENT_DRAW, ev_gui, R"(
        steps += 1;
        if (steps == 2) {
            show_debug_message("count " + string(part_particles_count(0)));
            show_debug_message("centre " + string(surface_getpixel(application_surface, 50, 70)));
            show_debug_message("corner " + string(surface_getpixel(application_surface, 40, 80)));
            show_debug_message("left " + string(surface_getpixel(application_surface, 30, 70)));
            show_debug_message("above " + string(surface_getpixel(application_surface, 50, 50)));
            game_end();
        })");
    const int32_t room = b.Room("rm_particles", std::nullopt);
    b.game.rooms[(size_t)room].width = 160;
    b.game.rooms[(size_t)room].height = 120;
    b.game.rooms[(size_t)room].colour = 0x804000;
    b.Place(room, maker);
    e2e::RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    // Colours are 0xBBGGRR: lime 0x00FF00 (65280) over the square around
    // (50, 70) (nine tenths of its 32-pixel image: about 36..64 x 56..84),
    // the room's 0x804000 (8404992) beyond its edge.
    EXPECT_EQ(e2e::Lines(r.output), (std::vector<std::string>{"made 5", "count 5", "centre 65280", "corner 65280",
                                                               "left 8404992", "above 8404992"}))
        << r.output << r.log;
}

} // namespace
