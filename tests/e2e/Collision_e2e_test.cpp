// Instances with sprites from the data file, end to end: collision events
// for both instances of a pair, the solid back-off around them, the place
// and collision queries against precise and rectangle masks (plain, scaled
// and turned instances), the box and sprite variables, the animation-end
// event, and a malformed sprite chunk ending the start-up.
#include "GameBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace e2e;


// Adds the room the other rooms jump to with room_goto(rm_end); its creation code prints the
// "done" line that closes each list of expected lines below.
int32_t EndRoom(GameBuilder& b) { return b.Room("rm_end", "show_debug_message(\"done\");"); }

// A sprite of the rows' size whose precise mask is the rows ('#' solid),
// its box the whole frame, one frame per page entry (no texture behind them).
fwpack::Sprite MaskSprite(const std::string& name, const std::vector<std::string>& rows)
{
    fwpack::Sprite s;
    s.name = name;
    // The width is read from the first row, so rows must not be empty and every row is taken to be
    // as long as the first.
    s.width = (int32_t)rows[0].size();
    s.height = (int32_t)rows.size();
    // Box edges are inclusive pixel indices: four rows of four give a box of (0, 0)-(3, 3).
    s.bboxRight = s.width - 1;
    s.bboxBottom = s.height - 1;
    s.maskKind = fwpack::MaskKind::Precise;
    // A single mask is stored, whatever count of frames AddSprite later gives the sprite.
    s.masks = {rows};
    return s;
}

// A sprite collided with by its box only: a rectangle mask, not precise.
fwpack::Sprite BoxSprite(const std::string& name, int32_t width, int32_t height)
{
    fwpack::Sprite s;
    s.name = name;
    s.width = width;
    s.height = height;
    s.bboxRight = width - 1;
    s.bboxBottom = height - 1;
    // No masks are filled in, so collisions see only the box (0, 0)-(width - 1, height - 1), and
    // any gap inside it counts as solid.
    s.precise = false;
    s.maskKind = fwpack::MaskKind::Rectangle;
    return s;
}

// Gives each frame its own texture page entry sized from the sprite and records that entry's index
// in the frame list. It returns the sprite's index in game.sprites, which the game sees as its
// sprite_index: HeroSprite, the only sprite in its rows, prints sprite_index 0. With frames = 0 no
// entries are added and the sprite has no images.
int32_t AddSprite(GameBuilder& b, fwpack::Sprite s, int32_t frames = 1)
{
    for (int32_t i = 0; i < frames; ++i) {
        fwpack::TexturePage page;
        int16_t w = (int16_t)s.width, h = (int16_t)s.height;
        int16_t fields[10] = {0, 0, w, h, 0, 0, w, h, w, h};
        std::memcpy(page.fields, fields, sizeof fields);
        b.game.texturePages.push_back(page);
        // The frame refers to the entry just pushed, the last one in texturePages.
        s.frames.push_back((int32_t)b.game.texturePages.size() - 1);
    }
    // The sprite is taken by value, so the frames are added to this copy, which is the one stored.
    b.game.sprites.push_back(s);
    return (int32_t)b.game.sprites.size() - 1;
}

// Returns the object index from b.Object after giving the object its sprite and, when asked, the
// solid flag that the back-off cases rely on.
int32_t SpriteObject(GameBuilder& b, const std::string& name, int32_t sprite, bool solid = false)
{
    int32_t o = b.Object(name);
    b.game.objects[(size_t)o].sprite = sprite;
    b.game.objects[(size_t)o].solid = solid;
    return o;
}

// Pixels where x == y; kAnti holds those where x + y == 3. At the same position the two share no
// pixel, although their boxes coincide.
const std::vector<std::string> kDiagonal = {"#...", ".#..", "..#.", "...#"};
const std::vector<std::string> kAnti = {"...#", "..#.", ".#..", "#..."};
// An 8 x 8 square with a 4 x 4 hole at columns and rows 2..5; placed at (100, 100) the hole covers
// 102..105 on both axes.
const std::vector<std::string> kRing = {"########", "########", "##....##", "##....##",
                                        "##....##", "##....##", "########", "########"};

