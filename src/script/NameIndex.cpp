/*
 * Open-addressed hash table with linear probing: each slot holds a record index or -1, and names
 * are fetched through m_NameOf at every comparison rather than stored. Insert grows the table
 * before it could pass half full, so every probe ends at a match or an empty slot.
 */
#include "script/NameIndex.h"

#include "base/MemoryManager.h"

#include <cstring>
#include <strings.h>

static inline uint8_t Fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? (uint8_t)(c + 32) : c; }

uint32_t CNameIndex::Hash(const char* s) const
{
    uint32_t h = 2166136261u; // FNV-1a
    // Case-insensitive tables hash the ASCII-folded bytes, so names that strcasecmp calls equal
    // start probing at the same slot.
    if (m_IgnoreCase)
        for (; *s; s++) h = (h ^ Fold((uint8_t)*s)) * 16777619u;
    else
        for (; *s; s++) h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
}

bool CNameIndex::Same(const char* a, const char* b) const
{
    if (!a || !b) return false;
    return m_IgnoreCase ? strcasecmp(a, b) == 0 : std::strcmp(a, b) == 0;
}

uint32_t CNameIndex::Probe(const char* name) const
{
    uint32_t mask = m_Size - 1;
    uint32_t i = Hash(name) & mask;
    while (m_Slots[i] >= 0 && !Same(m_NameOf(m_Slots[i]), name)) i = (i + 1) & mask;
    return i;
}

int32_t CNameIndex::Find(const char* name) const
{
    if (!name || !m_Size) return -1;
    return m_Slots[Probe(name)];
}

void CNameIndex::Grow()
{
    uint32_t oldSize = m_Size;
    int32_t* old = m_Slots;
    m_Size = oldSize ? oldSize * 2 : 256;
    m_Slots = (int32_t*)MemoryManager_AllocNoClear(m_Size * sizeof(int32_t));
    // Bytes of 0xFF make every slot -1, the empty mark; old entries are re-probed under the new,
    // larger mask.
    std::memset(m_Slots, 0xFF, m_Size * sizeof(int32_t));
    for (uint32_t i = 0; i < oldSize; i++)
        if (old[i] >= 0) m_Slots[Probe(m_NameOf(old[i]))] = old[i];
    MemoryManager_Free(old);
}

void CNameIndex::Insert(int32_t index, bool replace)
{
    const char* name = m_NameOf(index);
    if (!name) return; // records without a name are never found by name
    // Checked before probing, so at most half the slots are used: with 256 slots, the 129th name
    // doubles them to 512.
    if ((m_Used + 1) * 2 > m_Size) Grow();
    uint32_t i = Probe(name);
    if (m_Slots[i] < 0) {
        m_Slots[i] = index;
        m_Used++;
    } else if (replace) {
        m_Slots[i] = index;
    }
}

void CNameIndex::Clear()
{
    MemoryManager_Free(m_Slots);
    m_Slots = nullptr;
    m_Size = m_Used = 0;
}
