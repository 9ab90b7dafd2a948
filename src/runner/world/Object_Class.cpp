/*
 * Keeps the object table, a hash keyed by object index, along with each object's instance lists,
 * the inheritance rule for finding events, and the per-event index lists and collision pairs the
 * game loop walks. Object_Load reads every entry and only then links parents, because a parent may
 * come later in the file. ObjectLists_Build is meant to run once the table is complete.
 * AddInstance and RemoveInstance keep each instance's memberships and list nodes in step. Deleted
 * objects leave the table but keep their records until Object_Free. Every change to an object's
 * events bumps g_ObjectEventEdits and marks the any-event answers stale.
 */
#include "runner/world/Object_Class.h"

#include <cstdio>
#include <cstring>

#include "base/Console.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "runner/world/Event_Record.h"
#include "runner/world/Instance_Class.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Event_Types.h"
#include "script/VM_Error.h"

Hash<CObjectFW>* g_Objects = nullptr;
// This is the span of indexes, not the number of records: entries that are zero in the file leave
// holes, and Object_Add appends at this value.
int32_t g_ObjectCount = 0;
// Set when any object's sprite field had its top bit set while bits 28 to 30 were clear; that top
// bit is then dropped from the index.
bool g_ObjectSpriteMarker = false;
int32_t g_ObjectPreparing = -1;
// Object_Load clears this before each entry, so a detailed reason set inside CObjectFW::Load is
// kept and not replaced by the generic one.
char g_WorldLoadError[512];

void Object_SetLoadError(const char* reason)
{
    // The reason goes through "%s", so percent signs in object names are not read as format
    // directives. Null gives an empty reason.
    std::snprintf(g_WorldLoadError, sizeof g_WorldLoadError, "%s", reason ? reason : "");
}

SObjectEventIndexList g_ObjectEventLists[OBJECT_EVENT_TYPES][OBJECT_EVENT_SUBTYPES];
// These counts are the number of indexes in use in g_ObjectEventLists; each list's m_Capacity is
// tracked on its own.
int32_t g_ObjectEventCounts[OBJECT_EVENT_TYPES][OBJECT_EVENT_SUBTYPES];
SCollisionPair* g_CollisionPairs = nullptr;
int32_t g_CollisionPairCount = 0;
int32_t g_CollisionPairCapacity = 0;
// Holders of a found event compare this counter to learn whether they must look again.
uint32_t g_ObjectEventEdits = 0;

// ---- instance lists ------------------------------------------------------------------------

