// The skeleton library on its own: world transforms of a bone chain, timeline
// interpolation, mixing between animations, skins and attachments, events
// across loops, bounding-box hit tests, and refusal of malformed atlases and
// skeleton texts.
#include <gtest/gtest.h>

#include <cmath>

#include "SkeletonTestSupport.h"

using namespace skel;

namespace {

// Each case sets the root's rotation and x scale and the skeleton's position and flip, then poses
// the chain and reads bones 2 and 3. Every row relates to the plain one. With y down, every
// expected y and the hand angle change sign. Turning the root 90 carries the arm's (10, 0) to (0,
// 10) and the hand's (10, 20) to (-20, 10). Moving to (100, 50) with flipX mirrors x about 100, so
// 10 becomes 90. Scaling the root 2 in x doubles only x distances, so the hand goes to (20, 20).
TEST(SkeletonPose, WorldTransformsFollowTheBoneChain)
{
    auto l = skel_test::Load(skel_test::kFigure);
    ASSERT_TRUE(l.data) << l.error;
    // Inputs come first (position, root rotation and x scale, flags), then the expected world
    // places of arm and hand and the hand's world rotation in degrees.
    struct Case {
        const char* what;
        float x, y, rootRotation, rootScaleX;
        bool flipX, yDown;
        float armX, armY, handX, handY, handRotation;
    } cases[] = {
        {"plain", 0, 0, 0, 1, false, false, 10, 0, 10, 20, 90},
        {"y down", 0, 0, 0, 1, false, true, 10, 0, 10, -20, -90},
        {"root turned 90", 0, 0, 90, 1, false, false, 0, 10, -20, 10, 180},
        {"moved and flipped", 100, 50, 0, 1, true, false, 90, 50, 90, 70, 90},
        {"root scaled 2 in x", 0, 0, 0, 2, false, false, 20, 0, 20, 20, 90},
    };
    for (const Case& c : cases) {
        // A fresh Skeleton per case, so one case's root changes never reach the next.
        Skeleton s(l.data.get());
        s.x = c.x;
        s.y = c.y;
        s.flipX = c.flipX;
        s.bones[0].rotation = c.rootRotation;
        s.bones[0].scaleX = c.rootScaleX;
        s.UpdateWorldTransform(c.yDown);
        const Bone& arm = s.bones[2];
        const Bone& hand = s.bones[3];
        EXPECT_NEAR(arm.worldX, c.armX, 1e-4) << c.what;
        EXPECT_NEAR(arm.worldY, c.armY, 1e-4) << c.what;
        EXPECT_NEAR(hand.worldX, c.handX, 1e-4) << c.what;
        EXPECT_NEAR(hand.worldY, c.handY, 1e-4) << c.what;
        // std::remainder folds the angle difference into -180..180, so the expected 180 of the
        // turned case also matches a result of -180.
        EXPECT_NEAR(std::fabs(std::remainder(hand.WorldRotation() - c.handRotation, 360.0f)), 0, 1e-3) << c.what;
    }
}

// The plate sits at (100, 50) with y down the screen; the expected corners make its region 20 wide
// from x 100 and 10 tall, centred on y 50.
TEST(SkeletonPose, RegionCornersSitAroundTheAttachmentPlace)
{
    auto l = skel_test::Load(skel_test::kPlate);
    ASSERT_TRUE(l.data) << l.error;
    Skeleton s(l.data.get());
    s.x = 100;
    s.y = 50;
    s.UpdateWorldTransform(true);
    std::vector<float> v;
    // The vertices come back as x, y pairs: four corners give eight floats, in the order the
    // comment below names.
    ComputeWorldVertices(s, s.slots[0], *s.slots[0].attachment, &v);
    // Bottom-left, top-left, top-right, bottom-right; y down the screen.
    const float want[8] = {100, 55, 100, 45, 120, 45, 120, 55};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[i], want[i], 1e-4) << i;
    // Upper left of the image is the region's (u, v).
    EXPECT_FLOAT_EQ(s.slots[0].attachment->uvs[2], 0.0f);
    EXPECT_FLOAT_EQ(s.slots[0].attachment->uvs[3], 0.0f);
    EXPECT_FLOAT_EQ(s.slots[0].attachment->uvs[4], 0.5f);
    EXPECT_FLOAT_EQ(s.slots[0].attachment->uvs[1], 0.5f);
}

