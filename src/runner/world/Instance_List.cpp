// A room's instance lists (see Instance_List.h).
#include "runner/world/Instance_List.h"

#include <cmath>

#include "runner/world/Instance_Class.h"

// ---- the depth-ordered list ------------------------------------------------------------------

bool SInstanceList::DepthLess::operator()(float a, float b) const
{
    // NaN depths sort after every number, all in one run.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Splices the instance in front of `before`. A null `before` means the end of the list, so the old
// last instance becomes its previous. Raising count and version makes InOrder rebuild, and any
// read-ahead begun earlier stops reading ahead.
static void LinkBefore(SInstanceList* list, CInstance* instance, CInstance* before)
{
    if (instance->m_Deleted) g_DeletedPending = true;
    instance->m_pNext = before;
    instance->m_pPrev = before ? before->m_pPrev : list->m_pLast;
    if (instance->m_pPrev) instance->m_pPrev->m_pNext = instance;
    else list->m_pFirst = instance;
    if (before) before->m_pPrev = instance;
    else list->m_pLast = instance;
    list->m_Count++;
    list->m_Version++;
}

void SInstanceList::InsertByDepth(CInstance* instance)
{
    m_Ordered = true;
    const float d = instance->depth;
    instance->m_SortedDepth = d;
    // DepthLess treats two NaN depths as equivalent, since neither is less than the other, so all
    // NaN instances share one run.
    auto run = m_Runs.find(d);
    if (run != m_Runs.end()) {
        // After the instances of equal depth.
        LinkBefore(this, instance, run->second.last->m_pNext);
        run->second.last = instance;
        run->second.count++;
        return;
    }
    // For runs at depths 1 and 5, inserting depth 3 links before run 5's first instance and opens
    // a new run at 3.
    auto after = m_Runs.upper_bound(d);
    LinkBefore(this, instance, after == m_Runs.end() ? nullptr : after->second.first);
    m_Runs.emplace(d, Run{instance, instance, 1});
}

void SInstanceList::Append(CInstance* instance)
{
    instance->m_SortedDepth = instance->depth;
    // Only InsertByDepth sets m_Ordered, so once a list has been depth-inserted, Append also keeps
    // depth order.
    if (m_Ordered) {
        InsertByDepth(instance);
        return;
    }
    LinkBefore(this, instance, nullptr);
}

void SInstanceList::Unlink(CInstance* instance)
{
    if (m_Ordered) {
        // The run is looked up by m_SortedDepth, the depth at insertion, because `depth` may have
        // changed since then.
        auto run = m_Runs.find(instance->m_SortedDepth);
        if (run != m_Runs.end()) {
            Run& r = run->second;
            if (--r.count == 0) m_Runs.erase(run);
            else {
                // The run's bounds move inward before the links are cut. With more than one
                // member, the neighbour on that side is in the same run.
                if (r.first == instance) r.first = instance->m_pNext;
                if (r.last == instance) r.last = instance->m_pPrev;
            }
        }
    }
    if (instance->m_pPrev) instance->m_pPrev->m_pNext = instance->m_pNext;
    else m_pFirst = instance->m_pNext;
    if (instance->m_pNext) instance->m_pNext->m_pPrev = instance->m_pPrev;
    else m_pLast = instance->m_pPrev;
    instance->m_pNext = instance->m_pPrev = nullptr;
    m_Count--;
    m_Version++;
}

void SInstanceList::Clear()
{
    // Only the list's own ends are reset. The instances keep their links, and m_Ordered is left as
    // it was.
    m_pFirst = m_pLast = nullptr;
    m_Count = 0;
    m_Runs.clear();
    m_Version++;
}

CInstance* const* SInstanceList::InOrder()
{
    if (m_InOrderVersion != m_Version) {
        m_InOrder.clear();
        for (CInstance* i = m_pFirst; i; i = i->m_pNext) m_InOrder.push_back(i);
        m_InOrderVersion = m_Version;
    }
    return m_InOrder.data();
}