// ---------------------------------------------------------------------------
// The collision phase.

const GameCase kCollisionEvents[] = {
    {"BothInstancesGetTheirEventAPairAtATime",
     [](GameBuilder& b) {
         int32_t spr = AddSprite(b, BoxSprite("spr_box", 16, 16));
         int32_t a = SpriteObject(b, "obj_a", spr), c = SpriteObject(b, "obj_b", spr);
         // other.id prints the partner's id. Placed instances are numbered from 100001 in Place
         // order, so a is 100001 and the two obj_b instances are 100002 and 100003. Only 100002 is
         // reported, since 16..31 does not overlap 0..15.
         b.On(a, EVENT_COLLISION, c, R"(show_debug_message("a meets " + string(other.id));)");
         b.On(c, EVENT_COLLISION, a, R"(show_debug_message("b meets " + string(other.id));)");
         // Ending the room after the first step makes each collision event print exactly once.
         b.On(a, EVENT_STEP, ev_step_end, "room_goto(rm_end);");
         int32_t r = b.Room("rm", std::nullopt);
         b.Place(r, a, 0, 0);
         b.Place(r, c, 15, 15);  // one pixel of overlap at the corner
         b.Place(r, c, 16, 0);   // touching the edge only
         EndRoom(b);
     },
     {"a meets 100002", "b meets 100001", "done"}},
    {"DisjointMasksInOverlappingBoxesMeetOnlyWhenPixelsAreShared",
     [](GameBuilder& b) {
         int32_t diag = AddSprite(b, MaskSprite("spr_diag", kDiagonal));
         int32_t anti = AddSprite(b, MaskSprite("spr_anti", kAnti));
         int32_t a = SpriteObject(b, "obj_a", diag), c = SpriteObject(b, "obj_b", anti);
         // global.t counts steps, so the end step can tell them apart.
         b.On(a, EVENT_CREATE, 0, "global.t = 0;");
         // Moved by one pixel in the second step: x - y = 1 meets x + y = 3 at (2, 1).
         b.On(a, EVENT_STEP, ev_step_normal, "global.t += 1; if (global.t == 2) x = 1;");
         b.On(a, EVENT_COLLISION, c, R"(show_debug_message("hit " + string(x));)");
         // Step 1 prints "end 0" with no hit. From step 2 on, x is 1 and the hit is printed before
         // the end step's line, so the collision phase runs between the normal step and the end
         // step.
         b.On(a, EVENT_STEP, ev_step_end, R"(show_debug_message("end " + string(x)); if (global.t == 3) room_goto(rm_end);)");
         int32_t r = b.Room("rm", std::nullopt);
         b.Place(r, a, 0, 0);
         b.Place(r, c, 0, 0);
         EndRoom(b);
     },
     {"end 0", "hit 1", "end 1", "hit 1", "end 1", "done"}},
    {"ASolidPairGoesBackBeforeTheEventsAndStaysBack",
     [](GameBuilder& b) {
         int32_t spr = AddSprite(b, BoxSprite("spr_box", 16, 16));
         int32_t a = SpriteObject(b, "obj_a", spr), w = SpriteObject(b, "obj_wall", spr, true);
         b.On(a, EVENT_CREATE, 0, "hspeed = 4; global.t = 0;");
         b.On(w, EVENT_CREATE, 0, "hspeed = -4;");
         // xprevious is printed alongside x to show that x was set back to where the step began
         // before the event ran.
         b.On(a, EVENT_COLLISION, w,
              R"(show_debug_message("hit " + string(x) + " " + string(other.x) + " " + string(xprevious));)");
         b.On(a, EVENT_STEP, ev_step_end, R"(
             global.t += 1;
             show_debug_message("end " + string(x) + " " + string(obj_wall.x));
             if (global.t == 3) room_goto(rm_end);)");
         int32_t r = b.Room("rm", std::nullopt);
         b.Place(r, a, 0, 0);
         // At 28 the wall leaves a gap after the first step: a covers 4..19 and the wall 24..39.
         b.Place(r, w, 28, 0);
         EndRoom(b);
     },
     // Step 2 moves them to 8 and 20 (overlapping): both go back to 4 and
     // 24 before the event; moving again would overlap, so they stay back.
     {"end 4 24", "hit 4 24 4", "end 4 24", "hit 4 24 4", "end 4 24", "done"}},
    {"ASolidOtherMovedAwayInTheEventLetsTheInstanceMoveOn",
     [](GameBuilder& b) {
         int32_t spr = AddSprite(b, BoxSprite("spr_box", 16, 16));
         int32_t a = SpriteObject(b, "obj_a", spr), w = SpriteObject(b, "obj_wall", spr, true);
         b.On(a, EVENT_CREATE, 0, "hspeed = 4; global.t = 0;");
         // Once the event moves the wall away, the instance takes its move after all: the end step
         // of step 2 sees 8 rather than the 4 it was set back to.
         b.On(a, EVENT_COLLISION, w, R"(show_debug_message("hit " + string(x)); other.x = 100;)");
         b.On(a, EVENT_STEP, ev_step_end, R"(
             global.t += 1;
             show_debug_message("end " + string(x) + " " + string(obj_wall.x));
             if (global.t == 2) room_goto(rm_end);)");
         int32_t r = b.Room("rm", std::nullopt);
         b.Place(r, a, 0, 0);
         // After step 1, a covers 4..19 and the wall 20..35, so they first meet in step 2, when a
         // moves to 8.
         b.Place(r, w, 20, 0);
         EndRoom(b);
     },
     {"end 4 20", "hit 4", "end 8 100", "done"}},
    {"WithoutASolidNobodyIsMovedBack",
     [](GameBuilder& b) {
         int32_t spr = AddSprite(b, BoxSprite("spr_box", 16, 16));
         int32_t a = SpriteObject(b, "obj_a", spr), c = SpriteObject(b, "obj_b", spr);
         b.On(a, EVENT_CREATE, 0, "hspeed = 4;");
         b.On(a, EVENT_COLLISION, c, R"(show_debug_message("hit " + string(x));)");
         // Step 1 leaves a at 4..19 against c at 20, with no hit. Steps 2 and 3 overlap at 8 and
         // 12, and neither instance is set back; at 12 the room ends.
         b.On(a, EVENT_STEP, ev_step_end, R"(if (x >= 12) room_goto(rm_end);)");
         int32_t r = b.Room("rm", std::nullopt);
         b.Place(r, a, 0, 0);
         b.Place(r, c, 20, 0);
         EndRoom(b);
     },
     {"hit 8", "hit 12", "done"}},
};

