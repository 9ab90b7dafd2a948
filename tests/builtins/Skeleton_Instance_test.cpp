// Skeletons in the runner: how an instance's skeleton advances its animation
// from frame numbers, flipping, bounding boxes and collision tests; skeleton
// sprites drawn on llvmpipe and read back; and the skeleton built-ins called
// as scripts call them on behalf of an instance.
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "assets/DrawTestSupport.h"
#include "assets/SkeletonTestSupport.h"
#include "assets/AssetHost.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "base/BaseHost.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/LoadSave.h"
#include "base/DS_Tables.h"
#include "common/CaptureConsole.h"
#include "assets/Sprite_Main.h"
#include "graphics/TextureFixture.h"
#include "runner/hosts/Host_Assets.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Instance_Skeleton.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

TEST(SkeletonInstance, FramesAdvanceTheAnimationByTheirDistanceWrappingForward)
{
    auto l = skel_test::Load(skel_test::kFigure);
    ASSERT_TRUE(l.data) << l.error;
    // The instance poses its own skeleton from the shared loaded data.
    CSkeletonInstance s(l.data.get());
    ASSERT_EQ(std::string(s.GetAnimationName(0)), "walk"); // the first animation, 1 s: 30 frames at speed 30
    struct Step {
        int32_t frame;
        float x;
        float armRotation; // setup 90 plus walk's 0..90 over the second
    } steps[] = {
        {0, 0, 90}, {29, 0, 177}, {31, 0, 93}, // 29 -> 31: two frames, 1/15 s
        {2, 0, 96},                            // 31 -> 2: one frame forward
        {2, 0, 96},                            // unchanged: no advance
        {2, 5, 96},                            // moved: posed again, no frames passed
    };
    for (const Step& st : steps) {
        // Pose takes frame, x, y, x scale, y scale and angle. The frame's distance from the last
        // one, counted forward and wrapping in the 30-frame loop, advances the time: 29 to 31 adds
        // 2/30 s and lands 1/30 s into the loop, 3 degrees; 31 to 2 is one frame forward to 2/30
        // s, 6 degrees.
        s.Pose(st.frame, st.x, 0, 1, 1, 0);
        EXPECT_NEAR(s.m_pSkeleton->bones[2].rotation, st.armRotation, 1e-3) << "frame " << st.frame;
    }
    // The last frame given is kept to measure the next distance from.
    EXPECT_EQ(s.m_Frame, 2);
}

// Read by a lambda that captures nothing, so each case's speed reaches the asset host through this
// variable.
int32_t s_RoomSpeed = 30;

// The room's speed, asked of the asset host, sets how many frames the
// animation spans; without a host it is 30 frames a second.
TEST(SkeletonInstance, TheRoomSpeedSetsTheFramesAnAnimationSpans)
{
    auto l = skel_test::Load(skel_test::kFigure);
    struct Case {
        int32_t speed; // 0: no host
        float armRotation; // at frame 5 of walk (0..90 over one second)
    } cases[] = {{0, 105}, {60, 97.5f}, {10, 135}};
    for (const Case& c : cases) {
        // A fresh host per case, so no earlier roomSpeed stays installed.
        g_AssetHost = {};
        s_RoomSpeed = c.speed;
        if (c.speed) g_AssetHost.roomSpeed = [] { return s_RoomSpeed; };
        // For one second the frame count is the room speed, or 30 without a host.
        EXPECT_EQ(Skeleton_FramesFor(1.0f), c.speed ? c.speed : 30) << c.speed;
        CSkeletonInstance s(l.data.get());
        // Frame 5 at 30 a second is 1/6 s into walk, 15 degrees past the setup's 90, giving 105;
        // at 60 it is 7.5 (97.5), at 10 it is 45 (135).
        s.Pose(5, 0, 0, 1, 1, 0);
        EXPECT_NEAR(s.m_pSkeleton->bones[2].rotation, c.armRotation, 1e-3) << c.speed;
    }
    g_AssetHost = {};
}

TEST(SkeletonInstance, NegativeXScaleFlipsWithAPositiveRootScale)
{
    auto l = skel_test::Load(skel_test::kFigure);
    CSkeletonInstance s(l.data.get());
    // x scale -2 at (50, 50).
    s.Pose(0, 50, 50, -2, 1, 0);
    const skel::Bone& root = s.m_pSkeleton->bones[0];
    // The root keeps the magnitude 2; the sign becomes flipX.
    EXPECT_FLOAT_EQ(root.scaleX, 2);
    EXPECT_TRUE(s.m_pSkeleton->flipX);
    EXPECT_NEAR(s.m_pSkeleton->bones[2].worldX, 30, 1e-4); // the arm 10 units out, doubled, to the left
}