namespace {

// Per event type and subtype (below OBJECT_EVENT_SUBTYPES): whether any
// object has the event of its own (an inherited event is some ancestor's
// own), so that a pass can skip its walk over the instances when no object
// has the event. Rebuilt on the first question after an event was set or the
// object lists were built.
bool s_AnyEvent[OBJECT_EVENT_TYPES][OBJECT_EVENT_SUBTYPES];
// Starts stale so the first question builds the table.
bool s_AnyEventStale = true;

// Objects deleted while the game runs. They leave the table at once, but
// their records stay until the table goes: the instances of such an object
// (and those whose change from it is still pending) point at the record and
// sit in its instance lists, and its event may be the one running.
CObjectFW** s_Deleted = nullptr;
int32_t s_DeletedCount = 0;

// The objects' events changed: the per-event answers are built again on
// the next question, and whoever keeps an event it found looks again.
void EventsChanged()
{
    s_AnyEventStale = true;
    ++g_ObjectEventEdits;
}

// Only each object's own present events are marked. That is enough, because an inherited event is
// some ancestor's own event. Subtypes at or past OBJECT_EVENT_SUBTYPES are not recorded, which is
// why Object_AnyHasEvent answers true for them.
void BuildAnyEvent()
{
    std::memset(s_AnyEvent, 0, sizeof(s_AnyEvent));
    for (int32_t i = 0; i < g_ObjectCount; i++) {
        CObjectFW* o = Object_FindByIndex(i);
        if (!o) continue;
        for (int32_t t = 0; t < OBJECT_EVENT_TYPES; t++) {
            const SObjectEventList& list = o->m_Events[t];
            for (int32_t s = 0; s < list.m_Count && s < OBJECT_EVENT_SUBTYPES; s++)
                if (list.m_pEvents[s] && list.m_pEvents[s]->IsPresent()) s_AnyEvent[t][s] = true;
        }
    }
    s_AnyEventStale = false;
}

// A node inside its instance's record, not a block of its own.
bool InRecord(const SObjectInstanceNode* node)
{
    // Both the own-list node and the first with-descendants node are embedded in the instance, so
    // ListUnlink must not free them.
    const CInstance* inst = node->m_pInstance;
    return node == &inst->m_OwnNodeRoom || node == &inst->m_RecursiveNodeRoom;
}

// Appends the instance with `node` (the room inside its record) or, when
// null, a node of its own.
SObjectInstanceNode* ListAppend(SObjectInstanceList* list, CInstance* instance, SObjectInstanceNode* node = nullptr)
{
    // Appends at the tail in constant time. m_pGroupNext is left null so the caller can chain the
    // node into its membership.
    if (!node) node = (SObjectInstanceNode*)MemoryManager_Alloc(sizeof(SObjectInstanceNode));
    node->m_pNext = nullptr;
    node->m_pGroupNext = nullptr;
    node->m_pInstance = instance;
    node->m_pList = list;
    node->m_pPrev = list->m_pLast;
    if (list->m_pLast) list->m_pLast->m_pNext = node;
    else list->m_pFirst = node;
    list->m_pLast = node;
    list->m_Count++;
    return node;
}

// The node must sit in m_pList. A node at either end moves that list's first or last pointer
// instead of a neighbour's.
void ListUnlink(SObjectInstanceNode* node)
{
    SObjectInstanceList* list = node->m_pList;
    if (node->m_pPrev) node->m_pPrev->m_pNext = node->m_pNext;
    else list->m_pFirst = node->m_pNext;
    if (node->m_pNext) node->m_pNext->m_pPrev = node->m_pPrev;
    else list->m_pLast = node->m_pPrev;
    list->m_Count--;
    if (!InRecord(node)) MemoryManager_Free(node);
}

void FreeMembership(SObjectMembership* m, CInstance* instance)
{
    for (SObjectInstanceNode* n = m->m_pNodes; n;) {
        // The next node is read first because ListUnlink may free `n`.
        SObjectInstanceNode* next = n->m_pGroupNext;
        ListUnlink(n);
        n = next;
    }
    // The membership inside the instance is reset to empty instead of freed, because it is part of
    // the instance.
    if (m == &instance->m_MembershipRoom) *m = SObjectMembership{};
    else MemoryManager_Free(m);
}

// Empties a list of one object: the memberships the nodes belong to lose
// those nodes (the instances stay).
void EmptyList(SObjectInstanceList* list)
{
    // Every node is first cut out of whichever membership chain holds it, so no membership keeps a
    // pointer to a freed node. The goto leaves both search loops at once, and a node found in no
    // chain is still unlinked.
    while (list->m_pFirst) {
        SObjectInstanceNode* node = list->m_pFirst;
        CInstance* inst = node->m_pInstance;
        // Take the node out of its membership's chain before it goes.
        for (SObjectMembership* m = inst->m_pMemberships; m; m = m->m_pNext) {
            for (SObjectInstanceNode** p = &m->m_pNodes; *p; p = &(*p)->m_pGroupNext) {
                if (*p == node) {
                    *p = node->m_pGroupNext;
                    goto found;
                }
            }
        }
    found:
        ListUnlink(node);
    }
    // Memberships left without nodes are dropped with their instance's next
    // RemoveInstance or teardown.
}

} // namespace

