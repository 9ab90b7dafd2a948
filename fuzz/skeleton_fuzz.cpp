// Feeds arbitrary bytes to the skeleton readers: the text before the first
// 0 byte is an atlas, the rest skeleton JSON (without a 0 byte, a fixed
// atlas and the whole input as JSON). Whatever reads is then used as a game
// would: every skin set, every animation applied across a loop, the world
// transform, every attachment's world vertices and the bounding boxes.
#include "assets/Skeleton_Data.h"
#include "base/Console.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
const char* kAtlas = "page.png\nsize: 16, 16\nbody\n  xy: 0, 0\n  size: 8, 8\narm\n  xy: 8, 0\n  size: 8, 8\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    std::string input((const char*)data, size);
    std::string atlasText = kAtlas, json = input;
    const size_t zero = input.find('\0');
    if (zero != std::string::npos) {
        atlasText = input.substr(0, zero);
        json = input.substr(zero + 1);
    }
    std::string error;
    std::unique_ptr<skel::Atlas> atlas(skel::Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr, nullptr, &error));
    if (!atlas) {
        if (error.empty()) std::abort(); // refused without a reason
        return 0;
    }
    std::unique_ptr<skel::SkeletonData> sd(skel::SkeletonData::ReadJson(json.data(), json.size(), atlas.get(), &error));
    if (!sd) {
        if (error.empty()) std::abort();
        return 0;
    }
    skel::Skeleton s(sd.get());
    skel::AnimationStateData mixes(sd.get());
    skel::AnimationState state(&mixes);
    skel::SkeletonBounds bounds;
    std::vector<float> world;
    for (size_t k = 0; k <= sd->skins.size(); ++k) {
        s.SetSkin(k < sd->skins.size() ? sd->skins[k].get() : nullptr);
        s.SetSlotsToSetupPose();
        for (auto& a : sd->animations) {
            state.SetAnimation(0, a.get(), true);
            for (float t : {0.0f, 0.3f, 1.0f, 7.5f}) {
                state.Update(t);
                state.Apply(s);
                s.UpdateWorldTransform(true);
                for (const skel::Slot& slot : s.slots)
                    if (slot.attachment) skel::ComputeWorldVertices(s, slot, *slot.attachment, &world);
                bounds.Update(s);
                (void)bounds.ContainsPoint(0, 0);
                (void)bounds.IntersectsSegment(-100, -100, 100, 100);
            }
        }
    }
    return 0;
}
