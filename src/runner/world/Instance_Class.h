// Instances: the live copies of objects in the room in play. Each has a
// position, motion, a sprite with its image state, user variables, a depth
// that orders it among the room's instances, and the flags the frame loop
// and the commands read; twelve alarms, path and timeline state and the
// rest that few instances use live in a side record made on first use.
//
// The instance-id table g_InstanceIds finds an instance of the current room
// by id. Nothing removes an instance at once: destroying marks it deleted
// and the room's sweep takes it out of the table and its list and frees it.
//
// This is the record the rest of the world reads; the methods that tie an
// instance to its object's lists, its room, physics body and skeleton
// (construction, teardown, object and sprite changes, copying, the game
// save) are defined in Instance_Life.cpp, above those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "base/Hash.h"
#include "script/Instance_Fwd.h"
#include "script/VariableList.h"
#include "base/Value.h"

class CObjectFW;
class CCode;
class IBuffer;

struct SObjectInstanceList;

// One node of an object's instance list.
struct SObjectInstanceNode {
    SObjectInstanceNode* m_pNext;
    SObjectInstanceNode* m_pPrev;
    CInstance* m_pInstance;
    SObjectInstanceList* m_pList;      // the list the node is linked in
    SObjectInstanceNode* m_pGroupNext; // the next node of the same membership
};

struct SObjectInstanceList {
    SObjectInstanceNode* m_pFirst;
    SObjectInstanceNode* m_pLast;
    int32_t m_Count;
};

// The nodes one CObjectFW::AddInstance made for an instance: its node in the
// object's own list and one in the with-descendants list of the object and
// of every ancestor. The instance keeps these, so leaving the lists needs no
// search, and a parent changed in between cannot leave a node behind.
struct SObjectMembership {
    CObjectFW* m_pObject;
    SObjectInstanceNode* m_pNodes;
    SObjectMembership* m_pNext;
};

// The inline variables an instance holds inside its record when its
// object's instances use that many or fewer; others get a list of their own.
constexpr int32_t INSTANCE_INLINE_VARIABLES = 4;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// What few instances use: alarms, a path being followed, a time line, a
// physics body, a skeleton, the room's creation code, the object before an
// instance_change. An instance has none of it until a write makes it (the
// reads see the defaults below); it goes with the instance.
struct SInstanceExtra {
    int32_t alarm[INSTANCE_ALARM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    float path_position = 0;
    float path_positionprevious = 0;
    float path_speed = 0;
    float path_scale = 1;
    float path_orientation = 0;
    int32_t path_endaction = 0;
    float m_PathXStart = 0, m_PathYStart = 0;
    int32_t timeline_index = -1;
    float m_TimelinePrevious = 0;
    float timeline_position = 0;
    float timeline_speed = 1;
    uint8_t timeline_running = 0;
    uint8_t timeline_loop = 0;
    void* m_pPhysicsBody = nullptr;
    void* m_pSkeleton = nullptr;
    CCode* m_pCreationCode = nullptr;
    CObjectFW* m_pPreviousObject = nullptr;
    // The instance variable slots a compiled game gives every instance
    // (Instance_VariableSlotCount); such an instance has a side record
    // from its construction.
    SValue* m_pVariableSlots = nullptr;
    int32_t m_VariableSlotCount = 0;
    // Whether the mouse is over the instance: bit 0 over, bit 1 not over,
    // bits 2 and 3 the same two set in the pass where the state changed.
    uint8_t m_MouseOver = 2;
};
// The mouse-over states of the pass where the mouse came over the instance
// (bits 0 and 2) and where it left it (bits 1 and 3).
constexpr uint8_t MOUSE_OVER_ENTERED = 5;
constexpr uint8_t MOUSE_OVER_LEFT = 10;
// What an instance without a side record reads.
extern const SInstanceExtra g_InstanceExtraDefaults;

// Instance records live in a pool of 448-byte slots that start cache lines
// (see INSTANCE_POOL_SLAB_SLOTS): a record's lines are whole lines, so that the
// fields the frame's walks read (the first 64 and 128 bytes, below) fill as
// few lines as they can, and the slots of a fresh slab are handed out in
// address order, so that a room's walks go through memory the way they made
// it. One slot holds the record, its variables (for an object whose
// instances use few), its first membership of the object lists and its node
// in the id table, so that an instance is one slot of seven lines.
class CInstance {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // A new instance with the defaults; its object is set by SetObject with
    // joinObjectLists.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool joinObjectLists);
    // Teardown: leaves its object's lists, releases its variables. Whoever
    // removes an instance takes it out of its room list and g_InstanceIds
    // first.
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    void SetObject(int32_t objectIndex, bool joinObjectLists);
    void ChangeObject(int32_t objectIndex);
    void RelinkObject();
    void SetSprite(int32_t spriteIndex);
    void SetMaskIndex(int32_t spriteIndex);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetImageAngle(float value);
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);
    int32_t GetImageNumber() const;
    // Makes this instance a copy of the source, id included.
    void CopyFrom(const CInstance* source, bool joinObjectLists);
    // The instance record of the game save and its reader (the reader runs on
    // an instance constructed as (0, 0, 0, 0, false)); false when the buffer
    // refused a value or the record is cut short.
    bool SaveToBuffer(IBuffer* buffer);
    bool LoadFromBuffer(IBuffer* buffer, bool joinObjectLists);