// A membership chains one node in this object's own list, then one in the with-descendants list of
// this object and of each ancestor. For example, C with parent B with parent A gets four nodes: C
// own, C, B and A with descendants. The walk follows the linked m_pParent pointers.
void CObjectFW::AddInstance(CInstance* instance)
{
    // The first membership takes the room inside the record: a membership,
    // the own list's node and the first with-descendants node.
    const bool inRecord = !instance->MembershipRoomInUse();
    auto* m = inRecord ? &instance->m_MembershipRoom
                       : (SObjectMembership*)MemoryManager_Alloc(sizeof(SObjectMembership));
    m->m_pObject = this;
    m->m_pNext = nullptr;
    SObjectInstanceNode** tail = &m->m_pNodes;
    *tail = ListAppend(&m_Instances, instance, inRecord ? &instance->m_OwnNodeRoom : nullptr);
    tail = &(*tail)->m_pGroupNext;
    // Bounds the walk up the parents to one more step than there are object indexes, even if a
    // parent loop exists.
    int32_t guard = g_ObjectCount + 1;
    for (CObjectFW* o = this; o && guard-- > 0; o = o->m_pParent) {
        *tail = ListAppend(&o->m_InstancesRecursive, instance,
                           inRecord && o == this ? &instance->m_RecursiveNodeRoom : nullptr);
        tail = &(*tail)->m_pGroupNext;
    }
    // Newest last, so the first membership of an object is the oldest.
    SObjectMembership** p = &instance->m_pMemberships;
    while (*p) p = &(*p)->m_pNext;
    *p = m;
}

void CObjectFW::RemoveInstance(CInstance* instance)
{
    // Only the first, and so the oldest, membership for this object is removed; an instance with
    // none is left alone.
    for (SObjectMembership** p = &instance->m_pMemberships; *p; p = &(*p)->m_pNext) {
        if ((*p)->m_pObject == this) {
            SObjectMembership* m = *p;
            *p = m->m_pNext;
            FreeMembership(m, instance);
            return;
        }
    }
}

// ---- the record --------------------------------------------------------------------------------

CObjectFW::CObjectFW(int32_t index)
{
    Clear();
    m_Index = index;
    m_pParent = nullptr;
}

CObjectFW::~CObjectFW()
{
    Clear();
}

void CObjectFW::Clear()
{
    m_SpriteIndex = -1;
    m_ParentIndex = -1;
    m_MaskIndex = -1;
    m_Flags = OBJECT_FLAG_VISIBLE;
    m_Depth = 0;
    m_pParent = nullptr;
    if (m_pName) MemoryManager_Free(m_pName);
    m_pName = nullptr;
    if (m_pPoints) MemoryManager_Free(m_pPoints);
    m_pPoints = nullptr;
    m_PointCount = 0;
    for (SObjectEventList& list : m_Events) {
        for (int32_t i = 0; i < list.m_Count; i++) delete list.m_pEvents[i];
        if (list.m_pEvents) MemoryManager_Free(list.m_pEvents);
        list.m_pEvents = nullptr;
        list.m_Count = 0;
    }
    EmptyList(&m_Instances);
    EmptyList(&m_InstancesRecursive);
}

void CObjectFW::SetName(const char* name)
{
    if (m_pName) MemoryManager_Free(m_pName);
    // A null or empty name leaves none, and Object_GetName then reports "<undefined>".
    m_pName = (name && *name) ? MemStrDup(name) : nullptr;
}

// Takes ownership: the string is later released with MemoryManager_Free, so it must come from the
// memory manager.
void CObjectFW::SetNameOwned(char* name)
{
    if (m_pName) MemoryManager_Free(m_pName);
    m_pName = name;
}

// Ownership of `event` always passes to the object: an out-of-range type or subtype deletes it, so
// the caller must not touch it afterwards.
void CObjectFW::SetEvent(int32_t type, int32_t subtype, CEvent* event)
{
    if (type < 0 || type >= OBJECT_EVENT_TYPES || subtype < 0) {
        delete event;
        return;
    }
    SObjectEventList& list = m_Events[type];
    if (subtype >= list.m_Count) {
        // The array grows to subtype + 1 entries with the new ones set to null. For example, count
        // 2 and subtype 5 leave entries 2 to 4 null and make the count 6.
        list.m_pEvents = (CEvent**)MemoryManager_Realloc(list.m_pEvents, sizeof(CEvent*) * ((size_t)subtype + 1));
        for (int32_t i = list.m_Count; i <= subtype; i++) list.m_pEvents[i] = nullptr;
        list.m_Count = subtype + 1;
    }
    // Setting the same event again must not delete the one being stored.
    if (list.m_pEvents[subtype] != event) delete list.m_pEvents[subtype];
    list.m_pEvents[subtype] = event;
    EventsChanged();
}