TEST(SkeletonInstance, BoundingBoxAndCollisionTests)
{
    auto l = skel_test::Load(skel_test::kFigure);
    CSkeletonInstance s(l.data.get());
    SSkeletonRect box{};
    // The hit box attachment spans 20 x 20 above the position: 90..110 by 80..100.
    ASSERT_TRUE(s.GetBoundingBox(&box, 0, 100, 100, 1, 1, 0));
    EXPECT_EQ(box.left, 90);
    EXPECT_EQ(box.top, 80);
    EXPECT_EQ(box.right, 110);
    EXPECT_EQ(box.bottom, 100);
    // Each case poses frame 0 at (100, 100) unscaled. (100, 79) is one above the top edge 80;
    // turned 90 degrees the box covers (85, 95). The ellipse over 108..130 by 98..120 meets the
    // box's corner 108..110 by 98..100 only outside its curve, and an ellipse whose corners meet
    // at (100, 90) gives no hit although that point is inside.
    struct Case {
        const char* what;
        bool (*test)(CSkeletonInstance&);
        bool hit;
    } cases[] = {
        {"point inside", [](CSkeletonInstance& k) { return k.CollisionPoint(0, 100, 100, 1, 1, 0, 100, 90); }, true},
        {"point outside", [](CSkeletonInstance& k) { return k.CollisionPoint(0, 100, 100, 1, 1, 0, 100, 79); }, false},
        {"point of a turned box",
         [](CSkeletonInstance& k) { return k.CollisionPoint(0, 100, 100, 1, 1, 90, 85, 95); }, true},
        {"line across", [](CSkeletonInstance& k) { return k.CollisionLine(0, 100, 100, 1, 1, 0, 0, 90, 200, 90); }, true},
        {"line past", [](CSkeletonInstance& k) { return k.CollisionLine(0, 100, 100, 1, 1, 0, 0, 50, 200, 50); }, false},
        {"rectangle over an edge",
         [](CSkeletonInstance& k) { return k.CollisionRectangle(0, 100, 100, 1, 1, 0, 80, 85, 95, 95); }, true},
        {"rectangle apart",
         [](CSkeletonInstance& k) { return k.CollisionRectangle(0, 100, 100, 1, 1, 0, 0, 0, 10, 10); }, false},
        {"ellipse over it",
         [](CSkeletonInstance& k) { return k.CollisionEllipse(0, 100, 100, 1, 1, 0, SSkeletonRect{85, 85, 115, 95}); },
         true},
        {"ellipse whose corner only reaches it",
         [](CSkeletonInstance& k) { return k.CollisionEllipse(0, 100, 100, 1, 1, 0, SSkeletonRect{108, 98, 130, 120}); },
         false},
        {"ellipse one pixel wide",
         [](CSkeletonInstance& k) { return k.CollisionEllipse(0, 100, 100, 1, 1, 0, SSkeletonRect{100, 90, 100, 90}); },
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(s), c.hit) << c.what;

    CSkeletonInstance other(l.data.get());
    // other's box at x 115 spans 105..125, overlapping 90..110.
    EXPECT_TRUE(s.CollisionSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 115, 100, 1, 1, 0));
    EXPECT_FALSE(s.CollisionSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 300, 100, 1, 1, 0));
    // One inside the other without crossing edges does not collide.
    EXPECT_FALSE(s.CollisionSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 100, 95, 0.25f, 0.25f, 0));

    auto plate = skel_test::Load(skel_test::kPlate);
    CSkeletonInstance none(plate.data.get());
    // kPlate has no box attachment, so there is no bounding box and every test misses, against
    // another skeleton too.
    EXPECT_FALSE(none.GetBoundingBox(&box, 0, 0, 0, 1, 1, 0));
    EXPECT_FALSE(none.CollisionPoint(0, 0, 0, 1, 1, 0, 10, 0));
    EXPECT_FALSE(none.CollisionRectangle(0, 0, 0, 1, 1, 0, -100, -100, 100, 100));
    EXPECT_FALSE(s.CollisionSkeleton(0, 0, 0, 1, 1, 0, &none, 0, 0, 0, 1, 1, 0));
}

TEST(SkeletonInstance, RecordsWhosePartsRunPastTheirBytesMakeNoSkeleton)
{
    TCaptureConsole log;
    tagIConsole* saved = g_OutputConsole;
    // Swapping the global console captures what the loader prints; it is put back before the log
    // is read.
    g_OutputConsole = &log;
    skel_test::Record r = skel_test::MakeRecord(skel_test::kPlate);
    // Each case changes one of the record's five values so that part would run past the record's
    // bytes.
    struct Case {
        int which;
        int32_t value;
    } cases[] = {{0, -1}, {1, 1 << 30}, {2, 0x7FFFFFFF}, {0, 0x40000000}};
    for (const Case& c : cases) {
        int32_t values[5];
        // A fresh copy per case, so exactly one value differs.
        std::memcpy(values, r.values, sizeof values);
        values[c.which] = c.value;
        CSkeletonAnimation* a = Skeleton_CreateFromData(r.bytes.data(), r.bytes.size(), values);
        ASSERT_NE(a, nullptr);
        // Creation still returns an object; the bad record shows only as IsValid false, and the
        // object is still destroyed.
        EXPECT_FALSE(a->IsValid()) << c.which << " = " << c.value;
        Skeleton_Destroy(a);
    }
    // Text that is not a skeleton: refused with its reason, not valid.
    std::string bad = "{\"bones\": [{\"name\": \"a\", \"parent\": \"a\"}]}";
    skel_test::Record b = skel_test::MakeRecord(bad);
    CSkeletonAnimation* a = Skeleton_CreateFromData(b.bytes.data(), b.bytes.size(), b.values);
    EXPECT_FALSE(a->IsValid());
    Skeleton_Destroy(a);
    g_OutputConsole = saved;
    EXPECT_NE(log.text.find("is not a bone defined before it"), std::string::npos) << log.text;
}

