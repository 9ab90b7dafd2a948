// Posed skeletons: bones with local values and world transforms, slots with
// colour and attachment, skins, the world positions of attachment vertices,
// and the bounding-box polygons with their hit tests.
#include <algorithm>
#include <cmath>

#include "assets/Skeleton_Data.h"

namespace skel {

namespace {
// Converts degrees to radians. Every angle in the pose is kept in degrees and is converted only
// where cos, sin or atan2 need radians.
constexpr double kRadians = 3.14159265358979323846 / 180.0;
}

// The world x axis is the column (a, c), so its angle is the bone's world rotation. For example, a
// = 0 and c = 1 give atan2(1, 0) = 90 degrees. The angle is computed in double and narrowed once.
float Bone::WorldRotation() const { return (float)(std::atan2((double)c, (double)a) / kRadians); }
// The length of the transformed x axis (a, c). It is never negative, so a flip folded into a and c
// shows only in WorldRotation.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// Builds one Bone per BoneData and one Slot per SlotData. Each keeps a pointer into data's
// vectors, so data must outlive the skeleton and those vectors must not grow afterwards. The setup
// poses follow, and with no skin yet the setup attachments come from the default skin alone.
Skeleton::Skeleton(const SkeletonData* data) : data(data)
{
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data->bones[i];
        bones[i].parent = data->bones[i].parent;
    }
    slots.resize(data->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data->slots[i];
        slots[i].bone = data->slots[i].bone;
    }
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// Resets only the local values. The world transforms stay as they were until UpdateWorldTransform
// runs again.
void Skeleton::SetBonesToSetupPose()
{
    for (Bone& b : bones) {
        b.x = b.data->x;
        b.y = b.data->y;
        b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX;
        b.scaleY = b.data->scaleY;
    }
}

void Skeleton::SetSlotsToSetupPose()
{
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        s.colour = s.data->colour;
        // The name goes through GetAttachment, so the current skin is tried before the default
        // skin. An empty name always leaves the slot without an attachment.
        s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment((int)i, s.data->attachment);
    }
}

const Attachment* Skeleton::GetAttachment(int slot, const std::string& name) const
{
    // A name the current skin lacks falls back to the default skin's lookup, whose result is
    // returned as it is.
    if (skin)
        if (const Attachment* a = skin->Get(slot, name)) return a;
    if (data->defaultSkin) return data->defaultSkin->Get(slot, name);
    return nullptr;
}

// Only a slot whose attachment is the very object the old skin holds under that name is switched.
// Attachments from the default skin stay. So do those the new skin lacks a match for. With no old
// skin, or a null new skin, no slot changes and only later lookups see the new skin.
void Skeleton::SetSkin(const Skin* newSkin)
{
    if (skin && newSkin) {
        // Attachments the old skin supplied follow the skin change by name.
        for (size_t i = 0; i < slots.size(); ++i) {
            const Attachment* a = slots[i].attachment;
            // The check is by pointer, not by name: a same-named attachment taken from the default
            // skin fails it and stays.
            if (a && skin->Get((int)i, a->name) == a)
                if (const Attachment* b = newSkin->Get((int)i, a->name)) slots[i].attachment = b;
        }
    }
    skin = newSkin;
}

bool Skeleton::SetSkinByName(const std::string& name)
{
    const Skin* s = data->FindSkin(name);
    if (s == nullptr) return false;
    SetSkin(s);
    return true;
}

// One pass in index order. A parent must have a lower index than its child, which the reader's
// rule that a parent is named earlier gives. Otherwise a child would combine with its parent's
// stale transform.
void Skeleton::UpdateWorldTransform(bool yDown)
{
    const float fx = flipX ? -1.0f : 1.0f;
    // A flip and a y-down screen cancel. With yDown and no flipY, fy = -1, so the root's y row is
    // negated and positive skeleton y points down the screen.
    const float fy = (flipY != yDown) ? -1.0f : 1.0f;
    for (Bone& bone : bones) {
        const double r = (double)bone.rotation * kRadians;
        const float cs = (float)std::cos(r), sn = (float)std::sin(r);
        // The local matrix is rotation times scale, with columns (cos·scaleX, sin·scaleX) and
        // (−sin·scaleY, cos·scaleY).
        const float la = cs * bone.scaleX, lb = -sn * bone.scaleY, lc = sn * bone.scaleX, ld = cs * bone.scaleY;
        if (bone.parent < 0) {
            // The root: the skeleton's own position and flips.
            bone.a = la * fx;
            bone.b = lb * fx;
            bone.c = lc * fy;
            bone.d = ld * fy;
            bone.worldX = bone.x * fx + x;
            bone.worldY = bone.y * fy + y;
            continue;
        }
        const Bone& p = bones[(size_t)bone.parent];
        // The child's offset is mapped through the parent's full matrix, so parent rotation, scale
        // and flips move it as well.
        bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
        bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
        // World matrix = parent matrix × local matrix.
        bone.a = p.a * la + p.b * lc;
        bone.b = p.a * lb + p.b * ld;
        bone.c = p.c * la + p.d * lc;
        bone.d = p.c * lb + p.d * ld;
    }
}

