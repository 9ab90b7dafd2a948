// The life of an instance (see Instance_Class.h): its construction and
// teardown, joining and leaving its object's lists, a change of object or
// sprite, a copy, the game-save record, and the deferred lists of changes
// the frame flushes. Above the record, the object lists, the room's lists,
// physics bodies and skeletons, which this ties an instance to.
#include "runner/world/Instance_Class.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "assets/Sprite_Main.h"
#include "runner/world/Event_Record.h"
#include "runner/data/Save_Stream.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Instance_Physics.h"
#include "runner/world/Instance_Skeleton.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/world/Room_Record.h"
#include "runner/world/Room_InPlay.h"
#include "script/VariableList.h"

CInstance** g_DeferredDepthChanges = nullptr;
int32_t g_DeferredDepthCount = 0;
CInstance** g_DeferredObjectChanges = nullptr;
int32_t g_DeferredObjectCount = 0;

namespace {
int32_t s_DeferredDepthCapacity = 0;
int32_t s_DeferredObjectCapacity = 0;

void AddUnique(CInstance**& list, int32_t& count, int32_t& capacity, CInstance* instance)
{
    for (int32_t i = 0; i < count; i++)
        if (list[i] == instance) return;
    if (count >= capacity) {
        capacity = capacity ? capacity * 2 : 16;
        list = (CInstance**)MemoryManager_Realloc(list, sizeof(CInstance*) * (size_t)capacity);
    }
    list[count++] = instance;
}

void RemoveKeepingOrder(CInstance** list, int32_t& count, CInstance* instance)
{
    int32_t w = 0;
    for (int32_t r = 0; r < count; r++)
        if (list[r] != instance) list[w++] = list[r];
    count = w;
}

// Every write of sprite_index goes through here, so that
// g_InstancesWithSprite stays the count of instances with a sprite.
void StoreSpriteIndex(CInstance* instance, int32_t spriteIndex)
{
    const uint8_t counted = spriteIndex >= 0 ? 1 : 0;
    g_InstancesWithSprite += counted - instance->m_SpriteCounted;
    instance->m_SpriteCounted = counted;
    instance->sprite_index = spriteIndex;
}

// The variables of a new instance of `object`: inside the record when the
// object's instances have held at most INSTANCE_INLINE_VARIABLES, else a
// list of its own with room for as many as they held (all a list holds
// inline while no instance of the object has been seen). A list of its own
// starts a cache line: its count, slots and first variables then share the
// fewest lines.
constexpr std::align_val_t kVariableListAlign{64};
CVariableList* NewVariableList(CInstance* instance, CObjectFW* object)
{
    const int32_t used = object ? object->m_VariableCount : -1;
    if (used >= 0 && used <= INSTANCE_INLINE_VARIABLES) {
        // The room holds CVariableList::BytesFor(its capacity) bytes: a list
        // never touches its inline nodes past its capacity.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wplacement-new"
        return new (instance->m_VariableRoom) CVariableList(INSTANCE_INLINE_VARIABLES);
#pragma GCC diagnostic pop
    }
    const int32_t capacity = used < 0 || used > VARIABLE_INLINE_NODES ? VARIABLE_INLINE_NODES : used;
    return new (::operator new(CVariableList::BytesFor(capacity), kVariableListAlign)) CVariableList(capacity);
}
void FreeVariableList(CInstance* instance, CVariableList* list)
{
    if (!list) return;
    list->~CVariableList();
    if ((void*)list != (void*)instance->m_VariableRoom) ::operator delete(list, kVariableListAlign);
}
// An object learns how many variables its instances hold from its newest
// instance, each time another is made: by then that one has run its create
// event.
void LearnVariableCount(CObjectFW* object)
{
    if (!object || !object->m_Instances.m_pLast) return;
    const CInstance* newest = object->m_Instances.m_pLast->m_pInstance;
    if (newest && newest->m_pVariables && newest->m_pVariables->Count() > object->m_VariableCount)
        object->m_VariableCount = newest->m_pVariables->Count();
}
} // namespace

// ---- construction and teardown ---------------------------------------------------------------

