// Numbers a game stores first and the runner uses later: a particle's size
// or an emitter's region is kept as it was given and worked with when the
// system is stepped and drawn, a path's points when an instance follows it,
// a view's rectangle when the frame is drawn, a vertex when its buffer is
// submitted, a time line's moment when it runs, a body's position when the
// world steps. Each row stores one of the numbers beyond 32 bits (1e300,
// NaN, the infinities, the numbers around 2^31, 2^32, 1e10, +-9.2e18 and
// 3.5e38, beyond single precision) in one place, lets the game run a frame
// with it, and reads back a value that does not depend on the number. The
// numbers that reach the window, the sound device, textures, buffers, files
// and sockets are stored and used the same way. The run logs a marker line
// before each row, so a run that ends early names the row it was in.
#include "GameBuilder.h"
#include "assets/SkeletonGameSupport.h"

#include <string>
#include <vector>

namespace {

using e2e::GameBuilder;
using runner_e2e::RunOutcome;

// Names one of the numbers every place is tried with. The label goes into the row's marker line
// and its failure message. The text is a script expression that With wraps in parentheses before
// putting it in, so "-B" goes in as "(-B)" and keeps its sign next to any operator around X.
struct Number {
    const char* label;
    const char* text;  // a script expression
};

// B, N and I are set up by every game: 1e300, NaN and +infinity.
const Number kNumbers[] = {
    {"1e300", "B"},
    {"minus_1e300", "-B"},
    {"nan", "N"},
    {"inf", "I"},
    {"minus_inf", "-I"},
    {"2_31", "2147483648"},
    {"minus_2_31", "-2147483648"},
    {"2_31_less_1", "2147483647"},
    {"2_31_and_1", "2147483649"},
    {"minus_2_31_less_1", "-2147483649"},
    {"2_32", "4294967296"},
    {"1e10", "10000000000"},
    {"9_2e18", "(9.2 * power(10, 18))"},
    {"minus_9_2e18", "(-9.2 * power(10, 18))"},
    {"3_5e38", "(3.5 * power(10, 38))"},
};

const char* const kNumberSetUp = "B = power(10, 300); N = B * B - B * B; I = B * B;\n";

// One place a number is stored in. `store` (X stands for the number) runs
// in a step; the frame then uses what it stored; in the next step `read`
// is printed and `undo` puts the game back as it was.
struct Place {
    // Combined with the number's label into the row name, for example "type_size" and "nan" give
    // the marker "@type_size_nan".
    const char* label;
    // Script statements with X for the number; DriverStep adds the closing semicolon. They run in
    // the row's own step, and the frame after that step works with whatever they stored.
    const char* store;
    // An expression printed by show_debug_message one step after the store, once a frame has used
    // the stored value. ExpectRows compares its printed text, not its value, with `expected`.
    const char* read;
    const char* expected;  // for every number
    // May be empty, as the text and file_seek rows have it. DriverStep still appends a semicolon,
    // so an empty undo becomes an empty statement.
    const char* undo;
};

// Puts the number in place of every capital X in the text, each one wrapped in parentheses. For
// example, With("view_xview[1] = X", "-B") gives "view_xview[1] = (-B)". Every X is replaced, so a
// store, read or undo must not use a capital X for anything else.
std::string With(const std::string& text, const std::string& number)
{
    std::string out = text;
    // Each search starts again from the beginning of the text. The loop ends only because no
    // number's text contains an X; a number that did would be put back in forever.
    for (size_t at; (at = out.find('X')) != std::string::npos;) out.replace(at, 1, "(" + number + ")");
    return out;
}

// The driver's step event: row k's marker and store in step k, its read
// and undo in step k + 1; the game ends after the last row.
std::string DriverStep(const std::vector<Place>& places)
{
    // The counter goes up before any block is tested, so the first step event runs block 1 and
    // block k runs in the k-th step. The driver's create event sets step to 0 first.
    std::string text = "step += 1;\n";
    // Counts the blocks made so far. Each call to `step` takes the next number, so rows and step
    // numbers stay in line.
    int k = 0;
    // Hold the previous row's read and undo with its number already put in. They stay empty until
    // the first row is made, and that is how the first block knows it has nothing to print.
    std::string previousRead, previousUndo;
    // Wraps a body in a test of the step counter, for example k = 3 gives "if (step == 3) {...}".
    // Only one block runs in each step.
    auto step = [&](const std::string& body) {
        ++k;
        text += "if (step == " + std::to_string(k) + ") {\n" + body + "}\n";
    };
    // Rows go place by place, and every number is tried in each place. With 17 particle places and
    // 15 numbers that is 255 row steps, and the game ends in step 256.
    for (const Place& p : places)
        for (const Number& n : kNumbers) {
            std::string body;
            // First prints the row before's read and then runs its undo, before this row's marker.
            // The read therefore lands between that row's marker and this one, where ExpectRows
            // looks for it.
            if (!previousRead.empty()) body += "show_debug_message(" + previousRead + ");\n" + previousUndo + ";\n";
            // The leading '@' is the only thing that marks a row line. ExpectRows uses it both to
            // split the output into rows and to name the last row reached.
            body += std::string("show_debug_message(\"@") + p.label + "_" + n.label + "\");\n";
            body += With(p.store, n.text) + ";\n";
            step(body);
            // Kept with the same number as this row's store, so an undo such as
            // timeline_moment_clear(tl, X) clears the very moment that store added.
            previousRead = With(p.read, n.text);
            previousUndo = With(p.undo, n.text);
        }
    // One extra step after the last row prints that row's read, runs its undo and ends the game.
    // Without it the last row would have no read, and the run would not finish.
    step("show_debug_message(" + previousRead + ");\n" + previousUndo + ";\ngame_end();\n");
    return text;
}

// Checks that every row printed its value after its marker; a run that
// ended early is named by the last marker it printed.
void ExpectRows(const RunOutcome& r, const std::vector<Place>& places)
{
    // The whole output split into lines. Markers, reads and anything else the game printed all
    // share this one list.
    const std::vector<std::string> lines = e2e::Lines(r.output);
    // Stays "(none)" if no marker was printed, so a game that stopped before its first row still
    // gets a name in the message.
    std::string last = "(none)";
    // Runs over all lines and keeps the last marker, dropping its '@'. When the game did not
    // finish, that is the row it was in.
    for (const std::string& line : lines)
        if (!line.empty() && line[0] == '@') last = line.substr(1);
    // ASSERT rather than EXPECT: a game that did not end has no complete output, so the checks of
    // each row are not made.
    ASSERT_TRUE(r.finished) << "the game did not end; last row " << last << "\n" << r.err;
    EXPECT_EQ(r.exitCode, 0) << "last row " << last << "\n" << r.output << r.err << r.log;
    // A script error is reported on the error stream without failing the exit code, so its text is
    // searched for on its own.
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << "last row " << last << "\n" << r.err;
    for (const Place& p : places)
        for (const Number& n : kNumbers) {
            // The marker DriverStep printed for this row, for example "@view_size_minus_inf".
            const std::string label = std::string("@") + p.label + "_" + n.label;
            // The read is the last line before the next row's marker (a
            // refusal the store met is reported above it).
            std::string got = "<no line>", after;
            // Does not stop at a match. If a marker is printed more than once, the last time it
            // appears decides the result.
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i] == label) {
                    // Walks the lines up to the next marker or the end. Empty lines do not count
                    // as markers, so they are collected too.
                    size_t j = i + 1;
                    // `after` keeps every line of the row, such as a warning the store met, for
                    // the failure message.
                    for (; j < lines.size() && (lines[j].empty() || lines[j][0] != '@'); ++j) after += lines[j] + "\n";
                    // j > i + 1 means at least one line followed the marker. For example,
                    // "@a_nan", "warn", "1", "@a_inf" gives got "1" and after "warn\n1\n". A
                    // marker with nothing after it keeps "<no line>".
                    got = j > i + 1 ? lines[j - 1] : "<no line>";
                }
            // The message shows the store with the number put in, so a failing row can be rerun by
            // hand.
            EXPECT_EQ(got, p.expected) << label.substr(1) << ": " << With(p.store, n.text) << "\n" << after;
        }
}

