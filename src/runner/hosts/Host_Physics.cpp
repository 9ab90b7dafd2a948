// The physics engine's host table, filled from the room in play, its
// instances and objects (see physics/PhysicsHost.h).
#include "runner/hosts/Host_Physics.h"

#include "physics/PhysicsHost.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/frame/Physics_Step.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"

namespace {

// Null when no room is in play; otherwise the room's physics world pointer, cast to the engine's
// type.
CPhysicsWorld* CurrentWorld()
{
    return g_CurrentRoom ? static_cast<CPhysicsWorld*>(g_CurrentRoom->m_pPhysicsWorld) : nullptr;
}

// A contact gives both instances a collision event: first a, with b's object index, then b, with
// a's.
void Contact(CInstance* a, CInstance* b)
{
    Event_Perform(a, b, EVENT_COLLISION, b->object_index);
    Event_Perform(b, a, EVENT_COLLISION, a->object_index);
}

// Gives -1 for an unknown object, for an object without a parent, and for a parent index that no
// longer names an existing object.
int32_t ObjectParent(int32_t objectIndex)
{
    CObjectFW* object = Object_FindByIndex(objectIndex);
    if (!object || object->m_ParentIndex < 0 || !Object_Exists(object->m_ParentIndex)) return -1;
    return object->m_ParentIndex;
}

// A null owner is looked up as object index -1.
const char* OwnerName(CInstance* owner) { return Object_GetName(owner ? owner->object_index : -1); }

void OwnerPlace(CInstance* owner, SPhysicsOwnerPlace* out)
{
    out->objectIndex = owner->object_index;
    out->x = owner->x;
    out->y = owner->y;
    out->angle = owner->image_angle;
}

// Reads the body through the instance's extra data.
CPhysicsObject* OwnerObject(CInstance* owner) { return static_cast<CPhysicsObject*>(owner->Extra().m_pPhysicsBody); }

void SetOwnerObject(CInstance* owner, CPhysicsObject* object)
{
    // Storing null is skipped when the instance has no extra data. ExtraForWrite is reached only
    // to set a body, or to clear one where extra data is already present.
    if (object || owner->HasExtra()) owner->ExtraForWrite().m_pPhysicsBody = object;
}

} // namespace

void Runner_InstallPhysicsHost()
{
    g_PhysicsHost.currentWorld = CurrentWorld;
    // The engine's step runs through these three: path-following owners are pushed into their
    // bodies, bodies are written back to their owners, and destroyed instances are dropped.
    g_PhysicsHost.syncBodiesFromOwners = PhysicsStep_FollowPaths;
    g_PhysicsHost.syncOwnersFromBodies = PhysicsStep_WriteBack;
    g_PhysicsHost.forgetOwners = PhysicsStep_ForgetInstances;
    g_PhysicsHost.contact = Contact;
    g_PhysicsHost.collisionPartners = PhysicsStep_CollisionPartners;
    g_PhysicsHost.objectParent = ObjectParent;
    g_PhysicsHost.objectName = Object_GetName;
    g_PhysicsHost.ownerName = OwnerName;
    g_PhysicsHost.ownerPlace = OwnerPlace;
    g_PhysicsHost.ownerObject = OwnerObject;
    g_PhysicsHost.setOwnerObject = SetOwnerObject;
}
