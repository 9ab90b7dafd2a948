// Stand-ins for what the built-in variables need of modules that are not part
// of this build yet: the run globals, the frame counters, the motion and
// bounding-box operations of instances, the room change, sprite and
// background sizes and the physics variables. The owning module's strong
// definition replaces each one when it is linked.
#include "base/Service.h"
#include "runner/Instance_Class.h"
#include "runner/Variable_BuiltIn.h"

#include <cmath>

#define FW_WEAK __attribute__((weak))

FW_WEAK double g_Score = 0;
FW_WEAK double g_Lives = -1;
FW_WEAK double g_Health = 100;
FW_WEAK bool g_ShowScore = true;
FW_WEAK bool g_ShowLives = false;
FW_WEAK bool g_ShowHealth = false;
FW_WEAK char* g_CaptionScore = nullptr;
FW_WEAK char* g_CaptionLives = nullptr;
FW_WEAK char* g_CaptionHealth = nullptr;
FW_WEAK int32_t g_TransitionKind = 0;
FW_WEAK int32_t g_Fps = 0;
FW_WEAK int64_t g_DeltaTime = 0;
FW_WEAK int32_t g_AsyncLoadMap = -1;
FW_WEAK int32_t g_IapDataMap = -1;

FW_WEAK void Command_RoomGoto(int32_t room) { FW_SERVICE_NOT_BUILT(); }

FW_WEAK bool Sprite_GetSize(int32_t index, int32_t* width, int32_t* height, int32_t* xorigin, int32_t* yorigin)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool Background_GetSize(int32_t index, int32_t* width, int32_t* height)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

// Motion: the simple relations between speed, direction and their
// components, so that the variables stay consistent until the motion module
// (which owns them) is linked.
namespace {
constexpr double kPiSingle = 3.1415927410125732;
void HV(CInstance* i)
{
    double r = i->direction * kPiSingle / 180.0;
    i->hspeed = (float)(i->speed * std::cos(r));
    i->vspeed = (float)(-i->speed * std::sin(r));
}
void DS(CInstance* i)
{
    i->speed = (float)std::sqrt((double)i->hspeed * i->hspeed + (double)i->vspeed * i->vspeed);
    double d = std::atan2(-(double)i->vspeed, (double)i->hspeed) * 180.0 / kPiSingle;
    if (d < 0) d += 360.0;
    i->direction = (float)d;
}
} // namespace

FW_WEAK void Instance_SetPosition(CInstance* i, float x, float y)
{
    if (i->x == x && i->y == y) return;
    i->x = x;
    i->y = y;
    i->m_BBoxDirty = 1;
}
FW_WEAK void Instance_SetDirection(CInstance* i, float d)
{
    while (d < 0) d += 360.0f;
    while (d > 360.0f) d -= 360.0f;
    i->direction = std::fmod(d, 360.0f);
    HV(i);
}
FW_WEAK void Instance_SetSpeed(CInstance* i, float s)
{
    if (i->speed == s) return;
    i->speed = s;
    HV(i);
}
FW_WEAK void Instance_SetHSpeed(CInstance* i, float v)
{
    if (i->hspeed == v) return;
    i->hspeed = v;
    DS(i);
}
FW_WEAK void Instance_SetVSpeed(CInstance* i, float v)
{
    if (i->vspeed == v) return;
    i->vspeed = v;
    DS(i);
}
FW_WEAK void Instance_ComputeBoundingBox(CInstance* i) { FW_SERVICE_NOT_BUILT(); }

// The physics variables of instances: registered for their slots; reading or
// writing one reports the physics module as not built.
#define FW_PHYSICS_VARIABLE(name, text)                                                                    \
    FW_WEAK bool GV_##name(CInstance*, int32_t, SValue*)                                               \
    {                                                                                                  \
        FW_SERVICE_NOT_BUILT();                                                                        \
        return false;                                                                                  \
    }                                                                                                  \
    FW_WEAK bool SV_##name(CInstance*, int32_t, const SValue*)                                         \
    {                                                                                                  \
        FW_SERVICE_NOT_BUILT();                                                                        \
        return false;                                                                                  \
    }
#include "runner/Variable_Physics.inc"
#undef FW_PHYSICS_VARIABLE