TEST(SkeletonPose, WeightedMeshVerticesBlendTheirBones)
{
    // Each skinned vertex lists a bone count, then per bone its index, local x, y and weight.
    // Vertex 0 is (0, 0) in root with weight 1. Vertex 1 splits (4, 0) evenly between root and
    // "up". Vertex 2 is (0, 0) in "up", which sits at (0, 10).
    const std::string json = R"({
      "bones": [{"name": "root"}, {"name": "up", "parent": "root", "y": 10}],
      "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "path": "body",
         "vertices": [1, 0, 0, 0, 1,   2, 0, 4, 0, 0.5, 1, 4, 0, 0.5,   1, 1, 0, 0, 1],
         "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2]}}}}
    })";
    auto l = skel_test::Load(json);
    ASSERT_TRUE(l.data) << l.error;
    Skeleton s(l.data.get());
    s.UpdateWorldTransform(false);
    std::vector<float> v;
    ComputeWorldVertices(s, s.slots[0], *s.slots[0].attachment, &v);
    // Three vertices give six floats, as x, y pairs like the region's.
    ASSERT_EQ(v.size(), 6u);
    // Vertex 1: half (4, 0) in root, half (4, 0) in "up" (4, 10) -> (4, 5).
    const float want[6] = {0, 0, 4, 5, 0, 10};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], want[i], 1e-4) << i;
}

// An animation keying the arm (setup: x 10, rotation 90) with one timeline.
std::string ArmAnimation(const std::string& timeline)
{
    std::string json = skel_test::kFigure;
    const std::string key = "\"animations\": {";
    // The first "animations": { becomes itself plus an animation "t" and a comma, so the figure's
    // own animations follow the new one; if the key were absent, find would return npos and
    // replace would throw std::out_of_range.
    json.replace(json.find(key), key.size(), key + "\"t\": {\"bones\": {\"arm\": {" + timeline + "}}},");
    return json;
}

// Expected rotations are the arm's setup 90 plus the keyed angle. A quarter of the way from 0 to
// 90 gives 90 + 22.5 = 112.5. The stepped curve holds 0 until the last key, so 0.99 still gives
// 90. The symmetric curve gives half of 90 at the middle, 135. Time 5 lies past the last key and
// keeps 90, giving 180. Before the only key the arm stays at setup. The translate reaches 4 of 8
// after 1 of 2 seconds, so x is 10 + 4 = 14, and the scale reaches 2 halfway from 1 to 3.
TEST(SkeletonAnimation, TimelinesInterpolateBetweenKeys)
{
    struct Case {
        const char* timeline;
        float time;
        float rotation, x, scaleX;
    } cases[] = {
        {R"("rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}])", 0.25f, 112.5f, 10, 1},
        {R"("rotate": [{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 1, "angle": 90}])", 0.99f, 90, 10, 1},
        {R"("rotate": [{"time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "angle": 90}])", 0.5f, 135,
         10, 1},
        {R"("rotate": [{"time": 0, "angle": 0, "curve": [0.5, 0, 1, 0.5]}, {"time": 1, "angle": 90}])", 0.5f, 90 + 90 * 0.15998f,
         10, 1},
        {R"("rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}])", 5.0f, 180, 10, 1},
        {R"("rotate": [{"time": 0.5, "angle": 45}])", 0.25f, 90, 10, 1},
        // The shorter way round: 170 to -170 passes 180, not 0.
        {R"("rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}])", 0.5f, 270, 10, 1},
        {R"("translate": [{"time": 0, "x": 0}, {"time": 2, "x": 8}])", 1.0f, 90, 14, 1},
        {R"("scale": [{"time": 0, "x": 1}, {"time": 1, "x": 3}])", 0.5f, 90, 10, 2},
    };
    for (const Case& c : cases) {
        // Each case loads its own data, so "t" is always the animation built from that case's
        // timeline.
        auto l = skel_test::Load(ArmAnimation(c.timeline));
        ASSERT_TRUE(l.data) << c.timeline << ": " << l.error;
        Skeleton s(l.data.get());
        l.data->FindAnimation("t")->Apply(s, -1, c.time, false, nullptr, 1);
        const Bone& arm = s.bones[2];
        // remainder lets the wrapping case's expected 270 also match a result of -90.
        EXPECT_NEAR(std::remainder(arm.rotation - c.rotation, 360.0f), 0, 0.05) << c.timeline;
        EXPECT_NEAR(arm.x, c.x, 1e-4) << c.timeline;
        EXPECT_NEAR(arm.scaleX, c.scaleX, 1e-4) << c.timeline;
    }
}