TEST(SkeletonInstance, CopiesCarryAnimationSkinAttachmentsMixesAndPose)
{
    auto l = skel_test::Load(skel_test::kFigure);
    CSkeletonInstance a(l.data.get());
    // Sets everything CopyFrom carries: animation, skin, an emptied hit slot, a mix, collision
    // drawing, and a pose at frame 12, (50, 60), flipped.
    a.SetAnimation("jump");
    a.SetSkin("blue");
    a.SetAttachment("hit", nullptr);
    a.SetMix("jump", "walk", 0.5f);
    a.m_DrawCollision = 1;
    a.Pose(12, 50, 60, -2, 1, 30);
    // An instance with no data, so all it has after CopyFrom comes from a.
    CSkeletonInstance b(static_cast<const skel::SkeletonData*>(nullptr));
    b.CopyFrom(&a);
    EXPECT_STREQ(b.GetAnimationName(0), "jump");
    EXPECT_STREQ(b.GetSkin(), "blue");
    // hit was emptied in a; body keeps its setup attachment.
    EXPECT_STREQ(b.GetAttachment("hit"), "");
    EXPECT_STREQ(b.GetAttachment("body"), "body");
    EXPECT_EQ(b.m_DrawCollision, 1);
    EXPECT_EQ(b.m_Frame, 12);
    EXPECT_TRUE(b.m_pSkeleton->flipX);
    EXPECT_FLOAT_EQ(b.m_pStateData->GetMix(l.data->FindAnimation("jump"), l.data->FindAnimation("walk")), 0.5f);
    for (size_t i = 0; i < a.m_pSkeleton->bones.size(); ++i) {
        EXPECT_NEAR(b.m_pSkeleton->bones[i].worldX, a.m_pSkeleton->bones[i].worldX, 1e-3) << i;
        EXPECT_NEAR(b.m_pSkeleton->bones[i].worldY, a.m_pSkeleton->bones[i].worldY, 1e-3) << i;
    }
    // The root sits at a's y of 60.
    EXPECT_NEAR(b.m_pSkeleton->bones[0].worldY, 60, 1e-4);
}

// ---- drawing and built-ins on a device ----------------------------------------------------------

class SkeletonDrawTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        // Order: the fixture's device first, then an empty sprite list, log capture, the skeleton
        // built-ins, and the base and asset hosts those built-ins call.
        TextureDrawTest::SetUp();
        Sprite_Reset();
        m_Consoles.To(&m_Log);
        InitSkeletonFunctions();
        VM_InstallBaseHost();
        Runner_InstallAssetHost();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, clearing both hosts so later tests start with none installed.
        g_AssetHost = {};
        g_BaseHost = {};
        m_Consoles.Back();
        Sprite_DeleteAll();
        Code_Function_FreeAll();
        TextureDrawTest::TearDown();
    }

    // Calls a registered built-in on behalf of `self`.
    SValue CallAs(const char* name, CInstance* self, std::vector<SValue> args)
    {
        // Looks the built-in up by name and calls its handler with self as both self and other,
        // then frees the arguments, which the vector owns. A name not registered fails the
        // expectation and yields real 0.
        const int32_t id = Code_Function_Find(name);
        EXPECT_GE(id, 0) << name;
        SValue result{};
        SValue_SetReal(&result, 0);
        if (id < 0) return result;
        g_BuiltinFunctions.records[id].handler(&result, self, self, (int32_t)args.size(), args.data());
        for (SValue& a : args) SValue_Free(&a);
        return result;
    }
    double Real(const char* name, CInstance* self, std::vector<SValue> args)
    {
        // The result must be a real; its value is returned.
        SValue r = CallAs(name, self, std::move(args));
        EXPECT_EQ(SValue_Kind(&r), (uint32_t)VALUE_REAL) << name;
        return r.val;
    }
    std::string Text(const char* name, CInstance* self, std::vector<SValue> args)
    {
        // Copies a string result out before freeing it; anything else gives an empty string.
        SValue r = CallAs(name, self, std::move(args));
        EXPECT_EQ(SValue_Kind(&r), (uint32_t)VALUE_STRING) << name;
        std::string s = SValue_IsString(&r) && r.str ? r.str : "";
        SValue_Free(&r);
        return s;
    }
    static SValue R(double d)
    {
        SValue v{};
        SValue_SetReal(&v, d);
        return v;
    }
    static SValue S(const char* s)
    {
        SValue v{};
        SValue_SetString(&v, s);
        return v;
    }
    bool Reported(const char* message)
    {
        // Clears the log after looking, so each check sees only what was reported since the
        // previous one.
        const bool found = m_Log.text.find(message) != std::string::npos;
        m_Log.text.clear();
        return found;
    }

    // Pixels well inside the rectangle have the colour, pixels well outside
    // are the black background (edges are left to the rasteriser).
    void ExpectRect(float l, float t, float r, float b, uint32_t colour, const char* what)
    {
        // Works on pixel centres and skips a one-pixel band either side of each edge: for l = 32,
        // x 33 (centre 33.5) must be coloured, x 31 and 32 are skipped, x 30 must be black. Only
        // the first three wrong pixels are reported.
        auto px = Read();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float cx = x + 0.5f, cy = y + 0.5f;
                const bool in = cx > l + 1 && cx < r - 1 && cy > t + 1 && cy < b - 1;
                const bool out = cx < l - 1 || cx > r + 1 || cy < t - 1 || cy > b + 1;
                if (!in && !out) continue;
                const uint32_t want = in ? colour : 0xFF000000u;
                if (px[y * W + x] != want && wrong++ < 3)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << std::hex << " expected " << want << " got "
                                  << px[y * W + x];
            }
    }

    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
};

