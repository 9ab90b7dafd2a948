// Instance motion and the box collision tests (see Instance_Motion.h).
#include "runner/world/Instance_Motion.h"

#include <algorithm>
#include <cmath>

#include "assets/Sprite_Main.h"
#include "base/Profiler.h"
#include "base/RealConvert.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Skeleton.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"

namespace {

constexpr float kPi = 3.1415927f;

double Radians(float degrees)
{
    return (double)degrees * (double)kPi / 180.0;
}

// A result within 0.0001 of an integer becomes that integer.
float Snap(double v)
{
    double r = std::round(v);
    if (std::fabs(v - r) < 0.0001) return (float)r;
    return (float)v;
}

// Rounding to the nearest integer, ties to even (the current rounding mode).
// A value outside the 32-bit range (or NaN) gives the most negative integer
// instead of an undefined conversion.
int32_t RoundEven(double v)
{
    return Real_RoundToInt32(v);
}

// The last pixel before an edge; an edge that did not fit in 32 bits (the
// most negative integer) stays where it is.
int32_t LessOne(int32_t edge)
{
    return edge == INT32_MIN ? edge : edge - 1;
}

int32_t BoxSprite(const CInstance* inst)
{
    return inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index;
}

void EnsureBox(CInstance* inst)
{
    if (inst->m_BBoxDirty) Instance_ComputeBoundingBox(inst);
}

// The common start of the collision tests: an instance with a skeleton takes
// its box from the posed skeleton; any other box is made when dirty.
void EnsureCollisionBox(CInstance* inst)
{
    if (__builtin_expect(g_SkeletonSpritesLoaded, 0) && Skeleton_UpdateInstanceBox(inst)) return;
    EnsureBox(inst);
}

bool HasSkeleton(CInstance* inst)
{
    return __builtin_expect(g_SkeletonSpritesLoaded, 0) && Skeleton_InstanceHasSkeleton(inst);
}

// The instance as the sprite layer's per-pixel tests take it (box current).
SSpritePose Pose(const CInstance* inst)
{
    return {Real_ToInt32(inst->image_index),
            inst->m_BBoxLeft,
            inst->m_BBoxTop,
            inst->m_BBoxRight,
            inst->m_BBoxBottom,
            RoundEven(inst->x),
            RoundEven(inst->y),
            inst->image_xscale,
            inst->image_yscale,
            inst->image_angle};
}

} // namespace

void Instance_ComputeHVSpeed(CInstance* inst)
{
    double r = Radians(inst->direction);
    inst->hspeed = Snap((double)inst->speed * std::cos(r));
    inst->vspeed = Snap(-(double)inst->speed * std::sin(r));
    inst->m_BBoxDirty = 1;
    g_MotionWritten = true;
}

void Instance_ComputeDirectionAndSpeed(CInstance* inst)
{
    double direction;
    if (inst->hspeed != 0) {
        double a = std::atan2((double)inst->vspeed, (double)inst->hspeed) * 180.0 / (double)kPi;
        direction = a <= 0 ? -a : 360.0 - a;
    } else if (inst->vspeed > 0) {
        direction = 270;
    } else if (inst->vspeed < 0) {
        direction = 90;
    } else {
        direction = 0;
    }
    inst->direction = (float)std::fmod((double)Snap(direction), 360.0);
    inst->speed = Snap(std::sqrt((double)inst->hspeed * inst->hspeed + (double)inst->vspeed * inst->vspeed));
    inst->m_BBoxDirty = 1;
    g_MotionWritten = true;
}

void Instance_SetDirection(CInstance* inst, float degrees)
{
    double d = degrees;
    if (!std::isfinite(d)) d = 0;
    // Into 0..360 by one remainder: stepping by 360 never ended for a
    // direction of 1e30 (a step below its precision) and took billions of
    // steps for 1e12.
    d = std::fmod(d, 360.0);
    if (d <= 0) d += 360;
    inst->direction = (float)std::fmod(d, 360.0);
    Instance_ComputeHVSpeed(inst);
}

void Instance_SetSpeed(CInstance* inst, float speed)
{
    if (inst->speed == speed) return;
    inst->speed = speed;
    Instance_ComputeHVSpeed(inst);
}

