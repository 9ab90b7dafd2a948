// Drawing an instance's sprite (see Instance_Draw.h).
#include "runner/world/Instance_Draw.h"

#include <cmath>

#include "assets/Sprite_Main.h"
#include "base/RealConvert.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Skeleton.h"

bool Sprite_DrawForInstance(CInstance* instance)
{
    CSprite* s = Sprite_Get(instance->sprite_index);
    if (s == nullptr) return false;
    CInstance* saved = g_DrawInstance;
    g_DrawInstance = instance;
    if (instance->image_xscale == 1.0f && instance->image_yscale == 1.0f && instance->image_angle == 0.0f &&
        instance->image_blend == 0xFFFFFF && instance->image_alpha == 1.0f)
        s->Draw(Real_ToInt32(std::floor((double)instance->image_index)), instance->x, instance->y);
    else
        s->DrawExt(Real_ToInt32((double)instance->image_index), instance->x, instance->y, instance->image_xscale,
                   instance->image_yscale, instance->image_angle, instance->image_blend, instance->image_alpha);
    g_DrawInstance = saved;
    return true;
}

bool Skeleton_DrawInstance(CInstance* inst, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha)
{
    CSkeletonInstance* s = Skeleton_GetForInstance(inst);
    if (s == nullptr) return false;
    if (s->m_pSkeleton == nullptr) return true;
    s->PoseState(frame, x, y, xscale, yscale, angle);
    Event_Perform(inst, inst, EVENT_OTHER, ev_animation_update);
    // The event may have changed the sprite: given the instance another one
    // (which freed this skeleton), or deleted or replaced it (this skeleton
    // still holds the old data, which the drawing under way is made of, and
    // goes when it is next asked for). The drawing ends, with nothing more
    // touched; the next one shows what the sprite is now.
    if (!Skeleton_IsCurrent(inst, s)) return true;
    s->UpdateBounds();
    CSkeletonAnimation::DrawSlots(s->m_pSkeleton, colour, alpha);
    if (s->m_DrawCollision) CSkeletonAnimation::DrawBoundsOutline(s->m_pBounds);
    return true;
}