// An entry is a fixed header of name, sprite, visible, solid, depth, persistent, parent and mask
// at 4-byte steps. Version 6 adds a physics block from +32 to +67, and version 9 adds friction,
// awake and kinematic from +68 to +79. Collision points of 8 bytes each follow, then the event
// table. For example, version 9 with 3 points puts the points at +80 and the event table at +104.
bool CObjectFW::Load(size_t entry, const uint8_t* file, size_t fileSize)
{
    // Clear frees the name too, which is why Object_Load sets the name only after this returns.
    Clear();
    CDataReader r(file, fileSize);
    int32_t sprite, visible, solid, depth, persist, parent, mask;
    if (!r.I32(entry + 4, &sprite) || !r.I32(entry + 8, &visible) || !r.I32(entry + 12, &solid) ||
        !r.I32(entry + 16, &depth) || !r.I32(entry + 20, &persist) || !r.I32(entry + 24, &parent) ||
        !r.I32(entry + 28, &mask))
        return false;
    if ((sprite & 0x70000000) == 0 && (sprite & (int32_t)0x80000000) != 0) {
        sprite &= 0x7FFFFFFF;
        g_ObjectSpriteMarker = true;
    }
    m_SpriteIndex = sprite;
    m_Flags = (visible ? OBJECT_FLAG_VISIBLE : 0) | (solid ? OBJECT_FLAG_SOLID : 0) | (persist ? OBJECT_FLAG_PERSISTENT : 0);
    m_Depth = depth;
    m_ParentIndex = parent;
    m_MaskIndex = mask;
    const int32_t version = g_Gen8.version;
    size_t at = entry + 32;
    // Defaults for data older than version 9, which carries no friction, awake or kinematic
    // fields.
    m_Friction = 0.2f;
    m_Awake = 1;
    m_Kinematic = 0;
    if (version >= 6) {
        int32_t physics, sensor, shape, group, count;
        float density, restitution, linear, angular;
        // The float fields are read as raw 32-bit words straight into the float variables.
        if (!r.I32(entry + 32, &physics) || !r.I32(entry + 36, &sensor) || !r.I32(entry + 40, &shape) ||
            !r.U32(entry + 44, (uint32_t*)&density) || !r.U32(entry + 48, (uint32_t*)&restitution) ||
            !r.I32(entry + 52, &group) || !r.U32(entry + 56, (uint32_t*)&linear) ||
            !r.U32(entry + 60, (uint32_t*)&angular) || !r.I32(entry + 64, &count))
            return false;
        m_UsesPhysics = physics != 0;
        m_Sensor = sensor != 0;
        m_ShapeKind = shape;
        m_Density = density;
        m_Restitution = restitution;
        m_CollisionGroup = group;
        m_LinearDamping = linear;
        m_AngularDamping = angular;
        at = entry + 68;
        if (version >= 9) {
            int32_t awake, kinematic;
            if (!r.U32(entry + 68, (uint32_t*)&m_Friction) || !r.I32(entry + 72, &awake) ||
                !r.I32(entry + 76, &kinematic))
                return false;
            m_Awake = awake != 0;
            m_Kinematic = kinematic != 0;
            at = entry + 80;
        }
        // The point count is checked against the data before anything is allocated.
        if (count < 0 || !r.Has(at, (size_t)count * 8)) return false;
        m_PointCount = count;
        if (count > 0) {
            m_pPoints = (SPhysicsPoint*)MemoryManager_Alloc(sizeof(SPhysicsPoint) * (size_t)count);
            std::memcpy(m_pPoints, file + at, (size_t)count * 8);
        }
        at += (size_t)count * 8;
    } else {
        m_UsesPhysics = 0;
        m_PointCount = 0;
    }
    uint32_t typeCount;
    // The table of per-type list offsets must lie wholly inside the data; that is why its reads
    // below are not checked one by one.
    if (!r.U32(at, &typeCount) || !r.Has(at + 4, (size_t)typeCount * 4)) return false;
    // Only twelve event types exist; further lists are ignored.
    for (uint32_t t = 0; t < typeCount && t < (uint32_t)OBJECT_EVENT_TYPES; t++) {
        uint32_t listOffset = 0;
        r.U32(at + 4 + (size_t)t * 4, &listOffset);
        uint32_t count;
        size_t offsetsAt;
        // Each type's list must be readable, giving its count and where its offsets start.
        if (!r.List(listOffset, &count, &offsetsAt)) return false;
        for (uint32_t i = 0; i < count; i++) {
            uint32_t eventEntry = 0;
            int32_t subtype;
            r.U32(offsetsAt + (size_t)i * 4, &eventEntry);
            if (!r.I32(eventEntry, &subtype)) return false;
            // A negative subtype cannot be stored; such an entry is skipped.
            if (subtype < 0) continue;
            // The event list is an array indexed by subtype: a subtype beyond
            // every key code, "other" event and object index of a game would
            // only ask for gigabytes of empty entries.
            if (subtype > OBJECT_MAX_EVENT_SUBTYPE) {
                char reason[128];
                std::snprintf(reason, sizeof reason, "object %d has an event of type %u with subtype %d (at most %d)",
                              m_Index, t, subtype, OBJECT_MAX_EVENT_SUBTYPE);
                Object_SetLoadError(reason);
                return false;
            }
            SObjectEventList& list = m_Events[t];
            // A subtype seen twice reuses its existing event and loads into it again. A new one
            // goes through SetEvent, which also marks the events changed.
            if (subtype >= list.m_Count || !list.m_pEvents[subtype]) SetEvent((int32_t)t, subtype, new CEvent());
            // The event's body starts after its 4-byte subtype.
            if (!list.m_pEvents[subtype]->Load((size_t)eventEntry + 4, file, fileSize)) return false;
        }
    }
    return true;
}