TEST(SkeletonAnimation, ColourAndAttachmentKeysReplaceTheSlotValues)
{
    auto l = skel_test::Load(skel_test::kFigure);
    ASSERT_TRUE(l.data) << l.error;
    Skeleton s(l.data.get());
    const Animation* jump = l.data->FindAnimation("jump");
    // The times run 0.2, 0.6, then back to 0.4 on the same skeleton, so the last row checks that
    // the body's attachment and y come from the keys at that time, not from what the 0.6 apply
    // left. The expected body y of 6, 18 and 12 is a steady 30 per second.
    struct Case {
        float time;
        bool bodyShown;
        float bodyY;
    } cases[] = {{0.2f, true, 6}, {0.6f, false, 18}, {0.4f, true, 12}};
    for (const Case& c : cases) {
        jump->Apply(s, -1, c.time, false, nullptr, 1);
        EXPECT_EQ(s.slots[0].attachment != nullptr, c.bodyShown) << c.time;
        EXPECT_NEAR(s.bones[1].y, c.bodyY, 1e-4) << c.time;
    }
    // Adds an animation "c" that keys the arm slot's colour from fully clear to opaque white over
    // one second.
    std::string coloured = skel_test::kFigure;
    const std::string key = "\"animations\": {";
    coloured.replace(coloured.find(key), key.size(),
                     key + R"("c": {"slots": {"arm": {"color": [{"time": 0, "color": "00000000"}, {"time": 1, "color": "ffffffff"}]}}},)");
    auto k = skel_test::Load(coloured);
    ASSERT_TRUE(k.data) << k.error;
    Skeleton t(k.data.get());
    // Before any apply, the slot has its setup alpha of 128 out of 255.
    EXPECT_NEAR(t.slots[1].colour.a, 128 / 255.0f, 1e-6); // setup colour
    k.data->FindAnimation("c")->Apply(t, -1, 0.5f, false, nullptr, 1);
    // Halfway gives 0.5 in red and alpha, so the keyed colour takes the place of the setup one;
    // scaling it would give 0.5 times 128/255, about 0.25.
    EXPECT_NEAR(t.slots[1].colour.r, 0.5f, 1e-6);
    EXPECT_NEAR(t.slots[1].colour.a, 0.5f, 1e-6);
}

