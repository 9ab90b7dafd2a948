// The resource group: its registration, asset look-up by name,
// script_execute, and the sprite, background, sound, font, timeline, object
// and room built-ins with valid and invalid indexes.
#include "BuiltinCall.h"
#include "FileBuiltinTest.h"
#include "TestSprites.h"

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Legacy.h"
#include "base/Bitmap32.h"
#include "base/Image_Decode.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "builtins/Register.h"
#include "common/KeepGlobal.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/common/Graphics_PNG.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/commands/Resource_Find.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Constant.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/Code_Exec.h"
#include "script/VM.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Each test starts and ends with emptied resource tables; SetUp also initialises the VM and
// built-in constants, registers the resource built-ins and installs the resource finder.
class ResourceTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        FreeResources();
        VM_Init();
        // asset_get_index needs the constants: it falls back to a constant's value, as the c_red
        // row below shows.
        Code_Constant_InitBuiltIn(false);
        InitResourceFunctions();
        Resource_InstallFinder();
    }
    void TearDown() override
    {
        FreeResources();
        BuiltinTest::TearDown();
    }
    // The resource tables emptied as between two games, so that the ids a
    // test expects to be missing are missing whatever earlier tests made.
    static void FreeResources()
    {
        Sprite_Reset();
        Background_Reset();
        Font_Shutdown();
        Sound_Reset();
        TimeLine_FreeAll();
        Script_FreeAll();
    }

    int32_t AddScript(const char* name, const char* text)
    {
        // The text is copied with MemStrDup, and the index that Script_Add returns is what
        // script_execute and the query built-ins take; a failed compile fails the test and prints
        // the error text when there is one.
        CScript* script = new CScript(name);
        script->m_pText = MemStrDup(text);
        int32_t index = Script_Add(script, name);
        EXPECT_TRUE(script->Compile()) << (g_CodeErrorText ? g_CodeErrorText : "");
        return index;
    }

    // A run-time sprite of `frames` frames of w x h, each filled with its
    // own colour; the sprite owns its frame bitmaps.
    int32_t AddOwnedSprite(int32_t frames, int32_t w, int32_t h)
    {
        // Frame i is filled with 0x10 x (i + 1), so the frames differ: 0x10, 0x20 and so on.
        int32_t index = Sprite_AddEmpty();
        CSprite* s = Sprite_Get(index);
        s->m_Width = w;
        s->m_Height = h;
        s->m_ppBitmaps = (CBitmap32**)MemoryManager_Alloc(sizeof(CBitmap32*) * (size_t)frames);
        for (int32_t i = 0; i < frames; i++) s->m_ppBitmaps[i] = CBitmap32::ConstructFilled(w, h, 0x000010 * (i + 1));
        // The bitmap count and the frame count are kept equal.
        s->m_BitmapCount = s->m_FrameCount = frames;
        return index;
    }
};

// ---- registration ----------------------------------------------------------------------------

TEST_F(ResourceTest, RegistersTheGroupInItsOrderWithItsArgumentCounts)
{
    // sprite_name and asset_get_type are the first and last names of the group; all 184 must take
    // consecutive table ids, each with a handler.
    int32_t first = Code_Function_Find("sprite_name");
    int32_t last = Code_Function_Find("asset_get_type");
    ASSERT_GE(first, 0);
    EXPECT_EQ(last - first + 1, 184);
    for (int32_t id = first; id <= last; id++)
        EXPECT_NE(g_BuiltinFunctions.records[id].handler, nullptr) << g_BuiltinFunctions.records[id].name;

    struct Row {
        const char* name;
        int32_t offset; // from sprite_name
        int32_t argc;
    };
    // The offsets pin several names to their place in the order; script_execute is registered with
    // argc -1, while the tests below call it with anywhere from 1 to 21 arguments.
    static const Row rows[] = {
        {"sprite_add", 27, 6},          {"script_execute", 93, -1},     {"path_name", 94, 1},
        {"path_shift", 126, 3},         {"timeline_name", 127, 1},      {"room_set_view", 172, 16},
        {"room_tile_add_ext", 180, 12}, {"asset_get_index", 182, 1},    {"font_set_cache_size", 20, 2},
    };
    for (const Row& r : rows) {
        int32_t id = Code_Function_Find(r.name);
        EXPECT_EQ(id - first, r.offset) << r.name;
        EXPECT_EQ(g_BuiltinFunctions.records[id].argc, r.argc) << r.name;
    }
    // Names of one table row share a handler.
    for (auto [a, b] : {std::pair{"sprite_name", "sprite_get_name"}, {"background_create_color", "background_create_colour"},
                        {"room_set_background_color", "room_set_background_colour"}, {"font_name", "font_get_name"}})
        EXPECT_EQ(g_BuiltinFunctions.records[Code_Function_Find(a)].handler,
                  g_BuiltinFunctions.records[Code_Function_Find(b)].handler)
            << a;
}

// ---- script_execute --------------------------------------------------------------------------

// What the recording script saw of its last call.
struct SSeen {
    // Filled by RecordingScript on each call: the argc it was given, the global argument count
    // during the call, each argument as text and the calling instance.
    int32_t argc = -1, argumentCount = -1;
    std::vector<std::string> values;
    CInstance* self = nullptr;
} g_Seen;
// An array that ArrayScript builds once and keeps; the test that uses it frees it.
SValue g_KeptArray;