// Returns only this object's own event, with no inheritance. Bad arguments raise a runtime error,
// and an event that exists but is not present counts as none.
CEvent* CObjectFW::GetEvent(int32_t type, int32_t subtype)
{
    if (type > 11 || type < 0 || subtype < 0) {
        Code_Error_Runtime("Invalid event argument", false);
        return nullptr;
    }
    const SObjectEventList& list = m_Events[type];
    if (subtype >= list.m_Count) return nullptr;
    CEvent* e = list.m_pEvents[subtype];
    return (e && e->IsPresent()) ? e : nullptr;
}

CEvent* CObjectFW::FindEvent(int32_t type, int32_t subtype)
{
    // The inherited lookup: this object's chain, then the other object's ancestors for collisions.
    return Event_Find(m_Index, type, subtype, nullptr);
}

bool CObjectFW::HasEvent(int32_t type, int32_t subtype)
{
    if (type < 0 || type >= OBJECT_EVENT_TYPES || subtype < 0) return false;
    int32_t guard = g_ObjectCount + 1;
    // Unlike AddInstance, this walk looks each parent up by index, so an object missing from the
    // table ends it.
    for (CObjectFW* o = this; o && guard-- > 0; o = o->m_ParentIndex < 0 ? nullptr : Object_FindByIndex(o->m_ParentIndex)) {
        const SObjectEventList& list = o->m_Events[type];
        if (subtype < list.m_Count && list.m_pEvents[subtype] && list.m_pEvents[subtype]->IsPresent()) return true;
    }
    return false;
}

bool CObjectFW::IsDescendantOf(int32_t index)
{
    int32_t guard = g_ObjectCount + 1;
    // The object itself does not count as its own descendant: the walk starts at the parent and
    // stops at a parent missing from the table.
    for (int32_t p = m_ParentIndex; p >= 0 && guard-- > 0;) {
        if (p == index) return true;
        CObjectFW* o = Object_FindByIndex(p);
        if (!o) return false;
        p = o->m_ParentIndex;
    }
    return false;
}

// ---- the inheritance rule ------------------------------------------------------------------

CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* holder)
{
    // On success `holder`, when given, receives the index of the object that owns the found event,
    // which may be an ancestor.
    CObjectFW* object = Object_FindByIndex(objectIndex);
    if (!object) return nullptr;
    // The own chain first, then (collisions) the other object's ancestors.
    auto walk = [&](int32_t sub) -> CEvent* {
        int32_t guard = g_ObjectCount + 1;
        for (CObjectFW* o = object; o && guard-- > 0;) {
            CEvent* e = o->GetEvent(type, sub);
            if (e) {
                if (holder) *holder = o->m_Index;
                return e;
            }
            // GetEvent has already reported bad arguments; the walk stops here so the error is not
            // raised again for each ancestor.
            if (type < 0 || type >= OBJECT_EVENT_TYPES || sub < 0) return nullptr;
            o = o->m_ParentIndex < 0 ? nullptr : Object_FindByIndex(o->m_ParentIndex);
        }
        return nullptr;
    };
    if (CEvent* e = walk(subtype)) return e;
    // A collision with an object's ancestor also covers that object. For example, if C has no
    // event for B2, whose parent is B1, then C's whole chain is searched again for subtype B1.
    if (type == EVENT_COLLISION) {
        CObjectFW* otherObject = Object_FindByIndex(subtype);
        int32_t guard = g_ObjectCount + 1;
        for (CObjectFW* a = otherObject && otherObject->m_ParentIndex >= 0 ? Object_FindByIndex(otherObject->m_ParentIndex)
                                                                            : nullptr;
             a && guard-- > 0; a = a->m_ParentIndex < 0 ? nullptr : Object_FindByIndex(a->m_ParentIndex)) {
            if (CEvent* e = walk(a->m_Index)) return e;
        }
    }
    return nullptr;
}

// ---- the table ---------------------------------------------------------------------------------

void Object_Init()
{
    // Calling this again frees the current table first.
    if (g_Objects) Object_Free();
    g_Objects = new Hash<CObjectFW>(512);
    g_ObjectCount = 0;
}

void Object_Free()
{
    if (g_Objects) {
        // The records are deleted together with the table. Records of deleted objects are held
        // only in s_Deleted and are freed next.
        g_Objects->DeleteAll(HASH_DELETE_VALUE);
        delete g_Objects;
    }
    for (int32_t i = 0; i < s_DeletedCount; i++) delete s_Deleted[i];
    if (s_Deleted) MemoryManager_Free(s_Deleted);
    s_Deleted = nullptr;
    s_DeletedCount = 0;
    g_Objects = nullptr;
    g_ObjectCount = 0;
    EventsChanged();
}

bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    if (!g_Objects) Object_Init();
    CDataReader r(file, fileSize);
    size_t bodyAt = (size_t)(body - file);
    uint32_t count;
    size_t offsetsAt;
    // The offset table, 4 bytes per object plus the count, must fit in the chunk's length.
    if (!r.List(bodyAt, &count, &offsetsAt) || (size_t)count * 4 + 4 > length) {
        Object_SetLoadError("the object list lies outside the chunk");
        return false;
    }
    g_ObjectCount = (int32_t)count;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t entry = 0;
        r.U32(offsetsAt + (size_t)i * 4, &entry);
        // A zero offset is a hole: that index has no object, but it still counts in g_ObjectCount.
        if (entry == 0) continue;
        auto* object = new CObjectFW((int32_t)i);
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        g_WorldLoadError[0] = 0;
        if (!r.U32(entry, &nameOffset) || !r.StringField(nameOffset, &name) || !object->Load(entry, file, fileSize)) {
            if (!g_WorldLoadError[0]) {
                char reason[96];
                std::snprintf(reason, sizeof reason, "object %u lies outside the data file", i);
                Object_SetLoadError(reason);
            }
            delete object;
            return false;
        }
        // The name is set after Load, because Load's Clear would free it.
        object->SetName(name);
        g_Objects->Insert((int32_t)i, object);
    }
    // Parents are linked only once every object is in the table, since a parent may have a higher
    // index than its child.
    return Object_LinkParents();
}

int32_t Object_Add()
{
    if (!g_Objects) Object_Init();
    // The new object takes the next index after any holes and is named "__newobjectN" after it.
    int32_t index = g_ObjectCount;
    auto* object = new CObjectFW(index);
    char name[48];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    object->SetName(name);
    g_Objects->Insert(index, object);
    g_ObjectCount++;
    return index;
}