// `out` is resized on every call. Region and unweighted vertices use only the slot's bone.
// Weighted vertices name their own bones.
void ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, const Attachment& att, std::vector<float>* out)
{
    const Bone& bone = skeleton.bones[(size_t)slot.bone];
    // Adds rather than stores, so a weighted vertex can sum several bones' contributions. Each
    // case zeroes `out` first with assign.
    auto put = [&](size_t i, const Bone& b, float lx, float ly, float w) {
        (*out)[i] += (lx * b.a + ly * b.b + b.worldX) * w;
        (*out)[i + 1] += (lx * b.c + ly * b.d + b.worldY) * w;
    };
    switch (att.kind) {
    case ATTACHMENT_REGION:
        out->assign(8, 0.0f);
        for (size_t i = 0; i < 8; i += 2) put(i, bone, att.offset[i], att.offset[i + 1], 1);
        break;
    case ATTACHMENT_BOUNDING_BOX:
    case ATTACHMENT_MESH:
        out->assign(att.vertices.size(), 0.0f);
        // `i + 1 < size` skips a trailing unpaired value, which then stays 0 in `out`.
        for (size_t i = 0; i + 1 < att.vertices.size(); i += 2) put(i, bone, att.vertices[i], att.vertices[i + 1], 1);
        break;
    case ATTACHMENT_SKINNED_MESH: {
        // Each vertex is the weighted sum of its place in several bones.
        out->assign((size_t)att.vertexCount * 2, 0.0f);
        const std::vector<float>& v = att.vertices;
        size_t i = 0, o = 0;
        // Stops when either the weighted data or the vertexCount output pairs run out, whichever
        // comes first.
        while (i < v.size() && o < out->size()) {
            const int n = (int)v[i++];
            for (int k = 0; k < n; ++k, i += 4) put(o, skeleton.bones[(size_t)v[i]], v[i + 1], v[i + 2], v[i + 3]);
            o += 2;
        }
        break;
    }
    }
}

// ---- bounding boxes -----------------------------------------------------------------------------

void SkeletonBounds::Update(const Skeleton& skeleton)
{
    polygons.clear();
    boxes.clear();
    // With no bounding-box attachment the bounds stay all zero and `polygons` stays empty.
    minX = minY = 0;
    maxX = maxY = 0;
    // The first point seeds all four bounds, so the box is not stretched to include the origin.
    bool first = true;
    for (const Slot& slot : skeleton.slots) {
        if (slot.attachment == nullptr || slot.attachment->kind != ATTACHMENT_BOUNDING_BOX) continue;
        std::vector<float> poly;
        ComputeWorldVertices(skeleton, slot, *slot.attachment, &poly);
        for (size_t i = 0; i + 1 < poly.size(); i += 2) {
            if (first) {
                minX = maxX = poly[i];
                minY = maxY = poly[i + 1];
                first = false;
            }
            minX = std::min(minX, poly[i]);
            maxX = std::max(maxX, poly[i]);
            minY = std::min(minY, poly[i + 1]);
            maxY = std::max(maxY, poly[i + 1]);
        }
        // `boxes` and `polygons` are filled in step: index k of one belongs to index k of the
        // other.
        boxes.push_back(slot.attachment);
        polygons.push_back(std::move(poly));
    }
}

bool SkeletonBounds::PolygonContains(const std::vector<float>& p, float x, float y)
{
    // Even-odd rule: count the edges a ray to the left crosses.
    const size_t n = p.size() / 2;
    bool inside = false;
    // `j` trails `i`, so the edge from the last vertex to the first closes the polygon. For an
    // empty polygon n = 0, the loop never runs and the result is false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // The half-open test `(yi < y) != (yj < y)` counts a vertex on the ray's level once. It
        // also excludes horizontal edges, so the division never has a zero divisor. The edge
        // counts when its crossing x lies left of the point.
        if ((yi < y) != (yj < y) && xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
    }
    return inside;
}

bool SkeletonBounds::PolygonIntersects(const std::vector<float>& p, float x1, float y1, float x2, float y2)
{
    const size_t n = p.size() / 2;
    // Segment P = (x1,y1) + t·(dx,dy) and edge A + u·E are solved with cross products in double.
    // Both t and u in [0, 1] means they meet, end points included.
    const double dx = (double)x2 - x1, dy = (double)y2 - y1;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double ax = p[2 * j], ay = p[2 * j + 1], bx = p[2 * i], by = p[2 * i + 1];
        const double ex = bx - ax, ey = by - ay;
        const double denom = dx * ey - dy * ex;
        // Edges parallel to the segment give a zero determinant and are skipped.
        if (denom == 0) continue; // parallel
        const double t = ((ax - x1) * ey - (ay - y1) * ex) / denom;
        const double u = ((ax - x1) * dy - (ay - y1) * dx) / denom;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    return false;
}

bool SkeletonBounds::ContainsPoint(float x, float y) const
{
    // The overall bounds reject most points cheaply. A point on or inside them is then tested
    // against each polygon.
    if (polygons.empty() || x < minX || x > maxX || y < minY || y > maxY) return false;
    for (const auto& p : polygons)
        if (PolygonContains(p, x, y)) return true;
    return false;
}

bool SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    if (polygons.empty()) return false;
    // Quick rejection: both ends on one outer side of the box.
    if ((x1 < minX && x2 < minX) || (x1 > maxX && x2 > maxX) || (y1 < minY && y2 < minY) || (y1 > maxY && y2 > maxY))
        return false;
    for (const auto& p : polygons)
        if (PolygonIntersects(p, x1, y1, x2, y2)) return true;
    return false;
}

} // namespace skel