TEST_F(SkeletonDrawTest, SpritesDrawTheirSlotsWherePositionScaleAngleAndColourPutThem)
{
    // The plate is a red 20 x 10 attachment.
    const int32_t s = skel_test::SkeletonSprite(skel_test::kPlate);
    ASSERT_TRUE(Sprite_Get(s)->m_pSkeleton->IsValid());
    // At (32, 24) the plate runs 20 right and 5 up and down: 32..52 by 19..29. x scale -1 mirrors
    // it to 12..32; 90 degrees stands it up to 27..37 by 4..24. The colour's low byte scales red,
    // so 0x000080 turns the red plate to 0xFF800000.
    struct Case {
        const char* what;
        float xscale, angle;
        uint32_t colour;
        float l, t, r, b;
        uint32_t want;
    } cases[] = {
        {"plain", 1, 0, 0xFFFFFF, 32, 19, 52, 29, skel_test::RED},
        {"flipped", -1, 0, 0xFFFFFF, 12, 19, 32, 29, skel_test::RED},
        {"turned 90", 1, 90, 0xFFFFFF, 27, 4, 37, 24, skel_test::RED},
        {"tinted", 1, 0, 0x000080, 32, 19, 52, 29, 0xFF800000u},
    };
    for (const Case& c : cases) {
        // Cleared to opaque black each case so ExpectRect's background holds.
        GR_D3D_Clear((int)0xFF000000u, 1.0f, 0, 1);
        Sprite_Get(s)->DrawExt(0, 32, 24, c.xscale, 1, c.angle, c.colour, 1);
        // Draws are batched; the flush puts them on the target before reading.
        GraphicsFlush();
        ExpectRect(c.l, c.t, c.r, c.b, c.want, c.what);
    }
}

TEST_F(SkeletonDrawTest, DrawSkeletonUsesTheNamedSkinAndReturnsMinusOne)
{
    const int32_t s = skel_test::SkeletonSprite(skel_test::kFigure);
    // The body is 20 x 10 around the position (the arm stands up at its right
    // end), red in the default skin, blue in "blue".
    struct Case {
        const char* skin;
        uint32_t want;
    } cases[] = {{"blue", skel_test::BLUE}, {"default", skel_test::RED}, {"unknown", skel_test::RED}};
    for (const Case& c : cases) {
        GR_D3D_Clear((int)0xFF000000u, 1.0f, 0, 1);
        // Sprite, animation, skin, frame 0, position (20, 24), unit scales, angle 0, white, then
        // 1.
        std::vector<SValue> args = {R(s), S("jump"), S(c.skin), R(0), R(20), R(24), R(1), R(1), R(0), R(0xFFFFFF), R(1)};
        // draw_skeleton answers -1 even when it draws; an unknown skin falls back to the default.
        EXPECT_EQ(Real("draw_skeleton", nullptr, std::move(args)), -1) << c.skin;
        GraphicsFlush();
        auto px = Read();
        // (20, 24) is the position and (12, 24) lies 8 to its left, both within the body's 10..30.
        EXPECT_EQ(px[24 * W + 20], c.want) << c.skin;
        EXPECT_EQ(px[24 * W + 12], c.want) << c.skin;
    }
    // A sprite index alone is a count error.
    EXPECT_EQ(Real("draw_skeleton", nullptr, {R(s)}), -1);
    EXPECT_TRUE(Reported("draw_skeleton: Illegal argument count"));
    // Not a skeleton sprite: nothing drawn, nothing reported.
    const int32_t plain = draw_test::PageSprite({skel_test::GREEN}, 4, 4);
    std::vector<SValue> args = {R(plain), S("jump"), S("blue"), R(0), R(20), R(24), R(1), R(1), R(0), R(0xFFFFFF), R(1)};
    EXPECT_EQ(Real("draw_skeleton", nullptr, std::move(args)), -1);
    EXPECT_TRUE(m_Log.text.empty()) << m_Log.text;
}

