// The instance record (see Instance_Class.h): the side record, the setters
// that only touch the record, and the instance-id table. The life of an
// instance (construction, its object's lists, copying, the game save) is in
// Instance_Life.cpp.
#include "runner/world/Instance_Class.h"

#include <new>

#include <sys/mman.h>

#include "base/Sanitizer.h"
#if FW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runner/data/GameLink.h"
#include "runner/data/Data_File.h"

Hash<CInstance>* g_InstanceIds = nullptr;
int32_t g_LastInstanceId = 100000;
bool g_DeletedPending = false;
int32_t g_InstancesWithSprite = 0;
bool g_MotionWritten = false;
const SInstanceExtra g_InstanceExtraDefaults{};

int32_t Instance_VariableSlotCount()
{
    return g_DataFile.link && g_DataFile.link->ownVariableCount > 0 ? g_DataFile.link->ownVariableCount : 0;
}

SInstanceExtra& CInstance::MakeExtra()
{
    m_pExtra = new (MemoryManager_AllocNoClear(sizeof(SInstanceExtra))) SInstanceExtra();
    return *m_pExtra;
}

void CInstance::SetMaskIndex(int32_t spriteIndex)
{
    if (mask_index != spriteIndex) m_BBoxDirty = 1;
    mask_index = spriteIndex;
}

void CInstance::SetImageXScale(float value)
{
    if (image_xscale != value) m_BBoxDirty = 1;
    image_xscale = value;
}

void CInstance::SetImageYScale(float value)
{
    if (image_yscale != value) m_BBoxDirty = 1;
    image_yscale = value;
}

void CInstance::SetImageAngle(float value)
{
    if (image_angle != value) m_BBoxDirty = 1;
    image_angle = value;
}

int32_t CInstance::GetAlarm(int32_t index) const
{
    return (index >= 0 && index < INSTANCE_ALARM_COUNT) ? Extra().alarm[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index < 0 || index >= INSTANCE_ALARM_COUNT) return;
    // An alarm left off on an instance without a side record needs none.
    if (m_pExtra || value != -1) ExtraForWrite().alarm[index] = value;
}

static float Clamp01(float v)
{
    if (v < 0) return 0;
    if (v > 1) return 1;
    return v;
}

// A write of the value an instance without a side record reads makes none
// (a move back out of a solid writes the path position of every instance
// it moves).
void CInstance::SetPathPosition(float value)
{
    value = Clamp01(value);
    if (m_pExtra || value != g_InstanceExtraDefaults.path_position) ExtraForWrite().path_position = value;
}
void CInstance::SetPathPositionPrevious(float value)
{
    value = Clamp01(value);
    if (m_pExtra || value != g_InstanceExtraDefaults.path_positionprevious)
        ExtraForWrite().path_positionprevious = value;
}
void CInstance::SetPathSpeed(float value)
{
    if (m_pExtra || value != g_InstanceExtraDefaults.path_speed) ExtraForWrite().path_speed = value;
}

// ---- the pool of records -----------------------------------------------------------------------