class CollisionEvents : public ::testing::TestWithParam<GameCase> {};
// Each row's lambda builds the game, and RunCase runs it and checks the printed lines against the
// row's list.
TEST_P(CollisionEvents, Run) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Sprites, CollisionEvents, ::testing::ValuesIn(kCollisionEvents), CaseName);

// ---------------------------------------------------------------------------
// Queries against precise and rectangle masks, with the probe a 2 x 2 dot.

void QueryWorld(GameBuilder& b, const std::string& code)
{
    int32_t ring = AddSprite(b, MaskSprite("spr_ring", kRing));
    // Same size as the ring but with a rectangle mask, so at (200, 100) its hole counts as solid.
    fwpack::Sprite boxed = BoxSprite("spr_ring_box", 8, 8);
    int32_t ringBox = AddSprite(b, boxed);
    // The 2 x 2 probe: a query at (x, y) covers x..x+1 and y..y+1.
    int32_t dot = AddSprite(b, MaskSprite("spr_dot", {"##", "##"}));
    int32_t bar = AddSprite(b, MaskSprite("spr_bar", {"########", "########"}));
    int32_t oRing = SpriteObject(b, "obj_ring", ring);
    int32_t oBox = SpriteObject(b, "obj_boxring", ringBox);
    int32_t oProbe = SpriteObject(b, "obj_probe", dot);
    int32_t oBar = SpriteObject(b, "obj_bar", bar);
    int32_t oWide = SpriteObject(b, "obj_wide", ring);
    // The room code runs inside with (obj_probe), so the queries, x and y are the probe's.
    int32_t r = b.Room("rm", "with (obj_probe) {" + code + "}");
    b.Place(r, oProbe, 0, 0);                           // 100001
    b.Place(r, oRing, 100, 100);                        // 100002
    b.Place(r, oBox, 200, 100);                         // 100003
    b.Place(r, oWide, 300, 100).xscale = 2;             // 100004: 16 wide, hole at 304..311
    b.Place(r, oBar, 400, 100).angle = 90;              // 100005: turned up, 400..401 x 92..99
}

