// The script-visible queue of values (ds_queue): one growable slot array in
// which the live values are slots m_Head..m_Tail-1, oldest first. Dequeued
// values stay in their slots as stale copies; once the head has moved far
// enough the live values are moved back to the front (compaction).
#pragma once

#include <cstdint>

#include "base/Value.h"

class CDS_Queue {
public:
    int32_t m_Tail;      // slot the next enqueue writes
    int32_t m_Head;      // next value to dequeue
    int32_t m_Capacity;  // slots allocated
    SValue* m_pValues;

    CDS_Queue();
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const SValue* value);
    // The dequeued value, valid until the queue next changes; null when empty.
    SValue* Dequeue();
    SValue* Head();
    SValue* Tail();
    bool Empty() const { return m_Head == m_Tail; }
    int32_t Size() const { return m_Tail - m_Head; }
    // Releases every slot; head and tail 0; the array stays.
    void Clear();
    void Assign(const CDS_Queue* source);

    // Text form (tag 201).
    void WriteToString(SValue* result) const;
    bool ReadFromString(const char* text, bool legacy);
};

// Queue helpers by index for the online services. Each does what the
// matching ds_queue built-in does, with its index check (rounded to the
// nearest integer) and its "Data structure with index does not exist." report.
int32_t DS_QueueCreate();
// One pair: a string when `text` is given (a copy is enqueued), else the real.
struct SQueuePair {
    double real;
    const char* text;
};
void DS_QueueEnqueuePairs(int32_t queue, int32_t count, const SQueuePair* pairs);
void DS_QueueDequeue(int32_t queue, SValue* result);
int32_t DS_QueueSize(int32_t queue);
void DS_QueueClear(int32_t queue);
