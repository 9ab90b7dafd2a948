// Joints between the bodies of two instances, by id. The joint table maps
// ids (from 1, never reused) to records naming the world and the Box2D
// joint; one numbered field interface reads and changes joint quantities.
//
// The rope is a distance joint whose length may shrink to 0 and stretch to
// its maximum; the spring frequency and damping ratio of distance, wheel and
// weld joints are kept here and handed to Box2D as stiffness and damping.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "base/Hash.h"

class CPhysicsWorld;

// The kinds of joint, numbered by their type codes.
enum EPhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

struct CPhysicsJoint {
    CPhysicsWorld* m_pWorld;
    b2Joint* m_pJoint;
    int32_t m_ID;
    int32_t m_Kind;
    float m_Frequency;
    float m_DampingRatio;

    void EnableMotor(bool flag);
    float GetValue(int32_t field);
    void SetValue(int32_t field, float value);
    // Recomputes Box2D's stiffness and damping from the frequency and
    // damping ratio kept here.
    void ApplySpring();
};

extern Hash<CPhysicsJoint>* g_PhysicsJoints;

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind, float frequency,
                                   float dampingRatio);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
CPhysicsJoint* PhysicsJoint_FindByB2Joint(const b2Joint* joint);
// Drops the record of a joint that Box2D destroyed itself (with a body) or
// that went with its world; the Box2D joint is not touched.
void PhysicsJoint_Forget(const b2Joint* joint);
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world);
// Deletes every joint record and the table itself (shutdown).
void PhysicsJoint_DeleteAll();