CInstance::CInstance(float px, float py, int32_t newId, int32_t objectIndex, bool joinObjectLists)
{
    m_EventStamp = g_EventStamp;
    LearnVariableCount(Object_FindByIndex(objectIndex));
    SetObject(objectIndex, joinObjectLists);
    x = xstart = xprevious = px;
    y = ystart = yprevious = py;
    id = newId;
    int32_t slots = Instance_VariableSlotCount();
    if (slots > 0) {
        SInstanceExtra& e = ExtraForWrite();
        e.m_pVariableSlots = (SValue*)MemoryManager_Alloc(sizeof(SValue) * (size_t)slots);
        e.m_VariableSlotCount = slots;
    } else {
        m_pVariables = NewVariableList(this, Object_FindByIndex(objectIndex));
    }
    m_BBoxDirty = 1;
}

CInstance::~CInstance()
{
    Physics_FreeInstanceBody(this);
    if (Extra().m_pSkeleton) Skeleton_FreeInstance(this);
    StoreSpriteIndex(this, -1);
    while (m_pMemberships) m_pMemberships->m_pObject->RemoveInstance(this);
    m_pObject = nullptr;
    FreeVariableList(this, m_pVariables);
    m_pVariables = nullptr;
    if (m_pExtra && m_pExtra->m_pVariableSlots) {
        for (int32_t i = 0; i < m_pExtra->m_VariableSlotCount; i++) SValue_Free(&m_pExtra->m_pVariableSlots[i]);
        MemoryManager_Free(m_pExtra->m_pVariableSlots);
        m_pExtra->m_pVariableSlots = nullptr;
    }
    if (m_pExtra) {
        m_pExtra->~SInstanceExtra();
        MemoryManager_Free(m_pExtra);
        m_pExtra = nullptr;
    }
}

// ---- object and sprite -------------------------------------------------------------------------

// What an instance takes from its object when it becomes one: mask,
// depth, the solid, visible and persistent flags, and the sprite.
void CInstance::TakeObjectDefaults(const CObjectFW* object)
{
    mask_index = object->m_MaskIndex;
    depth = (float)object->m_Depth;
    solid = (object->m_Flags & OBJECT_FLAG_SOLID) ? 1 : 0;
    visible = (object->m_Flags & OBJECT_FLAG_VISIBLE) ? 1 : 0;
    persistent = (object->m_Flags & OBJECT_FLAG_PERSISTENT) ? 1 : 0;
    SetSprite(object->m_SpriteIndex);
}

void CInstance::SetObject(int32_t objectIndex, bool joinObjectLists)
{
    object_index = objectIndex;
    if (m_pObject) {
        m_pObject->RemoveInstance(this);
        m_pObject = nullptr;
    }
    if (objectIndex == -1) object_index = 0;
    CObjectFW* object = Object_FindByIndex(objectIndex);
    if (!object) return;
    m_pObject = object;
    if (joinObjectLists) object->AddInstance(this);
    TakeObjectDefaults(object);
    m_BBoxDirty = 1;
}

void CInstance::SetSprite(int32_t spriteIndex)
{
    StoreSpriteIndex(this, spriteIndex);
    int32_t frames = 0;
    if (Sprite_Exists(spriteIndex)) {
        // A new sprite gives a new skeleton state (none unless it is a
        // skeleton sprite).
        if (Extra().m_pSkeleton) Skeleton_FreeInstance(this);
        if (Sprite_Get(spriteIndex)->m_Kind == SPRITE_KIND_SKELETON) Skeleton_GetForInstance(this);
        frames = Sprite_GetFrameCount(spriteIndex);
    }
    m_BBoxDirty = 1;
    // Truncation toward zero; a non-finite index counts as past the end.
    float truncated = std::trunc(image_index);
    if (!(truncated < (float)frames)) image_index = 0;
}

void CInstance::ChangeObject(int32_t objectIndex)
{
    AddUnique(g_DeferredObjectChanges, g_DeferredObjectCount, s_DeferredObjectCapacity, this);
    object_index = objectIndex;
    if (!Extra().m_pPreviousObject) ExtraForWrite().m_pPreviousObject = m_pObject;
    m_pObject = Object_FindByIndex(objectIndex);
    if (!m_pObject) return;
    TakeObjectDefaults(m_pObject);
    AddUnique(g_DeferredDepthChanges, g_DeferredDepthCount, s_DeferredDepthCapacity, this);
    Physics_RebuildInstanceBody(this, g_CurrentRoom);
    m_BBoxDirty = 1;
}

void CInstance::RelinkObject()
{
    if (CObjectFW* previous = Extra().m_pPreviousObject) {
        previous->RemoveInstance(this);
        m_pExtra->m_pPreviousObject = nullptr;
    }
    if (m_pObject) m_pObject->AddInstance(this);
    if (!m_Deactivated && g_CurrentRoom) {
        g_CurrentRoom->m_Active.Unlink(this);
        g_CurrentRoom->m_Active.InsertByDepth(this);
    }
}