void Instance_SetHSpeed(CInstance* inst, float value)
{
    if (inst->hspeed == value) return;
    inst->hspeed = value;
    Instance_ComputeDirectionAndSpeed(inst);
}

void Instance_SetVSpeed(CInstance* inst, float value)
{
    if (inst->vspeed == value) return;
    inst->vspeed = value;
    Instance_ComputeDirectionAndSpeed(inst);
}

void Instance_AddMotion(CInstance* inst, float direction, float length)
{
    double r = Radians(direction);
    inst->hspeed = (float)((double)inst->hspeed + std::cos(r) * length);
    inst->vspeed = (float)((double)inst->vspeed - std::sin(r) * length);
    Instance_ComputeDirectionAndSpeed(inst);
}

void Instance_ApplyFrictionAndGravity(CInstance* inst)
{
    if (inst->friction != 0) {
        float speed = inst->speed;
        float next = speed > 0 ? (float)((double)speed - inst->friction) : (float)((double)speed + inst->friction);
        if ((speed > 0 && next < 0) || (speed < 0 && next > 0)) {
            inst->speed = 0;
            Instance_ComputeHVSpeed(inst);
        } else if (speed != 0 && next != speed) {
            inst->speed = next;
            Instance_ComputeHVSpeed(inst);
        }
    }
    if (inst->gravity != 0) Instance_AddMotion(inst, inst->gravity_direction, inst->gravity);
}

void Instance_StartPath(CInstance* inst, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endAction)
{
    inst->path_index = path;
    if (path < 0) return;
    g_MotionWritten = true;
    CPath* p = Path_Get(path);
    if (p == nullptr || !(p->GetLength() > 0)) {
        inst->path_index = -1;
        return;
    }
    SInstanceExtra& e = inst->ExtraForWrite();
    e.path_speed = speed;
    e.path_position = speed >= 0 ? 0.0f : 1.0f;
    e.path_positionprevious = e.path_position;
    e.path_scale = scale;
    if (scale < 0) {
        inst->path_index = -1;
        return;
    }
    e.path_orientation = orientation;
    e.path_endaction = endAction;
    if (relative) {
        e.m_PathXStart = inst->x;
        e.m_PathYStart = inst->y;
    } else {
        float at = speed >= 0 ? 0.0f : 1.0f;
        Instance_SetPosition(inst, p->XAt(at), p->YAt(at));
        e.m_PathXStart = p->XAt(0);
        e.m_PathYStart = p->YAt(0);
    }
}

bool Instance_AdvancePath(CInstance* inst)
{
    if (inst->path_index < 0) return false;
    CPath* p = Path_Get(inst->path_index);
    if (p == nullptr || !(p->GetLength() > 0)) return false;
    // Following a path is a use of the side record.
    SInstanceExtra& e = inst->ExtraForWrite();
    double o = Radians(e.path_orientation);
    double co = std::cos(o), so = std::sin(o);
    float length = p->GetLength();

    // The point speed is a percentage of the path speed; a zero scale
    // leaves the position where it is rather than dividing by zero.
    float ps = p->SpeedAt(e.path_position);
    double scaled = (double)e.path_scale * 100.0;
    if (scaled != 0.0)
        e.path_position = (float)((double)e.path_position + (double)e.path_speed * (ps / scaled) / length);

    bool reachedEnd = false;
    if (e.path_position >= 1.0f || e.path_position <= 0.0f) {
        reachedEnd = e.path_speed != 0;
        switch (e.path_endaction) {
        case 1:  // restart
            e.path_position += e.path_position < 0 ? 1.0f : -1.0f;
            break;
        case 2: {  // continue from where the path ended
            float dx = p->XAt(1) - p->XAt(0), dy = p->YAt(1) - p->YAt(0);
            float mx = (float)((co * dx + so * dy) * e.path_scale);
            float my = (float)((co * dy - so * dx) * e.path_scale);
            if (e.path_position < 0) {
                e.m_PathXStart -= mx;
                e.m_PathYStart -= my;
                e.path_position += 1.0f;
            } else {
                e.m_PathXStart += mx;
                e.m_PathYStart += my;
                e.path_position -= 1.0f;
            }
            break;
        }
        case 3:  // reverse
            if (e.path_position < 0) {
                e.path_position = -e.path_position;
                e.path_speed = std::fabs(e.path_speed);
            } else {
                e.path_position = 2.0f - e.path_position;
                e.path_speed = -std::fabs(e.path_speed);
            }
            break;
        default:  // stop
            if (e.path_speed != 0) {
                e.path_position = 1.0f;
                inst->path_index = -1;
            }
            break;
        }
    }

    float px = p->XAt(e.path_position) - p->XAt(0);
    float py = p->YAt(e.path_position) - p->YAt(0);
    float tx = (float)(e.m_PathXStart + (co * px + so * py) * e.path_scale);
    float ty = (float)(e.m_PathYStart + (co * py - so * px) * e.path_scale);
    Instance_SetHSpeed(inst, tx - inst->x);
    Instance_SetVSpeed(inst, ty - inst->y);
    inst->speed = 0;
    Instance_ComputeHVSpeed(inst);
    if (tx != inst->x || ty != inst->y) {
        inst->x = tx;
        inst->y = ty;
        inst->m_BBoxDirty = 1;
    }
    return reachedEnd;
}

