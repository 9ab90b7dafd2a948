// Skeleton sprites in whole games, loaded from files beside the game
// (sprite_add of a .json with its atlas and page image) and from the data
// file: their collision tests, and what happens when a sprite whose
// skeleton instances hold is deleted or replaced while they hold it (in its
// animation-update event, in the middle of its drawing; before its
// persistent instance is carried to the next room; while its room is away).
#include "SkeletonGameSupport.h"

namespace {

using e2e::GameBuilder;

// One bone; a 20 x 10 region (the page's red quadrant) and a bounding box
// of the same size, both centred on the root.
const char* kBox = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "plate", "bone": "root", "attachment": "body"},
            {"name": "hit", "bone": "root", "attachment": "box"}],
  "skins": {"default": {
    "plate": {"body": {"width": 20, "height": 10}},
    "hit": {"box": {"type": "boundingbox", "vertices": [-10, -5, 10, -5, 10, 5, -10, 5]}}}},
  "animations": {"idle": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}}}}
})";

// The same region without any bounding box.
const char* kBare = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "plate", "bone": "root", "attachment": "body"}],
  "skins": {"default": {"plate": {"body": {"width": 20, "height": 10}}}},
  "animations": {"idle": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}}}}
})";

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Runs the game with the skeleton files "fwl_box" and "fwl_bare" (.json and
// .atlas), their page "page.png" (16 x 16, red, green / blue, white
// quadrants) beside it; the lines it printed, or a failure.
std::vector<std::string> RunWithFiles(GameBuilder& b)
{
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(b.game, &bytes, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    folder.Put("fwl_box.json", Bytes(kBox));
    folder.Put("fwl_box.atlas", Bytes(skel_test::kAtlas));
    folder.Put("fwl_bare.json", Bytes(kBare));
    folder.Put("fwl_bare.atlas", Bytes(skel_test::kAtlas));
    folder.Put("page.png", skel_test::PagePNG());
    e2e::RunOutcome out = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    EXPECT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.err << out.log;
    EXPECT_EQ(out.err.find("ERROR: AddressSanitizer"), std::string::npos) << out.err;
    return e2e::Lines(out.output);
}

// ---- collisions --------------------------------------------------------------------------------

struct CollisionRow {
    const char* name;
    bool fromFile;
    const char* json;  // of the data-file sprite; the file is named below
    const char* file;
    std::vector<std::string> expected;
};

// An instance at (100, 100) showing the skeleton; bitmap instances (the
// 16 x 16 page, origin at its corner) at (105, 100), over the skeleton's
// right half, and at (200, 200), far away.
const char* kCollisionCode = R"(
    global.man = instance_create(100, 100, obj_man);
    global.man.sprite_index = SKELETON;
    blk = sprite_add("page.png", 1, false, false, 0, 0);
    global.near = instance_create(105, 100, obj_block);
    global.near.sprite_index = blk;
    global.far = instance_create(200, 200, obj_block);
    global.far.sprite_index = blk;
    m = global.man;
    show_debug_message("point " + string(collision_point(100, 100, obj_man, true, false) == m) +
                       string(collision_point(91, 96, obj_man, true, false) == m) +
                       string(collision_point(100, 120, obj_man, true, false) == m));
    // The box the collision tests left.
    if (BOXED) show_debug_message("box " + string(m.bbox_left) + " " + string(m.bbox_top) + " " +
                                  string(m.bbox_right) + " " + string(m.bbox_bottom));
    show_debug_message("rectangle " + string(collision_rectangle(80, 98, 95, 102, obj_man, true, false) == m) +
                       string(collision_rectangle(0, 0, 10, 10, obj_man, true, false) == m));
    show_debug_message("line " + string(collision_line(80, 100, 120, 100, obj_man, true, false) == m) +
                       string(collision_line(0, 0, 10, 0, obj_man, true, false) == m));
    show_debug_message("ellipse " + string(collision_ellipse(85, 95, 115, 105, obj_man, true, false) == m) +
                       string(collision_ellipse(0, 0, 20, 20, obj_man, true, false) == m));
    with (m) show_debug_message("instance " + string(instance_place(x, y, obj_block) == global.near) +
                                string(place_meeting(x, y + 60, obj_block)));
    with (global.near) show_debug_message("other " + string(instance_place(x, y, obj_man) == global.man));
    show_debug_message("done");
)";

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

class SkeletonFileCollision : public ::testing::TestWithParam<CollisionRow> {};

// The instance's box is the posed skeleton's bounding box, and every test
// goes through its polygons, whether the skeleton came from files or from
// the data file; a skeleton without bounding boxes collides nowhere, not
// even at its origin.
TEST_P(SkeletonFileCollision, TheSkeletonsBoundingBoxesAreTheInstancesShape)
{
    const CollisionRow& row = GetParam();
    GameBuilder b;
    // A game with skeletons from files only has no skeleton in its data file.
    const std::string sprite = row.fromFile ? "sprite_add(\"" + std::string(row.file) + "\", 1, false, false, 0, 0)"
                                            : std::to_string(skel_test::AddSkeletonSprite(b, "spr_skel", row.json));
    b.Object("obj_man");
    b.Object("obj_block");
    std::string code = Replace(kCollisionCode, "SKELETON", sprite);
    code = Replace(code, "BOXED", row.json == kBox ? "true" : "false");
    b.Room("rm_main", code);
    EXPECT_EQ(RunWithFiles(b), row.expected);
}

const std::vector<std::string> kBoxHits = {"point 110", "box 90 95 110 105", "rectangle 10", "line 10",
                                           "ellipse 10", "instance 10", "other 1", "done"};
const std::vector<std::string> kNoHits = {"point 000", "rectangle 00", "line 00", "ellipse 00", "instance 00",
                                          "other 0", "done"};

const CollisionRow kCollisionRows[] = {
    {"BoxFromFiles", true, kBox, "fwl_box.json", kBoxHits},
    {"BoxFromTheDataFile", false, kBox, "", kBoxHits},
    {"NoBoxesFromFiles", true, kBare, "fwl_bare.json", kNoHits},
    {"NoBoxesFromTheDataFile", false, kBare, "", kNoHits},
};

INSTANTIATE_TEST_SUITE_P(Skeleton, SkeletonFileCollision, ::testing::ValuesIn(kCollisionRows),
                         [](const ::testing::TestParamInfo<CollisionRow>& info) { return info.param.name; });

// ---- a sprite changed while its skeleton is drawn -----------------------------------------------

struct UpdateRow {
    const char* name;
    const char* update;  // the animation-update event's change, made once
    std::vector<std::string> expected;
};

class SkeletonChangedInUpdate : public ::testing::TestWithParam<UpdateRow> {};

// draw_self of the skeleton (at 32, 32 on a black surface) runs the
// animation-update event before it draws the slots: a change of the sprite
// there ends that drawing (nothing drawn), the game goes on, and the next
// draw shows what the sprite is then. Pixel (30, 30) lies in the skeleton's
// red region only, (45, 45) in the white quadrant of page.png drawn at
// (32, 32) only.
TEST_P(SkeletonChangedInUpdate, TheDrawingInProgressEndsAndTheNextShowsTheNewSprite)
{
    const UpdateRow& row = GetParam();
    GameBuilder b;
    const int32_t o = b.Object("obj_man");
    b.On(o, EVENT_OTHER, ev_animation_update,
         std::string("if (!global.changed) { global.changed = true; ") + row.update + " }");
    b.Room("rm_main", std::string(R"(
        global.changed = false;
        global.png = sprite_add("page.png", 1, false, false, 0, 0);
        surf = surface_create(64, 64);
        man = instance_create(32, 32, obj_man);
        man.sprite_index = sprite_add("fwl_box.json", 1, false, false, 0, 0);
        s = man.sprite_index;
        for (i = 0; i < 2; i += 1) {
            surface_set_target(surf);
            draw_clear(c_black);
            if (sprite_exists(man.sprite_index)) with (man) draw_self();
            surface_reset_target();
            show_debug_message("draw " + string(i) + " " + string(surface_getpixel(surf, 30, 30)) + " " +
                               string(surface_getpixel(surf, 45, 45)) + " " + string(sprite_exists(s)));
        }
        show_debug_message("done");
    )"));
    EXPECT_EQ(RunWithFiles(b), row.expected);
}

const UpdateRow kUpdateRows[] = {
    {"NothingChanged", "", {"draw 0 255 0 1", "draw 1 255 0 1", "done"}},
    {"SpriteDeleted", "sprite_delete(sprite_index);", {"draw 0 0 0 0", "draw 1 0 0 0", "done"}},
    {"SpriteReplacedByAnImage", "sprite_replace(sprite_index, \"page.png\", 1, false, false, 0, 0);",
     {"draw 0 0 0 1", "draw 1 0 16777215 1", "done"}},
    {"SpriteReplacedByAnotherSkeleton", "sprite_replace(sprite_index, \"fwl_bare.json\", 1, false, false, 0, 0);",
     {"draw 0 0 0 1", "draw 1 255 0 1", "done"}},
    {"SpriteIndexSet", "sprite_index = global.png;", {"draw 0 0 0 1", "draw 1 0 16777215 1", "done"}},
};

INSTANTIATE_TEST_SUITE_P(Skeleton, SkeletonChangedInUpdate, ::testing::ValuesIn(kUpdateRows),
                         [](const ::testing::TestParamInfo<UpdateRow>& info) { return info.param.name; });

// ---- sprites deleted while instances away hold their skeletons ----------------------------------

struct HeldRow {
    const char* name;
    void (*build)(GameBuilder&);
    std::vector<std::string> expected;
};

class SkeletonHeldElsewhere : public ::testing::TestWithParam<HeldRow> {};

TEST_P(SkeletonHeldElsewhere, TheGameGoesOn)
{
    GameBuilder b;
    GetParam().build(b);
    EXPECT_EQ(RunWithFiles(b), GetParam().expected);
}

const HeldRow kHeldRows[] = {
    // The persistent instance and its copy are carried to the next room
    // after their skeleton sprite was deleted: they arrive without a sprite.
    {"PersistentInstanceCarriedAfterItsSpriteIsDeleted",
     [](GameBuilder& b) {
         const int32_t o = b.Object("obj_man", -100, 0, true);
         b.On(o, EVENT_CREATE, 0, "sprite_index = sprite_add(\"fwl_box.json\", 1, false, false, 0, 0);");
         const int32_t c = b.Object("obj_control");
         b.On(c, EVENT_STEP, ev_step_normal, R"(
             s = obj_man.sprite_index;
             with (obj_man) { draw_self(); instance_copy(false); }
             sprite_delete(s);
             with (obj_man) instance_copy(false);
             show_debug_message("deleted " + string(sprite_exists(s)) + " " + string(instance_number(obj_man)));
             room_goto_next();
         )");
         const int32_t r = b.Room("rm_a", std::nullopt);
         b.Place(r, o, 40, 40);
         b.Place(r, c);
         b.Room("rm_b", std::string(R"(
             n = 0;
             with (obj_man) n += sprite_exists(sprite_index) + (collision_point(x, y, obj_man, true, false) != noone);
             show_debug_message("carried " + string(instance_number(obj_man)) + " " + string(n));
             show_debug_message("done");
         )"));
     },
     {"deleted 0 4", "carried 4 0", "done"}},
    // The instance stays in its persistent room while the game is in
    // another, where its sprite is deleted; back in its room it is drawn
    // (by the room) and tested without its skeleton.
    {"InstanceOfAPersistentRoomAwayWhileItsSpriteIsDeleted",
     [](GameBuilder& b) {
         const int32_t o = b.Object("obj_man");
         b.On(o, EVENT_CREATE, 0, "global.s = sprite_add(\"fwl_box.json\", 1, false, false, 0, 0); "
                                  "sprite_index = global.s; global.back = 0;");
         b.On(o, EVENT_STEP, ev_step_normal, R"(
             if (global.back > 0) {
                 global.back += 1;
                 if (global.back == 3) {
                     show_debug_message("back " + string(sprite_exists(sprite_index)) + " " +
                                        string(collision_point(x, y, obj_man, true, false) != noone));
                     room_goto(rm_end);
                 }
             }
             if (global.back == 0) room_goto(rm_b);
         )");
         const int32_t c = b.Object("obj_control");
         b.On(c, EVENT_CREATE, 0, "sprite_delete(global.s); global.back = 1; room_goto(rm_a);");
         const int32_t r = b.Room("rm_a", std::nullopt, true);
         b.Place(r, o, 40, 40);
         const int32_t away = b.Room("rm_b", std::nullopt);
         b.Place(away, c);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
     },
     {"back 0 0", "done"}},
    // The room's own drawing runs the animation-update event, which deletes
    // (then, for another instance, replaces) the sprite: the frame goes on.
    {"SpriteDeletedAndReplacedWhileTheRoomDrawsIt",
     [](GameBuilder& b) {
         const int32_t o = b.Object("obj_man");
         b.On(o, EVENT_CREATE, 0, "sprite_index = sprite_add(\"fwl_box.json\", 1, false, false, 0, 0); steps = 0;");
         b.On(o, EVENT_OTHER, ev_animation_update, R"(
             if (x < 50) sprite_delete(sprite_index);
             else sprite_replace(sprite_index, "page.png", 1, false, false, 0, 0);
         )");
         b.On(o, EVENT_STEP, ev_step_normal, R"(
             steps += 1;
             if (steps == 3) {
                 w = -1;
                 if (sprite_exists(sprite_index)) w = sprite_get_width(sprite_index);
                 show_debug_message("after " + string(x) + " " + string(sprite_exists(sprite_index)) + " " + string(w));
                 if (x > 50) room_goto_next();
             }
         )");
         const int32_t r = b.Room("rm_main", std::nullopt);
         b.Place(r, o, 40, 40);
         b.Place(r, o, 60, 40);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
     },
     {"after 40 0 -1", "after 60 1 16", "done"}},
    // A game saved while the instance shows a skeleton sprite is loaded
    // after that sprite was deleted and the instance was given another: the
    // instance is back on the deleted sprite, without a skeleton; a game
    // saved then is loaded onto the other sprite's skeleton again.
    {"GameLoadedAfterTheSavedSpriteIsDeleted",
     [](GameBuilder& b) {
         const int32_t o = b.Object("obj_man");
         b.On(o, EVENT_CREATE, 0, "s = sprite_add(\"fwl_box.json\", 1, false, false, 0, 0); sprite_index = s; "
                                  "steps = 0; phase = 0;");
         // Each save holds the step count and the phase it was made in.
         b.On(o, EVENT_STEP, ev_step_normal, R"(
             steps += 1;
             if (steps == 1) {
                 game_save("fwl_a.sav");
                 t = sprite_add("fwl_bare.json", 1, false, false, 0, 0);
                 sprite_index = t;
                 sprite_delete(s);
                 phase = 1;
                 game_save("fwl_b.sav");
                 game_load("fwl_a.sav");
             } else if (phase == 0) {
                 show_debug_message("loaded " + string(sprite_exists(sprite_index)) + " " +
                                    string(collision_point(x, y, obj_man, true, false) != noone));
                 game_load("fwl_b.sav");
             } else {
                 draw_self();
                 show_debug_message("again " + string(sprite_index == t) + " " + skeleton_animation_get());
                 room_goto_next();
             }
         )");
         const int32_t r = b.Room("rm_main", std::nullopt);
         b.Place(r, o, 40, 40);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
     },
     {"loaded 0 0", "again 1 idle", "done"}},
    // Neighbours: a skeleton sprite no instance uses is deleted at once; a
    // skeleton sprite is added again from the same files.
    {"SpriteNoInstanceUsesDeleted",
     [](GameBuilder& b) {
         b.Room("rm_main", std::string(R"(
             s = sprite_add("fwl_box.json", 1, false, false, 0, 0);
             show_debug_message("deleted " + string(sprite_delete(s)) + " " + string(sprite_exists(s)));
             t = sprite_add("fwl_box.json", 1, false, false, 0, 0);
             show_debug_message("again " + string(t > s) + " " + string(sprite_get_number(t) == 2147483647));
             show_debug_message("done");
         )"));
     },
     {"deleted 1 0", "again 1 1", "done"}},
};

INSTANTIATE_TEST_SUITE_P(Skeleton, SkeletonHeldElsewhere, ::testing::ValuesIn(kHeldRows),
                         [](const ::testing::TestParamInfo<HeldRow>& info) { return info.param.name; });

// ---- an attachment made from a sprite that is deleted -------------------------------------------

struct AttachmentRow {
    const char* name;
    const char* change;  // made after the attachment is shown; may set `shown`, the instance drawn
    std::vector<std::string> expected;
};

class SkeletonAttachmentFromSprite : public ::testing::TestWithParam<AttachmentRow> {};

// The skeleton's plate slot (at 32, 32 on a black surface) shows an
// attachment made from page.png added as a sprite (16 x 16: red, green /
// blue, white quadrants); printed are the pixels (28, 28) and (36, 36) in
// its upper left and lower right quadrants. The attachment names the
// sprite's texture: once the sprite is deleted it draws nothing, also when
// a sprite made next (lime, from a surface) takes the texture's place, and
// in a copy of the instance made after that.
TEST_P(SkeletonAttachmentFromSprite, DrawsTheSpritesImageOnlyWhileTheSpriteHasIt)
{
    const AttachmentRow& row = GetParam();
    GameBuilder b;
    b.Object("obj_man");
    b.Room("rm_main", std::string(R"(
        surf = surface_create(64, 64);
        lime = surface_create(16, 16);
        surface_set_target(lime);
        draw_clear(c_lime);
        surface_reset_target();
        man = instance_create(32, 32, obj_man);
        man.sprite_index = sprite_add("fwl_box.json", 1, false, false, 0, 0);
        spr = sprite_add("page.png", 1, false, false, 0, 0);
        with (man) {
            show_debug_message("made " + string(skeleton_attachment_create("stamp", other.spr, 0, 0, 0, 1, 1, 0)));
            skeleton_attachment_set("plate", "stamp");
        }
        shown = man;
        )") + row.change + R"(
        surface_set_target(surf);
        draw_clear(c_black);
        with (shown) draw_self();
        surface_reset_target();
        show_debug_message("pixels " + string(surface_getpixel(surf, 28, 28)) + " " +
                           string(surface_getpixel(surf, 36, 36)));
        show_debug_message("done");
    )");
    EXPECT_EQ(RunWithFiles(b), row.expected);
}

const AttachmentRow kAttachmentRows[] = {
    {"SpriteKept", "", {"made 1", "pixels 255 16777215", "done"}},
    {"SpriteDeleted", "sprite_delete(spr);", {"made 1", "pixels 0 0", "done"}},
    {"SpriteDeletedAndAnotherMade",
     "sprite_delete(spr); s = sprite_create_from_surface(lime, 0, 0, 16, 16, false, false, 0, 0);",
     {"made 1", "pixels 0 0", "done"}},
    {"SpriteDeletedAnotherMadeThenInstanceCopied",
     "sprite_delete(spr); s = sprite_create_from_surface(lime, 0, 0, 16, 16, false, false, 0, 0); "
     "with (man) other.shown = instance_copy(false);",
     {"made 1", "pixels 0 0", "done"}},
};

INSTANTIATE_TEST_SUITE_P(Skeleton, SkeletonAttachmentFromSprite, ::testing::ValuesIn(kAttachmentRows),
                         [](const ::testing::TestParamInfo<AttachmentRow>& info) { return info.param.name; });

} // namespace