int32_t CInstance::GetImageNumber() const
{
    if (!Sprite_Exists(sprite_index)) return 0;
    // A skeleton sprite's images are its current animation's frames at the
    // room speed.
    if (Sprite_Get(sprite_index)->m_Kind == SPRITE_KIND_SKELETON) {
        CSkeletonInstance* skeleton = Skeleton_GetForInstance(const_cast<CInstance*>(this));
        const char* animation = skeleton ? skeleton->GetAnimationName(0) : nullptr;
        if (!animation || !animation[0]) return 0;
        return Skeleton_FramesFor(skeleton->GetAnimationDuration(animation));
    }
    return Sprite_GetFrameCount(sprite_index);
}

// ---- copying -----------------------------------------------------------------------------------

void CInstance::CopyFrom(const CInstance* s, bool joinObjectLists)
{
    if (m_pObject) {
        m_pObject->RemoveInstance(this);
    }
    // A copy owns memberships of its own only; an instance without an
    // object has none either.
    while (m_pMemberships) m_pMemberships->m_pObject->RemoveInstance(this);
    m_CarriedOver = 0;
    id = s->id;
    StoreSpriteIndex(this, s->sprite_index);
    if (Extra().m_pSkeleton || s->Extra().m_pSkeleton) Skeleton_CopyInstance(this, s);
    image_index = s->image_index;
    image_speed = s->image_speed;
    image_xscale = s->image_xscale;
    image_yscale = s->image_yscale;
    image_angle = s->image_angle;
    image_alpha = s->image_alpha;
    image_blend = s->image_blend;
    mask_index = s->mask_index;
    depth = s->depth;
    m_Precise = s->m_Precise;
    x = s->x;
    y = s->y;
    xstart = s->xstart;
    ystart = s->ystart;
    xprevious = s->xprevious;
    yprevious = s->yprevious;
    direction = s->direction;
    speed = s->speed;
    friction = s->friction;
    gravity_direction = s->gravity_direction;
    gravity = s->gravity;
    hspeed = s->hspeed;
    vspeed = s->vspeed;
    m_BBoxDirty = s->m_BBoxDirty;
    m_BBoxLeft = s->m_BBoxLeft;
    m_BBoxTop = s->m_BBoxTop;
    m_BBoxRight = s->m_BBoxRight;
    m_BBoxBottom = s->m_BBoxBottom;
    visible = s->visible;
    solid = s->solid;
    persistent = s->persistent;
    object_index = s->object_index;
    m_pObject = s->m_pObject;
    if (joinObjectLists && m_pObject) m_pObject->AddInstance(this);
    if (m_pVariables && s->m_pVariables) m_pVariables->CopyFrom(s->m_pVariables);
    if (Extra().m_pVariableSlots && s->Extra().m_pVariableSlots) {
        SInstanceExtra& to = *m_pExtra;
        const SInstanceExtra& from = *s->m_pExtra;
        int32_t n = to.m_VariableSlotCount < from.m_VariableSlotCount ? to.m_VariableSlotCount : from.m_VariableSlotCount;
        for (int32_t i = 0; i < n; i++) SValue_Assign(&to.m_pVariableSlots[i], &from.m_pVariableSlots[i]);
    }
    m_Deleted = s->m_Deleted;
    if (m_Deleted) g_DeletedPending = true;
    m_Deactivated = s->m_Deactivated;
    path_index = s->path_index;
    g_MotionWritten = true;
    // The alarms, path and time line state and creation code of the source;
    // this instance's own physics body, skeleton (copied above) and object
    // before a change stay its own.
    if (s->m_pExtra || m_pExtra) {
        const SInstanceExtra& from = s->Extra();
        SInstanceExtra& to = ExtraForWrite();
        std::memcpy(to.alarm, from.alarm, sizeof to.alarm);
        to.path_position = from.path_position;
        to.path_positionprevious = from.path_positionprevious;
        to.path_speed = from.path_speed;
        to.path_scale = from.path_scale;
        to.path_orientation = from.path_orientation;
        to.path_endaction = from.path_endaction;
        to.m_PathXStart = from.m_PathXStart;
        to.m_PathYStart = from.m_PathYStart;
        to.timeline_index = from.timeline_index;
        to.m_TimelinePrevious = from.m_TimelinePrevious;
        to.timeline_position = from.timeline_position;
        to.timeline_speed = from.timeline_speed;
        to.timeline_running = from.timeline_running;
        to.timeline_loop = from.timeline_loop;
        to.m_pCreationCode = from.m_pCreationCode;
    }
    m_WasOutside = s->m_WasOutside;
}