namespace {

void ComputeBoundingBox(CInstance* inst);
bool CollisionInstance(CInstance* a, CInstance* b, bool precise);

// The two tests below as timed blocks, out of line so that an idle profiler
// costs their callers one test.
[[gnu::noinline, gnu::cold]] void ComputeBoundingBoxProfiled(CInstance* inst)
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_BOUNDING_BOX);
    ComputeBoundingBox(inst);
}

[[gnu::noinline, gnu::cold]] bool CollisionInstanceProfiled(CInstance* a, CInstance* b, bool precise)
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_COLLISION_INSTANCE);
    return CollisionInstance(a, b, precise);
}

} // namespace

void Instance_ComputeBoundingBox(CInstance* inst)
{
    if (g_ProfilerActive) [[unlikely]] return ComputeBoundingBoxProfiled(inst);
    ComputeBoundingBox(inst);
}

bool Instance_CollisionInstance(CInstance* a, CInstance* b, bool precise)
{
    if (g_ProfilerActive) [[unlikely]] return CollisionInstanceProfiled(a, b, precise);
    return CollisionInstance(a, b, precise);
}

namespace {

void ComputeBoundingBox(CInstance* inst)
{
    int32_t l, t, r, b, ox, oy;
    bool precise = false;
    if (!Sprite_GetCollisionBox(BoxSprite(inst), &l, &t, &r, &b, &ox, &oy, &precise)) {
        inst->m_BBoxLeft = inst->m_BBoxRight = Real_ToInt32(inst->x);
        inst->m_BBoxTop = inst->m_BBoxBottom = Real_ToInt32(inst->y);
        inst->m_Precise = 0;
        inst->m_BBoxDirty = 0;
        return;
    }
    double xs = inst->image_xscale, ys = inst->image_yscale;
    if (inst->image_angle == 0) {
        int32_t left = RoundEven((l - ox) * xs + inst->x);
        int32_t right = RoundEven((r - l + 1) * xs + left);
        if (right < left) std::swap(left, right);
        int32_t top = RoundEven((t - oy) * ys + inst->y);
        int32_t bottom = RoundEven((b - t + 1) * ys + top);
        if (bottom < top) std::swap(top, bottom);
        inst->m_BBoxLeft = left;
        inst->m_BBoxTop = top;
        inst->m_BBoxRight = LessOne(right);
        inst->m_BBoxBottom = LessOne(bottom);
    } else {
        double x1 = (std::min(l, r) - ox) * xs, x2 = (std::max(l, r) - ox + 1) * xs;
        double y1 = (std::min(t, b) - oy) * ys, y2 = (std::max(t, b) - oy + 1) * ys;
        double a = Radians(inst->image_angle);
        double c = std::cos(a), s = std::sin(a);
        inst->m_BBoxLeft = RoundEven(inst->x + std::min(c * x1, c * x2) + std::min(s * y1, s * y2));
        inst->m_BBoxRight = LessOne(RoundEven(inst->x + std::max(c * x1, c * x2) + std::max(s * y1, s * y2)));
        inst->m_BBoxTop = RoundEven(inst->y + std::min(c * y1, c * y2) - std::max(s * x1, s * x2));
        inst->m_BBoxBottom = LessOne(RoundEven(inst->y + std::max(c * y1, c * y2) - std::min(s * x1, s * x2)));
    }
    inst->m_Precise = precise ? 1 : 0;
    inst->m_BBoxDirty = 0;
}

} // namespace

