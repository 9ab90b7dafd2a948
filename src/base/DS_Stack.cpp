#include "base/DS_Stack.h"

#include "base/DS_Common.h"
#include "base/MemoryManager.h"

CDS_Stack::CDS_Stack() : m_Count(0), m_Capacity(0), m_pValues(nullptr) {}

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const SValue* value)
{
    if (m_Count >= m_Capacity) {
        // Grows by 16 slots at a time; the new slots are zero bytes (real 0).
        m_pValues = DS_ResizeSlots(m_pValues, (int64_t)m_Count + 16);
        m_Capacity = m_Count + 16;
    }
    SValue_Assign(&m_pValues[m_Count], value);
    ++m_Count;
}

SValue* CDS_Stack::Pop()
{
    if (m_Count <= 0) return nullptr;
    --m_Count;
    return &m_pValues[m_Count];
}

SValue* CDS_Stack::Top() { return m_Count > 0 ? &m_pValues[m_Count - 1] : nullptr; }

void CDS_Stack::Clear()
{
    if (m_pValues) {
        for (int32_t i = 0; i < m_Capacity; ++i) SValue_Free(&m_pValues[i]);
        MemoryManager_Free(m_pValues);
    }
    m_pValues = nullptr;
    m_Count = 0;
    m_Capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // Slots beyond the source's capacity (the array never shrinks) are
    // released so that nothing stays owned outside the capacity.
    for (int32_t i = source->m_Capacity; i < m_Capacity; ++i) SValue_Free(&m_pValues[i]);
    m_Count = source->m_Count;
    if (source->m_Capacity > 0)
        m_pValues = DS_ResizeSlots(m_pValues, (int64_t)source->m_Capacity);
    m_Capacity = source->m_Capacity;
    for (int32_t i = 0; i < m_Capacity; ++i) SValue_Assign(&m_pValues[i], &source->m_pValues[i]);
}
