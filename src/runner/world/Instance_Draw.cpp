// Drawing an instance's sprite (see Instance_Draw.h).
#include "runner/world/Instance_Draw.h"

#include <cmath>

#include "assets/Sprite_Main.h"
#include "base/RealConvert.h"
#include "runner/world/Instance_Class.h"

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