const GameCase kQueries[] = {
    {"PlaceMeetingPreciseAndRectangle",
     [](GameBuilder& b) {
         // The dot at 103..104 lies inside the hole 102..105, giving 0. At 101..102 it touches
         // column 101 of the ring's wall, giving 1. The same spot on the rectangle-masked copy
         // gives 1. At 108..109 it is past the ring's right edge 107, giving 0. At 107..108 it
         // touches that edge, giving 1.
         QueryWorld(b, R"(
             show_debug_message(string(place_meeting(103, 103, obj_ring)));
             show_debug_message(string(place_meeting(101, 103, obj_ring)));
             show_debug_message(string(place_meeting(203, 103, obj_boxring)));
             show_debug_message(string(place_meeting(108, 103, obj_ring)));
             show_debug_message(string(place_meeting(107, 103, obj_ring)));)");
     },
     {"0", "1", "1", "0", "1"}},
    {"InstancePlace",
     [](GameBuilder& b) {
         // instance_place prints -4 when nothing is met and the met instance's id otherwise; the
         // last line shows that the probe was never moved by the queries.
         QueryWorld(b, R"(
             show_debug_message(string(instance_place(103, 103, obj_ring)));
             show_debug_message(string(instance_place(101, 103, obj_ring)));
             show_debug_message(string(instance_place(203, 103, all)));
             show_debug_message(string(x) + " " + string(y));)");
     },
     {"-4", "100002", "100003", "0 0"}},
    {"CollisionShapesPreciseAndNot",
     [](GameBuilder& b) {
         QueryWorld(b, R"(
             show_debug_message(string(collision_rectangle(102, 102, 105, 105, obj_ring, true, false)));
             show_debug_message(string(collision_rectangle(102, 102, 105, 105, obj_ring, false, false)));
             show_debug_message(string(collision_rectangle(202, 102, 205, 105, obj_boxring, true, false)));
             show_debug_message(string(collision_point(103, 103, obj_ring, true, false)));
             show_debug_message(string(collision_point(103, 103, obj_ring, false, false)));
             show_debug_message(string(collision_point(100, 107, obj_ring, true, false)));
             show_debug_message(string(collision_line(102, 103, 105, 103, obj_ring, true, false)));
             show_debug_message(string(collision_line(96, 103, 107, 103, obj_ring, true, false)));
             show_debug_message(string(collision_circle(104, 104, 1, obj_ring, true, false)));
             show_debug_message(string(collision_circle(104, 104, 3, obj_ring, true, false)));)");
     },
     {"-4", "100002", "100003", "-4", "100002", "100002", "-4", "100002", "-4", "100002"}},
    {"ScaledAndTurnedInstances",
     [](GameBuilder& b) {
         // With xscale 2 each mask column is two pixels wide, so columns 0..1 cover 300..303 and
         // the hole 304..311. A probe at 303 meets the wall, and one at 305 is in the hole. The
         // turned bar covers 400..401 x 92..99, so (404, 100) misses it and (400, 95) meets it.
         // The wide ring's box is 300..315, and sprite_width is 8 * 2 = 16.
         QueryWorld(b, R"(
             show_debug_message(string(place_meeting(305, 103, obj_wide)));
             show_debug_message(string(place_meeting(303, 103, obj_wide)));
             show_debug_message(string(collision_point(303, 103, obj_wide, true, false)));
             show_debug_message(string(collision_point(305, 103, obj_wide, true, false)));
             show_debug_message(string(place_meeting(404, 100, obj_bar)));
             show_debug_message(string(place_meeting(400, 95, obj_bar)));
             with (obj_bar) show_debug_message(string(bbox_left) + " " + string(bbox_top) + " " +
                                               string(bbox_right) + " " + string(bbox_bottom));
             with (obj_wide) show_debug_message(string(bbox_left) + " " + string(bbox_right) + " " +
                                                string(sprite_width));)");
     },
     {"0", "1", "100004", "-4", "0", "1", "400 92 401 99", "300 315 16"}},
};