// Records its arguments and hands back argument 0 (a copy; arrays shared).
void RecordingScript(CInstance* self, CInstance*, SValue* result, int32_t argc, SValue** args)
{
    // Reset first so that no values from an earlier call remain.
    g_Seen = {};
    g_Seen.argc = argc;
    g_Seen.argumentCount = g_ArgumentCount;
    g_Seen.self = self;
    for (int32_t i = 0; i < argc; i++)
        g_Seen.values.push_back(SValue_IsString(args[i]) ? std::string(args[i]->str) : std::to_string((int)args[i]->val));
    // The result is argument 0, assigned only when there is an argument and a result slot.
    if (argc > 0 && result) SValue_Assign(result, args[0]);
}
// Hands back an array it keeps itself.
void ArrayScript(CInstance*, CInstance*, SValue* result, int32_t, SValue**)
{
    // The array is built on the first call only, by setting element 2 to 7 in an empty array.
    if (g_KeptArray.kind != VALUE_ARRAY) {
        TestValue seven(7.0);
        g_KeptArray.kind = VALUE_ARRAY;
        g_KeptArray.arr = nullptr;
        SValueArray_SetElement(&g_KeptArray, &seven.v, 2);
    }
    SValue_Assign(result, &g_KeptArray);
}
// The name and function of each native script; AddNativeScript attaches them to a script that has
// no text.
const SNativeCodeEntry kRecording = {"recording", RecordingScript};
const SNativeCodeEntry kArray = {"array", ArrayScript};

// Adds a script whose body is native code and returns its index.
int32_t AddNativeScript(const char* name, const SNativeCodeEntry* entry)
{
    CScript* script = new CScript(name);
    script->m_pNative = entry;
    return Script_Add(script, name);
}

TEST_F(ResourceTest, ScriptExecutePassesArgumentsAndRestoresTheCallersCount)
{
    int32_t rec = AddNativeScript("rec", &kRecording);
    CInstance* self = reinterpret_cast<CInstance*>(&g_Seen); // only passed through

    // The caller's argument count of 7 must survive every nested call.
    g_ArgumentCount = 7;
    CallBuiltinAs("script_execute", self, {(double)rec});
    // With only the script index given, the script sees no arguments, and g_ArgumentCount is 0
    // during the call.
    EXPECT_EQ(g_Seen.argc, 0);
    EXPECT_EQ(g_Seen.argumentCount, 0);
    EXPECT_EQ(g_Seen.self, self);
    EXPECT_EQ(g_ArgumentCount, 7);

    std::vector<double> twenty{(double)rec};
    for (int32_t i = 1; i <= 20; i++) twenty.push_back(i);
    // Twenty arguments follow the index, but the script receives only the first 15; argument 0 is
    // 1, so the call returns 1.
    EXPECT_EQ(CallBuiltinAs("script_execute", nullptr, twenty), 1);
    EXPECT_EQ(g_Seen.argc, 15);
    EXPECT_EQ(g_Seen.argumentCount, 15);
    EXPECT_EQ(g_Seen.values.back(), "15");
    EXPECT_EQ(g_ArgumentCount, 7);

    // A string argument comes back unchanged as the result.
    EXPECT_EQ(Text("script_execute", {R(rec), S("text"), R(2)}), "text");
    EXPECT_EQ(g_Seen.values, (std::vector<std::string>{"text", "2"}));
    Call("script_execute", {R(rec + 0.4), R(1), R(2)}); // rounded index
    EXPECT_EQ(g_Seen.argc, 2);
    EXPECT_TRUE(NothingReported());
}

TEST_F(ResourceTest, ScriptExecuteOfNoScriptReportsAndGivesZero)
{
    AddNativeScript("s", &kRecording);
    // No arguments, a name instead of an index, and the indexes 1 and -1 all find no script; each
    // gives 0 with the same report.
    for (std::vector<TestValue> args : {std::vector<TestValue>{}, {S("s")}, {R(1)}, {R(-1)}}) {
        EXPECT_EQ(Real("script_execute", args), 0);
        EXPECT_TRUE(Reported("Trying to execute non-existing script."));
    }
}

TEST_F(ResourceTest, ScriptExecuteHandsBackTheScriptsArrayShared)
{
    int32_t make = AddNativeScript("make", &kArray);
    TestValue r = Call("script_execute", {R(make)});
    ASSERT_EQ(r.v.kind, (uint32_t)VALUE_ARRAY);
    EXPECT_EQ(r.v.arr, g_KeptArray.arr); // the same array, not a copy of its elements
    // Freed here because g_KeptArray outlives the test.
    SValue_Free(&g_KeptArray);
}

TEST_F(ResourceTest, ScriptQueries)
{
    // The compiled script is added first and the native one after it, so s + 1 exists and s + 2
    // does not.
    int32_t s = AddScript("scr_a", "return 1;");
    AddNativeScript("scr_b", &kRecording);
    EXPECT_EQ(Real("script_exists", {R(s)}), 1);
    EXPECT_EQ(Real("script_exists", {R(s + 1.9)}), 1); // truncated: script s + 1
    EXPECT_EQ(Real("script_exists", {R(s + 2)}), 0);
    EXPECT_EQ(Text("script_get_name", {R(s)}), "scr_a");
    EXPECT_EQ(Text("script_name", {R(99)}), "<undefined>");
    EXPECT_EQ(Text("script_get_text", {R(s)}), "return 1;");
    // A missing script gives "<undefined>" for its name but an empty string for its text.
    EXPECT_EQ(Text("script_get_text", {R(99)}), "");
}

