// The physics bodies of instances whose objects use physics: a fixture made
// from the object's shape and properties, bound in the room's world.
#include "runner/world/Instance_Physics.h"

#include <cmath>
#include <cstdio>

#include "assets/Sprite_Main.h"
#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Record.h"
#include "script/VM_Error.h"

// Deletes the body kept in the instance's side record and clears the pointer. A null instance or
// one with no body is left untouched.
void Physics_FreeInstanceBody(CInstance* instance)
{
    if (!instance || !instance->Extra().m_pPhysicsBody) return;
    delete static_cast<CPhysicsObject*>(instance->Extra().m_pPhysicsBody);
    instance->ExtraForWrite().m_pPhysicsBody = nullptr;
}

// If creation returns early (no world, no physics, no sprite), the instance is left with no body
// at all.
void Physics_RebuildInstanceBody(CInstance* instance, CRoom* room)
{
    if (!instance) return;
    Physics_FreeInstanceBody(instance);
    Physics_CreateInstanceBody(instance, room);
}

void Physics_CreateInstanceBody(CInstance* instance, CRoom* room)
{
    if (!instance || !room || !room->m_pPhysicsWorld) return;
    CObjectFW* object = instance->m_pObject;
    if (!object || !object->m_UsesPhysics || !Sprite_Exists(instance->sprite_index)) return;
    auto* world = static_cast<CPhysicsWorld*>(room->m_pPhysicsWorld);
    // The world scale multiplies point coordinates and the circle radius. The circle's centre
    // offset is not multiplied by it.
    const float k = world->m_Scale;
    char text[512];
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    float offsetX = 0.0f, offsetY = 0.0f;
    bool ok = true;
    // Kind 0 is built as a circle: point 0 is the centre, whose negation times the image scale
    // gives the offset, and point 1's x gives the radius.
    if (object->m_ShapeKind == 0) {
        if (object->m_PointCount < 2) {
            std::snprintf(text, sizeof text, "Corrupt shape data for %s\n", Object_GetName(instance->object_index));
            Code_Error_Notify(text, false);
            // Only the points the object has are read: no body is made.
            ok = false;
        } else {
            float scale = instance->image_xscale;
            // For example, image scales 2 and 1 differ by at least 0.0001. An error is reported
            // and the radius is taken at scale 1 (point 1's x times k).
            if (std::fabs(instance->image_xscale - instance->image_yscale) >= 0.0001f) {
                std::snprintf(text, sizeof text,
                              "Image scale for physics object using circle collision should not vary across axes: %s\n",
                              Object_GetName(instance->object_index));
                Code_Error_Notify(text, false);
                scale = 1.0f;
            }
            offsetX = -object->m_pPoints[0].x * scale;
            offsetY = -object->m_pPoints[0].y * scale;
            fixture->SetCircleShape(object->m_pPoints[1].x * k * scale);
        }
    } else {
        fixture->SetPolygonShape();
        const float xs = instance->image_xscale, ys = instance->image_yscale;
        // A negative product (one axis flipped, e.g. xs -1, ys 1) mirrors the polygon, so the
        // points are added in reverse order. When both axes are flipped, the product is positive
        // and the order stays.
        const bool reverse = xs * ys < 0.0f;
        for (int32_t i = 0; i < object->m_PointCount; ++i) {
            const SPhysicsPoint& p = object->m_pPoints[reverse ? object->m_PointCount - 1 - i : i];
            fixture->AddPoint(p.x * k * xs, p.y * k * ys);
        }
    }
    if (ok) {
        fixture->m_Def.density = object->m_Density;
        fixture->m_Def.restitution = object->m_Restitution;
        // The collision group is narrowed to 16 bits.
        fixture->m_Def.filter.groupIndex = (int16_t)object->m_CollisionGroup;
        fixture->m_Def.friction = object->m_Friction;
        fixture->m_Def.isSensor = object->m_Sensor != 0;
        fixture->m_LinearDamping = object->m_LinearDamping;
        fixture->m_AngularDamping = object->m_AngularDamping;
        fixture->m_Awake = object->m_Awake != 0;
        fixture->m_Kinematic = object->m_Kinematic != 0;
        world->BindFixture(fixture, instance, offsetX, offsetY);
    }
    // The fixture is passed to PhysicsFixture_Delete on both paths, whether it was bound or
    // creation gave up.
    PhysicsFixture_Delete(fixture->m_ID);
}