bool Instance_MaskUsable(const CInstance* inst)
{
    int32_t sprite = BoxSprite(inst);
    return Sprite_Exists(sprite) && Sprite_GetFrameCount(sprite) > 0;
}

bool Instance_CollisionPoint(CInstance* inst, float x, float y, bool precise)
{
    if (inst->m_Deleted) return false;
    EnsureCollisionBox(inst);
    if (x < inst->m_BBoxLeft || x >= inst->m_BBoxRight + 1 || y < inst->m_BBoxTop || y >= inst->m_BBoxBottom + 1)
        return false;
    if (!Instance_MaskUsable(inst)) return false;
    if (!precise || !inst->m_Precise) return true;
    if (HasSkeleton(inst)) return Skeleton_InstanceCollisionPoint(inst, x, y);
    return Sprite_CollisionPoint(BoxSprite(inst), Pose(inst), RoundEven(x), RoundEven(y));
}

namespace {

// Two instances, `a` having a skeleton: the skeleton against b's skeleton
// or against the masks of b's box sprite.
bool CollisionPrecise(CInstance* a, CInstance* b, bool precise)
{
    EnsureCollisionBox(a);
    EnsureCollisionBox(b);
    if (!(b->m_BBoxLeft < a->m_BBoxRight + 1 && a->m_BBoxLeft < b->m_BBoxRight + 1 &&
          b->m_BBoxTop < a->m_BBoxBottom + 1 && a->m_BBoxTop < b->m_BBoxBottom + 1))
        return false;
    if (!Instance_MaskUsable(b)) return false;
    if (!precise || (!a->m_Precise && !b->m_Precise)) return true;
    return Skeleton_InstanceCollisionInstance(a, b, BoxSprite(b));
}

bool CollisionInstance(CInstance* a, CInstance* b, bool precise)
{
    if (a == b || a->m_Deleted || b->m_Deleted) return false;
    if (HasSkeleton(a)) return CollisionPrecise(a, b, precise);
    if (HasSkeleton(b)) return CollisionPrecise(b, a, precise);
    EnsureBox(a);
    EnsureBox(b);
    if (!(b->m_BBoxLeft < a->m_BBoxRight + 1 && a->m_BBoxLeft < b->m_BBoxRight + 1 &&
          b->m_BBoxTop < a->m_BBoxBottom + 1 && a->m_BBoxTop < b->m_BBoxBottom + 1))
        return false;
    if (!Instance_MaskUsable(a) || !Instance_MaskUsable(b)) return false;
    if (!precise || (!a->m_Precise && !b->m_Precise)) return true;
    return Sprite_CollisionSprite(BoxSprite(a), Pose(a), BoxSprite(b), Pose(b));
}

} // namespace

namespace {

// The rectangle (normalised) lies wholly outside the instance's box.
bool OutsideBox(const CInstance* inst, float minX, float minY, float maxX, float maxY)
{
    return (float)inst->m_BBoxRight + 1 <= minX || (float)inst->m_BBoxLeft > maxX ||
           (float)inst->m_BBoxBottom + 1 <= minY || (float)inst->m_BBoxTop > maxY;
}

// A precise test of an instance whose mask sprite is precise goes to the
// sprite layer's per-pixel test; otherwise the box has decided.
bool BoxDecides(const CInstance* inst, bool precise)
{
    return !precise || !inst->m_Precise;
}

} // namespace

bool Instance_CollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2, bool precise)
{
    if (inst->m_Deleted) return false;
    EnsureCollisionBox(inst);
    float minX = std::min(x1, x2), minY = std::min(y1, y2), maxX = std::max(x1, x2), maxY = std::max(y1, y2);
    if (OutsideBox(inst, minX, minY, maxX, maxY)) return false;
    if (BoxDecides(inst, precise)) return true;
    if (!Instance_MaskUsable(inst)) return false;
    if (HasSkeleton(inst)) return Skeleton_InstanceCollisionRectangle(inst, minX, minY, maxX, maxY);
    return Sprite_CollisionRectangle(BoxSprite(inst), Pose(inst), RoundEven(minX), RoundEven(minY), RoundEven(maxX),
                                     RoundEven(maxY));
}

