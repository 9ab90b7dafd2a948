// Variable lists: the user variables of an instance, of the globals or of
// one script call, from user-variable slot to value.
//
// The first variables of a list (up to its inline capacity, at most
// VARIABLE_INLINE_NODES) live inside the list itself: their slots side by
// side at the front, compared in turn, and their nodes right after them, so
// that an instance with a handful of variables reaches one in the list's
// first cache lines. A list made with a smaller capacity (an instance whose
// object's instances use fewer variables) ends after its last inline node:
// it takes CVariableList::BytesFor(capacity) bytes. Variables past
// those spill into a 64-bucket hash of nodes taken from one pool shared by
// every list; a cleared list gives them back, and the bucket table stays
// with the list (a destroyed list gives it to a pool of tables), so variable
// access allocates nothing once warmed up.
//
// A node keeps its address until the list is cleared or destroyed: the
// interpreter holds node pointers (array owners) across calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Value.h"

struct tagIConsole;
class IValueStream;

// A variable's node: its value. The slot it belongs to is kept beside it
// (the list's inline slots, or the spilled node's own), so that inline
// nodes are 16 bytes each; CVariableList::SlotOf gives it.
struct SVariableNode {
    SValue value;
};

// A node past the list's inline ones, from the shared pool.
struct SVariableSpill {
    SVariableNode node;       // first: a spilled node is handed out as its SVariableNode
    int32_t slot;             // the slot of the node
    SVariableSpill* pNext;    // bucket chain
    SVariableSpill* pAllNext; // the list's spilled nodes, newest first (and the pool's free list)
};

// The spilled nodes of a list: the bucket table (null until the list first
// spills) and every spilled node, newest first.
struct SVariableSpillHead {
    SVariableSpill** buckets;
    SVariableSpill* spilled;
};

constexpr int VARIABLE_INLINE_NODES = 8;
constexpr int VARIABLE_LIST_BUCKETS = 64;

// What a read of a slot the list does not have gives while the
// unset-variable option (options flag 0x400000) is on.
constexpr double VARIABLE_UNSET_MARKER = 12345678.9;

// The unset-variable option: reading a variable that was never set is an
// error (false and the marker) instead of real 0. Set from the options chunk.
extern bool g_VariableUnsetIsError;

class CVariableList {
public:
    CVariableList();
    // A list with room for `inlineCapacity` inline nodes (clamped to
    // 1..VARIABLE_INLINE_NODES), made in a block of BytesFor(that) bytes.
    explicit CVariableList(int32_t inlineCapacity);
    ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // Releases every value and gives every spilled node back to the pool.
    void Clear();
    bool Contains(int32_t slot) const { return Find(slot) != nullptr; }
    // The node of the slot, null when the list has none.
    inline SVariableNode* Find(int32_t slot) const;
    // Reads slot[index] into `out` (released first); see g_VariableUnsetIsError.
    bool Get(int32_t slot, int32_t index, SValue* out);
    // slot[index] := value (an indexed write makes the variable an array).
    // False when the index was out of range.
    bool Set(int32_t slot, int32_t index, const SValue* value);
    // The node of the slot, created (value real 0) when missing.
    SVariableNode* FindOrAdd(int32_t slot);
    // Clear, then a deep copy of every variable of `other`.
    void CopyFrom(const CVariableList* other);
    // Game-save form: count (s32), then per variable its name and its value,
    // in bucket order (slot modulo 64, and within one bucket the newest
    // variable first). Save is false when the sink refused bytes; Load is
    // false on short or malformed data (the variables read so far stay).
    bool Save(IValueStream* stream) const;
    bool Load(IValueStream* stream);
    // "name(slot) = value\n" per variable, in bucket order, for error reports.
    void Print(tagIConsole* console) const;

    // Calls visit(int32_t slot, const SVariableNode*) for every variable,
    // newest first.
    template <class Visit>
    void ForEachNewestFirst(Visit&& visit) const
    {
        for (const SVariableSpill* s = Spill().spilled; s; s = s->pAllNext) visit(s->slot, &s->node);
        for (int32_t i = InlineCount() - 1; i >= 0; i--) visit(m_InlineSlots[i], &m_Inline[i]);
    }
    // The slot of a node of this list.
    int32_t SlotOf(const SVariableNode* node) const
    {
        if (node >= m_Inline && node < m_Inline + InlineCount()) return m_InlineSlots[node - m_Inline];
        return reinterpret_cast<const SVariableSpill*>(node)->slot;
    }

    int32_t Count() const { return m_Count; }
    int32_t InlineCapacity() const { return m_InlineCapacity; }
    // The bytes a list with room for `inlineCapacity` inline nodes takes.
    static constexpr size_t BytesFor(int32_t inlineCapacity);

    // The count and the inline slots first, then their nodes, then the head
    // of the spilled nodes right after the last inline node the list has:
    // a list with a smaller capacity is shorter, and its first variables sit
    // in its first two cache lines as a full list's do.
    int32_t m_Count;
    int32_t m_InlineCapacity;
    int32_t m_InlineSlots[VARIABLE_INLINE_NODES]; // the first min(count, capacity) are in use
    SVariableNode m_Inline[VARIABLE_INLINE_NODES]; // only the first m_InlineCapacity exist
    SVariableSpillHead m_SpillRoom;                // the spill head of a full-size list (see Spill)

private:
    int32_t InlineCount() const { return m_Count < m_InlineCapacity ? m_Count : m_InlineCapacity; }
    // The spill head, after the last inline node (m_SpillRoom in a list of
    // the full capacity).
    SVariableSpillHead& Spill() const
    {
        return *reinterpret_cast<SVariableSpillHead*>(const_cast<char*>(reinterpret_cast<const char*>(this)) +
                                                      offsetof(CVariableList, m_Inline) +
                                                      sizeof(SVariableNode) * (size_t)m_InlineCapacity);
    }
    SVariableNode* FindSpilled(int32_t slot) const;
    SVariableNode* Add(int32_t slot);
};

inline SVariableNode* CVariableList::Find(int32_t slot) const
{
    // A machine-word index: the node's address is one shift and add away.
    for (size_t i = 0, n = (size_t)InlineCount(); i < n; i++)
        if (m_InlineSlots[i] == slot) return const_cast<SVariableNode*>(&m_Inline[i]);
    return m_Count > m_InlineCapacity ? FindSpilled(slot) : nullptr;
}

constexpr size_t CVariableList::BytesFor(int32_t inlineCapacity)
{
    return offsetof(CVariableList, m_Inline) + sizeof(SVariableNode) * (size_t)inlineCapacity +
           sizeof(SVariableSpillHead);
}
static_assert(offsetof(CVariableList, m_SpillRoom) ==
                  offsetof(CVariableList, m_Inline) + sizeof(SVariableNode) * VARIABLE_INLINE_NODES,
              "a full-size list's spill head follows its last inline node");

// Prints one value as error reports show it.
void SValue_Print(tagIConsole* console, const SValue* value);

// Spilled nodes waiting in the shared pool (for tests and diagnostics).
int32_t VariableList_PoolSize();
// Bucket tables waiting in the shared pool (for tests and diagnostics).
int32_t VariableList_TablePoolSize();
