// Animations of a skeleton: timelines that key bone rotation, translation
// and scale, slot colour and attachment, and events; the animation state
// that plays one animation per track and mixes from the previous animation
// of a track into the new one over the mix duration of the pair.
#include <algorithm>
#include <cmath>

#include "assets/Skeleton_Data.h"

namespace skel {

namespace {

// An angle difference brought into -180..180.
float Wrap(float degrees)
{
    // std::fmod keeps the sign of its argument, so one correction brings the result into
    // -180..180. For example 350 becomes -10, and -270 becomes 90.
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees < -180) degrees += 360;
    return degrees;
}

// Track numbers must be below this; AnimationState::SetAnimation refuses higher ones.
constexpr int MAX_TRACKS = 1000;

} // namespace

// Maps the time fraction between two keys to the fraction of the value change. A stepped curve
// returns 0 throughout, so the value holds at the earlier key until the next key. A linear curve
// returns the fraction itself.
float Curve::Apply(float percent) const
{
    if (kind == STEPPED) return 0;
    if (kind == LINEAR) return percent;
    // Find the curve parameter whose x is the time fraction (x is monotone
    // because both control x values lie in 0..1), then take its y.
    auto bez = [](float s, float p1, float p2) {
        const float r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    float lo = 0, hi = 1, s = percent;
    // Twenty-four halvings of the 0..1 range narrow the curve parameter to within 2^-24, about
    // float precision.
    for (int i = 0; i < 24; ++i) {
        s = (lo + hi) / 2;
        if (bez(s, cx1, cx2) < percent) lo = s;
        else hi = s;
    }
    return bez(s, cy1, cy2);
}

// Event keys fire in the half-open window (lastTime, time]: a key at lastTime is skipped, and one
// at time fires. Other kinds find the last key at or before time and interpolate toward the next
// one. The result is blended into the skeleton by alpha: 0 leaves it unchanged, and 1 sets it
// outright.
void Timeline::Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* fired, float alpha) const
{
    const size_t n = times.size();
    if (n == 0) return;
    if (kind == TIMELINE_EVENT) {
        if (fired == nullptr) return;
        for (size_t i = 0; i < n; ++i)
            if (times[i] > lastTime && times[i] <= time) fired->push_back(events[i]);
        return;
    }
    if (time < times[0]) return; // before the first key nothing is keyed
    // The last key at or before the time.
    const size_t k = (size_t)(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
    if (kind == TIMELINE_ATTACHMENT) {
        if ((size_t)target >= skeleton.slots.size()) return;
        const std::string& name = names[k];
        // An empty name clears the slot's attachment. Attachment keys are set outright, with no
        // alpha blending.
        skeleton.slots[(size_t)target].attachment = name.empty() ? nullptr : skeleton.GetAttachment(target, name);
        return;
    }
    // Values are stored flat, with width values per key: rotations take 1, colours 4 (r, g, b, a),
    // and translate and scale take 2.
    const size_t width = kind == TIMELINE_ROTATE ? 1 : kind == TIMELINE_COLOUR ? 4 : 2;
    float value[4];
    // At or after the last key, the last key's value holds.
    if (k + 1 >= n) {
        for (size_t j = 0; j < width; ++j) value[j] = values[k * width + j];
    } else {
        const float span = times[k + 1] - times[k];
        const float percent = curves[k].Apply(span > 0 ? (time - times[k]) / span : 0);
        for (size_t j = 0; j < width; ++j) {
            const float a = values[k * width + j], b = values[(k + 1) * width + j];
            // Rotation takes the short way round: from 170 to -170 it moves +20 through 180, not
            // -340.
            value[j] = a + (kind == TIMELINE_ROTATE ? Wrap(b - a) : b - a) * percent;
        }
    }
    if (kind == TIMELINE_COLOUR) {
        if ((size_t)target >= skeleton.slots.size()) return;
        Colour& c = skeleton.slots[(size_t)target].colour;
        c.r += (value[0] - c.r) * alpha;
        c.g += (value[1] - c.g) * alpha;
        c.b += (value[2] - c.b) * alpha;
        c.a += (value[3] - c.a) * alpha;
        return;
    }
    if ((size_t)target >= skeleton.bones.size()) return;
    Bone& bone = skeleton.bones[(size_t)target];
    const BoneData& setup = *bone.data;
    switch (kind) {
    case TIMELINE_ROTATE:
        // Keyed values are relative to the setup pose. Rotation and translation add to the setup
        // values, while scale multiplies them. The blend toward the target is also wrapped, so a
        // bone never spins the long way.
        bone.rotation += Wrap(setup.rotation + value[0] - bone.rotation) * alpha;
        break;
    case TIMELINE_TRANSLATE:
        bone.x += (setup.x + value[0] - bone.x) * alpha;
        bone.y += (setup.y + value[1] - bone.y) * alpha;
        break;
    case TIMELINE_SCALE:
        bone.scaleX += (setup.scaleX * value[0] - bone.scaleX) * alpha;
        bone.scaleY += (setup.scaleY * value[1] - bone.scaleY) * alpha;
        break;
    default:
        break;
    }
}

// A looping animation wraps time into 0..duration. A non-looping one stops at its duration, so its
// last frame holds. A negative lastTime is passed through unwrapped, and a window starting there
// has no loop crossing, so event keys fire from time 0.
void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* fired,
                      float alpha) const
{
    float t = time, lt = lastTime;
    bool wrapped = false;
    if (loop && duration > 0) {
        t = std::fmod(time, duration);
        if (lastTime >= 0) {
            lt = std::fmod(lastTime, duration);
            // The animation has looped if the two times fall in different passes. With duration 2,
            // lastTime 1.5 and time 2.5, the passes are 0 and 1, so events fire in (1.5, 2] and
            // then in [0, 0.5].
            wrapped = std::floor(lastTime / duration) < std::floor(time / duration);
        }
    } else if (t > duration) {
        t = duration;
    }
    for (const Timeline& tl : timelines) {
        if (tl.kind != TIMELINE_EVENT) {
            tl.Apply(skeleton, lt, t, nullptr, alpha);
        } else if (wrapped) {
            // Across a loop: the rest of the last pass, then the new pass
            // from its start (a key at time 0 included).
            tl.Apply(skeleton, lt, duration, fired, alpha);
            // A start of -1 puts a key at time 0 inside the window (-1, t].
            tl.Apply(skeleton, -1, t, fired, alpha);
        } else {
            tl.Apply(skeleton, lt, t, fired, alpha);
        }
    }
}