    // The side record: read through Extra() (the defaults while there is
    // none), written through ExtraForWrite() (made on first use).
    const SInstanceExtra& Extra() const { return m_pExtra ? *m_pExtra : g_InstanceExtraDefaults; }
    SInstanceExtra& ExtraForWrite() { return m_pExtra ? *m_pExtra : MakeExtra(); }
    bool HasExtra() const { return m_pExtra != nullptr; }

    // The fields are ordered by the walks of a frame that read them, so that
    // each walk touches as few cache lines of a record as it can; a frame
    // over a large room waits for every line it reaches.
    //
    // First line: what the walks along the room's active list read. The
    // step's first walk (previous position, animation, the side record for
    // the path and time line), the motion walk (speeds, friction, gravity,
    // path) and the draw walk's sprite and position.
    CInstance* m_pNext = nullptr; // links in the room's active or deactivated list
    SInstanceExtra* m_pExtra = nullptr;
    float x = 0, y = 0;
    float xprevious = 0, yprevious = 0;
    float image_index = 0;
    float image_speed = 1;
    int32_t sprite_index = -1;
    int32_t path_index = -1;
    float hspeed = 0, vspeed = 0;
    float friction = 0;
    float gravity = 0;
    // (64 bytes) Second line: what the walks along an object's instance
    // list read (the event passes: the step, alarms, keys, collisions and
    // the rest): the node of the object's own list, the pass stamp, the
    // object and the flags that skip an instance, and where its variables
    // are; the draw walk's flags.
    SObjectInstanceNode m_OwnNodeRoom{};
    uint64_t m_EventStamp = 0;
    CVariableList* m_pVariables = nullptr;
    int32_t object_index = 0;
    uint8_t m_Deleted = 0;
    uint8_t m_Deactivated = 0;
    uint8_t visible = 0;
    uint8_t solid = 0;
    // (128 bytes) Third and fourth lines: the variable list (m_pVariables
    // points here when the object's instances use at most
    // INSTANCE_INLINE_VARIABLES variables); its count, slots and first four
    // values fill its first 104 bytes, from the start of a line.
    alignas(8) unsigned char m_VariableRoom[CVariableList::BytesFor(INSTANCE_INLINE_VARIABLES)];
    // The rest: what the draw and depth walks read besides (list link back,
    // object, depth, images), collisions (box, mask), then what few paths
    // read.
    CInstance* m_pPrev = nullptr;
    CObjectFW* m_pObject = nullptr;
    float depth = 0;
    float m_SortedDepth = 0;
    int32_t mask_index = -1;
    int32_t id = 0;
    uint8_t m_BBoxDirty = 1;
    uint8_t persistent = 0;
    uint8_t m_DestroyBegun = 0;
    uint8_t m_CarriedOver = 0;
    uint8_t m_WasOutside = 0;
    uint8_t m_Created = 0;
    uint8_t m_Precise = 0;
    uint8_t m_SpriteCounted = 0; // counted in g_InstancesWithSprite
    float image_xscale = 1, image_yscale = 1;
    float image_angle = 0;
    float image_alpha = 1;
    uint32_t image_blend = 0xFFFFFF;
    int32_t m_BBoxLeft = 0, m_BBoxTop = 0, m_BBoxRight = 0, m_BBoxBottom = 0;
    float direction = 0;
    float speed = 0;
    float gravity_direction = 270;
    float xstart = 0, ystart = 0;
    // The object-list nodes this instance holds, one membership per
    // CObjectFW::AddInstance, so that leaving the lists costs the length of
    // the parent chain rather than a walk of every list.
    SObjectMembership* m_pMemberships = nullptr;

    // Room inside the record, used instead of separate blocks: the first
    // membership of the object lists with its with-descendants node (the
    // node of the object's own list is on the second line), and the node in
    // g_InstanceIds (its value is null while the instance is not in the
    // table), so that removal by instance needs no walk of the bucket.
    SObjectMembership m_MembershipRoom{};
    SObjectInstanceNode m_RecursiveNodeRoom{};
    HashNode<CInstance> m_IdNodeRoom{};