// The saved part of two side records (alarms, path and time line state)
// compared bit for bit, so that a saved NaN or -0 is kept.
static bool SameSavedState(const SInstanceExtra& a, const SInstanceExtra& b)
{
    return std::memcmp(&a, &b, offsetof(SInstanceExtra, timeline_loop) + 1) == 0;
}

void Instance_DeleteAll()
{
    if (!g_InstanceIds || !g_InstanceIds->m_pHashingTable) return;
    // Last bucket first, each from its oldest entry; an instance leaves the
    // table before it goes (its node is inside it).
    for (int32_t b = g_InstanceIds->m_HashMask; b >= 0; --b) {
        while (HashNode<CInstance>* n = g_InstanceIds->m_pHashingTable[b].m_pFirst) {
            CInstance* instance = n->m_pObj;
            g_InstanceIds->UnlinkNode(n);
            if (instance) {
                n->m_pObj = nullptr; // out of the table (the node is inside the instance)
                delete instance;
            }
        }
    }
}

void Instance_ForgetDeferred(CInstance* instance)
{
    RemoveKeepingOrder(g_DeferredDepthChanges, g_DeferredDepthCount, instance);
    RemoveKeepingOrder(g_DeferredObjectChanges, g_DeferredObjectCount, instance);
}

void Instance_FreeDeferred()
{
    MemoryManager_Free(g_DeferredDepthChanges);
    MemoryManager_Free(g_DeferredObjectChanges);
    g_DeferredDepthChanges = g_DeferredObjectChanges = nullptr;
    g_DeferredDepthCount = g_DeferredObjectCount = 0;
    s_DeferredDepthCapacity = s_DeferredObjectCapacity = 0;
}

// ---- the game-save record ----------------------------------------------------------------------

bool CInstance::SaveToBuffer(IBuffer* buffer)
{
    if (!buffer) return false;
    if (m_BBoxDirty) Instance_ComputeBoundingBox(this);
    CSaveWriter w(buffer);
    w.S32(id);
    w.Flag(m_Deactivated);
    w.S32(object_index);
    w.S32(sprite_index);
    for (float v : {image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha}) w.F32(v);
    w.U32(image_blend);
    w.S32(mask_index);
    w.F32(depth);
    w.Flag(m_Precise);
    for (float v : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction, gravity,
                    hspeed, vspeed})
        w.F32(v);
    for (int32_t v : {m_BBoxLeft, m_BBoxRight, m_BBoxTop, m_BBoxBottom}) w.S32(v);
    w.Flag(visible);
    w.Flag(solid);
    w.Flag(persistent);
    const SInstanceExtra& e = Extra();
    for (int32_t a : e.alarm) w.S32(a);
    w.Flag(m_Deleted);
    w.S32(path_index);
    for (float v : {e.path_position, e.path_positionprevious, e.path_speed, e.path_scale, e.path_orientation}) w.F32(v);
    w.S32(e.path_endaction);
    w.F32(e.m_PathXStart);
    w.F32(e.m_PathYStart);
    w.S32(e.timeline_index);
    w.F32(e.m_TimelinePrevious);
    w.F32(e.timeline_position);
    w.F32(e.timeline_speed);
    w.Flag(e.timeline_running);
    w.Flag(e.timeline_loop);
    w.Flag(m_WasOutside);
    if (!w.Ok()) return false;
    if (m_pVariables) return m_pVariables->Save(w.Values());
    w.S32(e.m_VariableSlotCount);
    for (int32_t i = 0; w.Ok() && i < e.m_VariableSlotCount; i++)
        if (!SValue_WriteToStream(&e.m_pVariableSlots[i], w.Values())) w.Fail();
    return w.Ok();
}