// "down" holds the arm's angle at 0 and "up" holds it at 60. With a mix time of 1, the rotation
// above setup climbs linearly: 15 after 0.25 s, 30 after 0.5 s and 60 from 1 s on. A mix time of 0
// jumps straight to 60.
TEST(SkeletonAnimation, MixingBlendsFromTheOldAnimationIntoTheNew)
{
    std::string json = skel_test::kFigure;
    const std::string key = "\"animations\": {";
    json.replace(json.find(key), key.size(),
                 key + R"("down": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}]}}},
                          "up": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 60}]}}},)");
    auto l = skel_test::Load(json);
    ASSERT_TRUE(l.data) << l.error;
    struct Case {
        float mix;
        std::vector<std::pair<float, float>> steps; // elapsed, arm rotation above setup
    } cases[] = {
        {1.0f, {{0.25f, 15}, {0.25f, 30}, {0.5f, 60}, {1.0f, 60}}},
        {0.0f, {{0.0f, 60}, {0.5f, 60}}},
    };
    // New mix data, state and skeleton per case, so one case's mix time cannot reach the other.
    for (const Case& c : cases) {
        AnimationStateData mixes(l.data.get());
        ASSERT_TRUE(mixes.SetMixByName("down", "up", c.mix));
        // Naming an animation that does not exist makes SetMixByName return false.
        EXPECT_FALSE(mixes.SetMixByName("down", "missing", 1));
        AnimationState state(&mixes);
        Skeleton s(l.data.get());
        // "down" is updated and applied once, so the arm sits at setup 90 before the switch to
        // "up".
        state.SetAnimation(0, l.data->FindAnimation("down"), true);
        state.Update(0.1f);
        state.Apply(s);
        EXPECT_NEAR(s.bones[2].rotation, 90, 1e-4);
        state.SetAnimation(0, l.data->FindAnimation("up"), true);
        // Each step's elapsed is a delta added by Update, so the first case is sampled 0.25, 0.5,
        // 1 and 2 seconds after the switch.
        for (auto [elapsed, rotation] : c.steps) {
            state.Update(elapsed);
            state.Apply(s);
            EXPECT_NEAR(s.bones[2].rotation, 90 + rotation, 1e-3) << "mix " << c.mix;
        }
    }
}

TEST(SkeletonAnimation, HigherTracksApplyOverLowerOnesAndClearedTracksStop)
{
    auto l = skel_test::Load(skel_test::kFigure);
    ASSERT_TRUE(l.data) << l.error;
    AnimationStateData mixes(l.data.get());
    AnimationState state(&mixes);
    Skeleton s(l.data.get());
    // Walk on track 0 and jump on track 1 both take effect after one update of 0.5 s: the arm from
    // walk at 135, and the body at 15, the same 30 per second the jump keys gave when applied
    // directly.
    state.SetAnimation(0, l.data->FindAnimation("walk"), true);
    state.SetAnimation(1, l.data->FindAnimation("jump"), true);
    state.Update(0.5f);
    state.Apply(s);
    EXPECT_NEAR(s.bones[2].rotation, 135, 1e-3); // walk on the arm
    EXPECT_NEAR(s.bones[1].y, 15, 1e-3);         // jump on the body
    // ClearTrack empties the track, so GetCurrent gives null for it.
    state.ClearTrack(1);
    EXPECT_EQ(state.GetCurrent(1), nullptr);
    // Track indices below 0, or as large as 5000, are refused with a null entry.
    EXPECT_EQ(state.SetAnimation(-1, l.data->FindAnimation("walk"), true), nullptr);
    EXPECT_EQ(state.SetAnimation(5000, l.data->FindAnimation("walk"), true), nullptr);
}

// The cumulative times are 0.4, 0.6, 1.4, 1.6, 1.6 and 2.55. The "step" event is reported once
// between 0.4 and 0.6, once between 1.4 and 1.6, not for the zero delta, and once more by 2.55, so
// each pass of the looping walk over its key fires it one time.
TEST(SkeletonAnimation, EventsFireOncePerPassAcrossLoops)
{
    auto l = skel_test::Load(skel_test::kFigure);
    ASSERT_TRUE(l.data) << l.error;
    AnimationStateData mixes(l.data.get());
    AnimationState state(&mixes);
    std::vector<Event> fired;
    // user is handed back to the listener as its last argument; here it points at the vector that
    // collects copies of the events.
    state.user = &fired;
    // The lambda captures nothing, so it reaches the vector only through user.
    state.listener = [](AnimationState*, int, const Event& e, void* user) {
        static_cast<std::vector<Event>*>(user)->push_back(e);
    };
    Skeleton s(l.data.get());
    state.SetAnimation(0, l.data->FindAnimation("walk"), true);
    // total counts the events expected over all steps so far, not within one step.
    struct Step {
        float delta;
        size_t total;
    } steps[] = {{0.4f, 0}, {0.2f, 1}, {0.8f, 1}, {0.2f, 2}, {0.0f, 2}, {0.95f, 3}};
    for (const Step& st : steps) {
        state.Update(st.delta);
        state.Apply(s);
        EXPECT_EQ(fired.size(), st.total) << "after " << st.delta;
    }
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired[0].data->name, "step");
    EXPECT_EQ(fired[0].intValue, 3);
    EXPECT_EQ(fired[0].stringValue, "left");
}