// ---- state --------------------------------------------------------------------------------------

bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration)
{
    // Both names must exist in the skeleton data; otherwise nothing is stored and the result is
    // false. Setting a pair again replaces its duration.
    const Animation* a = data->FindAnimation(from);
    const Animation* b = data->FindAnimation(to);
    if (a == nullptr || b == nullptr) return false;
    mixes[{a, b}] = duration;
    return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const
{
    auto it = mixes.find({from, to});
    // Pairs never set use defaultMix.
    return it == mixes.end() ? defaultMix : it->second;
}

TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop)
{
    // A new entry replaces the track's current one, and the old entry is destroyed here. Only the
    // old animation's pointer, loop flag and times are copied into the new entry, and only when
    // the pair's mix is greater than 0. With no mix, the switch is immediate.
    if (track < 0 || track >= MAX_TRACKS || animation == nullptr) return nullptr;
    // Tracks are made on demand; the slots between the old size and this track stay empty.
    if ((size_t)track >= tracks.size()) tracks.resize((size_t)track + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    if (const TrackEntry* current = tracks[(size_t)track].get()) {
        const float mix = data->GetMix(current->animation, animation);
        if (mix > 0) {
            entry->previous = current->animation;
            entry->previousLoop = current->loop;
            entry->previousTime = current->time;
            entry->previousLastTime = current->lastTime;
            entry->mixDuration = mix;
        }
    }
    tracks[(size_t)track] = std::move(entry);
    return tracks[(size_t)track].get();
}

void AnimationState::ClearTrack(int track)
{
    if (track >= 0 && (size_t)track < tracks.size()) tracks[(size_t)track].reset();
}

TrackEntry* AnimationState::GetCurrent(int track) const
{
    return track >= 0 && (size_t)track < tracks.size() ? tracks[(size_t)track].get() : nullptr;
}

void AnimationState::Update(float delta)
{
    // The mix clock advances only while an old animation is still attached.
    for (auto& e : tracks) {
        if (!e) continue;
        e->time += delta;
        if (e->previous) {
            e->previousTime += delta;
            e->mixTime += delta;
        }
    }
}

void AnimationState::Apply(Skeleton& skeleton)
{
    std::vector<Event> fired;
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackEntry* e = tracks[i].get();
        if (e == nullptr || e->animation == nullptr) continue;
        fired.clear();
        // While the mix runs, the old animation is applied at full weight with no events, and the
        // new one is blended over it with weight mixTime / mixDuration. Half-way through a 0.2
        // mix, the new animation counts for 0.5.
        if (e->previous && e->mixTime < e->mixDuration) {
            // The old animation underneath, the new one over it with a
            // weight growing from 0 to 1 over the mix.
            e->previous->Apply(skeleton, e->previousLastTime, e->previousTime, e->previousLoop, nullptr, 1);
            e->previousLastTime = e->previousTime;
            e->animation->Apply(skeleton, e->lastTime, e->time, e->loop, &fired, e->mixTime / e->mixDuration);
        } else {
            // Once the mix is over, the old animation is dropped for good, and the new one applies
            // at full weight.
            e->previous = nullptr;
            e->animation->Apply(skeleton, e->lastTime, e->time, e->loop, &fired, 1);
        }
        e->lastTime = e->time;
        // Events are handed to the listener with their track index, once per Apply, after that
        // track's timelines have run.
        if (listener)
            for (const Event& ev : fired) listener(this, (int)i, ev, user);
    }
}

} // namespace skel
