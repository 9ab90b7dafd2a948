// A small skeletal-animation library: texture atlases, skeleton data read
// from JSON, posed skeletons (bones, slots, skins, attachments), animations
// with timelines, an animation state with tracks and mixing, and the
// bounding-box polygons of a posed skeleton.
//
// Atlas text (one or more pages, separated by blank lines):
//   page.png                 a line without ':' starts a page (the image name)
//   size: 64, 64             page keys; only size is used (format, filter,
//   format: RGBA8888         repeat are accepted and ignored)
//   head                     then a line without ':' starts a region
//     xy: 0, 0               region keys: xy, size (required), rotate
//     size: 16, 16           (true: stored turned 90 degrees clockwise),
//     orig: 16, 16           orig, offset (trimmed whitespace), index
//     offset: 0, 0
//
// Skeleton JSON:
//   "bones": [ {"name", "parent" (a bone named earlier; only the first bone
//              may lack one), "length", "x", "y", "rotation" (degrees,
//              counter-clockwise), "scaleX", "scaleY"} ]
//   "slots": [ {"name", "bone", "attachment" (setup attachment),
//              "color" ("rrggbbaa" hex)} ]            -- slot order is draw order
//   "skins": { skinName: { slotName: { attachmentName: attachment } } }
//            ("default" is the default skin)
//     attachment: {"type": "region" (default) | "boundingbox" | "mesh" |
//                  "skinnedmesh", "name"/"path" (atlas region name,
//                  default the attachment's name), "color",
//       region:      "x", "y", "rotation", "scaleX", "scaleY", "width", "height"
//       boundingbox: "vertices": [x, y, ...]   (in the slot bone's space)
//       mesh:        "vertices": [x, y, ...], "uvs": [u, v, ...] (0..1 in the
//                    region), "triangles": [i, j, k, ...]
//       skinnedmesh: "vertices": per vertex: n, then n times (bone index, x,
//                    y, weight); "uvs", "triangles" as for a mesh}
//   "events": { name: {"int", "float", "string"} }
//   "animations": { name: {
//       "bones": { boneName: { "rotate": [{"time", "angle", "curve"}],
//                              "translate": [{"time", "x", "y", "curve"}],
//                              "scale": [{"time", "x", "y", "curve"}] } },
//       "slots": { slotName: { "attachment": [{"time", "name" (null: none)}],
//                              "color": [{"time", "color", "curve"}] } },
//       "events": [ {"time", "name", "int", "float", "string"} ] } }
//   "curve" is "linear" (default), "stepped" or [cx1, cy1, cx2, cy2] (a cubic
//   Bezier from (0,0) to (1,1)). Keys of one timeline must be in time order.
// Timeline values are relative to the setup pose: rotation and translation
// add to it, scale multiplies it; colours and attachments replace.
//
// Everything read from outside is checked: unknown bones, slots and events,
// a bone whose parent is not named before it (so no cycle can be written),
// mesh indices outside their vertices, weighted vertices naming bones that
// do not exist, and counts beyond fixed limits are refused with a message.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skel {

// Limits on what a file may ask for.
constexpr size_t MAX_ITEMS = 10000;          // bones, slots, skins, attachments, animations, events
constexpr size_t MAX_VERTICES = 1 << 16;     // per mesh or bounding box
constexpr size_t MAX_KEYS = 1 << 16;         // per timeline
constexpr int MAX_PAGE_SIDE = 1 << 14;

// ---- atlas --------------------------------------------------------------------------------------

struct AtlasPage {
    std::string name;
    int width = 0, height = 0;
    int texture = -1; // whatever the page loader stored (the runner: a texture id)
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    bool rotate = false;
    float offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    int index = -1;
};

// Called for each page once its size is known; may set texture, and may
// replace width and height (an image of a different size).
using PageLoader = void (*)(AtlasPage* page, const std::string& path, void* user);

class Atlas {
public:
    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::vector<std::unique_ptr<AtlasRegion>> regions;

    // Parses the atlas text; null with the reason in `error` when malformed.
    // `folder` is put before each page's name for the loader.
    static Atlas* Create(const char* text, size_t length, const std::string& folder, PageLoader loader, void* user,
                         std::string* error);
    AtlasRegion* FindRegion(const std::string& name) const;
    // Sets the region's texture coordinates from its place on its page.
    static void UpdateUVs(AtlasRegion* region);
};

// ---- skeleton data ------------------------------------------------------------------------------

enum AttachmentKind { ATTACHMENT_REGION = 0, ATTACHMENT_BOUNDING_BOX = 1, ATTACHMENT_MESH = 2, ATTACHMENT_SKINNED_MESH = 3 };

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};

struct Attachment {
    AttachmentKind kind = ATTACHMENT_REGION;
    std::string name, path;
    Colour colour;
    int texture = -1;     // the region's page texture
    // The runner: the serial of that texture when it may be freed while the
    // attachment lives (one made from a sprite), 0 when it lives as long.
    uint64_t textureSerial = 0;
    // Region.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {};  // corners bottom-left, top-left, top-right, bottom-right (local)
    float uvs[8] = {};     // same order
    float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;
    // Bounding box and mesh: x, y pairs (unweighted), or the weighted form
    // per vertex: count, then count times (bone, x, y, weight).
    std::vector<float> vertices;
    int vertexCount = 0;
    std::vector<float> regionUVs; // mesh: 0..1 within the region
    std::vector<float> meshUVs;   // mesh: on the page
    std::vector<uint16_t> triangles;

    // Recomputes `offset` from the placement and the region's trim.
    void UpdateOffset();
    // Takes the region's page texture and texture coordinates.
    void SetRegion(const AtlasRegion* region);
};