class CollisionQueries : public ::testing::TestWithParam<GameCase> {};
// The same runner as the collision-phase rows, over the query rows.
TEST_P(CollisionQueries, Run) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Sprites, CollisionQueries, ::testing::ValuesIn(kQueries), CaseName);

// ---------------------------------------------------------------------------
// The variables of the instance's sprite, and the animation-end event.

// A 16 x 24 sprite of three frames with its origin at the bottom middle and
// a box of (2, 4)-(13, 23).
int32_t HeroSprite(GameBuilder& b)
{
    fwpack::Sprite s = BoxSprite("spr_hero", 16, 24);
    s.xorigin = 8;
    s.yorigin = 24;
    s.bboxLeft = 2, s.bboxTop = 4, s.bboxRight = 13, s.bboxBottom = 23;
    // Three frames give image_number 3 and an animation of images 0..2.
    return AddSprite(b, s, 3);
}

const GameCase kSpriteVariables[] = {
    {"BoxAndSizeFollowScaleAndOrigin",
     [](GameBuilder& b) {
         // HeroSprite is the first sprite of the game, so sprite_index and spr_hero both print 0.
         int32_t hero = SpriteObject(b, "obj_hero", HeroSprite(b));
         int32_t r = b.Room("rm", R"(
             with (obj_hero) {
                 show_debug_message(string(sprite_index) + " " + string(spr_hero) + " " + string(image_number) + " " +
                                    string(sprite_width) + " " + string(sprite_height) + " " +
                                    string(sprite_xoffset) + " " + string(sprite_yoffset));
                 show_debug_message(string(bbox_left) + " " + string(bbox_top) + " " + string(bbox_right) + " " +
                                    string(bbox_bottom));
                 image_xscale = -1;
                 show_debug_message(string(bbox_left) + " " + string(bbox_right));
                 sprite_index = -1;
                 show_debug_message(string(bbox_left) + " " + string(bbox_top) + " " + string(image_number) +
                                    " " + string(sprite_width));
             })");
         // With xscale 2 at (50, 60): sprite_width is 32 and sprite_xoffset 16. bbox_left is 50 +
         // (2 - 8) * 2 = 38, and bbox_right is 50 + (14 - 8) * 2 - 1 = 61. bbox_top is 60 + 4 - 24
         // = 40, and bbox_bottom is 60 - 1 = 59. Mirrored with xscale -1, the box spans 44..55.
         // Without a sprite the box collapses to (50, 60), and the size and image count are 0.
         b.Place(r, hero, 50, 60).xscale = 2;
     },
     {"0 0 3 32 24 16 24", "38 40 61 59", "44 55", "50 60 0 0"}},
    {"AnimationEndsWhenTheImageWraps",
     [](GameBuilder& b) {
         int32_t hero = SpriteObject(b, "obj_hero", HeroSprite(b));
         b.On(hero, EVENT_CREATE, 0, "global.s = 0;");
         // Images 0, 1 and 2 are shown in steps 1 and 2. In step 3 the index passes the last
         // image, wraps to 0, and the event fires before that step's end step.
         b.On(hero, EVENT_OTHER, ev_animation_end, R"(show_debug_message("animation end " + string(image_index));)");
         b.On(hero, EVENT_STEP, ev_step_end, R"(
             global.s += 1;
             show_debug_message("step " + string(global.s) + " " + string(image_index));
             if (global.s == 4) room_goto(rm_end);)");
         int32_t r = b.Room("rm", std::nullopt);
         b.Place(r, hero, 50, 60);
         EndRoom(b);
     },
     {"step 1 1", "step 2 2", "animation end 0", "step 3 0", "step 4 1", "done"}},
    {"WithoutImagesTheAnimationEndsInEveryStep",
     [](GameBuilder& b) {
         // One object without a sprite, one whose sprite has no images.
         fwpack::Sprite empty = BoxSprite("spr_empty", 8, 8);
         // Pushed directly rather than through AddSprite, so the sprite has no frames and its
         // image_number is 0.
         b.game.sprites.push_back(empty);
         int32_t bare = b.Object("obj_bare");
         int32_t blank = SpriteObject(b, "obj_blank", (int32_t)b.game.sprites.size() - 1);
         // The bare object has no sprite; image_index still advances by 0.5 a step, so the events
         // print 0.50 and then 1.
         b.On(bare, EVENT_CREATE, 0, "global.s = 0; image_speed = 0.5;");
         b.On(bare, EVENT_OTHER, ev_animation_end, R"(show_debug_message("bare end " + string(image_index));)");
         // Like the bare object, this one gets the animation-end event in every step, before the
         // end step's line.
         b.On(blank, EVENT_OTHER, ev_animation_end, R"(show_debug_message("blank end " + string(image_number));)");
         b.On(bare, EVENT_STEP, ev_step_end, R"(
             global.s += 1;
             show_debug_message("step " + string(global.s));
             if (global.s == 2) room_goto(rm_end);)");
         int32_t r = b.Room("rm", std::nullopt);
         b.Place(r, bare, 10, 10);
         b.Place(r, blank, 20, 10);
         EndRoom(b);
     },
     {"bare end 0.50", "blank end 0", "step 1", "bare end 1", "blank end 0", "step 2", "done"}},
};