TEST_F(SkeletonDrawTest, AnimationSkinAndAttachmentBuiltinsOnTheCallingInstance)
{
    const int32_t s = skel_test::SkeletonSprite(skel_test::kFigure);
    CInstance self(0, 0, 100001, 0, false);
    self.sprite_index = s;
    self.image_index = 5;
    // skeleton_animation_set restarts image_index at 0; the _ext form on track 1 leaves it alone.
    EXPECT_EQ(Real("skeleton_animation_set", &self, {S("jump")}), 1);
    EXPECT_EQ(self.image_index, 0);
    EXPECT_EQ(Text("skeleton_animation_get", &self, {}), "jump");
    self.image_index = 5;
    EXPECT_EQ(Real("skeleton_animation_set_ext", &self, {S("walk"), R(1)}), 1);
    EXPECT_EQ(self.image_index, 5);
    EXPECT_EQ(Text("skeleton_animation_get_ext", &self, {R(1)}), "walk");
    // Track 7 holds nothing.
    EXPECT_EQ(Text("skeleton_animation_get_ext", &self, {R(7)}), "");
    // Clearing a track answers 0, not 1.
    EXPECT_EQ(Real("skeleton_animation_clear", &self, {R(1)}), 0);
    EXPECT_EQ(Text("skeleton_animation_get_ext", &self, {R(1)}), "");
    EXPECT_EQ(Real("skeleton_animation_set", &self, {S("missing")}), 1);
    EXPECT_EQ(Text("skeleton_animation_get", &self, {}), "jump"); // an unknown name changes nothing
    // walk lasts one second.
    EXPECT_EQ(Real("skeleton_animation_get_duration", &self, {S("walk")}), 1);
    EXPECT_EQ(Real("skeleton_animation_get_duration", &self, {S("fly")}), 0);
    // An unknown animation's duration is 0, with a warning.
    EXPECT_TRUE(Reported("WARNING: Could not find animation \"fly\"\n"));
    EXPECT_EQ(Real("skeleton_animation_mix", &self, {S("jump"), S("walk"), R(0.5)}), 1);

    // Before any set, the skin is the default one.
    EXPECT_EQ(Text("skeleton_skin_get", &self, {R(0), R(0)}), "default");
    EXPECT_EQ(Real("skeleton_skin_set", &self, {S("blue")}), 1);
    EXPECT_EQ(Text("skeleton_skin_get", &self, {R(0), R(0)}), "blue");
    EXPECT_EQ(Text("skeleton_attachment_get", &self, {S("arm"), R(0)}), "arm");

    // Each slot is given an attachment, then read back; after is the name expected.
    struct Attach {
        const char* slot;
        SValue attachment{};
        const char* after;
    } attach[] = {
        {"hand", S("box"), ""},   // only the hit slot has "box": nothing changes
        {"hit", S("nothing"), "box"},
        {"arm", S("body"), "arm"}, // "body" belongs to the body slot
        {"nobody", S("arm"), ""},
    };
    for (Attach& a : attach) {
        EXPECT_EQ(Real("skeleton_attachment_set", &self, {S(a.slot), a.attachment}), 1) << a.slot;
        EXPECT_EQ(Text("skeleton_attachment_get", &self, {S(a.slot), R(0)}), a.after) << a.slot;
    }
    // A sprite index names the attachment made from that sprite; a sprite
    // that does not exist clears the slot.
    const int32_t green = draw_test::PageSprite({skel_test::GREEN}, 4, 4);
    const std::string greenName = Sprite_GetName(green);
    // Creates an attachment named after the green sprite, made from that sprite.
    EXPECT_EQ(Real("skeleton_attachment_create", &self,
                   {S(greenName.c_str()), R(green), R(0), R(0), R(0), R(1), R(1), R(0)}), 1);
    EXPECT_EQ(Real("skeleton_attachment_set", &self, {S("hand"), R(green)}), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", &self, {S("hand"), R(0)}), greenName);
    // 999 is no sprite, so the hand slot is emptied.
    EXPECT_EQ(Real("skeleton_attachment_set", &self, {S("hand"), R(999)}), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", &self, {S("hand"), R(0)}), "");
    m_Log.text.clear();
    // With -1 as the third argument the create fails, silently.
    EXPECT_EQ(Real("skeleton_attachment_create", &self, {S("x"), R(green), R(-1), R(0), R(0), R(1), R(1), R(0)}), -1);
    EXPECT_TRUE(m_Log.text.empty()) << m_Log.text;

    EXPECT_EQ(Real("skeleton_collision_draw_set", &self, {R(1)}), 1);
    // A string where a real is needed is a type error.
    EXPECT_EQ(Real("skeleton_collision_draw_set", &self, {S("yes")}), -1);
    EXPECT_TRUE(Reported("skeleton_collision_draw_set: Illegal argument type"));
}

TEST_F(SkeletonDrawTest, SettersFailAndGettersAreEmptyWithoutASkeleton)
{
    const int32_t plain = draw_test::PageSprite({skel_test::GREEN}, 4, 4);
    CInstance self(0, 0, 100001, 0, false);
    self.sprite_index = plain;
    // Each setter, on a sprite without a skeleton, answers -1.
    struct Setter {
        const char* name;
        std::vector<SValue> args;
    } setters[] = {
        {"skeleton_animation_set", {S("walk")}},
        {"skeleton_animation_set_ext", {S("walk"), R(1)}},
        {"skeleton_animation_mix", {S("a"), S("b"), R(1)}},
        {"skeleton_skin_set", {S("blue")}},
        {"skeleton_attachment_set", {S("hand"), S("arm")}},
        {"skeleton_attachment_create", {S("x"), R(plain), R(0), R(0), R(0), R(1), R(1), R(0)}},
        {"skeleton_collision_draw_set", {R(1)}},
        {"skeleton_bone_data_get", {S("root"), R(0)}},
        {"skeleton_bone_state_set", {S("root"), R(0)}},
    };
    for (Setter& st : setters) EXPECT_EQ(Real(st.name, &self, st.args), -1) << st.name;
    const char* getters[] = {"skeleton_animation_get", "skeleton_animation_get_ext", "skeleton_skin_get",
                             "skeleton_attachment_get"};
    // Every getter gets the same two arguments and returns an empty string.
    for (const char* g : getters) EXPECT_EQ(Text(g, &self, {S("x"), R(0)}), "") << g;
    // None of this is reported.
    EXPECT_TRUE(m_Log.text.empty()) << m_Log.text;
}

TEST_F(SkeletonDrawTest, WrongArgumentsAreReportedByName)
{
    const int32_t s = skel_test::SkeletonSprite(skel_test::kFigure);
    CInstance self(0, 0, 100001, 0, false);
    self.sprite_index = s;
    // Each wrong call answers -1 and reports the given text; 999 is no sprite for
    // skeleton_skin_list and no list for skeleton_slot_data.
    struct Case {
        const char* name;
        std::vector<SValue> args;
        const char* message;
    } cases[] = {
        {"skeleton_animation_set", {}, "skeleton_animation_set: Illegal argument count"},
        {"skeleton_animation_set", {R(1)}, "skeleton_animation_set: Illegal argument type"},
        {"skeleton_animation_set_ext", {S("walk")}, "skeleton_animation_set_ext: Illegal argument count"},
        {"skeleton_animation_set_ext", {S("walk"), S("1")}, "skeleton_animation_set_ext: Illegal argument type"},
        {"skeleton_animation_mix", {S("a")}, "skeleton_animation_mix: Illegal argument count"},
        {"skeleton_skin_set", {R(0)}, "skeleton_skin_set: Illegal argument type"},
        {"skeleton_attachment_set", {R(0), S("a")}, "skeleton_attachment_set: Illegal argument type"},
        {"skeleton_attachment_create", {S("a")}, "skeleton_attachment_create: Illegal argument count"},
        {"skeleton_bone_state_get", {S("a")}, "skeleton_bone_state_get: Illegal argument count"},
        {"draw_skeleton_time", {R(s)}, "draw_skeleton_time: Illegal argument count"},
        {"draw_skeleton_collision", {R(s)}, "draw_skeleton_collision: Illegal argument count"},
        {"skeleton_animation_list", {R(s)}, "skeleton_animation_list: Illegal argument count"},
        {"skeleton_skin_list", {R(999), R(0)}, "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", {R(s), R(999)}, "Data structure with index does not exist."},
        {"skeleton_slot_data", {R(s)}, "skeleton_slot_map: Illegal argument count"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Real(c.name, &self, c.args), -1) << c.name;
        EXPECT_TRUE(Reported(c.message)) << c.message;
    }
}

TEST_F(SkeletonDrawTest, ListsAndBoneMaps)
{
    const int32_t s = skel_test::SkeletonSprite(skel_test::kFigure);
    const int32_t list = DS_AllocListSlot();
    // A list slot filled by hand with an empty list, to receive the names.
    g_DSLists.slots[list] = new CDS_List();
    // Both calls append to the same list: the two animations, then the two skins.
    EXPECT_EQ(Real("skeleton_animation_list", nullptr, {R(s), R(list)}), -1);
    EXPECT_EQ(Real("skeleton_skin_list", nullptr, {R(s), R(list)}), -1);
    CDS_List* l = g_DSLists.slots[list];
    const char* names[] = {"walk", "jump", "default", "blue"};
    ASSERT_EQ(l->Size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(l->GetItem(i)->str, names[i]);
    // Emptied so the slot maps follow alone.
    l->Clear();
    // Appends one map index per slot, in slot order.
    Real("skeleton_slot_data", nullptr, {R(s), R(list)});
    l = g_DSLists.slots[list];
    ASSERT_EQ(l->Size(), 4);
    // A slot with no attachment reads (none).
    struct Slot {
        const char *name, *bone, *attachment;
    } slots[] = {{"body", "body", "body"}, {"arm", "arm", "arm"}, {"hit", "root", "box"}, {"hand", "hand", "(none)"}};
    // Reads a string key from a map, giving ? when it is missing or not a string.
    auto text = [](CDS_Map* m, const char* key) {
        SValue k{};
        SValue_SetString(&k, key);
        SMapEntry* e = m->Find(&k);
        SValue_Free(&k);
        return e && SValue_IsString(&e->m_Value) ? std::string(e->m_Value.str) : std::string("?");
    };
    for (int i = 0; i < 4; ++i) {
        // Each list item is a real holding a map index.
        CDS_Map* m = DS_MapFromIndex((int32_t)l->GetItem(i)->val);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(text(m, "name"), slots[i].name);
        EXPECT_EQ(text(m, "bone"), slots[i].bone);
        EXPECT_EQ(text(m, "attachment"), slots[i].attachment);
    }

    CInstance self(0, 0, 100001, 0, false);
    self.sprite_index = s;
    // An empty map for the bone built-ins to write into.
    const int32_t map = DS_MapCreateFromPairs(0, nullptr);
    CDS_Map* m = DS_MapFromIndex(map);
    // Reads a key as a real, -12345 when absent, so a missing key cannot pass for 0.
    auto real = [&](const char* key) {
        SValue k{};
        SValue_SetString(&k, key);
        SMapEntry* e = m->Find(&k);
        SValue_Free(&k);
        return e ? SValue_ToReal(&e->m_Value) : -12345.0;
    };
    // arm sits at x 10 on body, turned 90, length 20.
    EXPECT_EQ(Real("skeleton_bone_data_get", &self, {S("arm"), R(map)}), 1);
    EXPECT_EQ(real("x"), 10);
    EXPECT_EQ(real("angle"), 90);
    EXPECT_EQ(real("length"), 20);
    EXPECT_EQ(text(m, "parent"), "body");
    // An unknown bone, or a map index that does not exist, gives 0.
    EXPECT_EQ(Real("skeleton_bone_data_get", &self, {S("nobody"), R(map)}), 0);
    EXPECT_EQ(Real("skeleton_bone_data_get", &self, {S("arm"), R(map + 50)}), 0);
    // Current values written back, then read with their world values.
    SValue k{}, v{};
    SValue_SetString(&k, "angle");
    SValue_SetReal(&v, 0);
    // Only angle changes to 0; the rest of arm's data stays as read.
    m->Replace(&k, &v);
    SValue_Free(&k);
    CSkeletonInstance* sk = Skeleton_GetForInstance(&self);
    // Posed at frame 0 at the origin so the world values below are measured from there.
    sk->Pose(0, 0, 0, 1, 1, 0);
    EXPECT_EQ(Real("skeleton_bone_state_set", &self, {S("arm"), R(map)}), 1);
    // World positions are recomputed from arm's new local angle before hand is read.
    sk->m_pSkeleton->UpdateWorldTransform(true);
    EXPECT_EQ(Real("skeleton_bone_state_get", &self, {S("hand"), R(map)}), 1);
    // With arm flat instead of standing up, hand ends 30 along x at y 0.
    EXPECT_NEAR(real("worldX"), 30, 1e-4);
    EXPECT_NEAR(real("worldY"), 0, 1e-4);
    // The same map now holds hand's state, whose parent is arm.
    EXPECT_EQ(text(m, "parent"), "arm");
}

TEST_F(SkeletonDrawTest, DrawSelfPosesTheInstancesOwnSkeletonAndOutlinesItsBoxes)
{
    const int32_t s = skel_test::SkeletonSprite(skel_test::kFigure);
    CInstance self(32, 30, 100001, 0, false);
    self.sprite_index = s;
    self.image_angle = 180; // the arm out of the way to the left
    // Skin and collision drawing are set on the instance, not on the sprite.
    Real("skeleton_skin_set", &self, {S("blue")});
    Real("skeleton_collision_draw_set", &self, {R(1)});
    // The outline colour.
    g_DrawColour = 0xFF00FF00u;
    GR_D3D_Clear((int)0xFF000000u, 1.0f, 0, 1);
    CInstance* saved = g_DrawInstance;
    // With the instance as the one being drawn, DrawExt poses that instance's own skeleton in its
    // own skin.
    g_DrawInstance = &self;
    Sprite_Get(s)->DrawExt(0, self.x, self.y, 1, 1, self.image_angle, 0xFFFFFF, 1);
    // Restored so later draws see the previous instance.
    g_DrawInstance = saved;
    GraphicsFlush();
    auto px = Read();
    // (32, 33) is inside the body, in blue.
    EXPECT_EQ(px[33 * W + 32], skel_test::BLUE); // the instance's own skin
    // The box, turned half round, spans x 22..42 and y 30..50: its outline
    // is drawn in the draw colour, its inside is not filled.
    int outline = 0;
    // Row 40 around x 42, the turned box's right edge, allowing a pixel or two for rasterisation.
    for (int x = 40; x <= 44; ++x) outline += px[40 * W + x] == 0xFF00FF00u;
    EXPECT_GE(outline, 1);
    // (32, 45) is inside the box but away from the body, so it stays black.
    EXPECT_EQ(px[45 * W + 32], 0xFF000000u);
}

// A child bone turning the plate 0..180 degrees over two seconds.
const char* kSpin = R"({
  "bones": [{"name": "root"}, {"name": "spin", "parent": "root"}],
  "slots": [{"name": "plate", "bone": "spin", "attachment": "body"}],
  "skins": {"default": {"plate": {"body": {"x": 10, "width": 20, "height": 10}}}},
  "animations": {"turn": {"bones": {"spin": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 180}]}}}}
})";