// A 200 x 200 room with views on: view 0 shows the room, view 1 is the one
// the rows change. The driver makes, in its create event, a sprite `spr`
// (8 x 8), a background `bg` (8 x 8) and what `setUp` adds.
struct Stage {
    // Built up by MakeStage and the tests; RunStage runs it.
    GameBuilder b;
    // Object indexes as the builder returned them. The tests use `subject` for collision events
    // and `driver` for extra event handlers.
    int32_t driver, subject;
    // Index into b.game.rooms; it is set only by MakeStage, so the tests that change the room do
    // so after it.
    int32_t room;
};

// Objects a store names must exist before the run. The physics, path and skeleton tests add
// obj_body, scr_moment, obj_man and their events around this call; handlers that need s.subject or
// s.room come after it, since it sets them. An empty `draw` adds no draw event.
void MakeStage(Stage& s, const std::string& setUp, const std::vector<Place>& places, const std::string& draw = "")
{
    GameBuilder& b = s.b;
    s.subject = b.Object("obj_subject");
    // A subject collides with another subject, so the rows that make two overlapping subjects run
    // the collision test with the stored number on one of them.
    b.On(s.subject, EVENT_COLLISION, s.subject, "hits += 1;\n");
    b.On(s.subject, EVENT_CREATE, 0, "hits = 0;\n");
    s.driver = b.Object("obj_driver", -100, -50);
    // The create event runs the number set-up first, then sets the step counter, then the sprite
    // and background. `setUp` is added last, so it can use spr and bg.
    b.On(s.driver, EVENT_CREATE, 0,
         std::string(kNumberSetUp) + "step = 0;\n"
         "gs = surface_create(8, 8);\n"
         "surface_set_target(gs); draw_clear(c_red); surface_reset_target();\n"
         "spr = sprite_create_from_surface(gs, 0, 0, 8, 8, false, false, 4, 4);\n"
         "sprite_add_from_surface(spr, gs, 0, 0, 8, 8, false, false);\n"
         "bg = background_create_colour(8, 8, c_orange);\n" +
             setUp);
    // The step event built from all places. This is what moves the game through the rows, one per
    // step.
    b.On(s.driver, EVENT_STEP, ev_step_normal, DriverStep(places));
    // Only the tests that hand over draw code get a driver draw event. The library test adds its
    // GUI draw event itself.
    if (!draw.empty()) b.On(s.driver, EVENT_DRAW, ev_draw_normal, draw);
    // The room the builder makes is then changed below, through a reference to its entry.
    s.room = b.HalfViewRoom("rm_stored");
    // Reference into the rooms vector, used only while the vector is not grown.
    fwpack::Room& r = b.game.rooms[(size_t)s.room];
    r.width = 200;
    r.height = 200;
    // View 0 covers the whole 200 x 200 room, so the frame always draws the room through a view
    // that holds ordinary numbers.
    r.views[0].wview = 200;
    r.views[0].hview = 200;
    // View 1 is the one the view rows change. It starts hidden, each such row makes it visible,
    // and its undo hides it again.
    fwpack::RoomView second;
    second.visible = false;
    // A 100 x 100 view at the origin that is shown in a 100 x 100 port. The view rows' undos set
    // it back to these numbers.
    second.xview = 0, second.yview = 0, second.wview = 100, second.hview = 100;
    second.xport = 0, second.yport = 0, second.wport = 100, second.hport = 100;
    r.views.push_back(second);
    // Only the driver is placed. Every other instance is made by the rows at run time.
    b.Place(s.room, s.driver, 0, 0);
}