namespace {

#if FW_ADDRESS_SANITIZER
void Poison(void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void Unpoison(void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
// The leak check looks for pointers in the heap, the stacks and the globals,
// not in mappings of our own: what a live instance points to (its variables,
// their texts and arrays) would be counted as lost whenever the check runs
// while the instance lives. A region is scanned like the heap from when it
// is mapped.
void ScanForLeaks(const void* p, std::size_t n) { __lsan_register_root_region(p, n); }
#else
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
void ScanForLeaks(const void*, std::size_t) {}
#endif

// One slab's bookkeeping, in its first cache line: the free slots (linked
// through their first bytes), the count in use and how many of its slots
// were ever handed out (the rest, past those, have never held a record). A
// slab with a slot to give is in the pool's list of such slabs.
struct SInstanceSlab {
    void* m_pFree;
    SInstanceSlab* m_pNextOpen;
    SInstanceSlab* m_pPrevOpen;
    int32_t m_Used;
    int32_t m_Carved;
    bool m_Open;

    unsigned char* Slot(int32_t i)
    {
        return reinterpret_cast<unsigned char*>(this) + INSTANCE_POOL_SLAB_HEAD + INSTANCE_SLOT_BYTES * (std::size_t)i;
    }
};
static_assert(sizeof(SInstanceSlab) <= INSTANCE_POOL_SLAB_HEAD, "a slab's bookkeeping fits its first line");

SInstanceSlab* s_OpenSlabs = nullptr; // slabs with a slot to give, the one to take from first
int32_t s_SlotsInUse = 0;
int32_t s_Slabs = 0;
SInstanceSlab* s_KeptEmpty = nullptr; // an empty slab kept for the next instance

// The slab a slot belongs to: slabs start at multiples of their size.
SInstanceSlab* SlabOf(void* slot)
{
    return reinterpret_cast<SInstanceSlab*>(reinterpret_cast<uintptr_t>(slot) & ~(uintptr_t)(INSTANCE_POOL_SLAB_BYTES - 1));
}

void OpenSlab(SInstanceSlab* slab)
{
    slab->m_Open = true;
    slab->m_pPrevOpen = nullptr;
    slab->m_pNextOpen = s_OpenSlabs;
    if (s_OpenSlabs) s_OpenSlabs->m_pPrevOpen = slab;
    s_OpenSlabs = slab;
}

void CloseSlab(SInstanceSlab* slab)
{
    slab->m_Open = false;
    if (slab->m_pPrevOpen) slab->m_pPrevOpen->m_pNextOpen = slab->m_pNextOpen;
    else s_OpenSlabs = slab->m_pNextOpen;
    if (slab->m_pNextOpen) slab->m_pNextOpen->m_pPrevOpen = slab->m_pPrevOpen;
    slab->m_pNextOpen = slab->m_pPrevOpen = nullptr;
}

// Slabs are cut in address order from regions of kRegionBytes reserved at
// a time (pages are only taken when first written), so that a room's slabs
// follow each other in memory as its instances do: with each slab mapped on
// its own the frame over 100,000 instances took about 1.5 times as long. A
// slab given back returns its pages to the system and is cut again before
// new room; the regions stay reserved.
constexpr std::size_t kRegionBytes = 32u << 20;
uintptr_t s_RegionNext = 0;
uintptr_t s_RegionEnd = 0;
SInstanceSlab* s_GivenBack = nullptr; // slabs whose pages went back, linked through m_pNextOpen

SInstanceSlab* NewSlab()
{
    const std::size_t size = INSTANCE_POOL_SLAB_BYTES;
    void* at;
    if (s_GivenBack) {
        at = s_GivenBack;
        s_GivenBack = s_GivenBack->m_pNextOpen;
    } else {
        if (s_RegionNext == s_RegionEnd) {
            void* raw = mmap(nullptr, kRegionBytes + size, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (raw == MAP_FAILED) throw std::bad_alloc();
            ScanForLeaks(raw, kRegionBytes + size);
            s_RegionNext = (reinterpret_cast<uintptr_t>(raw) + size - 1) & ~(uintptr_t)(size - 1);
            s_RegionEnd = s_RegionNext + kRegionBytes;
        }
        at = reinterpret_cast<void*>(s_RegionNext);
        s_RegionNext += size;
    }
    auto* slab = new (at) SInstanceSlab{};
    Poison(slab->Slot(0), size - INSTANCE_POOL_SLAB_HEAD);
    s_Slabs++;
    OpenSlab(slab);
    return slab;
}

void FreeSlab(SInstanceSlab* slab)
{
    if (slab->m_Open) CloseSlab(slab);
    Unpoison(slab->Slot(0), INSTANCE_POOL_SLAB_BYTES - INSTANCE_POOL_SLAB_HEAD);
    madvise(slab, INSTANCE_POOL_SLAB_BYTES, MADV_DONTNEED);
    slab->m_pNextOpen = s_GivenBack;
    s_GivenBack = slab;
    s_Slabs--;
}

} // namespace

void* CInstance::operator new(std::size_t)
{
    SInstanceSlab* slab = s_OpenSlabs ? s_OpenSlabs : NewSlab();
    void* slot;
    if (slab->m_pFree) {
        // A freed slot first: a room that destroys and makes instances keeps
        // its slabs full.
        slot = slab->m_pFree;
        Unpoison(slot, INSTANCE_SLOT_BYTES);
        slab->m_pFree = *static_cast<void**>(slot);
    } else {
        // The next untouched slot: a fresh slab's slots go out in address order.
        slot = slab->Slot(slab->m_Carved++);
        Unpoison(slot, INSTANCE_SLOT_BYTES);
    }
    if (slab == s_KeptEmpty) s_KeptEmpty = nullptr;
    slab->m_Used++;
    if (!slab->m_pFree && slab->m_Carved == INSTANCE_POOL_SLAB_SLOTS) CloseSlab(slab);
    s_SlotsInUse++;
    return slot;
}

void CInstance::operator delete(void* p)
{
    if (!p) return;
    SInstanceSlab* slab = SlabOf(p);
    *static_cast<void**>(p) = slab->m_pFree;
    slab->m_pFree = p;
    Poison(p, INSTANCE_SLOT_BYTES);
    s_SlotsInUse--;
    if (!slab->m_Open) OpenSlab(slab);
    if (--slab->m_Used > 0) return;
    // An empty slab goes back to the system unless none is kept yet.
    if (s_KeptEmpty) {
        FreeSlab(slab);
        return;
    }
    s_KeptEmpty = slab;
}

int32_t InstancePool_SlotsInUse() { return s_SlotsInUse; }
int32_t InstancePool_SlabCount() { return s_Slabs; }

void InstancePool_Trim()
{
    if (!s_KeptEmpty || s_KeptEmpty->m_Used > 0) return;
    SInstanceSlab* slab = s_KeptEmpty;
    s_KeptEmpty = nullptr;
    FreeSlab(slab);
}

// ---- the id table ------------------------------------------------------------------------------

void Instance_InitIds()
{
    if (!g_InstanceIds) g_InstanceIds = new Hash<CInstance>(512);
}

void Instance_IdInsert(CInstance* instance)
{
    Instance_InitIds();
    if (instance->InIdTable()) return;  // in the table already
    // One entry per id: an older entry under the same id that holds another
    // instance would shadow or be shadowed by this one.
    for (HashNode<CInstance>* n = g_InstanceIds->BucketOf(instance->id).m_pFirst; n; n = n->m_pNext) {
        if (n->m_ID != instance->id) continue;
        g_DebugConsole->Output("Instance id %d is in use twice; the older entry leaves the id table\n", instance->id);
        g_InstanceIds->UnlinkNode(n);
        n->m_pObj = nullptr; // that instance is out of the table
        break;
    }
    g_InstanceIds->InsertNode(&instance->m_IdNodeRoom, instance->id, instance);
}

bool Instance_IdRemove(CInstance* instance)
{
    if (!g_InstanceIds || !instance || !instance->InIdTable()) return false;
    g_InstanceIds->UnlinkNode(&instance->m_IdNodeRoom);
    instance->m_IdNodeRoom.m_pObj = nullptr;
    return true;
}

CInstance* Instance_Lookup(int32_t id)
{
    if (id < 0 || !g_InstanceIds) return nullptr;
    return g_InstanceIds->Find(id);
}

