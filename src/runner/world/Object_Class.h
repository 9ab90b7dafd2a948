// Objects: the definitions instances are made from (sprite, mask, depth,
// flags, parent, physics settings and events), the object table g_Objects,
// the OBJT chunk reader, the preparation of the objects' events, the
// inheritance rule by which an object finds an event of its own or of an
// ancestor, the two instance lists of every object, and the per-event
// object lists and collision pairs built at game start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Hash.h"
#include "runner/world/Instance_Class.h"

class CEvent;
class CInstance;
class CObjectFW;

constexpr int32_t OBJECT_EVENT_TYPES = 12;
// The subtypes the per-event object lists cover: 0 to 255 of each type.
constexpr int32_t OBJECT_EVENT_SUBTYPES = 256;
// The largest event subtype an object's data may hold.
constexpr int32_t OBJECT_MAX_EVENT_SUBTYPE = 0xFFFF;
constexpr uint32_t OBJECT_FLAG_SOLID = 1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 4;

struct SObjectEventList {
    int32_t m_Count;
    CEvent** m_pEvents;   // indexed by subtype; entries may be null
};

struct SPhysicsPoint {
    float x, y;
};

class CObjectFW {
public:
    explicit CObjectFW(int32_t index);
    ~CObjectFW();
    CObjectFW(const CObjectFW&) = delete;
    CObjectFW& operator=(const CObjectFW&) = delete;

    void Clear();
    void SetName(const char* name);
    void SetNameOwned(char* name);
    // Reads an OBJT entry at `entry` of the data file; false when a field,
    // list or string lies outside the file.
    bool Load(size_t entry, const uint8_t* file, size_t fileSize);
    // Compiles the object's events (defined with the compilation of events,
    // Event_Class.cpp, which names each by its object).
    bool Compile();
    CEvent* GetEvent(int32_t type, int32_t subtype);
    CEvent* FindEvent(int32_t type, int32_t subtype);
    bool HasEvent(int32_t type, int32_t subtype);
    bool IsDescendantOf(int32_t index);
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    // Adds an event at (type, subtype), growing the type's array; the object
    // owns it. Used by the reader and by objects made at run time.
    void SetEvent(int32_t type, int32_t subtype, CEvent* event);

    uint32_t m_Flags = OBJECT_FLAG_VISIBLE;
    int32_t m_SpriteIndex = -1;
    int32_t m_Depth = 0;
    int32_t m_ParentIndex = -1;
    int32_t m_MaskIndex = -1;
    char* m_pName = nullptr;
    int32_t m_Index = 0;
    uint8_t m_UsesPhysics = 0;
    uint8_t m_Sensor = 0;
    int32_t m_ShapeKind = 0;
    int32_t m_CollisionGroup = 0;
    float m_Density = 0, m_Restitution = 0;
    float m_LinearDamping = 0, m_AngularDamping = 0;
    float m_Friction = 0;
    uint8_t m_Awake = 0, m_Kinematic = 0;
    int32_t m_PointCount = 0;
    SPhysicsPoint* m_pPoints = nullptr;
    CObjectFW* m_pParent = nullptr;
    SObjectEventList m_Events[OBJECT_EVENT_TYPES] = {};
    SObjectInstanceList m_Instances = {};
    SObjectInstanceList m_InstancesRecursive = {};
    // The most variables the newest instance held when another instance of
    // this object was made (-1: none made yet); sizes new instances' lists.
    int32_t m_VariableCount = -1;
};

extern Hash<CObjectFW>* g_Objects;
extern int32_t g_ObjectCount;
// The sprite word of an OBJT entry had its top bit set (shown by the debug
// overlay as "*" behind its runner line).
extern bool g_ObjectSpriteMarker;
// The object being prepared, for compile error names.
extern int32_t g_ObjectPreparing;

// Why the last OBJT or ROOM read failed, for the loader's message.
extern char g_WorldLoadError[512];
void Object_SetLoadError(const char* reason);

void Object_Init();
bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void Object_Free();
int32_t Object_Add();
bool Object_Delete(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_Find(const char* name);
CObjectFW* Object_FindByIndex(int32_t index);
// The event (type, subtype) of an object or, failing that, of its nearest
// ancestor that has it; for a collision event, then also the events for the
// other object's ancestors. holder (when given) receives the index of the
// object that has it. Null when none has it.
CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* holder);
// Sets parent pointers from parent indexes. A parent chain that comes back
// to an object is refused: the link that closes the cycle is dropped with a
// message, and the result is false.
bool Object_LinkParents();
void Object_ClearAllInstanceLists();

// The per-event object lists: for each type 0..11 and subtype 0..255 the
// object indexes that have the event (own or inherited), ascending.
struct SObjectEventIndexList {
    int32_t* m_pIndexes;
    int32_t m_Capacity;
};
extern SObjectEventIndexList g_ObjectEventLists[OBJECT_EVENT_TYPES][OBJECT_EVENT_SUBTYPES];
extern int32_t g_ObjectEventCounts[OBJECT_EVENT_TYPES][OBJECT_EVENT_SUBTYPES];

struct SCollisionPair {
    int32_t m_A, m_B;
    CObjectFW* m_pA;
    CObjectFW* m_pB;
};
extern SCollisionPair* g_CollisionPairs;
extern int32_t g_CollisionPairCount;
extern int32_t g_CollisionPairCapacity;
// Counts the changes to which events the objects have (an event set, an
// object deleted, the per-event lists built again after a parent or an
// event changed): whoever keeps an event it found across running code
// looks it up again when this moved.
extern uint32_t g_ObjectEventEdits;

void ObjectLists_Build();
void ObjectLists_Free();
// Whether any object has the event (type, subtype), own or inherited: false
// means that no instance can have it, so a pass need not walk the instances.
bool Object_AnyHasEvent(int32_t type, int32_t subtype);
