// Variable lists: the user variables of an instance, of the globals or of
// one script call, as a 64-bucket hash from user-variable slot to value.
// Nodes come from one pool shared by every list and go back to it when a
// list is cleared, so variable access allocates nothing once warmed up.
#pragma once

#include <cstdint>

#include "base/Value.h"

struct tagIConsole;
class IValueStream;

struct SVariableNode {
    SVariableNode* pNext;    // bucket chain
    SVariableNode* pAllNext; // all-nodes list (and the pool's free list)
    SValue value;
    int32_t slot;
};

constexpr int VARIABLE_LIST_BUCKETS = 64;
constexpr int VARIABLE_DIRECT_SLOTS = 16;

// What a read of a slot the list does not have gives while the
// unset-variable option (options flag 0x400000) is on.
constexpr double VARIABLE_UNSET_MARKER = 12345678.9;

// The unset-variable option: reading a variable that was never set is an
// error (false and the marker) instead of real 0. Set from the options chunk.
extern bool g_VariableUnsetIsError;

class CVariableList {
public:
    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // Releases every value and gives every node back to the pool.
    void Clear();
    bool Contains(int32_t slot) const;
    SVariableNode* Find(int32_t slot) const;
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
    // in bucket order. Save is false when the sink refused bytes; Load is
    // false on short or malformed data (the variables read so far stay).
    bool Save(IValueStream* stream) const;
    bool Load(IValueStream* stream);
    // "name(slot) = value\n" per variable, for error reports.
    void Print(tagIConsole* console) const;

    int32_t Count() const { return m_Count; }

    SVariableNode* m_Buckets[VARIABLE_LIST_BUCKETS];
    SVariableNode* m_pAll; // every node, newest first
    int32_t m_Count;
    // The interpreter's shortcut to the nodes of a script call's locals: the
    // node of the code's n-th local (numbered by the code's decoded form,
    // `m_DirectOwner`), null when not looked up yet or missing. Nodes stay in
    // a list until it is cleared, and clearing empties the shortcut.
    uint32_t m_DirectOwner;
    SVariableNode* m_Direct[VARIABLE_DIRECT_SLOTS];

private:
    void Insert(SVariableNode* node);
};

// Prints one value as error reports show it.
void SValue_Print(tagIConsole* console, const SValue* value);

// Nodes waiting in the shared pool (for tests and diagnostics).
int32_t VariableList_PoolSize();
