// Tiles changed while the room is being drawn. The room's drawing merges the
// instances and the tiles by depth; an instance's draw event that deletes,
// adds or moves tiles runs in the middle of that merge. The drawing goes on
// with the tiles as the event left them: a deleted tile that was still to be
// drawn is not drawn, every tile that remains is drawn once, and the drawing
// never reads the tile array as it was before the event.
//
// The game: one controller instance at depth 0 with step, draw and GUI
// events, tiles of an orange 8 x 8 background "behind" it (depth 100, drawn
// before its draw event, top row y 10) and "in front" of it (depth -100,
// drawn after, row y 30); a third row (y 50) is where tiles are moved or
// added. At step 2 the row's action runs in the draw event (or the step
// event); every frame the GUI event reads five places of each row back from
// the application surface: T the tile's orange, . the room's colour.
// The instances the draw events make are found by the same rule (last
// table).
#include "GameBuilder.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

struct TileCase {
    const char* name;
    const char* where;  // "draw" or "step": the event the action runs in
    int behind, front;  // tiles at depth 100 and at depth -100
    const char* action;
    int after;           // tiles left after the action
    const char* frame2;  // the three rows read back after step 2's drawing
    const char* frame3;  // and after step 3's
};

void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

// A row of five slots: the first `n` taken by tiles.
std::string Filled(int n) { return std::string((size_t)n, 'T') + std::string((size_t)(5 - n), '.'); }

void BuildTileGame(GameBuilder& b, const TileCase& c)
{
    b.game.general->width = 160;
    b.game.general->height = 120;
    const int obj = b.Object("obj_fwl_tiles");
    b.On(obj, EVENT_CREATE, 0,
         "steps = 0;\n"
         "done = false;\n"
         "bg = background_create_colour(8, 8, c_orange);\n"
         "for (i = 0; i < " + std::to_string(c.behind) + "; i += 1) behind[i] = tile_add(bg, 0, 0, 8, 8, 4 + 10 * i, 10, 100);\n"
         "for (i = 0; i < " + std::to_string(c.front) + "; i += 1) front[i] = tile_add(bg, 0, 0, 8, 8, 4 + 10 * i, 30, -100);\n");
    const std::string act = std::string("if (steps == 2 && !done) {\n"
                                        "  done = true;\n") +
                            c.action + "\n  show_debug_message(\"" + c.where +
                            ": tiles \" + string(tile_get_count()));\n}\n";
    const bool inDraw = std::string(c.where) == "draw";
    b.On(obj, EVENT_STEP, ev_step_normal, "steps += 1;\n" + (inDraw ? std::string() : act));
    b.On(obj, EVENT_DRAW, ev_draw_normal, inDraw ? act : std::string("exit;"));
    b.On(obj, EVENT_DRAW, ev_gui, R"(
        line = "frame " + string(steps) + " tiles " + string(tile_get_count());
        for (r = 0; r < 3; r += 1) {
            line += " ";
            for (i = 0; i < 5; i += 1) {
                c = surface_getpixel(application_surface, 8 + 10 * i, 14 + 20 * r);
                if (c == c_orange) line += "T";
                else if (c == $804000) line += ".";
                else line += "?";
            }
        }
        show_debug_message(line);
        if (steps == 3) game_end();
    )");
    const int room = b.Room("room_fwl_tiles", std::nullopt);
    b.game.rooms[(size_t)room].width = 160;
    b.game.rooms[(size_t)room].height = 120;
    b.game.rooms[(size_t)room].colour = 0x804000;
    b.Place(room, obj);
}

class TilesChangedWhileDrawn : public ::testing::TestWithParam<TileCase> {};

TEST_P(TilesChangedWhileDrawn, TheDrawingGoesOnWithTheTilesLeft)
{
    const TileCase& c = GetParam();
    GameBuilder b;
    BuildTileGame(b, c);
    const std::vector<std::string> expected = {
        "frame 1 tiles " + std::to_string(c.behind + c.front) + " " + Filled(c.behind) + " " + Filled(c.front) +
            " .....",
        std::string(c.where) + ": tiles " + std::to_string(c.after),
        "frame 2 tiles " + std::to_string(c.after) + " " + c.frame2,
        "frame 3 tiles " + std::to_string(c.after) + " " + c.frame3,
    };
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        const char* executor = extra.empty() ? "byte code" : "-oldexec";
        RunOutcome r = b.Run(extra);
        ASSERT_TRUE(r.finished) << executor << ": the game did not end by itself\n" << r.output << r.err;
        EXPECT_EQ(r.exitCode, 0) << executor << "\n" << r.err << r.log;
        EXPECT_EQ(Lines(r.output), expected) << executor << "\n" << r.output << r.err;
    }
}