// ---- asset look-up ---------------------------------------------------------------------------

TEST_F(ResourceTest, AssetLookupFollowsTheTablesOrder)
{
    // One asset of each of five kinds; their indexes are compared below.
    int32_t obj = Object_Add();
    int32_t tl = TimeLine_Add();
    int32_t spr = Sprite_AddEmpty();
    int32_t bg = Background_AddEmpty();
    int32_t scr = AddNativeScript("scr_lookup", &kRecording);
    // A sprite renamed to the object's name: the object wins.
    MemoryManager_Free(g_Sprites.names[spr]);
    // The old name is freed before the copy is put in its place.
    g_Sprites.names[spr] = MemStrDup(Object_GetName(obj));

    struct Row {
        std::string name;
        double type, index;
    };
    // The types are object 0, background 4, script 6, timeline 8, and -1 for a name that is not an
    // asset; the sprite has no row because its name now finds the object.
    const Row rows[] = {
        {Object_GetName(obj), 0, (double)obj},
        {TimeLine_GetName(tl), 8, (double)tl},
        {Background_GetName(bg), 4, (double)bg},
        {"scr_lookup", 6, (double)scr},
        {"no_such_name", -1, -1},
        {"c_red", -1, 255}, // a constant: no type, its value
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Real("asset_get_type", {S(r.name.c_str())}), r.type) << r.name;
        EXPECT_EQ(Real("asset_get_index", {S(r.name.c_str())}), r.index) << r.name;
    }
    // A number, an empty string or a second argument each give -1 from both built-ins.
    for (auto* name : {"asset_get_type", "asset_get_index"}) {
        EXPECT_EQ(Real(name, {R(5)}), -1);
        EXPECT_EQ(Real(name, {S("")}), -1);
        EXPECT_EQ(Real(name, {S("scr_lookup"), S("x")}), -1);
    }
    EXPECT_TRUE(NothingReported());
}

// ---- sprites ---------------------------------------------------------------------------------

TEST_F(ResourceTest, SpriteGettersRoundHalvesToEvenAndGiveMinusOneForNoSprite)
{
    // Data-file sprites at indexes 0, 2 and 4 with their boxes; there is no sprite at index 3.
    g_TestSpriteBoxes = {{0, {1, 2, 10, 12}}, {2, {0, 0, 3, 3}}, {4, {0, 0, 5, 5}}};
    TestSprites_Apply();
    // Indexes round half to even: 2.5 gives 2 and 3.5 gives 4, while 2.9 gives 3, where there is
    // no sprite.
    EXPECT_EQ(Real("sprite_exists", {R(2.5)}), 1);  // sprite 2
    EXPECT_EQ(Real("sprite_exists", {R(3.5)}), 1);  // sprite 4
    EXPECT_EQ(Real("sprite_exists", {R(2.9)}), 0);  // sprite 3 (none)
    EXPECT_EQ(Real("sprite_exists", {R(-1)}), 0);
    for (auto* getter : {"sprite_get_width", "sprite_get_number", "sprite_get_bbox_left", "sprite_get_precise",
                         "sprite_get_xoffset", "sprite_get_bbox_mode"})
        EXPECT_EQ(Real(getter, {R(-1)}), -1) << getter;
    EXPECT_EQ(Text("sprite_get_name", {R(-1)}), "<undefined>");
    // The box {1, 2, 10, 12} reads back as left 1 and bottom 12.
    EXPECT_EQ(Real("sprite_get_bbox_left", {R(0)}), 1);
    EXPECT_EQ(Real("sprite_get_bbox_bottom", {R(0)}), 12);
}

TEST_F(ResourceTest, SpriteBoxChangesFollowTheModeAndMarkTheRoomsInstances)
{
    int32_t s = AddOwnedSprite(1, 8, 8);
    // A local room is made current so that bbox changes can reach its instances; it is emptied and
    // unset at the end, before it goes out of scope.
    CRoom room;
    g_CurrentRoom = &room;
    CInstance* a = room.AddInstance(0, 0, -1);
    a->sprite_index = s;
    // Cleared so that the later checks see only what the built-ins set.
    a->m_BBoxDirty = 0;

    Call("sprite_set_bbox", {R(s), R(1), R(2), R(3), R(4)});
    EXPECT_NE(Real("sprite_get_bbox_left", {R(s)}), 1); // mode 0: unchanged
    Call("sprite_set_bbox_mode", {R(s), R(2)});
    // In mode 2 the same box is accepted, and the instance using the sprite is marked.
    Call("sprite_set_bbox", {R(s), R(1), R(2), R(3), R(4)});
    EXPECT_EQ(Real("sprite_get_bbox_mode", {R(s)}), 2);
    EXPECT_EQ(Real("sprite_get_bbox_left", {R(s)}), 1);
    EXPECT_EQ(Real("sprite_get_bbox_bottom", {R(s)}), 4);
    EXPECT_EQ(a->m_BBoxDirty, 1);
    Call("sprite_set_bbox_mode", {R(s), R(3)}); // ignored
    EXPECT_EQ(Real("sprite_get_bbox_mode", {R(s)}), 2);

    a->m_BBoxDirty = 0;
    // Changing the offset marks the instance as well.
    Call("sprite_set_offset", {R(s), R(3), R(4)});
    EXPECT_EQ(Real("sprite_get_xoffset", {R(s)}), 3);
    EXPECT_EQ(Real("sprite_get_yoffset", {R(s)}), 4);
    EXPECT_EQ(a->m_BBoxDirty, 1);
    room.DeleteActiveInstances();
    g_CurrentRoom = nullptr;
}

