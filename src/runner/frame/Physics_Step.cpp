// The game world's side of a physics step (see Physics_Step.h).
#include "runner/frame/Physics_Step.h"

#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"

namespace {

// The instance's physics object, read from its side record; null for a null instance or for one
// without a body.
CPhysicsObject* ObjectOf(CInstance* instance)
{
    return instance ? static_cast<CPhysicsObject*>(instance->Extra().m_pPhysicsBody) : nullptr;
}

} // namespace

void PhysicsStep_FollowPaths(CPhysicsWorld* world)
{
    if (!g_CurrentRoom) return;
    CInstance* next = nullptr;
    // The next node is read before the path step, because the end-of-path event runs game code on
    // this instance.
    for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst; inst = next) {
        next = inst->m_pNext;
        if (inst->path_index < 0) continue;
        CPhysicsObject* object = ObjectOf(inst);
        const bool ended = Instance_AdvancePath(inst);
        if (ended) Event_Perform(inst, inst, EVENT_OTHER, ev_end_of_path);
        // Static and kinematic bodies follow the instance, with its position scaled into world
        // units; dynamic bodies stay with the simulation.
        if (object && object->m_pBody && object->m_pBody->GetType() != b2_dynamicBody)
            object->SetPosition(inst->x * world->m_Scale, inst->y * world->m_Scale);
    }
}

void PhysicsStep_WriteBack(CPhysicsWorld* world)
{
    // Converts world units back to room pixels: at scale 0.1, a body at x 5 with no offset puts
    // the instance at 50.
    const float inv = (float)(1.0 / (double)world->m_Scale);
    for (b2Body* body = world->m_pWorld->GetBodyList(); body; body = body->GetNext()) {
        CPhysicsObject* object = Physics_BodyObject(body);
        CInstance* inst = object ? object->m_pOwner : nullptr;
        if (!inst) continue;
        const float a = body->GetAngle();
        float rx, ry;
        Physics_RotateOffset(a, object->m_OffsetX, object->m_OffsetY, &rx, &ry);
        inst->x = (float)((double)body->GetPosition().x * inv + rx);
        inst->y = (float)((double)body->GetPosition().y * inv + ry);
        // Converts radians to degrees with the sign flipped: a body angle of pi/2 gives an image
        // angle of -90.
        inst->SetImageAngle((float)(-(double)a * 180.0 / b2_pi));
        // The bounding box is recomputed the next time it is needed.
        inst->m_BBoxDirty = 1;
    }
}

void PhysicsStep_ForgetInstances(CPhysicsWorld* world)
{
    if (!g_CurrentRoom) return;
    for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst; inst = inst->m_pNext) {
        CPhysicsObject* object = ObjectOf(inst);
        if (!object || object->m_pWorld != world) continue;
        delete object;
        // Cleared so that the instance no longer reaches the deleted object.
        inst->ExtraForWrite().m_pPhysicsBody = nullptr;
    }
}

// Counts every partner even past capacity, so a call with null partners sizes the buffer; pairs
// (3,5), (7,3) and (3,-1) give object 3 the partners 5 and 7.
int32_t PhysicsStep_CollisionPartners(int32_t objectIndex, int32_t* partners, int32_t capacity)
{
    int32_t count = 0;
    for (int32_t i = 0; i < g_CollisionPairCount; ++i) {
        const SCollisionPair& pair = g_CollisionPairs[i];
        int32_t partner;
        if (pair.m_A == objectIndex) partner = pair.m_B;
        else if (pair.m_B == objectIndex) partner = pair.m_A;
        else continue;
        if (partner == -1) continue;
        if (partners && count < capacity) partners[count] = partner;
        ++count;
    }
    return count;
}