TEST_F(SkeletonDrawTest, DrawSkeletonTimeTurnsSecondsIntoFramesOfTheAnimation)
{
    const int32_t s = skel_test::SkeletonSprite(kSpin);
    // Seconds become frames at 30 a second, so 3 s is frame 90, which wraps to the same pose as
    // frame 30.
    struct Case {
        double time;
        float l, t, r, b;
    } cases[] = {
        {0, 32, 19, 52, 29},
        {1, 27, 4, 37, 24}, // frame 30 of 60: a quarter turn, standing up
        {2, 32, 19, 52, 29}, // frame 60: round to the start
        {3, 27, 4, 37, 24},
    };
    for (const Case& c : cases) {
        GR_D3D_Clear((int)0xFF000000u, 1.0f, 0, 1);
        // The same arguments as draw_skeleton, with the time in place of the frame.
        std::vector<SValue> args = {R(s), S("turn"), S("default"), R(c.time), R(32), R(24), R(1), R(1), R(0), R(0xFFFFFF), R(1)};
        EXPECT_EQ(Real("draw_skeleton_time", nullptr, std::move(args)), -1);
        GraphicsFlush();
        ExpectRect(c.l, c.t, c.r, c.b, skel_test::RED, "draw_skeleton_time");
    }
}

TEST_F(SkeletonDrawTest, SkeletonAgainstASpritesPixels)
{
    auto l = skel_test::Load(skel_test::kFigure);
    CSkeletonInstance sk(l.data.get());
    const int32_t sprite = draw_test::PageSprite({skel_test::GREEN}, 4, 4);
    const CSprite* spr = Sprite_Get(sprite);
    // The 4 x 4 green sprite at (x, y) and scale s covers x..x+4s-1. At (108, 98) it overlaps the
    // hit box's corner 108..110 by 98..100; at (111, 98) it starts past the right edge 110; scaled
    // 2 at (106, 96) it covers 106..113; scaled 0.5 at (88, 78) it covers 88..89 by 78..79, short
    // of 90 and 80.
    struct Case {
        float x, y, scale;
        bool hit;
    } cases[] = {{108, 98, 1, true}, {111, 98, 1, false}, {200, 200, 1, false}, {106, 96, 2, true}, {88, 78, 0.5f, false}};
    for (const Case& c : cases) {
        const float w = 4 * c.scale;
        // Integer bounds, inclusive at both ends.
        const SSkeletonRect rect{(int32_t)c.x, (int32_t)c.y, (int32_t)(c.x + w - 1), (int32_t)(c.y + w - 1)};
        // The skeleton at (100, 100) unscaled, against the sprite's pixels in that rectangle.
        EXPECT_EQ(sk.CollisionSprite(0, 100, 100, 1, 1, 0, spr, rect, 0, c.x, c.y, c.scale, c.scale, 0), c.hit)
            << c.x << "," << c.y << " x" << c.scale;
    }
}

