// The built-in variables of instances: position and motion, alarms, flags,
// depth, bounding box, sprite and image, mask, path and time line. Each
// getter and setter acts on the instance the access is made for; without an
// instance a read or write fails.
#include "builtins/Register.h"

#include "assets/Sprite_Main.h"
#include "base/Async_Queue.h"
#include "base/MemoryManager.h"
#include "runner/frame/Async_Request.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/data/Variable_Convert.h"
#include "script/Code_Variable.h"

#include <cstddef>
#include <cstdlib>

namespace {

// The getters and setters run for every read and write of an instance's
// variables (x += 1 in a step event is one of each): the common real value
// is handled here without a call.
bool Real(SValue* out, double d)
{
    SValue_Free(out);
    out->val = d;
    out->kind = VALUE_REAL;
    return true;
}
float Float(const SValue* v) { return (float)(SValue_IsReal(v) ? v->val : Variable_Real(v)); }
// flag: single-rounded, true when not 0.
bool Flag(const SValue* v) { return Variable_SingleRounded(v) != 0; }

#define FW_GET(Name, expr)                                                                           \
    bool GV_##Name(CInstance* i, int32_t index, SValue* out)                                         \
    {                                                                                                \
        if (!i) return false;                                                                        \
        return Real(out, (double)(expr));                                                            \
    }
#define FW_SET(Name, stmt)                                                                           \
    bool SV_##Name(CInstance* i, int32_t index, const SValue* v)                                     \
    {                                                                                                \
        if (!i) return false;                                                                        \
        stmt;                                                                                        \
        return true;                                                                                 \
    }
#define FW_FIELD(Name, field, conv) FW_GET(Name, i->field) FW_SET(Name, i->field = conv(v))
// A field of the side record: read from the defaults while the instance has
// none, written into one made on first use.
#define FW_EXTRA(Name, field, conv) FW_GET(Name, i->Extra().field) FW_SET(Name, i->ExtraForWrite().field = conv(v))

// x and y take a real in most writes (x += hspeed in a step event): that
// case stores without a call or a frame of its own, any other value is
// converted out of line. The box is marked stale as Instance_SetPosition
// marks it: unless both coordinates compare equal to what they were.
__attribute__((noinline)) float FloatOther(const SValue* v) { return (float)Variable_Real(v); }
inline float FloatFast(const SValue* v) { return SValue_IsReal(v) ? (float)v->val : FloatOther(v); }
FW_GET(X, i->x)
bool SV_X(CInstance* i, int32_t, const SValue* v)
{
    if (!i) return false;
    float x = FloatFast(v);
    if (i->x == x && i->y == i->y) return true;
    i->x = x;
    i->m_BBoxDirty = 1;
    return true;
}
FW_GET(Y, i->y)
bool SV_Y(CInstance* i, int32_t, const SValue* v)
{
    if (!i) return false;
    float y = FloatFast(v);
    if (i->x == i->x && i->y == y) return true;
    i->y = y;
    i->m_BBoxDirty = 1;
    return true;
}
FW_FIELD(Xprevious, xprevious, Float)
FW_FIELD(Yprevious, yprevious, Float)
FW_FIELD(Xstart, xstart, Float)
FW_FIELD(Ystart, ystart, Float)
FW_GET(Hspeed, i->hspeed)
FW_SET(Hspeed, Instance_SetHSpeed(i, Float(v)))
FW_GET(Vspeed, i->vspeed)
FW_SET(Vspeed, Instance_SetVSpeed(i, Float(v)))
FW_GET(Direction, i->direction)
FW_SET(Direction, Instance_SetDirection(i, Float(v)))
FW_GET(Speed, i->speed)
FW_SET(Speed, Instance_SetSpeed(i, Float(v)))
FW_GET(Friction, i->friction)
FW_SET(Friction, Instance_SetFriction(i, Float(v)))
FW_GET(Gravity, i->gravity)
FW_SET(Gravity, Instance_SetGravity(i, Float(v)))
FW_FIELD(GravityDirection, gravity_direction, Float)
FW_GET(ObjectIndex, i->object_index)
FW_GET(Id, i->id)

int32_t AlarmIndex(int32_t index) { return (index >= 0 && index < INSTANCE_ALARM_COUNT) ? index : 0; }
FW_GET(Alarm, i->GetAlarm(AlarmIndex(index)))
FW_SET(Alarm, i->SetAlarm(AlarmIndex(index), Variable_SingleAmount(v)))

FW_GET(Solid, i->solid ? 1 : 0)
FW_SET(Solid, i->solid = Flag(v))
FW_GET(Visible, i->visible ? 1 : 0)
FW_SET(Visible, i->visible = Flag(v))
FW_GET(Persistent, i->persistent ? 1 : 0)
FW_SET(Persistent, i->persistent = Flag(v))

FW_GET(Depth, i->depth)
bool SV_Depth(CInstance* i, int32_t, const SValue* v)
{
    if (!i) return false;
    float depth = Float(v);
    if (depth == i->depth) return true;
    i->depth = depth;
    // Queued once for the re-sort after the current stage.
    for (int32_t k = 0; k < g_DeferredDepthCount; ++k)
        if (g_DeferredDepthChanges[k] == i) return true;
    // The list's block only grows (MemoryManager_Realloc never shrinks), so
    // the instances module's own growth of it stays valid.
    g_DeferredDepthChanges = (CInstance**)MemoryManager_Realloc(g_DeferredDepthChanges,
                                                                sizeof(CInstance*) * (size_t)(g_DeferredDepthCount + 1));
    g_DeferredDepthChanges[g_DeferredDepthCount++] = i;
    return true;
}

CInstance* Boxed(CInstance* i)
{
    if (i->m_BBoxDirty) Instance_ComputeBoundingBox(i);
    return i;
}
FW_GET(BboxLeft, Boxed(i)->m_BBoxLeft)
FW_GET(BboxRight, Boxed(i)->m_BBoxRight)
FW_GET(BboxTop, Boxed(i)->m_BBoxTop)
FW_GET(BboxBottom, Boxed(i)->m_BBoxBottom)

FW_GET(SpriteIndex, i->sprite_index)
FW_SET(SpriteIndex, i->SetSprite(Variable_SingleRounded(v)))
FW_FIELD(ImageIndex, image_index, Float)
FW_GET(ImageSingle, i->image_speed != 0 ? -1.0 : (double)i->image_index)
bool SV_ImageSingle(CInstance* i, int32_t, const SValue* v)
{
    if (!i) return false;
    double d = Variable_Real(v);
    if (d < 0) {
        i->image_speed = 1;
    } else {
        i->image_index = (float)d;
        i->image_speed = 0;
    }
    return true;
}
FW_GET(ImageNumber, i->GetImageNumber())

// Sprite size and origin of the instance's sprite, scaled; 0 without one.
double SpriteMeasure(CInstance* i, int what)
{
    int32_t w, h, xo, yo;
    if (!Sprite_GetSize(i->sprite_index, &w, &h, &xo, &yo)) return 0;
    switch (what) {
    case 0: return w * (double)i->image_xscale;
    case 1: return h * (double)i->image_yscale;
    case 2: return xo * (double)i->image_xscale;
    default: return yo * (double)i->image_yscale;
    }
}
FW_GET(SpriteWidth, SpriteMeasure(i, 0))
FW_GET(SpriteHeight, SpriteMeasure(i, 1))
FW_GET(SpriteXoffset, SpriteMeasure(i, 2))
FW_GET(SpriteYoffset, SpriteMeasure(i, 3))
FW_GET(ImageXscale, i->image_xscale)
FW_SET(ImageXscale, i->SetImageXScale(Float(v)))
FW_GET(ImageYscale, i->image_yscale)
FW_SET(ImageYscale, i->SetImageYScale(Float(v)))
FW_GET(ImageAngle, i->image_angle)
FW_SET(ImageAngle, i->SetImageAngle(Float(v)))
FW_FIELD(ImageAlpha, image_alpha, Float)
FW_GET(ImageBlend, i->image_blend)
FW_SET(ImageBlend, i->image_blend = (uint32_t)Variable_SingleRounded(v))
FW_FIELD(ImageSpeed, image_speed, Float)
FW_GET(MaskIndex, i->mask_index)
FW_SET(MaskIndex, i->SetMaskIndex(Variable_SingleRounded(v)))
FW_GET(PathIndex, i->path_index)
FW_GET(PathPosition, i->Extra().path_position)
FW_SET(PathPosition, i->SetPathPosition(Float(v)))
FW_GET(PathPositionprevious, i->Extra().path_positionprevious)
FW_SET(PathPositionprevious, i->SetPathPositionPrevious(Float(v)))
FW_GET(PathSpeed, i->Extra().path_speed)
FW_SET(PathSpeed, i->SetPathSpeed(Float(v)))
FW_EXTRA(PathScale, path_scale, Float)
FW_EXTRA(PathOrientation, path_orientation, Float)
FW_EXTRA(PathEndaction, path_endaction, Variable_SingleRounded)
FW_EXTRA(TimelineIndex, timeline_index, Variable_SingleRounded)
FW_EXTRA(TimelinePosition, timeline_position, Float)
FW_EXTRA(TimelineSpeed, timeline_speed, Float)
FW_GET(TimelineRunning, i->Extra().timeline_running ? 1 : 0)
FW_SET(TimelineRunning, i->ExtraForWrite().timeline_running = Variable_Bool(v))
FW_GET(TimelineLoop, i->Extra().timeline_loop ? 1 : 0)
FW_SET(TimelineLoop, i->ExtraForWrite().timeline_loop = Variable_Bool(v))
// The map of the asynchronous event being performed, as the asynchronous
// stage sets it.
bool GV_AsyncLoad(CInstance*, int32_t, SValue* out) { return Real(out, async_load); }
bool GV_IapData(CInstance*, int32_t, SValue* out) { return Real(out, g_IapDataMap); }

} // namespace