// Runs the whole game once, then checks every row of `places`. `places` has to be the same list
// MakeStage built the step event from, or the markers will not match.
void RunStage(Stage& s, const std::vector<Place>& places)
{
    RunOutcome r = s.b.Run();
    ExpectRows(r, places);
}

// ---- particles ---------------------------------------------------------------------------------

const char* const kParticleSetUp =
    "ps = part_system_create();\n"
    "pt = part_type_create(); part_type_shape(pt, pt_shape_disk); part_type_life(pt, 100, 100);\n"
    "ps2 = part_system_create();\n"
    "pts = part_type_create(); part_type_sprite(pts, spr, true, false, false); part_type_life(pts, 100, 100);\n"
    "em = part_emitter_create(ps);\n";

// A particle lives on through the frame that steps and draws it.
const std::vector<Place> kParticlePlaces = {
    {"system_position", "part_system_position(ps, X, X); part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_system_position(ps, 0, 0)"},
    {"particle_position", "part_particles_create(ps, X, X, pt, 1)", "part_particles_count(ps)", "1",
     "part_particles_clear(ps)"},
    {"particle_position_sprite", "part_particles_create(ps, X, -X, pts, 1)", "part_particles_count(ps)", "1",
     "part_particles_clear(ps)"},
    {"type_size", "part_type_size(pt, X, X, X, X); part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_size(pt, 1, 1, 0, 0)"},
    {"type_scale", "part_type_scale(pts, X, X); part_particles_create(ps, 10, 10, pts, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_scale(pts, 1, 1)"},
    {"type_speed", "part_type_speed(pt, X, X, X, X); part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_speed(pt, 0, 0, 0, 0)"},
    {"type_direction", "part_type_speed(pt, 1, 1, 0, 0); part_type_direction(pt, X, X, X, X); "
     "part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1",
     "part_particles_clear(ps); part_type_speed(pt, 0, 0, 0, 0); part_type_direction(pt, 0, 0, 0, 0)"},
    {"type_orientation", "part_type_orientation(pts, X, X, X, X, true); part_particles_create(ps, 10, 10, pts, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_orientation(pts, 0, 0, 0, 0, false)"},
    {"type_gravity", "part_type_gravity(pt, X, X); part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_gravity(pt, 0, 0)"},
    {"type_alpha", "part_type_alpha3(pt, X, X, X); part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_alpha1(pt, 1)"},
    {"type_colour_rgb", "part_type_colour_rgb(pt, X, X, X, X, X, X); part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_colour1(pt, c_white)"},
    {"type_colour_hsv", "part_type_colour_hsv(pt, X, X, X, X, X, X); part_particles_create(ps, 10, 10, pt, 1)",
     "part_particles_count(ps)", "1", "part_particles_clear(ps); part_type_colour1(pt, c_white)"},
    {"type_life", "part_type_life(pts, X, X); part_particles_create(ps, 10, 10, pts, 1)",
     "part_particles_count(ps) <= 1", "1", "part_particles_clear(ps); part_type_life(pts, 100, 100)"},
    {"emitter_region",
     "part_emitter_region(ps, em, X, X, X, X, ps_shape_ellipse, ps_distr_gaussian); "
     "part_emitter_burst(ps, em, pt, 2)",
     "part_particles_count(ps)", "2", "part_particles_clear(ps)"},
    {"emitter_region_far_side",
     "part_emitter_region(ps, em, 0, X, 0, X, ps_shape_diamond, ps_distr_linear); part_emitter_stream(ps, em, pt, 1)",
     "part_particles_count(ps) > 0", "1", "part_emitter_stream(ps, em, pt, 0); part_particles_clear(ps)"},
    {"system_depth", "part_system_depth(ps, X); part_particles_create(ps, 10, 10, pt, 1)", "part_particles_count(ps)",
     "1", "part_particles_clear(ps); part_system_depth(ps, 0)"},
    {"effect", "effect_create_above(ef_explosion, X, X, 1, c_red); effect_create_below(ef_rain, X, X, 1, c_red)",
     "part_particles_count(2) > 0", "1", "effect_clear()"},
};

// Each particle row stores its number and then makes particles, so the next frame steps and draws
// them with it. The read is the particle count.
TEST(StoredNumbersEndToEnd, ParticlesSteppedAndDrawn)
{
    Stage s;
    // The particle set-up runs after spr exists, so the sprite particle type pts can use it.
    MakeStage(s, kParticleSetUp, kParticlePlaces);
    RunStage(s, kParticlePlaces);
}

