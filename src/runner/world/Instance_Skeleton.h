// The skeletons of instances: an instance showing a skeleton sprite has its
// own posed skeleton (CSkeletonInstance, held in CInstance::m_pSkeleton),
// posed at the instance's image index, position, scales and angle. It is
// drawn after the instance's animation-update event (Instance_Draw.h), and
// the collision tests use its bounding-box polygons.
#pragma once

#include <cstdint>

#include "assets/Skeleton_Class.h"

class CInstance;

// The instance's live skeleton, made on first use when its sprite is a
// skeleton sprite (and made again when the sprite's skeleton changed);
// null otherwise, freeing a skeleton made for a sprite that has since been
// deleted or replaced by one without a skeleton.
CSkeletonInstance* Skeleton_GetForInstance(CInstance* instance);
// The skeleton is the instance's and made for the skeleton data its sprite
// carries now (false once the sprite was deleted or replaced, or the
// instance was given another sprite); nothing is made or freed.
bool Skeleton_IsCurrent(const CInstance* instance, const CSkeletonInstance* skeleton);
// Frees an instance's skeleton (instance destruction).
void Skeleton_FreeInstance(CInstance* instance);
// Makes the instance's skeleton a copy of the source instance's (none when
// the source has none).
void Skeleton_CopyInstance(CInstance* instance, const CInstance* source);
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