struct BoneData {
    std::string name;
    int parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    Colour colour;
    std::string attachment; // setup attachment name, "" for none
};

class Skin {
public:
    std::string name;
    // (slot index, attachment name) -> attachment, owned.
    std::map<std::pair<int, std::string>, std::unique_ptr<Attachment>> attachments;
    Attachment* Get(int slot, const std::string& name) const;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

class Skeleton;

// One timeline: keys in time order, applied to one bone or slot.
enum TimelineKind { TIMELINE_ROTATE, TIMELINE_TRANSLATE, TIMELINE_SCALE, TIMELINE_COLOUR, TIMELINE_ATTACHMENT, TIMELINE_EVENT };

struct Curve {
    enum { LINEAR, STEPPED, BEZIER } kind = LINEAR;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    // The eased fraction of a key interval.
    float Apply(float percent) const;
};

struct Timeline {
    TimelineKind kind;
    int target = 0;                // bone or slot index
    std::vector<float> times;
    std::vector<float> values;     // rotate 1, translate/scale 2, colour 4 per key
    std::vector<Curve> curves;     // per key (to the next)
    std::vector<std::string> names; // attachment keys ("" none)
    std::vector<Event> events;     // event keys
    bool noneNames = false;

    // Applies the timeline at `time` with weight alpha; events that lie in
    // (lastTime, time] are appended to `fired`.
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* fired, float alpha) const;
};

class Animation {
public:
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    // Applies with looping: the times are wrapped into the duration and
    // events are collected across a wrap.
    void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* fired, float alpha) const;
};

class SkeletonData {
public:
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;

    int FindBone(const std::string& name) const;
    int FindSlot(const std::string& name) const;
    Skin* FindSkin(const std::string& name) const;
    Animation* FindAnimation(const std::string& name) const;
    EventData* FindEvent(const std::string& name) const;

    // Reads skeleton JSON; region, mesh and bounding-box attachments take
    // their regions from the atlas (a region attachment without a region
    // in the atlas is refused). Null with the reason in `error`.
    static SkeletonData* ReadJson(const char* text, size_t length, const Atlas* atlas, std::string* error);
};

// ---- posed skeleton -----------------------------------------------------------------------------

struct Bone {
    const BoneData* data = nullptr;
    int parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // World transform: x' = a x + b y + worldX, y' = c x + d y + worldY.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    float WorldRotation() const; // degrees
    float WorldScaleX() const;
    float WorldScaleY() const;
};

struct Slot {
    const SlotData* data = nullptr;
    int bone = 0;
    Colour colour;
    const Attachment* attachment = nullptr;
};

class Skeleton {
public:
    const SkeletonData* data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    const Skin* skin = nullptr;
    Colour colour;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

    explicit Skeleton(const SkeletonData* data);
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // Changes the skin; slots whose attachment came from the old skin take
    // the new skin's attachment of the same name when it has one. Null: no
    // skin.
    void SetSkin(const Skin* skin);
    bool SetSkinByName(const std::string& name);
    // The attachment of that name for the slot: the skin's, then the
    // default skin's.
    const Attachment* GetAttachment(int slot, const std::string& name) const;
    // Computes every bone's world transform, parents first. With yDown the
    // skeleton's y axis points down the screen.
    void UpdateWorldTransform(bool yDown);
    int FindBone(const std::string& name) const { return data->FindBone(name); }
    int FindSlot(const std::string& name) const { return data->FindSlot(name); }
};

// World positions of an attachment's vertices on a slot of a posed
// skeleton: region 4 corners (bottom-left, top-left, top-right,
// bottom-right), mesh and bounding box one per vertex; x, y pairs.
void ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, const Attachment& attachment,
                          std::vector<float>* out);

// ---- bounding boxes -----------------------------------------------------------------------------

class SkeletonBounds {
public:
    std::vector<std::vector<float>> polygons; // world x, y pairs
    std::vector<const Attachment*> boxes;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    void Update(const Skeleton& skeleton);
    bool ContainsPoint(float x, float y) const;          // any polygon, even-odd rule
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
    static bool PolygonContains(const std::vector<float>& polygon, float x, float y);
    static bool PolygonIntersects(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);
};

// ---- animation state ----------------------------------------------------------------------------

class AnimationStateData {
public:
    const SkeletonData* data;
    float defaultMix = 0;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes;
    explicit AnimationStateData(const SkeletonData* data) : data(data) {}
    bool SetMixByName(const std::string& from, const std::string& to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
};

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = true;
    float time = 0, lastTime = -1;
    // The animation being mixed out, with its own clock.
    const Animation* previous = nullptr;
    bool previousLoop = true;
    float previousTime = 0, previousLastTime = 0;
    float mixTime = 0, mixDuration = 0;
};

class AnimationState;
using StateListener = void (*)(AnimationState* state, int track, const Event& event, void* user);

class AnimationState {
public:
    const AnimationStateData* data;
    std::vector<std::unique_ptr<TrackEntry>> tracks;
    StateListener listener = nullptr;
    void* user = nullptr;

    explicit AnimationState(const AnimationStateData* data) : data(data) {}
    // Starts the animation on the track; what played there is mixed out
    // over the mix duration of the pair. Tracks above the count are added.
    TrackEntry* SetAnimation(int track, const Animation* animation, bool loop);
    void ClearTrack(int track);
    TrackEntry* GetCurrent(int track) const;
    void Update(float delta);
    // Poses the skeleton from the tracks, lowest first; fires the events
    // passed since the last apply.
    void Apply(Skeleton& skeleton);
};

} // namespace skel
