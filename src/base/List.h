// A growable array of pointers that collects each pointer once (the
// instances of a with-statement, the deferred lists of changed instances).
// The list never frees what its items point to.
#pragma once

#include "base/MemoryManager.h"

#include <cstdint>

template <typename T = void>
class List {
public:
    T** m_pItems;
    int32_t m_Capacity;   // item slots
    int32_t m_Count;      // items in use

    static constexpr int32_t INITIAL_CAPACITY = 32;

    List()
    {
        m_pItems = (T**)MemoryManager_Alloc(sizeof(T*) * INITIAL_CAPACITY);
        m_Capacity = INITIAL_CAPACITY;
        m_Count = 0;
    }

    ~List()
    {
        MemoryManager_Free(m_pItems);
        m_pItems = nullptr;
        m_Capacity = 0;
        m_Count = 0;
    }

    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Adds the pointer unless it is already there; returns its index. A full
    // list doubles its capacity first, even when the pointer turns out to be
    // present already.
    int32_t AddUnique(T* item)
    {
        if (m_Count == m_Capacity) {
            int32_t cap = m_Capacity > 0 ? m_Capacity * 2 : INITIAL_CAPACITY;
            m_pItems = (T**)MemoryManager_Realloc(m_pItems, sizeof(T*) * (size_t)cap);
            m_Capacity = cap;
        }
        for (int32_t i = 0; i < m_Count; ++i)
            if (m_pItems[i] == item) return i;
        m_pItems[m_Count] = item;
        return m_Count++;
    }

    // Forgets the items; the capacity stays.
    void Clear() { m_Count = 0; }

    int32_t GetCount() const { return m_Count; }
    T* Get(int32_t index) const { return (index >= 0 && index < m_Count) ? m_pItems[index] : nullptr; }
};