bool CInstance::LoadFromBuffer(IBuffer* buffer, bool joinObjectLists)
{
    if (!buffer) return false;
    CSaveReader r(buffer);
    int32_t savedId = r.S32();
    bool deactivated = r.Flag();
    int32_t objectIndex = r.S32();
    // An instance is of an object of the game and has an id a script can
    // name, as instance_create would make it.
    if (!r.Ok() || savedId < 0 || !Object_FindByIndex(objectIndex)) return false;
    id = savedId;
    m_Deactivated = deactivated ? 1 : 0;
    // The object's defaults first; the saved values overwrite them.
    SetObject(objectIndex, joinObjectLists && !deactivated);
    StoreSpriteIndex(this, r.S32());
    for (float* v : {&image_index, &image_speed, &image_xscale, &image_yscale, &image_angle, &image_alpha}) *v = r.F32();
    image_blend = r.U32();
    mask_index = r.S32();
    depth = r.F32();
    m_Precise = r.Flag() ? 1 : 0;
    for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                     &gravity_direction, &gravity, &hspeed, &vspeed})
        *v = r.F32();
    for (int32_t* v : {&m_BBoxLeft, &m_BBoxRight, &m_BBoxTop, &m_BBoxBottom}) *v = r.S32();
    m_BBoxDirty = 0;
    visible = r.Flag() ? 1 : 0;
    solid = r.Flag() ? 1 : 0;
    persistent = r.Flag() ? 1 : 0;
    // The saved alarms, path and time line state go to a side record only
    // when they differ from what an instance without one reads.
    SInstanceExtra e = Extra();
    for (int32_t& a : e.alarm) a = r.S32();
    m_Deleted = r.Flag() ? 1 : 0;
    if (m_Deleted) g_DeletedPending = true; // swept like any instance marked deleted
    path_index = r.S32();
    // The path being followed is used without a check: none or a path of
    // the game.
    if (path_index != -1 && !Path_Exists(path_index)) return false;
    g_MotionWritten = true;
    for (float* v : {&e.path_position, &e.path_positionprevious, &e.path_speed, &e.path_scale, &e.path_orientation})
        *v = r.F32();
    e.path_endaction = r.S32();
    e.m_PathXStart = r.F32();
    e.m_PathYStart = r.F32();
    e.timeline_index = r.S32();
    e.m_TimelinePrevious = r.F32();
    e.timeline_position = r.F32();
    e.timeline_speed = r.F32();
    e.timeline_running = r.Flag() ? 1 : 0;
    e.timeline_loop = r.Flag() ? 1 : 0;
    m_WasOutside = r.Flag() ? 1 : 0;
    if (!r.Ok()) return false;
    if (m_pExtra || !SameSavedState(e, g_InstanceExtraDefaults)) {
        SInstanceExtra& to = ExtraForWrite();
        e.m_pPhysicsBody = to.m_pPhysicsBody;
        e.m_pSkeleton = to.m_pSkeleton;
        e.m_pCreationCode = to.m_pCreationCode;
        e.m_pPreviousObject = to.m_pPreviousObject;
        e.m_pVariableSlots = to.m_pVariableSlots;
        e.m_VariableSlotCount = to.m_VariableSlotCount;
        e.m_MouseOver = to.m_MouseOver;
        to = e;
    }
    if (m_pVariables) return m_pVariables->Load(r.Values());
    int32_t count = r.Count(4);
    if (!r.Ok()) return false;
    const int32_t slots = Extra().m_VariableSlotCount;
    if (count != slots)
        g_DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!");
    // Values past this instance's slots are read and dropped; slots past
    // the saved values keep what they hold.
    for (int32_t i = 0; i < count; i++) {
        if (i < slots) {
            if (!SValue_ReadFromStream(&m_pExtra->m_pVariableSlots[i], r.Values())) return false;
            continue;
        }
        SValue dropped = SValue_Real(0);
        bool ok = SValue_ReadFromStream(&dropped, r.Values());
        SValue_Free(&dropped);
        if (!ok) return false;
    }
    return true;
}

// Here beside the instances' teardown: deleting the table can destroy
// instances it still holds.
void Instance_FreeIds()
{
    if (!g_InstanceIds) return;
    // Instances that outlive the table leave it (their nodes are theirs).
    for (int32_t b = 0; g_InstanceIds->m_pHashingTable && b <= g_InstanceIds->m_HashMask; b++) {
        while (HashNode<CInstance>* n = g_InstanceIds->m_pHashingTable[b].m_pFirst) {
            g_InstanceIds->UnlinkNode(n);
            n->m_pObj = nullptr; // the node is the instance's own: it is out of the table
        }
    }
    delete g_InstanceIds;
    g_InstanceIds = nullptr;
    // The game's end: the slab the pool kept for the next instance goes too.
    InstancePool_Trim();
}