TEST(SkeletonSkins, SkinChangesSwapAttachmentsByNameAndFallBackToTheDefault)
{
    auto l = skel_test::Load(skel_test::kFigure);
    ASSERT_TRUE(l.data) << l.error;
    Skeleton s(l.data.get());
    // The default skin is set and the slots are reset to setup, so the attachments come from that
    // skin before any change.
    s.SetSkin(l.data->defaultSkin);
    s.SetSlotsToSetupPose();
    EXPECT_EQ(s.slots[0].attachment->path, "body");
    // Switching to "blue" replaces the body attachment by name with its blue path; the arm keeps
    // the default skin's attachment because blue has none for that slot.
    EXPECT_TRUE(s.SetSkinByName("blue"));
    EXPECT_EQ(s.slots[0].attachment->path, "body_blue");
    EXPECT_EQ(s.slots[1].attachment->name, "arm"); // only in the default skin
    // An unknown skin name returns false and leaves the current skin as it was.
    EXPECT_FALSE(s.SetSkinByName("green"));
    EXPECT_EQ(s.skin->name, "blue");
    EXPECT_EQ(s.GetAttachment(0, "nothing"), nullptr);
    EXPECT_EQ(s.slots[3].attachment, nullptr); // the hand slot has none
}

TEST(SkeletonBounds, PointsAndSegmentsAgainstThePosedPolygons)
{
    auto l = skel_test::Load(skel_test::kFigure);
    ASSERT_TRUE(l.data) << l.error;
    Skeleton s(l.data.get());
    s.SetSlotsToSetupPose();
    s.x = 100;
    s.y = 100;
    s.UpdateWorldTransform(true); // the box spans x 90..110, y 80..100
    SkeletonBounds b;
    b.Update(s);
    ASSERT_EQ(b.polygons.size(), 1u);
    EXPECT_FLOAT_EQ(b.minX, 90);
    EXPECT_FLOAT_EQ(b.minY, 80);
    EXPECT_FLOAT_EQ(b.maxX, 110);
    EXPECT_FLOAT_EQ(b.maxY, 100);
    // The centre, and a point just inside the corner at (90, 80), are inside; one below maxY, one
    // right of maxX and one left of minX are not.
    struct Point {
        float x, y;
        bool inside;
    } points[] = {{100, 90, true}, {91, 81, true}, {100, 101, false}, {111, 90, false}, {89, 90, false}};
    for (const Point& p : points) EXPECT_EQ(b.ContainsPoint(p.x, p.y), p.inside) << p.x << "," << p.y;
    // The expectations treat crossing as cutting the polygon's edges. A segment from (95, 90) to
    // (105, 90) lies wholly inside the box yet gives false. A vertical segment entering through
    // the top at y 80, and a diagonal through the whole box, give true.
    struct Segment {
        float x1, y1, x2, y2;
        bool crosses;
    } segments[] = {{80, 90, 120, 90, true},  {80, 50, 120, 50, false}, {95, 90, 105, 90, false},
                    {100, 70, 100, 85, true}, {0, 0, 200, 200, true},   {111, 0, 111, 200, false}};
    for (const Segment& g : segments)
        EXPECT_EQ(b.IntersectsSegment(g.x1, g.y1, g.x2, g.y2), g.crosses) << g.x1 << "," << g.y1 << " " << g.x2 << "," << g.y2;
    // A skeleton without bounding boxes contains nothing.
    auto plate = skel_test::Load(skel_test::kPlate);
    Skeleton p(plate.data.get());
    p.UpdateWorldTransform(true);
    SkeletonBounds none;
    none.Update(p);
    EXPECT_FALSE(none.ContainsPoint(0, 0));
    EXPECT_FALSE(none.IntersectsSegment(-100, -100, 100, 100));
}

