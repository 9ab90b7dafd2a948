// The skeletons of instances (see Instance_Skeleton.h).
#include "runner/world/Instance_Skeleton.h"

#include "assets/Sprite_Main.h"
#include "base/RealConvert.h"
#include "runner/world/Instance_Class.h"

namespace {

// The skeleton data the instance's sprite carries; null when the sprite is
// missing, not a skeleton sprite or its skeleton incomplete.
CSkeletonAnimation* SpriteSkeleton(const CInstance* inst)
{
    // Sprite_Exists is asked first, so a deleted or never-made sprite index gives null rather than
    // a lookup of a missing sprite; each later step also turns a non-skeleton sprite or an invalid
    // skeleton into null.
    CSprite* sprite = Sprite_Exists(inst->sprite_index) ? Sprite_Get(inst->sprite_index) : nullptr;
    CSkeletonAnimation* anim = sprite && sprite->m_Kind == SPRITE_KIND_SKELETON ? sprite->m_pSkeleton : nullptr;
    return anim && anim->IsValid() ? anim : nullptr;
}

} // namespace

// The cached skeleton lives in the instance's extra data and is checked against the sprite's
// skeleton on every call, so callers never hold a skeleton made for data the sprite no longer
// carries.
CSkeletonInstance* Skeleton_GetForInstance(CInstance* inst)
{
    if (inst == nullptr) return nullptr;
    CSkeletonAnimation* anim = SpriteSkeleton(inst);
    auto* current = static_cast<CSkeletonInstance*>(inst->Extra().m_pSkeleton);
    if (anim == nullptr) {
        // The sprite is gone or shows no skeleton any more (deleted or
        // replaced): the skeleton made for it goes, and lets go of its data.
        if (current) Skeleton_FreeInstance(inst);
        return nullptr;
    }
    // The serial ties a skeleton to the skeleton data it was made from: if the sprite's data is
    // replaced, the serials differ and the old skeleton is thrown away below, even when the
    // pointer in the instance is still set.
    if (current && current->m_Serial == anim->m_Serial) return current;
    // First use, or the sprite's skeleton is not the one this was made for.
    delete current;
    // ExtraForWrite is used only here, when a skeleton is stored; the reads above use Extra.
    current = new CSkeletonInstance(anim);
    inst->ExtraForWrite().m_pSkeleton = current;
    return current;
}

bool Skeleton_IsCurrent(const CInstance* inst, const CSkeletonInstance* skeleton)
{
    // Read-only counterpart of Skeleton_GetForInstance: a skeleton pointer the instance no longer
    // holds is rejected before the serial is compared.
    if (inst == nullptr || skeleton == nullptr || inst->Extra().m_pSkeleton != skeleton) return false;
    const CSkeletonAnimation* anim = SpriteSkeleton(inst);
    return anim != nullptr && anim->m_Serial == skeleton->m_Serial;
}

void Skeleton_FreeInstance(CInstance* inst)
{
    if (inst == nullptr) return;
    // Without extra data there is nothing to free, and returning here avoids making extra data
    // through ExtraForWrite just to store a null.
    if (!inst->HasExtra()) return;
    delete static_cast<CSkeletonInstance*>(inst->Extra().m_pSkeleton);
    inst->ExtraForWrite().m_pSkeleton = nullptr;
}

void Skeleton_CopyInstance(CInstance* inst, const CInstance* source)
{
    // Copying onto itself would free the skeleton in the next step before it is read, so that case
    // returns at once.
    if (inst == nullptr || inst == source) return;
    Skeleton_FreeInstance(inst);
    const auto* other = source ? static_cast<const CSkeletonInstance*>(source->Extra().m_pSkeleton) : nullptr;
    if (other == nullptr) return;
    // The copy starts with no data and takes everything, serial included, from CopyFrom.
    auto* copy = new CSkeletonInstance(static_cast<const skel::SkeletonData*>(nullptr));
    copy->CopyFrom(other);
    inst->ExtraForWrite().m_pSkeleton = copy;
}

