/*
 * Implements the ds_queue slot array: Enqueue appends at m_Tail, Dequeue advances m_Head and
 * compacts, and Head and Tail peek at both ends. The index helpers below resolve the queue through
 * DS_CheckedQueue on every call and turn native pairs into values before enqueueing copies of
 * them.
 */
#include "base/DS_Queue.h"

#include "base/DS_Common.h"
#include "base/MemoryManager.h"
#include "base/DS_Tables.h"

CDS_Queue::CDS_Queue() : m_Tail(0), m_Head(0), m_Capacity(0), m_pValues(nullptr) {}

CDS_Queue::~CDS_Queue()
{
    // Clear releases the slots but keeps the array, so the destructor frees it afterwards.
    Clear();
    MemoryManager_Free(m_pValues);
    m_pValues = nullptr;
    m_Capacity = 0;
}

void CDS_Queue::Enqueue(const SValue* value)
{
    // Growth goes by m_Tail, not by size: dequeued slots before m_Head still take room until
    // compaction runs.
    if (m_Tail >= m_Capacity) {
        m_pValues = DS_ResizeSlots(m_pValues, (int64_t)m_Tail + 16);
        m_Capacity = m_Tail + 16;
    }
    SValue_Assign(&m_pValues[m_Tail], value);
    ++m_Tail;
}

SValue* CDS_Queue::Dequeue()
{
    if (m_Head == m_Tail) return nullptr;
    SValue* result = &m_pValues[m_Head];
    ++m_Head;
    // Compaction: once more than 16 values were dequeued and they are more
    // than half of the slots in use, the live values move to the front. The
    // returned slot lies at or beyond the new tail, so it survives the move.
    if (m_Head > 16 && m_Head > m_Tail / 2) {
        int32_t live = m_Tail - m_Head;
        for (int32_t i = 0; i < live; ++i) SValue_Assign(&m_pValues[i], &m_pValues[m_Head + i]);
        m_Tail = live;
        m_Head = 0;
    }
    return result;
}

SValue* CDS_Queue::Head() { return m_Head != m_Tail ? &m_pValues[m_Head] : nullptr; }

SValue* CDS_Queue::Tail() { return m_Head != m_Tail ? &m_pValues[m_Tail - 1] : nullptr; }

void CDS_Queue::Clear()
{
    m_Head = 0;
    m_Tail = 0;
    // Loops over the whole capacity, so stale dequeued copies are released as well.
    for (int32_t i = 0; i < m_Capacity; ++i) SValue_Free(&m_pValues[i]);
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // Head and tail positions are copied too, so the stale slots before the head come across with
    // the rest.
    for (int32_t i = source->m_Capacity; i < m_Capacity; ++i) SValue_Free(&m_pValues[i]);
    m_Tail = source->m_Tail;
    m_Head = source->m_Head;
    if (source->m_Capacity > 0)
        m_pValues = DS_ResizeSlots(m_pValues, (int64_t)source->m_Capacity);
    m_Capacity = source->m_Capacity;
    for (int32_t i = 0; i < m_Capacity; ++i) SValue_Assign(&m_pValues[i], &source->m_pValues[i]);
}

// ---- helpers by index -----------------------------------------------------------

int32_t DS_QueueCreate()
{
    return DS_NewQueue();
}

void DS_QueueEnqueuePairs(int32_t queue, int32_t count, const SQueuePair* pairs)
{
    // A negative queue, a count below 1 or null pairs enqueues nothing and reports nothing.
    if (queue < 0 || count < 1 || !pairs) return;
    for (int32_t i = 0; i < count; ++i) {
        CDS_Queue* q = DS_CheckedQueue(queue);
        if (!q) continue; // each pair is one enqueue call, each checked
        SValue v = SValue_Real(pairs[i].real);
        // When text is given the value becomes a string copy, and the real is ignored.
        if (pairs[i].text) SValue_SetString(&v, pairs[i].text);
        q->Enqueue(&v);
        // The queue stored its own copy, so the temporary is released.
        SValue_Free(&v);
    }
}

void DS_QueueDequeue(int32_t queue, SValue* result)
{
    if (queue < 0 || !result) return;
    // Once past the sign check, `result` is real 0, so a missing or empty queue yields 0.
    SValue_SetReal(result, 0.0);
    CDS_Queue* q = DS_CheckedQueue(queue);
    if (!q) return;
    SValue* v = q->Dequeue();
    if (v) SValue_Assign(result, v);
}

int32_t DS_QueueSize(int32_t queue)
{
    if (queue < 0) return 0;
    CDS_Queue* q = DS_CheckedQueue(queue);
    return q ? q->Size() : 0;
}

void DS_QueueClear(int32_t queue)
{
    if (queue < 0) return;
    CDS_Queue* q = DS_CheckedQueue(queue);
    if (q) q->Clear();
}