TEST_F(SkeletonDrawTest, LoadingFromFilesBesideTheGame)
{
    char pattern[] = "/tmp/fwskelXXXXXX";
    // mkdtemp replaces the Xs in place, giving a fresh folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern, game = root + "/game/", save = root + "/save/";
    mkdir(game.c_str(), 0755);
    mkdir(save.c_str(), 0755);
    mkdir((game + "skel").c_str(), 0755);
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(game + name, std::ios::binary) << bytes;
    };
    const std::vector<uint8_t> png = skel_test::PagePNG();
    put("skel/man.atlas", skel_test::kAtlas);
    put("skel/man.json", skel_test::kPlate);
    put("skel/page.png", std::string(png.begin(), png.end()));
    put("skel/broken.atlas", skel_test::kAtlas);
    // broken shares the atlas, but its json has bones as a number.
    put("skel/broken.json", "{\"bones\": 3}");
    // Points the loader at the temporary folders.
    LoadSave_SetFoldersForTest(game.c_str(), save.c_str());

    // The loader is given the path where the game's file was found.
    CSkeletonAnimation man;
    // The loader gets the full path and finds the atlas and page beside the json.
    EXPECT_TRUE(man.LoadFromFile((game + "skel/man.json").c_str()));
    EXPECT_TRUE(man.IsValid());
    // The loader prints the first region, the first page and the default skin.
    EXPECT_TRUE(Reported("First region name: body, x: 0, y: 0\nFirst page name: page.png, size: 16, 16\n"
                         "Default skin name: default\n"))
        << m_Log.text;
    GR_D3D_Clear((int)0xFF000000u, 1.0f, 0, 1);
    // Drawn at (32, 24) like the plate sprite, so it covers the same rectangle.
    man.Draw(nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
    GraphicsFlush();
    ExpectRect(32, 19, 52, 29, skel_test::RED, "from files");

    // A missing json fails first on its atlas; a bare file name fails too, and its empty message
    // matches any log.
    struct Bad {
        std::string path;
        const char* message;
    } bad[] = {{game + "skel/broken.json", "Error: \"bones\" is not an array"},
               {game + "skel/missing.json", "Error: cannot read the atlas"},
               {"man.json", ""}};
    for (const Bad& b : bad) {
        CSkeletonAnimation a;
        EXPECT_FALSE(a.LoadFromFile(b.path.c_str())) << b.path;
        EXPECT_FALSE(a.IsValid()) << b.path;
        EXPECT_TRUE(Reported(b.message)) << b.path << ": " << m_Log.text;
    }
    // Folders reset and the temporary tree removed, so nothing outlives the test.
    LoadSave_SetFoldersForTest(nullptr, nullptr);
    std::system(("rm -rf '" + root + "'").c_str());
}

} // namespace