// ---- instance collisions ---------------------------------------------------------------------

namespace {

// Because this goes through Skeleton_GetForInstance, every collision call below may make, replace
// or free the instance's skeleton. A skeleton whose m_pSkeleton is null counts as none.
CSkeletonInstance* LiveSkeleton(CInstance* inst)
{
    CSkeletonInstance* s = Skeleton_GetForInstance(inst);
    return s && s->m_pSkeleton ? s : nullptr;
}

// image_index is a real, so the frame is its Real_ToInt32 conversion.
int32_t FrameOf(const CInstance* inst) { return Real_ToInt32(inst->image_index); }

} // namespace

bool Skeleton_InstanceHasSkeleton(CInstance* inst) { return LiveSkeleton(inst) != nullptr; }

bool Skeleton_UpdateInstanceBox(CInstance* inst)
{
    CSkeletonInstance* s = LiveSkeleton(inst);
    SSkeletonRect box{};
    if (!s || !s->GetBoundingBox(&box, FrameOf(inst), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                                 inst->image_angle))
        return false;
    inst->m_BBoxLeft = box.left;
    inst->m_BBoxTop = box.top;
    inst->m_BBoxRight = box.right;
    inst->m_BBoxBottom = box.bottom;
    // The box now comes from the posed skeleton: it is marked clean so it is not recomputed, and
    // precise so the collision tests use the skeleton.
    inst->m_BBoxDirty = 0;
    inst->m_Precise = 1;
    return true;
}

bool Skeleton_InstanceCollisionPoint(CInstance* inst, float x, float y)
{
    CSkeletonInstance* s = LiveSkeleton(inst);
    return s && s->CollisionPoint(FrameOf(inst), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                                  inst->image_angle, x, y);
}

bool Skeleton_InstanceCollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2)
{
    CSkeletonInstance* s = LiveSkeleton(inst);
    return s && s->CollisionRectangle(FrameOf(inst), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                                      inst->image_angle, x1, y1, x2, y2);
}

bool Skeleton_InstanceCollisionEllipse(CInstance* inst, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    CSkeletonInstance* s = LiveSkeleton(inst);
    return s && s->CollisionEllipse(FrameOf(inst), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                                    inst->image_angle, SSkeletonRect{left, top, right, bottom});
}

bool Skeleton_InstanceCollisionLine(CInstance* inst, float x1, float y1, float x2, float y2)
{
    CSkeletonInstance* s = LiveSkeleton(inst);
    return s && s->CollisionLine(FrameOf(inst), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                                 inst->image_angle, x1, y1, x2, y2);
}

// Two skeletons are tested against each other directly. Otherwise the other instance's stored box
// is used as it stands, since it is not refreshed here, along with the masks of `otherSprite`. A
// missing sprite means no collision.
bool Skeleton_InstanceCollisionInstance(CInstance* inst, CInstance* other, int32_t otherSprite)
{
    CSkeletonInstance* s = LiveSkeleton(inst);
    if (!s) return false;
    if (CSkeletonInstance* o = LiveSkeleton(other))
        return s->CollisionSkeleton(FrameOf(inst), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                                    inst->image_angle, o, FrameOf(other), other->x, other->y, other->image_xscale,
                                    other->image_yscale, other->image_angle);
    const CSprite* sprite = Sprite_Exists(otherSprite) ? Sprite_Get(otherSprite) : nullptr;
    if (!sprite) return false;
    SSkeletonRect box{other->m_BBoxLeft, other->m_BBoxTop, other->m_BBoxRight, other->m_BBoxBottom};
    return s->CollisionSprite(FrameOf(inst), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                              inst->image_angle, sprite, box, FrameOf(other), other->x, other->y,
                              other->image_xscale, other->image_yscale, other->image_angle);
}
