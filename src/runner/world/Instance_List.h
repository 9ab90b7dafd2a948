// A room's instance lists: the active list kept in depth order (with an
// index of depth runs) and the deactivated list, both linked through the
// instances' own links, and the read-ahead a walk over such a list uses.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "script/Instance_Fwd.h"

// A room's instance list, linked through the instances' next and previous
// links. The active list is kept in ascending sorted depth, a newcomer after
// the instances of equal depth; an index of depth runs (first and last
// instance of each depth) finds the place without walking the list.
struct SInstanceList {
    CInstance* m_pFirst = nullptr;
    CInstance* m_pLast = nullptr;
    int32_t m_Count = 0;

    // Puts the instance before the first instance whose sorted depth is
    // greater than its depth; its sorted depth becomes its depth.
    void InsertByDepth(CInstance* instance);
    // Appends without regard to depth (the deactivated list).
    void Append(CInstance* instance);
    void Unlink(CInstance* instance);
    void Clear();

    // Counts every insertion and removal.
    uint64_t m_Version = 0;
    // The version at which the motion walk last found no instance of the
    // list with anything to move (none yet: UINT64_MAX); see Run_Motion.
    uint64_t m_StillVersion = UINT64_MAX;
    // The instances in list order as the list stands now (rebuilt here when
    // the list changed since the last call; valid until the next change).
    CInstance* const* InOrder();
    int32_t InOrderCount() const { return (int32_t)m_InOrder.size(); }

private:
    struct DepthLess {
        bool operator()(float a, float b) const;
    };
    struct Run {
        CInstance* first;
        CInstance* last;
        int32_t count;
    };
    // Only the active list is ordered; the deactivated list leaves it empty.
    std::map<float, Run, DepthLess> m_Runs;
    bool m_Ordered = false;
    std::vector<CInstance*> m_InOrder;
    uint64_t m_InOrderVersion = UINT64_MAX;
};

// Reads ahead of a walk over an instance list. A walk of a large room
// touches every record once, and following the links alone makes each visit
// wait for the record before it to arrive from memory; this asks for the
// record a few places ahead while the walk works on the current one. Only
// the cache is touched: while the list stays as it was when the walk began,
// the order array names the instances ahead; once an event changes the list
// the reading ahead stops and the walk goes on along the links as before.
class CInstanceReadAhead {
public:
    // `backwards`: the walk goes from the last instance to the first.
    CInstanceReadAhead(SInstanceList& list, bool backwards)
        : m_pList(&list), m_Version(list.m_Version), m_pOrder(list.InOrder()), m_Count(list.InOrderCount()),
          m_Backwards(backwards)
    {
    }
    // Called once per instance the walk passes, in the walk's order.
    void Pass()
    {
        if (m_pList->m_Version != m_Version) return;
        const int32_t k = m_Position++ + kDistance;
        if (k >= m_Count) return;
        const char* record = (const char*)m_pOrder[m_Backwards ? m_Count - 1 - k : k];
        __builtin_prefetch(record);
        __builtin_prefetch(record + 64);
    }

private:
    static constexpr int32_t kDistance = 12;
    SInstanceList* m_pList;
    uint64_t m_Version;
    CInstance* const* m_pOrder;
    int32_t m_Count;
    int32_t m_Position = 0;
    bool m_Backwards;
};