class SpriteVariables : public ::testing::TestWithParam<GameCase> {};
TEST_P(SpriteVariables, Run) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Sprites, SpriteVariables, ::testing::ValuesIn(kSpriteVariables), CaseName);

// ---------------------------------------------------------------------------
// A sprite record that does not fit the file ends the start-up.

TEST(SpriteChunk, AFrameOutsideTheFileEndsTheStartUpWithItsReason)
{
    GameBuilder b;
    // A well-formed game is built first, so that only the patched word below differs.
    int32_t spr = AddSprite(b, BoxSprite("spr_box", 16, 16));
    int32_t o = SpriteObject(b, "obj_a", spr);
    int32_t r = b.Room("rm", "show_debug_message(\"room\");");
    b.Place(r, o);
    std::vector<uint8_t> bytes;
    std::string error;
    // Serializes the game to bytes; any error text is shown if the build fails.
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(bytes, "SPRT", &body, &length));
    uint32_t record;
    // The word at body + 4 is used as the file offset of the first sprite record.
    std::memcpy(&record, &bytes[body + 4], 4);
    // Points frame 0's page entry at the file's last four bytes.
    uint32_t outside = (uint32_t)bytes.size() - 4;
    std::memcpy(&bytes[record + 60], &outside, 4);  // frame 0's page entry
    runner_e2e::Folder folder;
    // The patched bytes are written to a temporary folder as game.win, and the runner starts on
    // them.
    RunOutcome out = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(out.finished);
    // Loading stops with exit code 1 and a reason that names the chunk, the sprite and the frame.
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_NE(out.err.find("the SPRT chunk is malformed: sprite 0 (spr_box): the page entry of frame 0"),
              std::string::npos)
        << out.err << out.log;
    // The room's creation code never ran, because start-up ended before any room began.
    EXPECT_EQ(out.output.find("room"), std::string::npos);
}

} // namespace
