// The script-visible priority queue (ds_priority): two parallel, unsorted
// slot arrays of values and priorities, scanned linearly with
// DS_CompareValues. Among equal priorities the entry with the lowest index
// wins, and removals move the last entry into the hole, so which of several
// equal priorities comes out first depends on the queue's history - a heap
// would answer differently, which is why the arrays stay unsorted.
#pragma once

#include <cstdint>

#include "base/Value.h"

class CDS_Priority {
public:
    int32_t m_Count;
    int32_t m_ValueCapacity;
    SValue* m_pValues;
    int32_t m_PriorityCapacity;
    SValue* m_pPriorities;

    CDS_Priority();
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const SValue* value, const SValue* priority);
    void ChangePriority(const SValue* value, const SValue* priority);
    SValue* FindPriority(const SValue* value);
    SValue* FindMin();
    SValue* FindMax();
    // `result` becomes real 0, then (when not empty) a copy of the value of
    // the lowest (highest) priority, which is removed.
    void DeleteMin(SValue* result);
    void DeleteMax(SValue* result);
    void DeleteValue(const SValue* value);
    bool Empty() const { return m_Count == 0; }
    int32_t Size() const { return m_Count; }
    void Clear();
    void Assign(const CDS_Priority* source);

    // Text form (tag 501): all priorities, then all values.
    void WriteToString(SValue* result) const;
    bool ReadFromString(const char* text, bool legacy);

private:
    int32_t BestIndex(int sign) const; // -1 minimum, 1 maximum; -1 when empty
    int32_t FindValueIndex(const SValue* value) const;
    void DeleteAt(int32_t index, SValue* result);
};