// Deleting from the draw event: the tiles behind the instance were drawn
// before its event and stay on that frame's picture; those in front that
// the event deleted are not drawn, those it kept are.
const TileCase kTileCases[] = {
    // The only tile.
    {"DrawDeletesTheOnlyTileInFront", "draw", 0, 1, "tile_delete(front[0]);", 0, "..... ..... .....",
     "..... ..... ....."},
    {"DrawDeletesTheOnlyTileBehind", "draw", 1, 0, "tile_delete(behind[0]);", 0, "T.... ..... .....",
     "..... ..... ....."},
    {"StepDeletesTheOnlyTileInFront", "step", 0, 1, "tile_delete(front[0]);", 0, "..... ..... .....",
     "..... ..... ....."},
    {"StepDeletesTheOnlyTileBehind", "step", 1, 0, "tile_delete(behind[0]);", 0, "..... ..... .....",
     "..... ..... ....."},
    // Every tile, one by one.
    {"DrawDeletesEachOf1And1", "draw", 1, 1,
     "tile_delete(behind[0]); tile_delete(front[0]);", 0, "T.... ..... .....", "..... ..... ....."},
    {"DrawDeletesEachOf2And2", "draw", 2, 2,
     "for (i = 0; i < 2; i += 1) { tile_delete(front[i]); tile_delete(behind[i]); }", 0, "TT... ..... .....",
     "..... ..... ....."},
    {"DrawDeletesEachOf5And5", "draw", 5, 5,
     "for (i = 0; i < 5; i += 1) { tile_delete(behind[i]); tile_delete(front[i]); }", 0, "TTTTT ..... .....",
     "..... ..... ....."},
    {"DrawDeletesEachOf0And5", "draw", 0, 5, "for (i = 4; i >= 0; i -= 1) tile_delete(front[i]);", 0,
     "..... ..... .....", "..... ..... ....."},
    {"StepDeletesEachOf2And2", "step", 2, 2,
     "for (i = 0; i < 2; i += 1) { tile_delete(front[i]); tile_delete(behind[i]); }", 0, "..... ..... .....",
     "..... ..... ....."},
    {"StepDeletesEachOf5And5", "step", 5, 5,
     "for (i = 0; i < 5; i += 1) { tile_delete(behind[i]); tile_delete(front[i]); }", 0, "..... ..... .....",
     "..... ..... ....."},
    // Every layer.
    {"DrawDeletesTheLayersOf1And1", "draw", 1, 1, "tile_layer_delete(100); tile_layer_delete(-100);", 0,
     "T.... ..... .....", "..... ..... ....."},
    {"DrawDeletesTheLayersOf2And2", "draw", 2, 2, "tile_layer_delete(-100); tile_layer_delete(100);", 0,
     "TT... ..... .....", "..... ..... ....."},
    {"DrawDeletesTheLayersOf5And5", "draw", 5, 5, "tile_layer_delete(100); tile_layer_delete(-100);", 0,
     "TTTTT ..... .....", "..... ..... ....."},
    {"StepDeletesTheLayersOf5And5", "step", 5, 5, "tile_layer_delete(100); tile_layer_delete(-100);", 0,
     "..... ..... .....", "..... ..... ....."},
    // Some tiles left: the ones in front still to be drawn, or the ones
    // behind already drawn (the rest move down the array under the drawing).
    {"DrawDeletesTheLayerInFrontOf2And2", "draw", 2, 2, "tile_layer_delete(-100);", 2, "TT... ..... .....",
     "TT... ..... ....."},
    {"DrawDeletesOneInFrontOf5And5", "draw", 5, 5, "tile_delete(front[2]);", 9, "TTTTT TT.TT .....",
     "TTTTT TT.TT ....."},
    {"DrawDeletesTheTilesBehindOf2And2", "draw", 2, 2, "tile_delete(behind[0]); tile_delete(behind[1]);", 2,
     "TT... TT... .....", "..... TT... ....."},
    {"DrawDeletesTheLayerBehindOf5And5", "draw", 5, 5, "tile_layer_delete(100);", 5, "TTTTT TTTTT .....",
     "..... TTTTT ....."},
    {"DrawDeletesTheLayerBehindAtAPointOf5And5", "draw", 5, 5, "tile_layer_delete_at(100, 15, 12);", 9,
     "TTTTT TTTTT .....", "T.TTT TTTTT ....."},
    {"StepDeletesTheTilesBehindOf2And2", "step", 2, 2, "tile_delete(behind[0]); tile_delete(behind[1]);", 2,
     "..... TT... .....", "..... TT... ....."},
    // A tile added by the draw event (the eleventh grows the array) is drawn
    // with the rest.
    {"DrawAddsATileTo5And5", "draw", 5, 5, "tile_add(bg, 0, 0, 8, 8, 4, 50, -100);", 11, "TTTTT TTTTT T....",
     "TTTTT TTTTT T...."},
    {"DrawAddsATileAndDeletesTheOthersOf2And2", "draw", 2, 2,
     "tile_add(bg, 0, 0, 8, 8, 4, 50, -100); tile_layer_delete(100); tile_delete(front[0]); "
     "tile_delete(front[1]);",
     1, "TT... ..... T....", "..... ..... T...."},
    // Depths changed (the tiles are in a new order at the next drawing) and
    // a tile deleted by the same event: the layer behind goes in front, the
    // first tile in front goes behind, the last one is deleted and the rest
    // of its layer moves down to the third row.
    {"DrawChangesDepthsAndDeletesOf5And5", "draw", 5, 5,
     "tile_layer_depth(100, -200); tile_set_depth(front[0], 200); tile_delete(front[4]); "
     "tile_layer_shift(-100, 0, 20);",
     9, "TTTTT T.... .TTT.", "TTTTT T.... .TTT."},
    {"DrawChangesDepthsAndDeletesOf2And3", "draw", 2, 3,
     "tile_layer_depth(100, -200); tile_set_depth(front[0], 200); tile_delete(front[2]); "
     "tile_layer_shift(-100, 0, 20);",
     4, "TT... T.... .T...", "TT... T.... .T..."},
    {"StepChangesDepthsAndDeletesOf5And5", "step", 5, 5,
     "tile_layer_depth(100, -200); tile_set_depth(front[0], 200); tile_delete(front[4]); "
     "tile_layer_shift(-100, 0, 20);",
     9, "TTTTT T.... .TTT.", "TTTTT T.... .TTT."},
};