bool Rect_EllipseContainsPoint(int32_t l, int32_t t, int32_t r, int32_t b, double x, double y)
{
    // Integer halves, divided toward zero.
    int32_t cx = (r + l) / 2, hw = (r - l) / 2, cy = (b + t) / 2, hh = (b - t) / 2;
    double dx = (x - cx) / (double)hw;
    double dy = (y - cy) / (double)hh;
    return dx * dx + dy * dy <= 1;
}

bool Instance_CollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2, bool precise)
{
    if (inst->m_Deleted) return false;
    EnsureCollisionBox(inst);
    if (OutsideBox(inst, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    int32_t l = RoundEven(x1), t = RoundEven(y1), r = RoundEven(x2), b = RoundEven(y2);
    // A flat ellipse is its rectangle (this also keeps the halves below non-zero).
    if (l == r || t == b) return Instance_CollisionRectangle(inst, x1, y1, x2, y2, precise);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // The ellipse of a span of two (halves of 1 after the integer division) is
    // still well defined; a span of one pixel gives a half of 0, which the
    // flat case above has already taken when the corners round equal.
    if ((r - l) / 2 == 0 || (b - t) / 2 == 0) return Instance_CollisionRectangle(inst, x1, y1, x2, y2, precise);
    double cx = ((double)x1 + x2) / 2, cy = ((double)y1 + y2) / 2;
    bool centreOutside = (cx < inst->m_BBoxLeft || cx > inst->m_BBoxRight) &&
                         (cy < inst->m_BBoxTop || cy > inst->m_BBoxBottom);
    if (centreOutside && !Rect_EllipseContainsPoint(l, t, r, b, inst->m_BBoxLeft, inst->m_BBoxTop) &&
        !Rect_EllipseContainsPoint(l, t, r, b, inst->m_BBoxRight, inst->m_BBoxTop) &&
        !Rect_EllipseContainsPoint(l, t, r, b, inst->m_BBoxLeft, inst->m_BBoxBottom) &&
        !Rect_EllipseContainsPoint(l, t, r, b, inst->m_BBoxRight, inst->m_BBoxBottom))
        return false;
    if (BoxDecides(inst, precise)) return true;
    if (HasSkeleton(inst)) return Skeleton_InstanceCollisionEllipse(inst, l, t, r, b);
    if (!Instance_MaskUsable(inst)) return false;
    return Sprite_CollisionEllipse(BoxSprite(inst), Pose(inst), l, t, r, b);
}

bool Instance_CollisionLine(CInstance* inst, float x1, float y1, float x2, float y2, bool precise)
{
    if (inst->m_Deleted) return false;
    EnsureCollisionBox(inst);
    if (OutsideBox(inst, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    double left = inst->m_BBoxLeft, right1 = (double)inst->m_BBoxRight + 1;
    // Clip the segment to the box's columns (a vertical segment needs none:
    // the rejection above has placed it within them).
    if (bx != ax) {
        double slope = (by - ay) / (bx - ax);
        if (ax < left) {
            ay = (left - ax) * slope + ay;
            ax = left;
        }
        if (right1 < bx) {
            by = (right1 - bx) * slope + by;
            bx = right1;
        }
    }
    double top = inst->m_BBoxTop, bottom1 = (double)inst->m_BBoxBottom + 1;
    if ((top > ay && top > by) || (ay >= bottom1 && by >= bottom1)) return false;
    if (BoxDecides(inst, precise)) return true;
    if (!Instance_MaskUsable(inst)) return false;
    if (HasSkeleton(inst)) return Skeleton_InstanceCollisionLine(inst, (float)ax, (float)ay, (float)bx, (float)by);
    return Sprite_CollisionLine(BoxSprite(inst), Pose(inst), RoundEven(ax), RoundEven(ay), RoundEven(bx),
                                RoundEven(by));
}