TEST(SkeletonRead, MalformedSkeletonsAreRefusedWithAReason)
{
    // Wraps a bone list in an object that has only "bones".
    auto bones = [](const std::string& list) {
        return R"({"bones": )" + list + "}";
    };
    // One root b0 plus b1 to bMAX_ITEMS as its children, MAX_ITEMS + 1 bones in all, so only the
    // count is at fault.
    std::string manyBones = "[{\"name\": \"b0\"}";
    for (int i = 1; i <= (int)MAX_ITEMS; ++i) manyBones += ",{\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b0\"}";
    manyBones += "]";
    // The cases include a parent cycle (a parent must come earlier), two roots, a duplicate name,
    // 1e300 beyond float range, triangle index 3 with three vertices, uvs shorter than the
    // vertices, bone index 7 in a one-bone skeleton, and a bounding box of only two points.
    struct Case {
        std::string json;
        const char* reason;
    } cases[] = {
        {"{", "does not parse"},
        {"[1, 2]", "not an object"},
        {"{}", "no \"bones\""},
        {bones("[]"), "no bones"},
        {bones(R"([{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}])"), "parent \"b\" is not a bone defined before it"},
        {bones(R"([{"name": "a"}, {"name": "b", "parent": "b"}])"), "parent \"b\""},
        {bones(R"([{"name": "a"}, {"name": "b"}])"), "only the first bone"},
        {bones(R"([{"name": "a"}, {"name": "a", "parent": "a"}])"), "defined twice"},
        {bones(R"([{"name": "a", "x": "far"}])"), "\"x\" is not a number"},
        {bones(R"([{"name": "a", "x": 1e300}])"), "out of range"},
        {bones(manyBones), "too many entries"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "nobody"}]})", "bone \"nobody\" does not exist"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "color": "red"}]})", "rrggbbaa"},
        {R"({"bones": [{"name": "r"}], "skins": {"default": {"nope": {}}}})", "slot \"nope\" does not exist"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
             "skins": {"default": {"s": {"a": {"path": "missing"}}}}})", "region \"missing\" is not in the atlas"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
             "skins": {"default": {"s": {"a": {"type": "mesh", "path": "body", "vertices": [0, 0, 1, 0, 1, 1],
               "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}}}}})", "outside the vertices"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
             "skins": {"default": {"s": {"a": {"type": "mesh", "path": "body", "vertices": [0, 0, 1, 0, 1, 1],
               "uvs": [0, 0, 1, 0], "triangles": [0, 1, 2]}}}}})", "\"uvs\" does not match"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
             "skins": {"default": {"s": {"a": {"type": "skinnedmesh", "path": "body",
               "vertices": [1, 7, 0, 0, 1], "uvs": [0, 0], "triangles": []}}}}})", "names bone 7"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
             "skins": {"default": {"s": {"a": {"type": "skinnedmesh", "path": "body",
               "vertices": [1000000, 0, 0, 0, 1], "uvs": [0, 0], "triangles": []}}}}})", "bad bone count"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
             "skins": {"default": {"s": {"a": {"type": "boundingbox", "vertices": [0, 0, 1, 1]}}}}})", "at least three"},
        {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}],
             "skins": {"default": {"s": {"a": {"type": "clipping"}}}}})", "unknown attachment type"},
        {R"({"bones": [{"name": "r"}], "animations": {"a": {"bones": {"x": {}}}}})", "bone \"x\" does not exist"},
        {R"({"bones": [{"name": "r"}], "animations": {"a": {"bones": {"r": {"spin": []}}}}})", "unknown bone timeline"},
        {R"({"bones": [{"name": "r"}], "animations": {"a": {"bones": {"r": {"rotate": [{"time": 1}, {"time": 0}]}}}}})", "in order"},
        {R"({"bones": [{"name": "r"}], "animations": {"a": {"bones": {"r": {"rotate": [{"time": -1}]}}}}})", "0 or more"},
        {R"({"bones": [{"name": "r"}], "animations": {"a": {"bones": {"r": {"rotate": [{"time": 0, "curve": [2, 0, 0, 1]}]}}}}})", "0..1"},
        {R"({"bones": [{"name": "r"}], "animations": {"a": {"events": [{"time": 0, "name": "boom"}]}}})", "event \"boom\" does not exist"},
        {R"({"bones": [{"name": "r"}], "animations": {"a": {"slots": {"s": {}}}}})", "slot \"s\" does not exist"},
    };
    for (const Case& c : cases) {
        auto l = skel_test::Load(c.json);
        // Refusal must give both a null data pointer and an error holding the reason as a
        // substring; the full message is not compared.
        EXPECT_EQ(l.data, nullptr) << c.reason;
        EXPECT_NE(l.error.find(c.reason), std::string::npos) << "wanted \"" << c.reason << "\", got \"" << l.error << "\"";
    }
}

