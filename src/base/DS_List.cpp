#include "base/DS_List.h"

#include <cstring>

#include "base/Common.h"
#include "base/DS_Common.h"
#include "base/MemoryManager.h"

CDS_List::CDS_List() : m_Count(0), m_Capacity(0), m_pValues(nullptr) {}

CDS_List::~CDS_List()
{
    Clear();
    if (m_pValues) {
        // Slots beyond the count hold nothing owned after a clear, but a slot
        // written by Set and then cut off cannot exist; release them anyway.
        for (int32_t i = 0; i < m_Capacity; ++i) SValue_Free(&m_pValues[i]);
        MemoryManager_Free(m_pValues);
    }
    m_pValues = nullptr;
}

void CDS_List::Grow(int64_t newCapacity)
{
    // The memory manager keeps the contents and zeroes the new part, so
    // slots never used read as real 0.
    m_pValues = DS_ResizeSlots(m_pValues, newCapacity);
    m_Capacity = (int32_t)newCapacity;
}

void CDS_List::Add(const SValue* value)
{
    if (m_Count >= m_Capacity) Grow((int64_t)m_Count + (m_Capacity < 128 ? 16 : m_Capacity / 8));
    SValue_Assign(&m_pValues[m_Count], value);
    ++m_Count;
}

void CDS_List::Insert(int32_t index, const SValue* value)
{
    if (index < 0 || index > m_Count) return;
    if (m_Count >= m_Capacity) Grow((int64_t)m_Capacity + 16);
    // A byte move: ownership moves with the values. The slot at m_Count is
    // free (real 0 or undefined, owning nothing) and is overwritten.
    std::memmove(&m_pValues[index + 1], &m_pValues[index], (size_t)(m_Count - index) * sizeof(SValue));
    m_pValues[index] = SValue_Real(0.0);
    SValue_Assign(&m_pValues[index], value);
    ++m_Count;
}

SValue* CDS_List::Set(int32_t index, const SValue* value, SValue* previous)
{
    if (index < 0) return nullptr;
    // Sized in 64 bits: an index near the top of the int32 range is an
    // allocation too large to make, not a count that wraps around.
    int64_t count = index >= m_Count ? (int64_t)index + 1 : m_Count;
    if (count >= m_Capacity) Grow(count + 16);
    m_Count = (int32_t)count;
    SValue* slot = &m_pValues[index];
    // A value taken from this very list (the caller's own slot) is copied
    // before the slot changes.
    if (previous) SValue_Assign(previous, slot);
    SValue_Assign(slot, value);
    return previous;
}

void CDS_List::Replace(int32_t index, const SValue* value)
{
    if (index < 0 || index >= m_Count) return;
    SValue_Assign(&m_pValues[index], value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_Count) return;
    SValue_Free(&m_pValues[index]);
    std::memmove(&m_pValues[index], &m_pValues[index + 1], (size_t)(m_Count - 1 - index) * sizeof(SValue));
    m_pValues[m_Count - 1] = SValue_Real(0.0);
    --m_Count;
}

int32_t CDS_List::FindIndex(const SValue* value) const
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (DS_CompareValues(&m_pValues[i], value) == 0) return i;
    return -1;
}

SValue* CDS_List::GetItem(int32_t index)
{
    if (index < 0 || index >= m_Count) return nullptr;
    return &m_pValues[index];
}

// An insertion sort, on purpose: DS_CompareValues is not a strict weak
// order (integers and undefined values are "greater" than each other and
// themselves, strings against other kinds are greater both ways), and a
// library sort given such a comparator may read outside the range. This
// loop only ever swaps neighbours, so it ends after at most n*(n-1)/2 swaps
// whatever the comparator answers, and gives the order scripts have always
// seen: ascending keeps equal values in order, descending reverses them.
void CDS_List::Sort(bool ascending)
{
    for (int32_t i = 1; i < m_Count; ++i) {
        for (int32_t j = i; j > 0; --j) {
            int c = DS_CompareValues(&m_pValues[j - 1], &m_pValues[j]);
            if ((c > 0) != ascending) break;
            SValue t = m_pValues[j - 1];
            m_pValues[j - 1] = m_pValues[j];
            m_pValues[j] = t;
        }
    }
}

void CDS_List::Shuffle()
{
    for (int64_t step = (int64_t)m_Count * 8; step > 0; --step) {
        int32_t a = Common_RandomInt(m_Count);
        int32_t b = Common_RandomInt(m_Count);
        SValue t = m_pValues[a];
        m_pValues[a] = m_pValues[b];
        m_pValues[b] = t;
    }
}

void CDS_List::Clear()
{
    DS_NestedClearBegin(this);
    for (int32_t i = 0; i < m_Count; ++i) {
        SValue* v = &m_pValues[i];
        DS_DestroyNested(v);
        v->kind &= 0x0000FFFFu;
        SValue_Free(v);
    }
    m_Count = 0;
    DS_NestedClearEnd(this);
}

void CDS_List::Assign(const CDS_List* source)
{
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    for (int32_t i = source->m_Capacity; i < m_Capacity; ++i) SValue_Free(&m_pValues[i]);
    m_Count = source->m_Count;
    if (source->m_Capacity > 0)
        m_pValues = DS_ResizeSlots(m_pValues, (int64_t)source->m_Capacity);
    m_Capacity = source->m_Capacity;
    for (int32_t i = 0; i < m_Capacity; ++i) SValue_Assign(&m_pValues[i], &source->m_pValues[i]);
}
