// A small game whose instance shows a skeleton sprite from the data file:
// drawing it performs the instance's animation-update event on every draw
// but advances the animation only when the frame changes; the skeleton
// built-ins act on the instance's own skeleton.
#include "SkeletonGameSupport.h"

namespace {

using e2e::GameBuilder;

// An object "obj_man" showing a skeleton sprite of the figure; its index.
int32_t FigureObject(GameBuilder& b)
{
    const int32_t sprite = skel_test::AddSkeletonSprite(b, "spr_man", skel_test::kFigure);
    const int32_t o = b.Object("obj_man");
    b.game.objects[(size_t)o].sprite = sprite;
    return o;
}

const e2e::GameCase kCases[] = {
    {"DrawnTwiceAtOneFrameUpdatesTwiceAdvancesOnce",
     [](GameBuilder& b) {
         const int32_t o = FigureObject(b);
         b.On(o, EVENT_OTHER, ev_animation_update, "updates += 1;");
         b.On(o, EVENT_CREATE, 0, R"(
             updates = 0;
             m = ds_map_create();
             skeleton_animation_set("walk");
             draw_self();
             draw_self();
             skeleton_bone_state_get("arm", m);
             show_debug_message("updates " + string(updates) + " arm " + string(ds_map_find_value(m, "angle")));
             image_index = 15;
             draw_self();
             skeleton_bone_state_get("arm", m);
             show_debug_message("updates " + string(updates) + " arm " + string(ds_map_find_value(m, "angle")));
             show_debug_message(skeleton_animation_get() + " " + skeleton_skin_get(0, 0) + " " +
                                skeleton_attachment_get("body", 0) + " " + string(image_number));
         )");
         const int32_t r = b.Room("rm_main", std::string("show_debug_message(\"done\");"));
         b.game.rooms[(size_t)r].speed = 30;
         b.Place(r, o, 40, 40);
     },
     // A one-second animation at 30 steps a second spans 30 images.
     {"updates 2 arm 90", "updates 3 arm 135", "walk default body 30", "done"}},
    {"AnUnreadableSkeletonLeavesTheInstanceWithoutOne",
     [](GameBuilder& b) {
         const int32_t sprite =
             skel_test::AddSkeletonSprite(b, "spr_man", "{\"bones\": [{\"name\": \"a\", \"parent\": \"a\"}]}");
         const int32_t o = b.Object("obj_man");
         b.game.objects[(size_t)o].sprite = sprite;
         b.On(o, EVENT_CREATE, 0, R"(
             show_debug_message(string(skeleton_animation_set("walk")) + " [" + skeleton_animation_get() + "]");
             draw_self();
         )");
         const int32_t r = b.Room("rm_main", std::string("show_debug_message(\"done\");"));
         b.Place(r, o, 40, 40);
     },
     {"Skeleton refused: bone \"a\": parent \"a\" is not a bone defined before it", "-1 []", "done"}},
    {"TheRoomSpeedSetsTheImagesOfAnAnimation",
     [](GameBuilder& b) {
         const int32_t o = FigureObject(b);
         b.On(o, EVENT_CREATE, 0, R"(
             m = ds_map_create();
             skeleton_animation_set("walk");
             image_index = 15;
             draw_self();
             skeleton_bone_state_get("arm", m);
             show_debug_message("images " + string(image_number) + " arm x2 " +
                                string(round(ds_map_find_value(m, "angle") * 2)));
         )");
         const int32_t r = b.Room("rm_main", std::string("show_debug_message(\"done\");"));
         b.game.rooms[(size_t)r].speed = 60;
         b.Place(r, o, 40, 40);
     },
     // At 60 steps a second the one-second walk spans 60 images: image 15
     // is a quarter of it (the arm at 90 + 22.5 degrees).
     {"images 60 arm x2 225", "done"}},
    {"TheRoomDrawingAnInstanceUpdatesItsSkeletonEveryFrame",
     [](GameBuilder& b) {
         const int32_t o = FigureObject(b);
         b.On(o, EVENT_OTHER, ev_animation_update, "updates += 1;");
         b.On(o, EVENT_CREATE, 0, "updates = 0; steps = 0;");
         b.On(o, EVENT_STEP, ev_step_normal,
              "steps += 1; if (steps == 3) { show_debug_message(\"updates \" + string(updates)); "
              "room_goto_next(); }");
         const int32_t r = b.Room("rm_main", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(r, o, 40, 40);
     },
     // No draw event: the room draws the instance's own skeleton after each
     // of the first two steps.
     {"updates 2", "done"}},
};

class SkeletonGame : public ::testing::TestWithParam<e2e::GameCase> {};

// A skeleton sprite added at run time from "fwl_man.json", its atlas
// "fwl_man.atlas" and the atlas's page image: the instance showing it gets a
// skeleton of its own, a new one whenever its sprite is set again, and as
// many images as its animation lasts at the room speed.
TEST(SkeletonGameFiles, ASkeletonSpriteFromFilesGivesInstancesTheirOwnSkeleton)
{
    GameBuilder b;
    const int32_t o = b.Object("obj_man");
    b.On(o, EVENT_CREATE, 0, R"(
        s = sprite_add("fwl_man.json", 1, false, false, 0, 0);
        show_debug_message("frames " + string(sprite_get_number(s) == 2147483647));
        sprite_index = s;
        skeleton_animation_set("jump");
        show_debug_message("set " + skeleton_animation_get() + " " + string(image_number));
        sprite_index = s;
        show_debug_message("renewed [" + skeleton_animation_get() + "] " + string(image_number));
        show_debug_message("bad " + string(sprite_add("fwl_none.json", 1, false, false, 0, 0)));
    )");
    const int32_t r = b.Room("rm_main", std::string("show_debug_message(\"done\");"));
    b.game.rooms[(size_t)r].speed = 30;
    b.Place(r, o, 40, 40);
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    const std::string json = skel_test::kFigure, atlas = skel_test::kAtlas;
    folder.Put("fwl_man.json", std::vector<uint8_t>(json.begin(), json.end()));
    folder.Put("fwl_man.atlas", std::vector<uint8_t>(atlas.begin(), atlas.end()));
    folder.Put("page.png", skel_test::PagePNG());
    folder.Put("fwl_none.json", std::vector<uint8_t>{'{', '}'});
    e2e::RunOutcome out = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.err << out.log;
    // A renewed skeleton starts again on the first animation.
    const std::vector<std::string> want = {"frames 1", "set jump 30", "renewed [walk] 30", "bad -1", "done"};
    EXPECT_EQ(e2e::Lines(out.output), want) << out.output << out.log;
}

// The atlas and the skeleton of a skeleton sprite are read beside the file
// that sprite_add found, at that very path: the game's own atlas is used
// even when the save area holds a file of the same name, and a skeleton the
// game copied into its save area is read there (its page image, as any
// image, from the save area first, then the game's files).
TEST(SkeletonGameFiles, TheAtlasAndSkeletonAreReadBesideTheFileFound)
{
    GameBuilder b;
    b.game.general->project = "fwl_skel";
    const int32_t o = b.Object("obj_man");
    b.On(o, EVENT_CREATE, 0, R"(
        j = buffer_load("fwl_man.json");
        buffer_save(j, "fwl_saved.json");
        a = buffer_load("fwl_man.atlas");
        buffer_save(a, "fwl_saved.atlas");
        f = file_text_open_write("fwl_man.atlas");
        file_text_write_string(f, "not an atlas");
        file_text_close(f);
        show_debug_message("own " + string(sprite_add("fwl_man.json", 1, false, false, 0, 0) >= 0));
        show_debug_message("saved " + string(sprite_add("fwl_saved.json", 1, false, false, 0, 0) >= 0));
    )");
    const int32_t r = b.Room("rm_main", std::string("show_debug_message(\"done\");"));
    b.Place(r, o, 40, 40);
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    const std::string json = skel_test::kFigure, atlas = skel_test::kAtlas;
    folder.Put("fwl_man.json", std::vector<uint8_t>(json.begin(), json.end()));
    folder.Put("fwl_man.atlas", std::vector<uint8_t>(atlas.begin(), atlas.end()));
    folder.Put("page.png", skel_test::PagePNG());
    const std::string game = folder.Put("game.win", bytes);
    // The save area in a folder of the test's own, apart from the game's.
    e2e::RunOutcome out = runner_e2e::RunProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game),
                                                 {{"XDG_DATA_HOME", folder.dir + "/data"}});
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.err << out.log;
    EXPECT_EQ(e2e::Lines(out.output), (std::vector<std::string>{"own 1", "saved 1", "done"})) << out.output << out.log;
    EXPECT_EQ(runner_e2e::Slurp(folder.dir + "/data/fwl_skel/fwl_man.atlas"), "not an atlas");
}

TEST_P(SkeletonGame, Runs) { e2e::RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Skeleton, SkeletonGame, ::testing::ValuesIn(kCases), e2e::CaseName);

} // namespace