    // The membership and nodes inside the record are in use.
    bool MembershipRoomInUse() const { return m_MembershipRoom.m_pObject != nullptr; }
    // The instance is in g_InstanceIds (through m_IdNodeRoom).
    bool InIdTable() const { return m_IdNodeRoom.m_pObj != nullptr; }
    // The mouse-over state (see SInstanceExtra::m_MouseOver); a write of
    // the state an instance without a side record reads makes none.
    uint8_t MouseOver() const { return Extra().m_MouseOver; }
    void SetMouseOver(uint8_t state)
    {
        if (m_pExtra || state != g_InstanceExtraDefaults.m_MouseOver) ExtraForWrite().m_MouseOver = state;
    }

private:
    SInstanceExtra& MakeExtra();
    void TakeObjectDefaults(const CObjectFW* object);
};
static_assert(offsetof(CInstance, friction) == 56 && offsetof(CInstance, m_OwnNodeRoom) == 64 &&
                  offsetof(CInstance, solid) == 127 && offsetof(CInstance, m_VariableRoom) == 128,
              "the fields the walks read fill the first two lines, the variables start the third");
// The bytes of a slot: the whole record (the pool keeps nothing in it).
constexpr std::size_t INSTANCE_SLOT_BYTES = 448;
static_assert(sizeof(CInstance) <= INSTANCE_SLOT_BYTES, "an instance with a few variables fits one slot");

// The pool of instance records: slabs of INSTANCE_POOL_SLAB_BYTES (64 KB)
// cut in address order from reserved memory, each at an address that is a
// multiple of its size, so that a slot's
// slab is its address with the low bits cleared. A slab's first cache line
// holds its bookkeeping, its slots of INSTANCE_SLOT_BYTES follow (146 of
// them, 128 bytes unused at the end). A slot freed goes back to its slab's
// free list and is handed out again before a slab's untouched slots; a slab
// whose last slot is freed gives its pages back, except one kept for the
// next instance (so that a room that makes and destroys one instance a step
// does not take and give a slab each time), which Instance_FreeIds gives
// back at the game's end. Under AddressSanitizer a free slot is poisoned,
// so a read or write of a destroyed instance is reported.
constexpr std::size_t INSTANCE_POOL_SLAB_BYTES = 64 * 1024;
constexpr std::size_t INSTANCE_POOL_SLAB_HEAD = 64;
constexpr int32_t INSTANCE_POOL_SLAB_SLOTS =
    (int32_t)((INSTANCE_POOL_SLAB_BYTES - INSTANCE_POOL_SLAB_HEAD) / INSTANCE_SLOT_BYTES);
// Slots in use and the pool's slabs (for the benchmarks and the tests).
int32_t InstancePool_SlotsInUse();
int32_t InstancePool_SlabCount();
// Gives back the slab kept for the next instance when no slot is in use.
void InstancePool_Trim();

// The instance-id table: the instances of the current room (active and
// deactivated), 512 buckets keyed by id & 511.
extern Hash<CInstance>* g_InstanceIds;
// The last instance id handed out.
extern int32_t g_LastInstanceId;
// The number of instance variable slots the compiled game declares (the
// link record's own-variable count); 0 gives every instance a variable list.
int32_t Instance_VariableSlotCount();
// Temporary lists the frame flushes (changed objects, depth changes). The
// frame module owns their processing; instances only add themselves.
extern CInstance** g_DeferredDepthChanges;
extern int32_t g_DeferredDepthCount;
extern CInstance** g_DeferredObjectChanges;
extern int32_t g_DeferredObjectCount;

// Set when an instance is marked deleted (or one already marked joins an
// instance list), so that the end-of-step sweep only walks the active list
// when it has something to remove.
extern bool g_DeletedPending;

// The instances in existence whose sprite_index names a sprite (>= 0), kept
// by every write of sprite_index (each instance counts itself at most once):
// while there are none, instances without a draw event draw nothing, and
// drawing need not walk them.
extern int32_t g_InstancesWithSprite;

// Set by every write that may set an instance moving: its speeds (through
// direction and speed too), friction, gravity, a path started, a record
// copied or read. The motion walk clears it; while it stays clear and the
// active list is as it was when the walk last found nothing to move, no
// instance has anything to move and the walk is skipped.
extern bool g_MotionWritten;

inline void Instance_MarkDeleted(CInstance* instance)
{
    instance->m_Deleted = 1;
    g_DeletedPending = true;
}

void Instance_InitIds();
// Inserts the instance under its id. Ids stay unique: an entry that holds
// another instance under the same id is dropped from the table first (and
// reported), so a lookup can never find a stale instance.
void Instance_IdInsert(CInstance* instance);
// Removes this instance's own entry (not merely the first with its id).
bool Instance_IdRemove(CInstance* instance);
CInstance* Instance_Lookup(int32_t id);
// Game end: deletes every instance of the table and empties it.
void Instance_DeleteAll();
void Instance_FreeIds();
// Takes the instance off the deferred depth-change list, keeping the order
// of the others; and off the deferred object-change list.
void Instance_ForgetDeferred(CInstance* instance);
void Instance_FreeDeferred();
