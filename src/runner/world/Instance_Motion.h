// Instance motion, the bounding box and the collision tests on boxes. These
// are operations on CInstance kept in their own module: speed and direction
// versus horizontal and vertical speed, friction and gravity, the integer
// bounding box from the mask sprite, and the point and instance tests.
// Precise (per-pixel) masks and skeletons come with the sprite layer; paths
// with the path module.
#pragma once

#include <cstdint>

#include "assets/Sprite_Main.h"
#include "runner/world/Instance_Class.h"

void Instance_ComputeHVSpeed(CInstance* inst);
void Instance_ComputeDirectionAndSpeed(CInstance* inst);
void Instance_SetDirection(CInstance* inst, float degrees);
void Instance_SetSpeed(CInstance* inst, float speed);
void Instance_SetHSpeed(CInstance* inst, float value);
void Instance_SetVSpeed(CInstance* inst, float value);
// Moves the instance; its box is computed again when next asked for (inline:
// the setters of x and y and the motion pass call it for every instance).
inline void Instance_SetPosition(CInstance* inst, float x, float y)
{
    if (inst->x == x && inst->y == y) return;
    inst->x = x;
    inst->y = y;
    inst->m_BBoxDirty = 1;
}
// Friction and gravity, written through here so that the motion walk knows
// something may move.
inline void Instance_SetFriction(CInstance* inst, float value)
{
    inst->friction = value;
    g_MotionWritten = true;
}
inline void Instance_SetGravity(CInstance* inst, float value)
{
    inst->gravity = value;
    g_MotionWritten = true;
}
void Instance_AddMotion(CInstance* inst, float direction, float length);
void Instance_ApplyFrictionAndGravity(CInstance* inst);
// Starts following a path (a negative index stops following one); a missing
// or empty path, or a negative scale, leaves path_index at -1.
void Instance_StartPath(CInstance* inst, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endAction);
// One step along the path; true when an end was reached with a non-zero
// path speed.
bool Instance_AdvancePath(CInstance* inst);
void Instance_ComputeBoundingBox(CInstance* inst);
// The box sprite (mask, else sprite) exists and has a frame.
bool Instance_MaskUsable(const CInstance* inst);
bool Instance_CollisionPoint(CInstance* inst, float x, float y, bool precise);
bool Instance_CollisionInstance(CInstance* a, CInstance* b, bool precise);
// The instance meets the rectangle, the ellipse inscribed in it, or the
// segment between the two points (corners in any order).
bool Instance_CollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionLine(CInstance* inst, float x1, float y1, float x2, float y2, bool precise);
// The point lies in or on the ellipse inscribed in the integer rectangle.
bool Rect_EllipseContainsPoint(int32_t left, int32_t top, int32_t right, int32_t bottom, double x, double y);
