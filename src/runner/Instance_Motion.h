// Instance motion, the bounding box and the collision tests on boxes. These
// are operations on CInstance kept in their own module: speed and direction
// versus horizontal and vertical speed, friction and gravity, the integer
// bounding box from the mask sprite, and the point and instance tests.
// Precise (per-pixel) masks and skeletons come with the sprite layer; paths
// with the path module.
#pragma once

#include <cstdint>

#include "runner/Instance_Class.h"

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

// What the box needs of the sprite layer: the sprite's bounding box, origin
// and precise flag; false when there is no such sprite.
bool Sprite_GetCollisionBox(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                            int32_t* originX, int32_t* originY, bool* precise);
bool Sprite_Exists(int32_t index);
int32_t Sprite_GetFrameCount(int32_t index);

// An instance as the sprite layer's per-pixel tests see it: the frame of
// its image index, its box in room pixels (inclusive), its position rounded
// to whole pixels, its scales and its angle in degrees.
struct SSpritePose {
    int32_t frame;
    int32_t left, top, right, bottom;
    int32_t x, y;
    float xscale, yscale, angle;
};
// The per-pixel tests of the sprite layer against the masks of a sprite:
// a point, a rectangle (inclusive), the ellipse inscribed in a rectangle, a
// segment, and two instances' sprites against each other. Coordinates are
// whole room pixels.
bool Sprite_CollisionPoint(int32_t sprite, const SSpritePose& pose, int32_t px, int32_t py);
bool Sprite_CollisionRectangle(int32_t sprite, const SSpritePose& pose, int32_t left, int32_t top, int32_t right,
                               int32_t bottom);
bool Sprite_CollisionEllipse(int32_t sprite, const SSpritePose& pose, int32_t left, int32_t top, int32_t right,
                             int32_t bottom);
bool Sprite_CollisionLine(int32_t sprite, const SSpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool Sprite_CollisionSprite(int32_t sprite1, const SSpritePose& pose1, int32_t sprite2, const SSpritePose& pose2);

// Skeleton sprites: an instance showing one collides through its posed
// skeleton's bounding boxes. g_SkeletonSpritesLoaded is set once any
// skeleton sprite has been made, so that games without them pay nothing.
extern bool g_SkeletonSpritesLoaded;
// The instance has a skeleton state (made on first use for a skeleton sprite).
bool Skeleton_InstanceHasSkeleton(CInstance* inst);
// Poses the instance's skeleton at its image index, position, scales and
// angle and makes the skeleton's bounds its box (clean, precise): true when
// it did; false without a skeleton or without bounding boxes.
bool Skeleton_UpdateInstanceBox(CInstance* inst);
// The posed skeleton against a point, a rectangle, the ellipse inscribed in
// an integer rectangle, a segment, or another instance (its skeleton when it
// has one, else the masks of its box sprite `otherSprite`).
bool Skeleton_InstanceCollisionPoint(CInstance* inst, float x, float y);
bool Skeleton_InstanceCollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2);
bool Skeleton_InstanceCollisionEllipse(CInstance* inst, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Skeleton_InstanceCollisionLine(CInstance* inst, float x1, float y1, float x2, float y2);
bool Skeleton_InstanceCollisionInstance(CInstance* inst, CInstance* other, int32_t otherSprite);