// An index with no object counts as done. The record leaves the table but is not deleted, because
// instances still point at it and its lists.
bool Object_Delete(int32_t index)
{
    CObjectFW* object = Object_FindByIndex(index);
    if (!object) return true;
    g_Objects->Delete(index, HASH_KEEP_VALUE);
    // The events go once no code runs: one of them may be running now (an
    // object deleted in its own event, or in a parent's reached through
    // event_inherited).
    for (SObjectEventList& list : object->m_Events) {
        // Event_Drop puts off freeing each event until no code runs.
        for (int32_t i = 0; i < list.m_Count; i++) Event_Drop(list.m_pEvents[i]);
        if (list.m_pEvents) MemoryManager_Free(list.m_pEvents);
        list.m_pEvents = nullptr;
        list.m_Count = 0;
    }
    s_Deleted = (CObjectFW**)MemoryManager_Realloc(s_Deleted, sizeof(CObjectFW*) * (size_t)(s_DeletedCount + 1));
    s_Deleted[s_DeletedCount++] = object;
    EventsChanged();
    return true;
}

bool Object_Exists(int32_t index)
{
    return Object_FindByIndex(index) != nullptr;
}

CObjectFW* Object_FindByIndex(int32_t index)
{
    return g_Objects ? g_Objects->Find(index) : nullptr;
}

const char* Object_GetName(int32_t index)
{
    CObjectFW* o = Object_FindByIndex(index);
    return o && o->m_pName ? o->m_pName : "<undefined>";
}

int32_t Object_Find(const char* name)
{
    if (!g_Objects || !name) return -1;
    HashIterator<CObjectFW> it;
    for (CObjectFW* o = g_Objects->First(it).Value(); o; o = it.Next())
        if (o->m_pName && std::strcmp(o->m_pName, name) == 0) return o->m_Index;
    return -1;
}

bool Object_LinkParents()
{
    if (!g_Objects) return true;
    HashIterator<CObjectFW> it;
    for (CObjectFW* o = g_Objects->First(it).Value(); o; o = it.Next()) {
        // A parent index above 99999 is never linked, even when such an object exists.
        if (o->m_ParentIndex >= 0 && o->m_ParentIndex <= 99999) {
            if (CObjectFW* p = Object_FindByIndex(o->m_ParentIndex)) o->m_pParent = p;
        }
    }
    // A parent chain that comes back to an object would make every walk up
    // the chain endless: drop the link that closes the cycle.
    bool ok = true;
    const int32_t limit = g_Objects->GetCount() + 1;
    // For each object the parent chain is walked; reaching that same object again means a loop.
    // For example, if A's parent is B and B's parent is A, the walk from A reaches B, then A, so
    // B's parent link is cleared.
    for (CObjectFW* o = g_Objects->First(it).Value(); o; o = it.Next()) {
        int32_t steps = 0;
        CObjectFW* p = o;
        // The step limit ends walks that enter a loop not passing through `o`; that loop is cut
        // when one of its own members is walked.
        while (p && p->m_ParentIndex >= 0 && steps <= limit) {
            CObjectFW* parent = Object_FindByIndex(p->m_ParentIndex);
            if (!parent) break;
            if (parent == o) {
                char reason[512];
                std::snprintf(reason, sizeof reason, "object %s (%d) is its own ancestor through its parent %s (%d)",
                              p->m_pName ? p->m_pName : "", p->m_Index, parent->m_pName ? parent->m_pName : "",
                              parent->m_Index);
                g_DebugConsole->Output("%s\n", reason);
                // Only the first cycle's reason is kept as the load error; every cycle is still
                // written to the console.
                if (ok) Object_SetLoadError(reason);
                p->m_ParentIndex = -1;
                p->m_pParent = nullptr;
                ok = false;
                break;
            }
            p = parent;
            steps++;
        }
    }
    return ok;
}

void Object_ClearAllInstanceLists()
{
    if (!g_Objects) return;
    HashIterator<CObjectFW> it;
    for (CObjectFW* o = g_Objects->First(it).Value(); o; o = it.Next()) {
        // Memberships keep existing with no nodes until their instance removes them.
        EmptyList(&o->m_Instances);
        EmptyList(&o->m_InstancesRecursive);
    }
}

// ---- per-event lists ---------------------------------------------------------------------------