INSTANTIATE_TEST_SUITE_P(Tile, TilesChangedWhileDrawn, ::testing::ValuesIn(kTileCases),
                         [](const ::testing::TestParamInfo<TileCase>& info) { return std::string(info.param.name); });

// The instances are walked the same way: after an instance's event the next
// one is read from the list as the event left it. An instance that a draw
// event makes in front of the drawing one (depth -10 against 0) is drawn in
// that same frame, in the room's plain instance drawing, in the merge with
// tiles and in the GUI pass; one made behind it (depth 10) waits for the next
// frame, the walk having passed its place. The game ends in step 3's step
// event, before that frame is drawn.
void MakerAndMade(GameBuilder& b, uint32_t type, int32_t subtype, int32_t madeDepth, bool tile)
{
    const int made = b.Object("obj_fwl_made", -100, madeDepth);
    b.On(made, type, subtype, "show_debug_message(\"made drawn \" + string(obj_fwl_maker.steps));");
    const int maker = b.Object("obj_fwl_maker");
    b.On(maker, EVENT_CREATE, 0,
         std::string("steps = 0;\n") +
             (tile ? "tile_add(background_create_colour(8, 8, c_orange), 0, 0, 8, 8, 0, 0, -100);\n" : ""));
    b.On(maker, EVENT_STEP, ev_step_normal, "steps += 1; if (steps == 3) game_end();");
    b.On(maker, type, subtype, R"(
        if (steps == 1) {
            instance_create(0, 0, obj_fwl_made);
            show_debug_message("made at 1");
        }
    )");
    b.Place(b.Room("room_fwl_made", std::nullopt), maker);
}

const GameCase kMadeCases[] = {
    {"DrawEventMakesOneInFront", [](GameBuilder& b) { MakerAndMade(b, EVENT_DRAW, ev_draw_normal, -10, false); },
     {"made at 1", "made drawn 1", "made drawn 2"}},
    {"DrawEventWithTilesMakesOneInFront",
     [](GameBuilder& b) { MakerAndMade(b, EVENT_DRAW, ev_draw_normal, -10, true); },
     {"made at 1", "made drawn 1", "made drawn 2"}},
    {"GuiEventMakesOneInFront", [](GameBuilder& b) { MakerAndMade(b, EVENT_DRAW, ev_gui, -10, false); },
     {"made at 1", "made drawn 1", "made drawn 2"}},
    {"DrawEventMakesOneBehind", [](GameBuilder& b) { MakerAndMade(b, EVENT_DRAW, ev_draw_normal, 10, true); },
     {"made at 1", "made drawn 2"}},
};

class InstancesMadeWhileDrawn : public ::testing::TestWithParam<GameCase> {};
TEST_P(InstancesMadeWhileDrawn, AreDrawnWhenTheWalkReachesThem) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Tile, InstancesMadeWhileDrawn, ::testing::ValuesIn(kMadeCases), CaseName);

} // namespace