void Variable_RegisterInstanceVarsOwn()
{
    static const struct {
        const char* name;
        BuiltinVarGetter get;
        BuiltinVarSetter set;
    } kVars[] = {
        {"x", GV_X, SV_X},
        {"y", GV_Y, SV_Y},
        {"xprevious", GV_Xprevious, SV_Xprevious},
        {"yprevious", GV_Yprevious, SV_Yprevious},
        {"xstart", GV_Xstart, SV_Xstart},
        {"ystart", GV_Ystart, SV_Ystart},
        {"hspeed", GV_Hspeed, SV_Hspeed},
        {"vspeed", GV_Vspeed, SV_Vspeed},
        {"direction", GV_Direction, SV_Direction},
        {"speed", GV_Speed, SV_Speed},
        {"friction", GV_Friction, SV_Friction},
        {"gravity", GV_Gravity, SV_Gravity},
        {"gravity_direction", GV_GravityDirection, SV_GravityDirection},
        {"object_index", GV_ObjectIndex, nullptr},
        {"id", GV_Id, nullptr},
        {"alarm", GV_Alarm, SV_Alarm},
        {"solid", GV_Solid, SV_Solid},
        {"visible", GV_Visible, SV_Visible},
        {"persistent", GV_Persistent, SV_Persistent},
        {"depth", GV_Depth, SV_Depth},
        {"bbox_left", GV_BboxLeft, nullptr},
        {"bbox_right", GV_BboxRight, nullptr},
        {"bbox_top", GV_BboxTop, nullptr},
        {"bbox_bottom", GV_BboxBottom, nullptr},
        {"sprite_index", GV_SpriteIndex, SV_SpriteIndex},
        {"image_index", GV_ImageIndex, SV_ImageIndex},
        {"image_single", GV_ImageSingle, SV_ImageSingle},
        {"image_number", GV_ImageNumber, nullptr},
        {"sprite_width", GV_SpriteWidth, nullptr},
        {"sprite_height", GV_SpriteHeight, nullptr},
        {"sprite_xoffset", GV_SpriteXoffset, nullptr},
        {"sprite_yoffset", GV_SpriteYoffset, nullptr},
        {"image_xscale", GV_ImageXscale, SV_ImageXscale},
        {"image_yscale", GV_ImageYscale, SV_ImageYscale},
        {"image_angle", GV_ImageAngle, SV_ImageAngle},
        {"image_alpha", GV_ImageAlpha, SV_ImageAlpha},
        {"image_blend", GV_ImageBlend, SV_ImageBlend},
        {"image_speed", GV_ImageSpeed, SV_ImageSpeed},
        {"mask_index", GV_MaskIndex, SV_MaskIndex},
        {"path_index", GV_PathIndex, nullptr},
        {"path_position", GV_PathPosition, SV_PathPosition},
        {"path_positionprevious", GV_PathPositionprevious, SV_PathPositionprevious},
        {"path_speed", GV_PathSpeed, SV_PathSpeed},
        {"path_scale", GV_PathScale, SV_PathScale},
        {"path_orientation", GV_PathOrientation, SV_PathOrientation},
        {"path_endaction", GV_PathEndaction, SV_PathEndaction},
        {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
        {"timeline_position", GV_TimelinePosition, SV_TimelinePosition},
        {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed},
        {"timeline_running", GV_TimelineRunning, SV_TimelineRunning},
        {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
        {"async_load", GV_AsyncLoad, nullptr},
        {"iap_data", GV_IapData, nullptr},
    };
    for (const auto& v : kVars) Variable_RegisterBuiltIn(v.name, v.get, v.set);
    // The variables whose getter gives a float field of the instance as a
    // real: the interpreter reads those fields itself.
    static const struct {
        const char* name;
        size_t offset;
    } kFloatFields[] = {
        {"x", offsetof(CInstance, x)},
        {"y", offsetof(CInstance, y)},
        {"xprevious", offsetof(CInstance, xprevious)},
        {"yprevious", offsetof(CInstance, yprevious)},
        {"xstart", offsetof(CInstance, xstart)},
        {"ystart", offsetof(CInstance, ystart)},
        {"hspeed", offsetof(CInstance, hspeed)},
        {"vspeed", offsetof(CInstance, vspeed)},
        {"direction", offsetof(CInstance, direction)},
        {"speed", offsetof(CInstance, speed)},
        {"friction", offsetof(CInstance, friction)},
        {"gravity", offsetof(CInstance, gravity)},
        {"gravity_direction", offsetof(CInstance, gravity_direction)},
        {"image_index", offsetof(CInstance, image_index)},
        {"depth", offsetof(CInstance, depth)},
    };
    for (const auto& f : kFloatFields) Variable_SetBuiltInFloatField(f.name, (int32_t)f.offset);
}
