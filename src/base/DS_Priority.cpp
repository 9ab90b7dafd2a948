/*
 * Keeps a priority queue as two parallel slot arrays, values and priorities, which Add grows 16
 * slots at a time. Every lookup is a linear scan: FindValueIndex matches values with
 * DS_CompareValues, and BestIndex picks the lowest or highest priority. DeleteMin and DeleteMax
 * remove through DeleteAt, which moves the last entry into the hole, while DeleteValue copies it
 * there. Clear and Assign walk whole capacities, not just m_Count, so stale slots are released or
 * copied as well.
 */
#include "base/DS_Priority.h"

#include "base/DS_Common.h"
#include "base/MemoryManager.h"

CDS_Priority::CDS_Priority()
    : m_Count(0), m_ValueCapacity(0), m_pValues(nullptr), m_PriorityCapacity(0), m_pPriorities(nullptr)
{
}

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const SValue* value, const SValue* priority)
{
    // Growth starts when either array is full; for example, count 16 with both capacities 16 grows
    // both to 32.
    if (m_Count >= m_ValueCapacity || m_Count >= m_PriorityCapacity) {
        // Both arrays grow together (after a copy their capacities are the
        // source's, which are equal too, but both are checked all the same).
        int64_t grown = (int64_t)m_Count + 16;
        // An array only grows here; one already larger than `grown` (after Assign) is left as it
        // is.
        if (grown > m_ValueCapacity) {
            m_pValues = DS_ResizeSlots(m_pValues, grown);
            m_ValueCapacity = (int32_t)grown;
        }
        if (grown > m_PriorityCapacity) {
            m_pPriorities = DS_ResizeSlots(m_pPriorities, grown);
            m_PriorityCapacity = (int32_t)grown;
        }
    }
    // The target slot may still hold a stale copy left there by DeleteValue.
    SValue_Assign(&m_pValues[m_Count], value);
    SValue_Assign(&m_pPriorities[m_Count], priority);
    ++m_Count;
}

int32_t CDS_Priority::FindValueIndex(const SValue* value) const
{
    // The first match in slot order wins, so with a value stored twice, ChangePriority,
    // FindPriority and DeleteValue only ever touch the lower-index copy.
    for (int32_t i = 0; i < m_Count; ++i)
        if (DS_CompareValues(&m_pValues[i], value) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const SValue* value, const SValue* priority)
{
    int32_t i = FindValueIndex(value);
    // A value that is not queued changes nothing; no entry is added.
    if (i >= 0) SValue_Assign(&m_pPriorities[i], priority);
}

SValue* CDS_Priority::FindPriority(const SValue* value)
{
    int32_t i = FindValueIndex(value);
    return i >= 0 ? &m_pPriorities[i] : nullptr;
}

int32_t CDS_Priority::BestIndex(int sign) const
{
    // An empty queue gives -1, which FindMin, FindMax and the deletes treat as "nothing".
    if (m_Count <= 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_Count; ++i) {
        int c = DS_CompareValues(&m_pPriorities[i], &m_pPriorities[best]);
        // Only a strictly better priority replaces `best`, so ties keep the earlier index: with
        // priorities [3, 1, 1] the minimum is index 1.
        if (sign < 0 ? c < 0 : c > 0) best = i;
    }
    return best;
}

SValue* CDS_Priority::FindMin()
{
    int32_t i = BestIndex(-1);
    return i >= 0 ? &m_pValues[i] : nullptr;
}

SValue* CDS_Priority::FindMax()
{
    int32_t i = BestIndex(1);
    return i >= 0 ? &m_pValues[i] : nullptr;
}

void CDS_Priority::DeleteAt(int32_t index, SValue* result)
{
    // The copy is taken before the slot is freed.
    if (result) SValue_Assign(result, &m_pValues[index]);
    SValue_Free(&m_pValues[index]);
    SValue_Free(&m_pPriorities[index]);
    int32_t last = m_Count - 1;
    // Deleting the last slot moves nothing; with 3 entries, deleting index 0 moves slot 2 into
    // slot 0.
    if (index != last) {
        // A plain move: the last entry's ownership moves into the hole.
        m_pValues[index] = m_pValues[last];
        m_pPriorities[index] = m_pPriorities[last];
    }
    // The vacated slots keep the moved bytes but own nothing any more.
    m_pValues[last].kind = VALUE_REAL;
    m_pPriorities[last].kind = VALUE_REAL;
    --m_Count;
}

void CDS_Priority::DeleteMin(SValue* result)
{
    // Setting `result` to real 0 first means an empty queue returns 0.
    SValue_SetReal(result, 0.0);
    int32_t i = BestIndex(-1);
    if (i >= 0) DeleteAt(i, result);
}

void CDS_Priority::DeleteMax(SValue* result)
{
    SValue_SetReal(result, 0.0);
    int32_t i = BestIndex(1);
    if (i >= 0) DeleteAt(i, result);
}

void CDS_Priority::DeleteValue(const SValue* value)
{
    int32_t i = FindValueIndex(value);
    if (i < 0) return;
    SValue_Free(&m_pValues[i]);
    SValue_Free(&m_pPriorities[i]);
    int32_t last = m_Count - 1;
    // A copy this time: the last slots keep their values as stale copies,
    // released when written again or cleared.
    SValue_Assign(&m_pValues[i], &m_pValues[last]);
    SValue_Assign(&m_pPriorities[i], &m_pPriorities[last]);
    // Slot `last` still holds a copy of the entry now at `i`.
    --m_Count;
}

void CDS_Priority::Clear()
{
    if (m_pValues) {
        // Loops to capacity so that stale copies beyond m_Count are released too.
        for (int32_t i = 0; i < m_ValueCapacity; ++i) SValue_Free(&m_pValues[i]);
        MemoryManager_Free(m_pValues);
    }
    if (m_pPriorities) {
        for (int32_t i = 0; i < m_PriorityCapacity; ++i) SValue_Free(&m_pPriorities[i]);
        MemoryManager_Free(m_pPriorities);
    }
    m_pValues = m_pPriorities = nullptr;
    m_Count = m_ValueCapacity = m_PriorityCapacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    // A null source empties this queue; assigning a queue to itself does nothing.
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    m_Count = source->m_Count;
    // Slots past the source's capacity are released before resizing, and then every slot up to
    // capacity is copied, stale ones included, so both queues match slot for slot.
    for (int32_t i = source->m_ValueCapacity; i < m_ValueCapacity; ++i) SValue_Free(&m_pValues[i]);
    if (source->m_ValueCapacity > 0) m_pValues = DS_ResizeSlots(m_pValues, source->m_ValueCapacity);
    m_ValueCapacity = source->m_ValueCapacity;
    for (int32_t i = 0; i < m_ValueCapacity; ++i) SValue_Assign(&m_pValues[i], &source->m_pValues[i]);
    for (int32_t i = source->m_PriorityCapacity; i < m_PriorityCapacity; ++i) SValue_Free(&m_pPriorities[i]);
    if (source->m_PriorityCapacity > 0) m_pPriorities = DS_ResizeSlots(m_pPriorities, source->m_PriorityCapacity);
    m_PriorityCapacity = source->m_PriorityCapacity;
    for (int32_t i = 0; i < m_PriorityCapacity; ++i) SValue_Assign(&m_pPriorities[i], &source->m_pPriorities[i]);
}