TEST_F(ResourceTest, SpriteFromAnEmptyGrabKeepsItsSlot)
{
    // No screen here: the grab gives no bitmap, the new sprite stays empty.
    // The view a graphics test before this one in the process left is set
    // back to none for this test.
    KeepGlobal keepBounds(g_ViewBounds);
    KeepGlobal keepArea(g_VisibleArea);
    KeepGlobal keepDirty(g_VisibleAreaDirty);
    g_ViewBounds = {};
    g_VisibleAreaDirty = 1;
    // The new sprite's index equals the count before the call.
    int32_t before = g_Sprites.count;
    double first = Real("sprite_create_from_screen", {R(0), R(0), R(4), R(4), R(0), R(0), R(0), R(0)});
    EXPECT_EQ(first, before);
    EXPECT_EQ(Real("sprite_exists", {R(first)}), 1);
    EXPECT_EQ(Real("sprite_get_number", {R(first)}), 0);
    // An unknown surface still adds a sprite, at the next index.
    EXPECT_EQ(Real("sprite_create_from_surface", {R(99), R(0), R(0), R(4), R(4), R(0), R(0), R(0), R(0)}), before + 1);
}

TEST_F(ResourceTest, SpriteErrorsNameTheFirstFailedCheck)
{
    g_TestSpriteBoxes = {{0, {0, 0, 3, 3}}};
    TestSprites_Apply();
    // Run-time sprites; the kind is then changed on two of them so that the vector and skeleton
    // refusals can be reached.
    int32_t owned = AddOwnedSprite(2, 4, 4);
    int32_t vector = AddOwnedSprite(1, 4, 4);
    Sprite_Get(vector)->m_Kind = SPRITE_KIND_VECTOR;
    int32_t skeleton = AddOwnedSprite(1, 4, 4);
    Sprite_Get(skeleton)->m_Kind = SPRITE_KIND_SKELETON;

    struct Row {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // Each row hits a different first failure: a missing destination or source, a vector or
    // skeleton kind, or the duplicated check, which data-file sprite 0 fails and the run-time
    // sprites pass.
    const Row rows[] = {
        {"sprite_duplicate", {50}, "Trying to duplicate non-existing sprite."},
        {"sprite_duplicate", {(double)vector}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {(double)skeleton}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign", {50, 0}, "Cannot assign to non-existing sprite"},
        {"sprite_assign", {0, 50}, "Cannot assign from non-existing sprite"},
        {"sprite_assign", {(double)vector, 0}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {0, (double)skeleton}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {50, 0}, "Trying to merge to non-existing sprite."},
        {"sprite_merge", {0, 50}, "Trying to merge from non-existing sprite."},
        {"sprite_merge", {0, (double)vector}, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {(double)skeleton, 0}, "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge", {0, (double)owned}, "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_merge", {(double)owned, 0}, "sprite_merge() requires the source sprite to have been duplicated"},
        {"sprite_add_from_screen", {50, 0, 0, 1, 1, 0, 0}, "Trying to add to non-existing sprite."},
        {"sprite_add_from_surface", {(double)vector, 0, 0, 0, 1, 1, 0, 0}, "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_set_alpha_from_sprite", {(double)vector, 0}, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {0, (double)owned}, "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"sprite_collision_mask", {(double)vector, 0, 0, 0, 0, 0, 0, 0, 0}, "sprite_collision_mask: not supported for vector sprites"},
        {"sprite_set_precise", {(double)vector, 1}, "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated"},
    };
    for (const Row& r : rows) {
        CallBuiltinAs(r.name, nullptr, r.args);
        EXPECT_TRUE(Reported(r.message)) << r.name << ": " << r.message;
    }
    // The data-file sprite is unchanged by the refused merge.
    EXPECT_EQ(Real("sprite_get_number", {R(0)}), 1);
    // The owned sprite keeps its two frames as well.
    EXPECT_EQ(Real("sprite_get_number", {R(owned)}), 2);
}

TEST_F(ResourceTest, SpriteReplaceChecksCountAndKindsInOrder)
{
    int32_t s = AddOwnedSprite(1, 2, 2);
    // The calls fail at successive checks: the sprite exists, seven arguments are given, argument
    // 1 is a string, and the later arguments are numbers.
    EXPECT_EQ(Real("sprite_replace", {R(77), S("a.png"), R(1), R(0), R(0), R(0), R(0)}), 0);
    EXPECT_TRUE(Reported("Trying to replace non-existing sprite."));
    EXPECT_EQ(Real("sprite_replace", {R(s), S("a.png"), R(1)}), 0);
    EXPECT_TRUE(Reported("sprite_replace: illegal argument count"));
    EXPECT_EQ(Real("sprite_replace", {R(s), R(3), R(1), R(0), R(0), R(0), R(0)}), 0);
    EXPECT_TRUE(Reported("sprite_replace: illegal argument type"));
    EXPECT_EQ(Real("sprite_replace", {R(s), S("a.png"), R(1), R(0), S("x"), R(0), R(0)}), 0);
    EXPECT_TRUE(Reported("sprite_replace: illegal argument type"));
}

TEST_F(ResourceTest, SpriteMergeDuplicateAndStubs)
{
    int32_t a = AddOwnedSprite(2, 4, 4);
    int32_t b = AddOwnedSprite(3, 8, 2);
    Call("sprite_merge", {R(a), R(b)});
    // Two frames plus three make five.
    EXPECT_EQ(Real("sprite_get_number", {R(a)}), 5);
    EXPECT_EQ(Real("sprite_get_width", {R(a)}), 4); // source frames take the destination's size
    // Merging a with itself doubles its 5 frames to 10.
    Call("sprite_merge", {R(a), R(a)});
    EXPECT_EQ(Real("sprite_get_number", {R(a)}), 10);

    double copy = Real("sprite_duplicate", {R(b)});
    // A duplicate is appended, so it takes the last index.
    EXPECT_EQ(copy, g_Sprites.count - 1);
    EXPECT_EQ(Real("sprite_get_number", {R(copy)}), 3);
    // Deleting twice returns 1, then 0 for the index that is now empty, which sprite_exists
    // confirms.
    EXPECT_EQ(Real("sprite_delete", {R(copy)}), 1);
    EXPECT_EQ(Real("sprite_delete", {R(copy)}), 0);
    EXPECT_EQ(Real("sprite_exists", {R(copy)}), 0);

    // An unsupported built-in gives -1 and logs "unsupported function".
    EXPECT_EQ(Real("sprite_add_sprite", {S("x")}), -1);
    EXPECT_TRUE(m_Log.text.find("unsupported function") != std::string::npos);
    EXPECT_EQ(Real("sprite_get_tpe", {R(a), R(0)}), 0);
}

// ---- saving ----------------------------------------------------------------------------------

class ResourceFileTest : public FileBuiltinTest {
protected:
    // Adds the resource built-ins to the file fixture, whose save, game and root folders the tests
    // below use.
    void SetUp() override
    {
        FileBuiltinTest::SetUp();
        InitResourceFunctions();
    }
    // The size of the PNG in the save area, or -1 x -1.
    std::pair<int32_t, int32_t> PngSize(const std::string& name)
    {
        std::ifstream in(save + "/" + name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        int32_t w = -1, h = -1;
        PNG_Free();
        if (!bytes.empty()) PNG_Load(bytes.data(), (int32_t)bytes.size(), &w, &h, 0);
        PNG_Free();
        return {w, h};
    }
};

TEST_F(ResourceFileTest, SavesFramesStripsAndBackgroundsAsPng)
{
    int32_t s = Sprite_AddEmpty();
    CSprite* sp = Sprite_Get(s);
    sp->m_Width = 16;
    sp->m_Height = 8;
    sp->m_ppBitmaps = (CBitmap32**)MemoryManager_Alloc(sizeof(CBitmap32*) * 3);
    // Three filled 16 x 8 frames; sprite_save_strip puts them side by side, 48 x 8.
    for (int32_t i = 0; i < 3; i++) sp->m_ppBitmaps[i] = CBitmap32::ConstructFilled(16, 8, 0x0000FF);
    sp->m_BitmapCount = sp->m_FrameCount = 3;

    Call("sprite_save_strip", {R(s), S("strip.png")});
    EXPECT_EQ(PngSize("strip.png"), std::make_pair(48, 8));
    Call("sprite_save", {R(s), R(1), S("frame.png")});
    EXPECT_EQ(PngSize("frame.png"), std::make_pair(16, 8));
    // Frame 3 is past the last frame, 2, so the save is refused with a log line and no file is
    // written.
    Call("sprite_save", {R(s), R(3), S("none.png")});
    EXPECT_TRUE(m_Log.text.find("sprite_save() failed - no bitmap data available\n") != std::string::npos);
    EXPECT_EQ(PngSize("none.png"), std::make_pair(-1, -1));

    // A 5 x 3 background of one colour, saved below at that size; this made background has preload
    // 1.
    double bg = Real("background_create_colour", {R(5), R(3), R(0xFF)});
    EXPECT_EQ(Real("background_get_preload", {R(bg)}), 1);
    Call("background_save", {R(bg), S("bg.png")});
    EXPECT_EQ(PngSize("bg.png"), std::make_pair(5, 3));

    // Names that leave the save area are refused by the PNG writer.
    Call("background_save", {R(bg), S("../escape.png")});
    EXPECT_FALSE(std::ifstream(root + "/escape.png").good());

    struct Row {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
    };
    // Missing sprite or background indexes and empty file names each produce their own report.
    const Row rows[] = {
        {"sprite_save", {R(99), R(0), S("a.png")}, "Trying to save non-existing sprite bitmap."},
        {"sprite_save", {R(s), R(0), S("")}, "Trying to save sprite bitmap to empty image file name."},
        {"sprite_save_strip", {R(99), S("a.png")}, "Trying to save non-existing sprite bitmap."},
        {"background_save", {R(99), S("a.png")}, "Trying to save non-existing background bitmap."},
        {"background_save", {R(bg), S("")}, "Trying to save background bitmap to empty image file name."},
    };
    for (const Row& r : rows) {
        Call(r.name, r.args);
        EXPECT_TRUE(Reported(r.message)) << r.message;
    }
}

TEST_F(ResourceFileTest, BackgroundAddReadsImagesFromTheSaveAreaThenTheGame)
{
    // A 2 x 1 PNG written through the PNG writer, then copied to the game folder.
    uint8_t pixels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(write_png_file("two.png", pixels, 2, 1));
    // The same bytes are read back from the save area and written into the game folder, so each
    // folder has a file.
    std::ifstream in(save + "/two.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Put(game + "/game.png", bytes);

    // two.png is found in the save area and game.png in the game folder; the second background
    // takes the next index.
    double a = Real("background_add", {S("two.png"), R(0), R(0)});
    double b = Real("background_add", {S("game.png"), R(0), R(0)});
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Real("background_get_width", {R(b)}), 2);
    EXPECT_EQ(Real("background_get_preload", {R(b)}), 1);
    EXPECT_EQ(Real("background_add", {S("missing.png"), R(0), R(0)}), -1);
    // A file beside both folders is out of reach.
    Put(root + "/outside.png", bytes);
    // Neither a relative path out of the folders nor an absolute path reaches the copy in root.
    EXPECT_EQ(Real("background_add", {S("../outside.png"), R(0), R(0)}), -1);
    EXPECT_EQ(Real("background_add", {S((root + "/outside.png").c_str()), R(0), R(0)}), -1);
    // Replacing an existing background from a game-folder image returns 1.
    EXPECT_EQ(Real("background_replace", {R(a), S("game.png"), R(0), R(0)}), 1);
    EXPECT_EQ(Real("background_replace", {R(500), S("game.png"), R(0), R(0)}), 0);
    EXPECT_TRUE(Reported("Trying to replace non-existing background."));
}

// ---- backgrounds -----------------------------------------------------------------------------

TEST_F(ResourceTest, BackgroundsMadeCopiedAndDeleted)
{
    // 300 empty backgrounds fill indexes 0 to 299, so the gradient lands at 300.
    for (int32_t i = 0; i < 300; i++) Background_AddEmpty();
    double grad = Real("background_create_gradient", {R(4), R(2), R(0), R(0xFFFFFF), R(1)});
    EXPECT_EQ(grad, 300);
    EXPECT_EQ(Real("background_get_preload", {R(grad)}), 1);
    // 99 more fill 301 to 399, so the duplicate lands at 400 with the gradient's width of 4.
    for (int32_t i = 301; i < 400; i++) Background_AddEmpty();
    EXPECT_EQ(Real("background_duplicate", {R(grad)}), 400);
    EXPECT_EQ(Real("background_get_width", {R(400)}), 4);
    // Surface -1 still yields a background, at 401, and its preload is 0, unlike the made ones.
    EXPECT_EQ(Real("background_create_from_surface", {R(-1), R(0), R(0), R(1), R(1), R(0), R(0)}), 401);
    EXPECT_EQ(Real("background_get_preload", {R(401)}), 0);

    EXPECT_EQ(Real("background_get_width", {R(-1)}), -1);
    EXPECT_EQ(Text("background_get_name", {R(1000)}), "<undefined>");
    EXPECT_EQ(Real("background_delete", {R(400)}), 1);
    // A second delete of 400 finds nothing and gives 0 with a report; duplicating the deleted
    // index also gives 0.
    EXPECT_EQ(Real("background_delete", {R(400)}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing background."));
    EXPECT_EQ(Real("background_duplicate", {R(400)}), 0);
    EXPECT_TRUE(Reported("Trying to duplicate non-existing background."));
    Call("background_assign", {R(2000), R(grad)});
    EXPECT_TRUE(Reported("Error assigning a background."));
    Call("background_set_alpha_from_background", {R(grad), R(0)});
    // The alpha copy from background 0 is refused with a report.
    EXPECT_TRUE(Reported("Both bitmaps need to be duplicated first\n"));
}

// ---- sounds and fonts ------------------------------------------------------------------------

TEST_F(ResourceTest, SoundsOfTheAudioEngineAreQueriedButNotChanged)
{
    // With the new audio engine, the legacy sound built-ins give fixed answers: -1 for the queries
    // and 0 for add and delete, with no report.
    g_UseNewAudio = true;
    EXPECT_EQ(Real("sound_get_kind", {R(0)}), -1);
    EXPECT_EQ(Real("sound_get_preload", {R(0)}), -1);
    EXPECT_EQ(Real("sound_add", {S("a.wav"), R(0), R(1)}), 0);
    EXPECT_EQ(Real("sound_delete", {R(3)}), 0);
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Text("sound_get_name", {R(12345)}), "<undefined>");
    // Back on legacy sound, deleting or replacing a missing sound reports.
    g_UseNewAudio = false;
    EXPECT_EQ(Real("sound_delete", {R(3)}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing sound."));
    EXPECT_EQ(Real("sound_replace", {R(3), S("a.wav"), R(0), R(1)}), 0);
    EXPECT_TRUE(Reported("Trying to replace non-existing sound."));
}

TEST_F(ResourceTest, FontsThatDoNotExist)
{
    // With the tables emptied in SetUp, font 0 does not exist: its name is empty, its size -1 and
    // font_exists 0.
    EXPECT_EQ(Text("font_get_fontname", {R(0)}), "");
    EXPECT_EQ(Real("font_get_size", {R(0)}), -1);
    EXPECT_EQ(Real("font_exists", {R(0)}), 0);
    struct Row {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    const Row rows[] = {
        {"font_add_sprite", {5, 32, 1, 0}, "Trying to create font from non-existing sprite."},
        {"font_replace", {5, 0, 12, 0, 0, 32, 127}, "Trying to replace non-existing font."},
        {"font_replace_sprite", {5, 0, 32, 1, 0}, "Trying to replace non-existing font."},
        {"font_delete", {5}, "Trying to delete non-existing font."},
    };
    for (const Row& r : rows) {
        CallBuiltinAs(r.name, nullptr, r.args);
        EXPECT_TRUE(Reported(r.message)) << r.name;
    }
}

// ---- timelines -------------------------------------------------------------------------------

TEST_F(ResourceTest, TimelineMomentsStayInTimeOrder)
{
    // A new timeline's name is "__newtimeline" followed by its index.
    double t = Real("timeline_add", {});
    EXPECT_EQ(Text("timeline_get_name", {R(t)}), "__newtimeline" + std::to_string((int)t));
    // The moments are added out of order, 30 and then 10, and the maximum is 30.
    Call("timeline_moment_add_script", {R(t), R(30), R(1)});
    Call("timeline_moment_add_script", {R(t), R(10), R(2)});
    EXPECT_EQ(Real("timeline_max_moment", {R(t)}), 30);
    Call("timeline_moment_add_script", {R(t), R(15), R(3)});
    Call("timeline_moment_add_script", {R(t), R(15), R(4)}); // the moment it has runs script 4 now
    CTimeLine* tl = TimeLine_Get((int32_t)t);
    ASSERT_EQ(tl->GetMomentCount(), 3);
    EXPECT_EQ(tl->GetMomentTime(0), 10);
    EXPECT_EQ(tl->GetMomentTime(1), 15);
    EXPECT_EQ(tl->GetMomentTime(2), 30);
    // The middle moment, time 15, holds script 4, stored as 4 x 2 + 1 = 9.
    EXPECT_EQ(tl->GetMomentEvent(1), 4u * 2 + 1);

    // Clearing time 20, which has no moment, leaves all three.
    Call("timeline_moment_clear", {R(t), R(20)});
    EXPECT_EQ(Real("timeline_size", {R(t)}), 3);
    // Clearing the last moment drops the maximum to the one before it, 15.
    Call("timeline_moment_clear", {R(t), R(30)});
    EXPECT_EQ(Real("timeline_max_moment", {R(t)}), 15);
    Call("timeline_clear", {R(t)});
    EXPECT_EQ(Real("timeline_size", {R(t)}), 0);
    EXPECT_EQ(Real("timeline_max_moment", {R(t)}), 0);
    // A missing timeline has size 0.
    EXPECT_EQ(Real("timeline_size", {R(99)}), 0);

    EXPECT_EQ(Real("timeline_delete", {R(t)}), 1);
    EXPECT_EQ(Real("timeline_delete", {R(t)}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing timeline."));
    // The deprecated built-in logs a deprecation line.
    Call("timeline_moment_add", {R(0), R(0), S("")});
    EXPECT_TRUE(m_Log.text.find("timeline_moment_add :: deprecated function\n") != std::string::npos);
}

// ---- objects ---------------------------------------------------------------------------------

TEST_F(ResourceTest, ObjectParentsRefuseCyclesAndMissingParents)
{
    // The chain set below makes b the parent of c and a the parent of b.
    int32_t a = Object_Add(), b = Object_Add(), c = Object_Add();
    Call("object_set_parent", {R(b), R(a)});
    Call("object_set_parent", {R(c), R(b)});
    EXPECT_EQ(Real("object_get_parent", {R(c)}), b);
    EXPECT_EQ(Real("object_is_ancestor", {R(c), R(a)}), 1);
    EXPECT_EQ(Real("object_is_ancestor", {R(a), R(c)}), 0);
    // An object is not its own ancestor, and a missing object gives -1.
    EXPECT_EQ(Real("object_is_ancestor", {R(a), R(a)}), 0);
    EXPECT_EQ(Real("object_is_ancestor", {R(999), R(a)}), -1);

    // a is an ancestor of c, so making c the parent of a would close a loop; the call is refused
    // with a report, and a keeps no parent.
    Call("object_set_parent", {R(a), R(c)});
    EXPECT_TRUE(Reported("Creating a cycle in the parent relation."));
    EXPECT_EQ(Real("object_get_parent", {R(a)}), -1);
    Call("object_set_parent", {R(a), R(555)});
    EXPECT_TRUE(Reported("Setting a non-existing parent."));
    // Making a its own parent is neither reported nor applied.
    Call("object_set_parent", {R(a), R(a)});
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Real("object_get_parent", {R(a)}), -1);

    // -1 removes the parent, which clears m_pParent and c's ancestry.
    Call("object_set_parent", {R(c), R(-1)});
    EXPECT_EQ(Real("object_get_parent", {R(c)}), -1);
    EXPECT_EQ(Object_FindByIndex(c)->m_pParent, nullptr);
    EXPECT_EQ(Real("object_is_ancestor", {R(c), R(a)}), 0);
}

TEST_F(ResourceTest, ObjectFieldsAndFlags)
{
    int32_t o = Object_Add();
    // Depth is truncated toward zero, so -7.9 gives -7.
    Call("object_set_depth", {R(o), R(-7.9)});
    EXPECT_EQ(Real("object_get_depth", {R(o)}), -7); // truncated
    Call("object_set_sprite", {R(o), R(41)});
    EXPECT_EQ(Real("object_get_sprite", {R(o)}), 41);
    struct Row {
        const char* set;
        const char* get;
    };
    for (Row r : {Row{"object_set_solid", "object_get_solid"}, Row{"object_set_visible", "object_get_visible"},
                  Row{"object_set_persistent", "object_get_persistent"}}) {
        // The flags are true from 0.5: 0.5 sets them and 0.49 clears them, and a missing object
        // reads -1.
        Call(r.set, {R(o), R(0.5)});
        EXPECT_EQ(Real(r.get, {R(o)}), 1) << r.set;
        Call(r.set, {R(o), R(0.49)});
        EXPECT_EQ(Real(r.get, {R(o)}), 0) << r.set;
        EXPECT_EQ(Real(r.get, {R(o + 10)}), -1) << r.get;
    }
    // Deleting twice returns 1, then 0 with a report, and the deleted object's name is
    // "<undefined>".
    EXPECT_EQ(Real("object_delete", {R(o)}), 1);
    EXPECT_EQ(Real("object_delete", {R(o)}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing object."));
    EXPECT_EQ(Text("object_get_name", {R(o)}), "<undefined>");
}

// ---- rooms -----------------------------------------------------------------------------------

TEST_F(ResourceTest, RoomDefinitionsChange)
{
    // room_add returns an index that Room_Get resolves to the room definition changed below.
    double r = Real("room_add", {});
    CRoom* room = Room_Get((int32_t)r);
    ASSERT_NE(room, nullptr);
    double bg = Background_AddEmpty();

    // A copy of all eight views, to show that view index 8, past the last, changes none of them.
    SView before[8];
    std::memcpy(before, room->m_Views, sizeof before);
    Call("room_set_view", {R(r), R(8), R(1), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12), R(0)});
    EXPECT_EQ(std::memcmp(before, room->m_Views, sizeof before), 0);
    // View 7 takes the values: 1.5 and 2.5 both become 2 because halves go to the even integer,
    // and the last argument, 3, becomes view_object.
    Call("room_set_view", {R(r), R(7), R(1), R(1.5), R(2.5), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12), R(3)});
    EXPECT_EQ(room->m_Views[7].view_xview, 2); // halves to even
    EXPECT_EQ(room->m_Views[7].view_yview, 2);
    EXPECT_EQ(room->m_Views[7].view_object, 3);

    // Positions are truncated, 10.9 to 10 and 20.9 to 20, and the next instance id follows the
    // first.
    double id1 = Real("room_instance_add", {R(r), R(10.9), R(20.9), R(0)});
    double id2 = Real("room_instance_add", {R(r), R(0), R(0), R(0)});
    EXPECT_EQ(id2, id1 + 1);
    ASSERT_NE(room->m_pEntries, nullptr);
    EXPECT_EQ(room->m_pEntries->instances[0].x, 10);
    EXPECT_EQ(room->m_pEntries->instances[0].y, 20);
    EXPECT_EQ(Real("room_instance_add", {R(999), R(0), R(0), R(0)}), -1);

    // The last argument becomes the top byte of the tile colour: 0.5 gives 127.5, stored as 0x7F,
    // and 2 is clamped to 0xFF.
    Call("room_tile_add_ext", {R(r), R(bg), R(0), R(0), R(8), R(8), R(0), R(0), R(5), R(1), R(1), R(0.5)});
    Call("room_tile_add_ext", {R(r), R(bg), R(0), R(0), R(8), R(8), R(0), R(0), R(5), R(1), R(1), R(2)});
    ASSERT_EQ(room->m_pEntries->tileCount, 2);
    EXPECT_EQ(room->m_pEntries->tiles[0].colour, 0x7FFFFFFFu);
    EXPECT_EQ(room->m_pEntries->tiles[1].colour, 0xFFFFFFFFu);
    // A missing background gives -1 with a report, while a missing room gives -1 without one.
    EXPECT_EQ(Real("room_tile_add", {R(r), R(777), R(0), R(0), R(8), R(8), R(0), R(0), R(5)}), -1);
    EXPECT_TRUE(Reported("Background does not exist."));
    EXPECT_EQ(Real("room_tile_add", {R(999), R(bg), R(0), R(0), R(8), R(8), R(0), R(0), R(5)}), -1);
    EXPECT_TRUE(NothingReported());
    Call("room_tile_clear", {R(r)});
    EXPECT_EQ(room->m_pEntries->tileCount, 0);

    // Setting the code twice leaves only the second text.
    Call("room_set_code", {R(r), S("x = 1;")});
    EXPECT_STREQ(room->m_pCreationCodeText, "x = 1;");
    Call("room_set_code", {R(r), S("y = 22;")});
    EXPECT_STREQ(room->m_pCreationCodeText, "y = 22;");
    Call("room_set_caption", {R(r), S("Title")});
    EXPECT_STREQ(room->m_pCaption, "Title");
    // The colour is stored as given, and the last argument, 0, turns off showing it.
    Call("room_set_background_colour", {R(r), R(0x123456), R(0)});
    EXPECT_EQ(room->background_colour, 0x123456u);
    EXPECT_EQ(room->background_showcolour, 0);

    EXPECT_EQ(Real("room_duplicate", {R(999)}), 0);
    EXPECT_TRUE(Reported("Trying to duplicate non-existing room."));
    Call("room_assign", {R(999), R(r)});
    EXPECT_TRUE(Reported("Error assigning a room."));
}

} // namespace
