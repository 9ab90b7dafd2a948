// Collision, instance, activation and geometry built-ins: their handlers
// (registered by InitGameFunctions) and the helpers of the activation
// built-ins.
#pragma once

#include <cstdint>

#include "script/Code_Function.h"

class CInstance;

// Instance operands of these built-ins.
constexpr int32_t OPERAND_SELF = -1;
constexpr int32_t OPERAND_OTHER = -2;
constexpr int32_t OPERAND_ALL = -3;
constexpr int32_t OPERAND_NOONE = -4;

// The instances that the last collection gathered.
extern CInstance** g_InstanceCollection;
extern int32_t g_InstanceCollectionCount;

// Walks the current room's active list, then its deactivated list: every
// live instance (CollectActive) or every deactivated, not deleted instance
// (CollectDeactivated) is handed to the function, or gathered into
// g_InstanceCollection when no function is given.
void Instance_CollectActive(void (*function)(CInstance*));
void Instance_CollectDeactivated(void (*function)(CInstance*));
bool Instance_Exists(CInstance* self, CInstance* other, int32_t operand);
// A live instance of exactly this object was changed into it or
// (re)activated during the current stage and waits for the flush.
bool Instance_PendingOfObject(int32_t object);
void Instance_Deactivate(CInstance* instance);
void Instance_Activate(CInstance* instance);

// Geometry tests in single precision: 1 inside, 2 partly, 0 outside.
int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2);
int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                     float x3, float y3);
int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);