namespace {

void AppendIndex(int32_t type, int32_t subtype, int32_t index)
{
    SObjectEventIndexList& list = g_ObjectEventLists[type][subtype];
    int32_t& count = g_ObjectEventCounts[type][subtype];
    if (count >= list.m_Capacity) {
        // Capacity grows to five more than the current count.
        list.m_Capacity = count + 5;
        list.m_pIndexes = (int32_t*)MemoryManager_Realloc(list.m_pIndexes, sizeof(int32_t) * (size_t)list.m_Capacity);
    }
    list.m_pIndexes[count++] = index;
}

void BuildType(int32_t type, int32_t lastSubtype)
{
    // Counts for every subtype are reset, so only subtypes 0 to lastSubtype have entries
    // afterwards. Within each subtype, object indexes are listed in ascending order, counting
    // inherited events.
    for (int32_t s = 0; s < OBJECT_EVENT_SUBTYPES; s++) g_ObjectEventCounts[type][s] = 0;
    for (int32_t s = 0; s <= lastSubtype; s++) {
        for (int32_t i = 0; i < g_ObjectCount; i++) {
            CObjectFW* o = Object_FindByIndex(i);
            if (o && o->FindEvent(type, s)) AppendIndex(type, s, i);
        }
    }
}

} // namespace

bool Object_AnyHasEvent(int32_t type, int32_t subtype)
{
    if (type < 0 || type >= OBJECT_EVENT_TYPES || subtype < 0) return false;
    // Subtypes beyond the table are not tracked, so the answer is yes and the caller walks the
    // instances anyway.
    if (subtype >= OBJECT_EVENT_SUBTYPES) return true;
    if (s_AnyEventStale) BuildAnyEvent();
    return s_AnyEvent[type][subtype];
}

void ObjectLists_Build()
{
    EventsChanged();
    BuildType(EVENT_CREATE, 0);
    BuildType(EVENT_DESTROY, 0);
    BuildType(EVENT_ALARM, 12);
    BuildType(EVENT_STEP, 16);
    // Collisions get no per-subtype lists; they use the pair list built below.
    for (int32_t s = 0; s < OBJECT_EVENT_SUBTYPES; s++) g_ObjectEventCounts[EVENT_COLLISION][s] = 0;
    BuildType(EVENT_KEYBOARD, 128);
    BuildType(EVENT_MOUSE, 128);
    BuildType(EVENT_OTHER, 128);
    BuildType(EVENT_DRAW, ev_draw_normal);
    BuildType(EVENT_KEYPRESS, 128);
    BuildType(EVENT_KEYRELEASE, 128);

    g_CollisionPairCount = 0;
    // Each pair of objects appears once whichever side holds the event. For example, if 1 has a
    // collision event for 2 and 2 has one for 1, only {1, 2} is stored. Inherited collision events
    // count, because FindEvent is used.
    for (int32_t a = 0; a < g_ObjectCount; a++) {
        CObjectFW* oa = Object_FindByIndex(a);
        if (!oa) continue;
        for (int32_t b = 0; b < g_ObjectCount; b++) {
            if (!oa->FindEvent(EVENT_COLLISION, b)) continue;
            bool known = false;
            for (int32_t k = 0; k < g_CollisionPairCount && !known; k++) {
                const SCollisionPair& p = g_CollisionPairs[k];
                known = (p.m_A == a && p.m_B == b) || (p.m_A == b && p.m_B == a);
            }
            if (known) continue;
            if (g_CollisionPairCount >= g_CollisionPairCapacity) {
                g_CollisionPairCapacity = g_CollisionPairCount + 5;
                g_CollisionPairs = (SCollisionPair*)MemoryManager_Realloc(
                    g_CollisionPairs, sizeof(SCollisionPair) * (size_t)g_CollisionPairCapacity);
            }
            g_CollisionPairs[g_CollisionPairCount++] = {a, b, oa, Object_FindByIndex(b)};
        }
    }
}

void ObjectLists_Free()
{
    for (int32_t t = 0; t < OBJECT_EVENT_TYPES; t++) {
        for (int32_t s = 0; s < OBJECT_EVENT_SUBTYPES; s++) {
            // Only lists that were ever allocated have memory to free.
            if (g_ObjectEventLists[t][s].m_Capacity) MemoryManager_Free(g_ObjectEventLists[t][s].m_pIndexes);
            g_ObjectEventLists[t][s] = {nullptr, 0};
            g_ObjectEventCounts[t][s] = 0;
        }
    }
    if (g_CollisionPairs) MemoryManager_Free(g_CollisionPairs);
    g_CollisionPairs = nullptr;
    g_CollisionPairCount = 0;
    g_CollisionPairCapacity = 0;
}