TEST(SkeletonRead, MalformedAtlasesAreRefusedWithAReason)
{
    // The atlas cases are empty text, a size before any page name, page sizes 0 and 99999, a
    // negative region place, a non-number xy, a one-value size and a huge offset.
    struct Case {
        const char* atlas;
        const char* reason;
    } cases[] = {
        {"", "no page"},
        {"size: 4, 4\n", "before any page"},
        {"p.png\nsize: 0, 4\n", "bad size"},
        {"p.png\nsize: 99999, 4\n", "bad size"},
        {"p.png\nsize: 4, 4\nr\n  xy: -1, 0\n  size: 2, 2\n", "bad place or size"},
        {"p.png\nsize: 4, 4\nr\n  xy: one, 0\n", "bad xy"},
        {"p.png\nsize: 4, 4\nr\n  xy: 0, 0\n  size: 2\n", "bad size"},
        {"p.png\nsize: 4, 4\nr\n  offset: 0, 999999\n", "bad offset"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Each case passes an empty directory, no page loader and no user pointer.
        std::unique_ptr<Atlas> a(Atlas::Create(c.atlas, std::strlen(c.atlas), "", nullptr, nullptr, &error));
        EXPECT_EQ(a, nullptr) << c.atlas;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "wanted \"" << c.reason << "\", got \"" << error << "\"";
    }
}

TEST(SkeletonRead, AtlasPagesAndRegionsGiveTextureCoordinates)
{
    // Two pages separated by a blank line. The region "turned" follows b.png, so it belongs to the
    // 8 by 8 page, and it has rotate true with size 4 by 2.
    const char* text = "a.png\nsize: 32, 16\n\nb.png\nsize: 8, 8\nturned\n  rotate: true\n  xy: 0, 0\n  size: 4, 2\n";
    std::vector<std::string> loaded;
    std::string error;
    // The loader runs once per page, in order. It gets the directory joined to the page name,
    // records it through user and stores texture 7 on the page.
    std::unique_ptr<Atlas> a(Atlas::Create(
        text, std::strlen(text), "dir/",
        [](AtlasPage* page, const std::string& path, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(path);
            page->texture = 7;
        },
        &loaded, &error));
    ASSERT_TRUE(a) << error;
    ASSERT_EQ(a->pages.size(), 2u);
    EXPECT_EQ(loaded, (std::vector<std::string>{"dir/a.png", "dir/b.png"}));
    const AtlasRegion* r = a->FindRegion("turned");
    ASSERT_NE(r, nullptr);
    // The region points at the atlas's own second page object.
    EXPECT_EQ(r->page, a->pages[1].get());
    // Turned: 2 texels wide and 4 tall on the page.
    EXPECT_FLOAT_EQ(r->u2, 2 / 8.0f);
    EXPECT_FLOAT_EQ(r->v2, 4 / 8.0f);
    // SetRegion takes the texture 7 the loader stored on the region's page.
    Attachment at;
    at.SetRegion(r);
    EXPECT_EQ(at.texture, 7);
    // The image's upper left lies at the region's upper right on the page.
    EXPECT_FLOAT_EQ(at.uvs[2], r->u2);
    EXPECT_FLOAT_EQ(at.uvs[3], r->v);
}

} // namespace