// The runner's instance collision tests on instances showing a skeleton
// sprite: the posed skeleton gives the box and decides the precise tests.
TEST_F(SkeletonDrawTest, InstanceCollisionsGoThroughThePosedSkeleton)
{
    const int32_t s = skel_test::SkeletonSprite(skel_test::kFigure);
    CInstance a(100, 100, 100001, 0, false);
    a.sprite_index = s;
    // Dirty so the first test computes the box from the posed skeleton.
    a.m_BBoxDirty = 1;
    // The same box as the direct skeleton tests: the instance at (100, 100), unscaled.
    struct Case {
        const char* what;
        bool (*test)(CInstance*);
        bool hit;
    } cases[] = {
        {"point on the hit box", [](CInstance* i) { return Instance_CollisionPoint(i, 100, 90, true); }, true},
        {"point above it", [](CInstance* i) { return Instance_CollisionPoint(i, 100, 79, true); }, false},
        {"rectangle over it",
         [](CInstance* i) { return Instance_CollisionRectangle(i, 80, 85, 95, 95, true); }, true},
        {"rectangle far away", [](CInstance* i) { return Instance_CollisionRectangle(i, 0, 0, 10, 10, true); }, false},
        {"line across", [](CInstance* i) { return Instance_CollisionLine(i, 0, 90, 200, 90, true); }, true},
        {"ellipse over it", [](CInstance* i) { return Instance_CollisionEllipse(i, 85, 85, 115, 95, true); }, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(&a), c.hit) << c.what;
    // The box is the skeleton's bounds, clean and precise.
    EXPECT_EQ(a.m_BBoxLeft, 90);
    EXPECT_EQ(a.m_BBoxTop, 80);
    EXPECT_EQ(a.m_BBoxRight, 110);
    EXPECT_EQ(a.m_BBoxBottom, 100);
    EXPECT_EQ(a.m_BBoxDirty, 0);
    EXPECT_EQ(a.m_Precise, 1);
    // Moving the instance moves its skeleton's box at the next test.
    a.x = 300;
    // Not marked dirty again: the next test still picks up x 300 and moves the box to 290..310.
    EXPECT_FALSE(Instance_CollisionPoint(&a, 100, 90, true));
    EXPECT_TRUE(Instance_CollisionPoint(&a, 300, 90, true));
    // Two skeleton instances: their hit boxes cross, or lie far apart.
    CInstance b(315, 100, 100002, 0, false);
    b.sprite_index = s;
    b.m_BBoxDirty = 1;
    EXPECT_TRUE(Instance_CollisionInstance(&a, &b, true));
    // The test holds in either order.
    EXPECT_TRUE(Instance_CollisionInstance(&b, &a, true));
    b.x = 600;
    // At 600 the boxes are far apart.
    EXPECT_FALSE(Instance_CollisionInstance(&a, &b, true));
}