// ---- paths and time lines -------------------------------------------------------------------------

const char* const kPathSetUp =
    "pa = path_add(); path_add_point(pa, 10, 10, 100); path_add_point(pa, 60, 60, 100);\n"
    "pb = path_add();\n"
    "tl = timeline_add(); timeline_moment_add_script(tl, 1, scr_moment);\n";

// An instance follows the path (or runs the time line) through the frame.
const std::vector<Place> kPathPlaces = {
    {"point_position",
     "path_clear_points(pb); path_add_point(pb, X, X, 100); path_add_point(pb, 50, 50, 100); "
     "with (instance_create(0, 0, obj_subject)) path_start(other.pb, 2, 0, true)",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"point_smooth_closed",
     "path_clear_points(pb); path_set_kind(pb, 1); path_set_closed(pb, true); path_add_point(pb, 0, 0, 100); "
     "path_add_point(pb, X, 50, 100); path_add_point(pb, 50, -X, 100); "
     "with (instance_create(0, 0, obj_subject)) path_start(other.pb, 3, 1, true)",
     "instance_number(obj_subject)", "1",
     "with (obj_subject) instance_destroy(); path_set_kind(pb, 0); path_set_closed(pb, false)"},
    {"point_speed",
     "path_clear_points(pb); path_add_point(pb, 0, 0, X); path_add_point(pb, 50, 50, 100); "
     "with (instance_create(0, 0, obj_subject)) path_start(other.pb, 2, 0, true)",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"start_speed", "with (instance_create(0, 0, obj_subject)) path_start(other.pa, X, 2, false)",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"position", "with (instance_create(0, 0, obj_subject)) { path_start(other.pa, 1, 0, true); path_position = X; }",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"speed", "with (instance_create(0, 0, obj_subject)) { path_start(other.pa, 1, 0, true); path_speed = X; }",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"scale_orientation",
     "with (instance_create(0, 0, obj_subject)) { path_start(other.pa, 1, 0, false); path_scale = X; "
     "path_orientation = X; }",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"shifted", "path_assign(pb, pa); path_shift(pb, X, X); path_rescale(pb, X, X); path_rotate(pb, X); "
     "with (instance_create(0, 0, obj_subject)) path_start(other.pb, 1, 0, true)",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"timeline_moment",
     "timeline_moment_add_script(tl, X, scr_moment); "
     "with (instance_create(0, 0, obj_subject)) { timeline_index = other.tl; timeline_running = true; }",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy(); timeline_moment_clear(tl, X)"},
    {"timeline_position",
     "with (instance_create(0, 0, obj_subject)) { timeline_index = other.tl; timeline_running = true; "
     "timeline_position = X; }",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"timeline_speed",
     "with (instance_create(0, 0, obj_subject)) { timeline_index = other.tl; timeline_running = true; "
     "timeline_loop = true; timeline_speed = X; }",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
};

// Time line rows add moments that run scr_moment, and path rows start instances of obj_subject on
// the paths.
TEST(StoredNumbersEndToEnd, PathsFollowedAndTimeLinesRun)
{
    Stage s;
    // Made before MakeStage, because the create event's timeline_moment_add_script names
    // scr_moment.
    s.b.Script("scr_moment", "moments = 1;");
    MakeStage(s, kPathSetUp, kPathPlaces);
    RunStage(s, kPathPlaces);
}

// ---- views, instances, tiles, backgrounds and fonts ---------------------------------------------------

const char* const kSceneSetUp = "fnt = font_add_sprite(spr, 32, true, 1);\n";

// The frame draws the room through the views, moves the instances and
// tests their collisions.
const std::vector<Place> kScenePlaces = {
    {"view_rectangle", "view_visible[1] = true; view_xview[1] = X; view_yview[1] = X",
     "view_visible[1]", "1", "view_xview[1] = 0; view_yview[1] = 0; view_visible[1] = false"},
    {"view_size", "view_visible[1] = true; view_wview[1] = X; view_hview[1] = -X",
     "view_visible[1]", "1", "view_wview[1] = 100; view_hview[1] = 100; view_visible[1] = false"},
    {"view_angle", "view_visible[1] = true; view_angle[1] = X", "view_visible[1]", "1",
     "view_angle[1] = 0; view_visible[1] = false"},
    {"view_port", "view_visible[1] = true; view_xport[1] = X; view_wport[1] = X", "view_visible[1]", "1",
     "view_xport[1] = 0; view_wport[1] = 100; view_visible[1] = false"},
    {"view_follows", "view_visible[1] = true; view_object[1] = instance_create(X, -X, obj_subject)",
     "view_visible[1]", "1",
     "view_object[1] = -1; view_xview[1] = 0; view_yview[1] = 0; view_visible[1] = false; "
     "with (obj_subject) instance_destroy()"},
    {"view_follows_borders",
     "view_visible[1] = true; view_hborder[1] = 10; view_vborder[1] = 10; view_hspeed[1] = X; view_vspeed[1] = 5; "
     "view_object[1] = instance_create(X, X, obj_subject)",
     "view_visible[1]", "1",
     "view_object[1] = -1; view_xview[1] = 0; view_yview[1] = 0; view_visible[1] = false; "
     "view_hspeed[1] = -1; view_vspeed[1] = -1; with (obj_subject) instance_destroy()"},
    {"instance_position",
     "a = instance_create(50, 50, obj_subject); a.sprite_index = spr; "
     "b = instance_create(50, 50, obj_subject); b.sprite_index = spr; b.x = X; b.y = X",
     "instance_number(obj_subject)", "2", "with (obj_subject) instance_destroy()"},
    {"instance_motion",
     "a = instance_create(50, 50, obj_subject); a.sprite_index = spr; "
     "b = instance_create(50, 50, obj_subject); b.sprite_index = spr; b.speed = X; b.direction = X; "
     "b.gravity = X; b.friction = X",
     "instance_number(obj_subject)", "2", "with (obj_subject) instance_destroy()"},
    {"instance_image",
     "a = instance_create(50, 50, obj_subject); a.sprite_index = spr; a.image_index = X; a.image_speed = X; "
     "a.image_angle = X; a.image_alpha = X",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"instance_scale",
     "a = instance_create(50, 50, obj_subject); a.sprite_index = spr; a.image_xscale = X; a.image_yscale = X; "
     "b = instance_create(50, 50, obj_subject); b.sprite_index = spr",
     "instance_number(obj_subject)", "2", "with (obj_subject) instance_destroy()"},
    {"instance_depth", "a = instance_create(50, 50, obj_subject); a.sprite_index = spr; a.depth = X",
     "instance_number(obj_subject)", "1", "with (obj_subject) instance_destroy()"},
    {"tile_position", "t = tile_add(bg, 0, 0, 8, 8, X, X, 100)", "tile_exists(t)", "1", "tile_delete(t)"},
    {"tile_region", "t = tile_add(bg, X, X, X, X, 10, 10, 100)", "tile_exists(t)", "1", "tile_delete(t)"},
    {"tile_scale", "t = tile_add(bg, 0, 0, 8, 8, 10, 10, 100); tile_set_scale(t, X, X); tile_set_alpha(t, X)",
     "tile_exists(t)", "1", "tile_delete(t)"},
    {"tile_depth", "t = tile_add(bg, 0, 0, 8, 8, 10, 10, X)", "tile_exists(t)", "1", "tile_delete(t)"},
    {"background_position",
     "background_index[0] = bg; background_visible[0] = true; background_htiled[0] = true; "
     "background_vtiled[0] = true; background_x[0] = X; background_y[0] = X",
     "background_visible[0]", "1", "background_visible[0] = false; background_x[0] = 0; background_y[0] = 0"},
    {"background_scale",
     "background_index[0] = bg; background_visible[0] = true; background_htiled[0] = true; "
     "background_vtiled[0] = true; background_xscale[0] = X; background_yscale[0] = X",
     "background_visible[0]", "1",
     "background_visible[0] = false; background_xscale[0] = 1; background_yscale[0] = 1"},
    {"background_speed",
     "background_index[0] = bg; background_visible[0] = true; background_htiled[0] = true; "
     "background_hspeed[0] = X; background_vspeed[0] = X; background_alpha[0] = X",
     "background_visible[0]", "1",
     "background_visible[0] = false; background_hspeed[0] = 0; background_vspeed[0] = 0; background_alpha[0] = 1; "
     "background_x[0] = 0; background_y[0] = 0"},
    {"text", "tx = X", "font_exists(fnt)", "1", ""},
};

// Draws what the text row stored, through the font and the drawing state.
const char* const kSceneDraw =
    "if (is_real(tx)) {\n"
    "  draw_set_font(fnt);\n"
    "  draw_text(tx, tx, \"ab\");\n"
    "  draw_text_ext_transformed(10, 10, \"ab\", tx, tx, tx, tx, tx);\n"
    "  draw_sprite_tiled_ext(spr, tx, tx, tx, tx, tx, c_white, 1);\n"
    "  draw_background_tiled_ext(bg, tx, tx, tx, tx, c_white, 1);\n"
    "  draw_set_font(-1);\n"
    "}\n";

// The views, instances, tiles and backgrounds are drawn and moved by the frame, and kSceneDraw
// draws text with the number stored in tx.
TEST(StoredNumbersEndToEnd, ViewsInstancesTilesAndBackgroundsDrawn)
{
    Stage s;
    // tx starts as a string, so is_real(tx) is false and kSceneDraw draws nothing until the text
    // rows store a number. The text row has no undo, so tx keeps each number through the following
    // frames.
    MakeStage(s, std::string(kSceneSetUp) + "tx = \"\";\n", kScenePlaces, kSceneDraw);
    RunStage(s, kScenePlaces);
}

// ---- vertices ---------------------------------------------------------------------------------

const char* const kVertexSetUp =
    "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour(); "
    "vertex_format_add_textcoord(); fmt = vertex_format_end();\n"
    "vb = vertex_create_buffer(); submit = false;\n"
    "mdl = d3d_model_create(); model = false;\n";

// A vertex written with the number, then the buffer submitted in the draw
// event.
std::string Triangle(const char* position, const char* colour, const char* texcoord)
{
    // Writes one triangle in the vertex format fmt. Only the first vertex gets the given parts;
    // the other two have fixed ones.
    std::string text = "vertex_begin(vb, fmt); ";
    // Exactly three vertices, which is the "3" the vertex rows expect from vertex_get_number.
    for (int i = 0; i < 3; ++i) {
        text += std::string("vertex_position(vb, ") + (i == 0 ? position : "10, 20") + "); ";
        text += std::string("vertex_colour(vb, ") + (i == 0 ? colour : "c_white, 1") + "); ";
        text += std::string("vertex_texcoord(vb, ") + (i == 0 ? texcoord : "0, 1") + "); ";
    }
    // Setting submit makes the draw event submit vb in the same step's frame; the rows' undo
    // clears it.
    return text + "vertex_end(vb); submit = true";
}

// Built during static initialisation, before kVertexPlaces, which keeps pointers to their text
// through c_str(). These strings have to be defined first and must not change afterwards.
const std::string kTrianglePosition = Triangle("X, X", "c_white, 1", "0, 0");
// The colour row passes "X, X" as colour and alpha together.
const std::string kTriangleColour = Triangle("0, 0", "X, X", "0, 0");
const std::string kTriangleTexcoord = Triangle("0, 0", "c_white, 1", "X, X");

// The triangle rows each write three vertices, so the buffer count is "3". The model rows' read is
// just the flag the store set.
const std::vector<Place> kVertexPlaces = {
    {"vertex_position", kTrianglePosition.c_str(), "vertex_get_number(vb)", "3", "submit = false"},
    {"vertex_colour", kTriangleColour.c_str(), "vertex_get_number(vb)", "3", "submit = false"},
    {"vertex_texcoord", kTriangleTexcoord.c_str(), "vertex_get_number(vb)", "3", "submit = false"},
    // a model's commands are kept as reals and read when it is drawn
    {"model_kind",
     "d3d_model_clear(mdl); d3d_model_primitive_begin(mdl, X); d3d_model_vertex(mdl, 0, 0, 0); "
     "d3d_model_vertex(mdl, 10, 0, 0); d3d_model_vertex(mdl, 0, 10, 0); d3d_model_primitive_end(mdl); model = true",
     "model", "1", "model = false"},
    {"model_vertex",
     "d3d_model_clear(mdl); d3d_model_primitive_begin(mdl, pr_trianglelist); d3d_model_vertex_colour(mdl, X, X, X, "
     "X, X); d3d_model_vertex_texture(mdl, 10, 0, 0, X, X); d3d_model_vertex(mdl, 0, 10, 0); "
     "d3d_model_primitive_end(mdl); d3d_model_block(mdl, X, X, X, 1, 1, 1, X, X); "
     "d3d_model_ellipsoid(mdl, 0, 0, 0, 8, 8, 8, 1, 1, X); model = true",
     "model", "1", "model = false"},
};

// Each vertex row writes vb in the step, and the draw event submits it. The model rows build mdl,
// and the same draw event draws it.
TEST(StoredNumbersEndToEnd, VerticesWrittenThenSubmitted)
{
    // A stage with a draw event that uses the submit and model flags the rows set.
    Stage s;
    MakeStage(s, kVertexSetUp, kVertexPlaces,
              "if (submit) { vertex_submit(vb, pr_trianglelist, -1); "
              "vertex_submit(vb, pr_trianglelist, sprite_get_texture(spr, 0)); }\n"
              "if (model) d3d_model_draw(mdl, 0, 0, 0, -1);\n");
    // Checks each row's read, the vertex count or the model flag, after the frame that submitted
    // or drew what it stored.
    RunStage(s, kVertexPlaces);
}

// ---- physics ----------------------------------------------------------------------------------

// Every physics particle goes.
#define PARTICLES_GONE "for (i = physics_particle_count() - 1; i >= 0; i -= 1) physics_particle_delete(i)"

// A body bound in the subject's create event; the world steps it.
const std::vector<Place> kPhysicsPlaces = {
    {"body_position", "a = instance_create(50, 50, obj_body); a.phy_position_x = X; a.phy_position_y = X",
     "instance_number(obj_body)", "1", "with (obj_body) instance_destroy()"},
    {"body_speed", "a = instance_create(50, 50, obj_body); a.phy_speed_x = X; a.phy_speed_y = X",
     "instance_number(obj_body)", "1", "with (obj_body) instance_destroy()"},
    {"body_velocity", "a = instance_create(50, 50, obj_body); a.phy_linear_velocity_x = X; "
     "a.phy_angular_velocity = X",
     "instance_number(obj_body)", "1", "with (obj_body) instance_destroy()"},
    {"body_angle", "a = instance_create(50, 50, obj_body); a.phy_rotation = X", "instance_number(obj_body)", "1",
     "with (obj_body) instance_destroy()"},
    {"body_damping", "a = instance_create(50, 50, obj_body); a.phy_linear_damping = X; a.phy_angular_damping = X",
     "instance_number(obj_body)", "1", "with (obj_body) instance_destroy()"},
    {"body_force",
     "a = instance_create(50, 50, obj_body); with (a) { physics_apply_force(X, X, X, X); "
     "physics_apply_impulse(x, y, X, X); physics_apply_torque(X); }",
     "instance_number(obj_body)", "1", "with (obj_body) instance_destroy()"},
    {"world", "physics_world_gravity(X, X); a = instance_create(50, 50, obj_body)", "instance_number(obj_body)", "1",
     "with (obj_body) instance_destroy(); physics_world_gravity(0, 10)"},
    {"particle",
     "physics_particle_create(phy_particle_flag_water, X, X, X, X, c_white, 1, 0); "
     "physics_particle_create(phy_particle_flag_spring, 50, 50, 0, 0, c_white, 1, 0)",
     "physics_particle_count() >= 0", "1", PARTICLES_GONE},
    {"particle_group",
     "physics_particle_group_begin(phy_particle_flag_elastic, 0, X, X, X, X, X, X, c_white, 1, X, 0); "
     "physics_particle_group_box(8, 8, 0); pg = physics_particle_group_end()",
     "physics_particle_count() >= 0", "1", PARTICLES_GONE},
    {"particle_gravity",
     "physics_particle_create(phy_particle_flag_water, 50, 50, 0, 0, c_white, 1, 0); physics_world_gravity(X, X)",
     "physics_particle_count() >= 0", "1", PARTICLES_GONE "; physics_world_gravity(0, 10)"},
    {"particle_settings",
     "physics_particle_create(phy_particle_flag_water, 50, 50, 0, 0, c_white, 1, 0); physics_particle_set_radius(X); "
     "physics_particle_set_density(X); physics_particle_set_damping(X); physics_particle_set_gravity_scale(X)",
     "physics_particle_count() >= 0", "1",
     PARTICLES_GONE "; physics_particle_set_radius(4); physics_particle_set_density(1); "
                    "physics_particle_set_damping(0); physics_particle_set_gravity_scale(1)"},
};

// Bodies are bound when obj_body instances are created, and the room's physics world steps them
// with the stored numbers.
TEST(StoredNumbersEndToEnd, PhysicsBodiesStepped)
{
    Stage s;
    // Made before MakeStage. Its create event gives each instance a circle fixture of radius 8 and
    // density 1, binds it to the instance, and then deletes the fixture.
    const int32_t body = s.b.Object("obj_body");
    s.b.On(body, EVENT_CREATE, 0,
           "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 8); physics_fixture_set_density(f, 1); "
           "physics_fixture_bind(f, id); physics_fixture_delete(f);\n");
    // Sets the particle radius to 4 at the start, the same value the particle_settings undo puts
    // back, so every row starts from the same setting.
    MakeStage(s, "physics_particle_set_radius(4);\n", kPhysicsPlaces);
    // Taken after MakeStage, which sets s.room.
    fwpack::Room& r = s.b.game.rooms[(size_t)s.room];
    r.physics = true;
    r.pixelsToMetres = 0.1f;
    // Matches the undo of the world rows, physics_world_gravity(0, 10), so those rows leave the
    // gravity as it was at the start.
    r.gravityY = 10;
    RunStage(s, kPhysicsPlaces);
}

// ---- skeletons ---------------------------------------------------------------------------------

// A skeleton instance is posed where it stands when it is drawn and when
// its collisions are tested, beside an instance of an ordinary sprite.
const std::vector<Place> kSkeletonPlaces = {
    {"skeleton_position",
     "a = instance_create(50, 50, obj_man); a.x = X; a.y = X; b = instance_create(50, 50, obj_subject); "
     "b.sprite_index = spr; hit = collision_ellipse(0, 0, 100, 100, obj_man, true, false)",
     "instance_number(obj_man)", "1", "with (obj_man) instance_destroy(); with (obj_subject) instance_destroy()"},
    {"skeleton_scale",
     "a = instance_create(50, 50, obj_man); a.image_xscale = X; a.image_yscale = X; a.image_angle = X; "
     "b = instance_create(50, 50, obj_subject); b.sprite_index = spr; "
     "hit = collision_ellipse(0, 0, 100, 100, obj_man, true, false)",
     "instance_number(obj_man)", "1", "with (obj_man) instance_destroy(); with (obj_subject) instance_destroy()"},
    {"skeleton_image", "a = instance_create(50, 50, obj_man); a.image_index = X; a.image_speed = X",
     "instance_number(obj_man)", "1", "with (obj_man) instance_destroy()"},
};

// obj_man uses a skeleton sprite. Its instances are drawn and tested for collisions with
// obj_subject instances.
TEST(StoredNumbersEndToEnd, SkeletonsPosedDrawnAndTested)
{
    Stage s;
    // Adds the skeleton sprite through the shared test helper before obj_man is given it.
    const int32_t sprite = skel_test::AddSkeletonSprite(s.b, "spr_man", skel_test::kFigure);
    const int32_t man = s.b.Object("obj_man");
    // Sets the object's sprite directly in the game data, before the run.
    s.b.game.objects[(size_t)man].sprite = sprite;
    MakeStage(s, "", kSkeletonPlaces);
    // Added after MakeStage because it needs s.subject. The store's collision_ellipse and this
    // event both test the skeleton at the stored position.
    s.b.On(man, EVENT_COLLISION, s.subject, "touched = true;\n");
    RunStage(s, kSkeletonPlaces);
}

// ---- the window, the sound device, textures, buffers, files and sockets -----------------------------

const char* const kLibrarySetUp =
    "snd = 0;\n"
    "buf = buffer_create(16, buffer_grow, 1);\n"
    "fb = file_bin_open(\"numbers.bin\", 2); file_bin_write_byte(fb, 7); file_bin_close(fb);\n";

// Numbers passed on to the window, audio, surfaces, buffers, files, random seed, GUI layer and
// sockets. Most reads check only that the call gave back a real number or that the object still
// exists.
const std::vector<Place> kLibraryPlaces = {
    {"window_size", "window_set_size(X, X)", "window_get_width() > 0", "1", "window_set_size(200, 200)"},
    {"window_position", "window_set_position(X, X); window_set_rectangle(X, X, X, X)", "window_get_width() > 0", "1",
     "window_set_rectangle(0, 0, 200, 200)"},
    {"window_limits", "window_set_min_width(X); window_set_max_width(X); window_set_min_height(X); "
     "window_set_max_height(X)",
     "window_get_width() > 0", "1",
     "window_set_min_width(-1); window_set_max_width(-1); window_set_min_height(-1); window_set_max_height(-1)"},
    {"sound_gain_pitch", "v = audio_play_sound(snd, 0, true); audio_sound_gain(v, X, 0); audio_sound_pitch(v, X)",
     "audio_is_playing(v)", "1", "audio_stop_all()"},
    {"sound_fade", "v = audio_play_sound(snd, 0, true); audio_sound_gain(v, 0.5, X); audio_master_gain(X)",
     "audio_is_playing(v)", "1", "audio_stop_all(); audio_master_gain(1)"},
    {"sound_position",
     "v = audio_play_sound_at(snd, X, X, X, X, X, X, true, 0); audio_listener_position(X, X, X); "
     "audio_sound_set_track_position(v, X)",
     "audio_is_playing(v)", "1", "audio_stop_all(); audio_listener_position(0, 0, 0)"},
    {"surface_size", "su = surface_create(X, X); su2 = surface_create(X, 8)", "is_real(su)", "1",
     "if (surface_exists(su)) surface_free(su); if (surface_exists(su2)) surface_free(su2)"},
    {"buffer_seek", "buffer_seek(buf, buffer_seek_start, X); buffer_write(buf, buffer_u8, 1)",
     "buffer_get_size(buf) >= 16", "1", "buffer_seek(buf, buffer_seek_start, 0)"},
    {"buffer_size", "bx = buffer_create(X, buffer_grow, 1)", "is_real(bx)", "1", "if (bx >= 0) buffer_delete(bx)"},
    {"file_seek", "fb = file_bin_open(\"numbers.bin\", 0); file_bin_seek(fb, X); fv = file_bin_read_byte(fb); "
     "file_bin_close(fb)",
     "file_exists(\"numbers.bin\")", "1", ""},
    {"random_seed", "random_set_seed(X)", "random(1) < 1", "1", "random_set_seed(1)"},
    // kept by an emitter or the listener, read when a sound plays
    {"sound_emitter",
     "em = audio_emitter_create(); audio_emitter_position(em, X, X, X); audio_emitter_velocity(em, X, X, X); "
     "audio_emitter_gain(em, X); audio_emitter_pitch(em, X); audio_emitter_falloff(em, X, X, X); "
     "v = audio_play_sound_on(em, snd, true, 0)",
     "audio_emitter_exists(em)", "1", "audio_stop_all(); audio_emitter_free(em)"},
    {"sound_listener",
     "audio_listener_orientation(X, X, X, X, X, X); audio_listener_velocity(X, X, X); v = audio_play_sound(snd, 0, true)",
     "is_real(v)", "1", "audio_stop_all(); audio_listener_orientation(0, 0, 1, 0, -1, 0); audio_listener_velocity(0, 0, 0)"},
    // kept by the GUI layer, read when it is drawn
    {"gui_size", "display_set_gui_size(X, X)", "is_real(display_get_gui_width())", "1", "display_set_gui_size(-1, -1)"},
    {"gui_maximise", "display_set_gui_maximise(X, X)", "is_real(display_get_gui_width())", "1",
     "display_set_gui_size(-1, -1)"},
    // kept by a socket, read when it connects
    {"socket_timeout",
     "c = network_create_socket(network_socket_tcp); network_set_timeout(c, X, X); "
     "cr = network_connect(c, \"127.0.0.1\", 1)",
     "is_real(cr)", "1", "network_destroy(c)"},
    {"socket_port", "c = network_create_socket(network_socket_tcp); cr = network_connect(c, \"127.0.0.1\", X)",
     "is_real(cr)", "1", "network_destroy(c)"},
    {"server_port", "sv = network_create_server(network_socket_tcp, X, 2)", "is_real(sv)", "1",
     "if (sv >= 0) network_destroy(sv)"},
};

// Runs the library rows with a GUI draw event and a looping sound that the set-up's snd can play.
TEST(StoredNumbersEndToEnd, NumbersReachingTheLibraries)
{
    Stage s;
    MakeStage(s, kLibrarySetUp, kLibraryPlaces);
    // Draws on the GUI layer in each frame, so the GUI size rows are used when it is drawn.
    s.b.On(s.driver, EVENT_DRAW, ev_gui, "draw_rectangle(0, 0, 10, 10, false);\n");
    // A looping tone on the sound engine of the audio_ built-ins, played
    // into OpenAL's null device.
    fwpack::Sound tone;
    tone.name = "snd_tone";
    tone.audio = 0;
    s.b.game.sounds.push_back(tone);
    fwpack::AudioEntry wave;
    // The wave bytes of the tone, added as an audio entry of the game.
    wave.bytes = fwpack::MakeToneWav(11025, 1.0, 330.0, 0.3);
    s.b.game.audio.push_back(wave);
    s.b.game.options->flags |= 0x4;
    // Set before the run starts, with 1 so that any value already in the environment is replaced.
    setenv("ALSOFT_DRIVERS", "null", 1);
    RunStage(s, kLibraryPlaces);
}

} // namespace
