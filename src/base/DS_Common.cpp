#include "base/DS_Common.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/DS_Tables.h"

double g_DSEpsilon = DS_START_EPSILON;

void DS_StoreEpsilon(double x) { g_DSEpsilon = std::fabs(x); }

int DS_CompareValuesMixed(const SValue* a, const SValue* b)
{
    uint32_t ka = a->kind, kb = b->kind;
    if (ka == VALUE_REAL && kb == VALUE_REAL) return DS_CompareValues(a, b);
    if (ka == VALUE_STRING && kb == VALUE_STRING) {
        if (!a->str || !b->str) return 1;
        int c = std::strcmp(a->str, b->str); // strcmp compares as unsigned char
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ka == VALUE_REAL) return -1;
    if (ka == VALUE_PTR && kb == VALUE_PTR) return a->ptr == b->ptr ? 0 : 1;
    return 1;
}

SValue* DS_ResizeSlots(SValue* slots, int64_t count)
{
    constexpr int64_t kMaxSlots = (INT32_MAX - 64) / (int64_t)sizeof(SValue);
    if (count < 0 || count > kMaxSlots) Memory_OnOutOfMemory();
    if (count == 0) return slots;
    return (SValue*)MemoryManager_Realloc(slots, (size_t)count * sizeof(SValue));
}

SMapEntry::~SMapEntry()
{
    SValue_Free(&m_Key);
    SValue_Free(&m_Value);
}

// ---- nested structures ------------------------------------------------------

namespace {

struct SPendingDestroy {
    bool isMap;
    void* structure;
};

// The structures whose clear is running, innermost last. Only the main thread
// touches containers, so plain globals do.
std::vector<const void*> s_ActiveClears;
std::vector<SPendingDestroy> s_PendingDestroys;
bool s_Draining = false;

bool IsClearing(const void* p)
{
    for (const void* q : s_ActiveClears)
        if (q == p) return true;
    return false;
}

} // namespace

void DS_NestedClearBegin(const void* self) { s_ActiveClears.push_back(self); }

void DS_NestedClearEnd(const void* self)
{
    if (s_ActiveClears.size() == 1 && !s_Draining) {
        // The outermost clear destroys what it (and everything destroyed on
        // its behalf) queued. Each destruction runs a clear of its own, which
        // only queues; this loop picks those up too. `self` stays marked as
        // clearing meanwhile, so a cycle leading back to it leaves it alone.
        s_Draining = true;
        while (!s_PendingDestroys.empty()) {
            SPendingDestroy d = s_PendingDestroys.back();
            s_PendingDestroys.pop_back();
            if (d.isMap) delete (CDS_Map*)d.structure;
            else delete (CDS_List*)d.structure;
        }
        s_Draining = false;
    }
    // Clears end in the reverse order of their beginnings.
    if (!s_ActiveClears.empty() && s_ActiveClears.back() == self) s_ActiveClears.pop_back();
}

void DS_DestroyNested(const SValue* slot)
{
    uint32_t kind = slot->kind;
    if (!DS_IsNestedMark(kind)) return;
    int32_t index = Real_ToInt32(slot->val);
    if (kind & VALUE_FLAG_DSMAP) {
        if (index < 0 || index >= g_DSMaps.count) return;
        CDS_Map* map = g_DSMaps.slots[index];
        if (!map || IsClearing(map)) return;
        g_DSMaps.slots[index] = nullptr;
        s_PendingDestroys.push_back({true, map});
    } else {
        if (index < 0 || index >= g_DSLists.count) return;
        CDS_List* list = g_DSLists.slots[index];
        if (!list || IsClearing(list)) return;
        g_DSLists.slots[index] = nullptr;
        s_PendingDestroys.push_back({false, list});
    }
}
