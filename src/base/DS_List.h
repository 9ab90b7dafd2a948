// The script-visible list of values (ds_list): an ordered, index-addressed,
// growable array. A value marked as a nested map or list (VALUE_FLAG_DSMAP /
// VALUE_FLAG_DSLIST on a real) is owned by the list: clearing or destroying
// the list destroys it (see DS_Common.h for how that stays safe).
#pragma once

#include <cstdint>

#include "base/Value.h"

class CDS_List {
public:
    int32_t m_Count;     // values 0..m_Count-1
    int32_t m_Capacity;  // slots allocated
    SValue* m_pValues;

    CDS_List();
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const SValue* value);
    // Before `index`; index == count appends; outside 0..count nothing.
    void Insert(int32_t index, const SValue* value);
    // Stores at index (>= 0), extending the list to index + 1 when needed.
    // `previous`, when given, first receives a copy of what the slot held.
    SValue* Set(int32_t index, const SValue* value, SValue* previous);
    void Replace(int32_t index, const SValue* value);
    void Delete(int32_t index);
    // First index comparing equal by DS_CompareValues, else -1.
    int32_t FindIndex(const SValue* value) const;
    SValue* GetItem(int32_t index);
    bool Empty() const { return m_Count == 0; }
    int32_t Size() const { return m_Count; }
    // Stable insertion sort by DS_CompareValues (see the source for why not
    // a library sort).
    void Sort(bool ascending);
    void Shuffle();
    // Destroys the nested structures, then releases every value; count 0.
    void Clear();
    // Copies every slot of the source, marks included: both lists then own
    // the same nested structures. Null clears.
    void Assign(const CDS_List* source);

    // Text form (tag 301). Reading clears the list first (nested structures
    // destroyed) once the text is known to be a list text.
    void WriteToString(SValue* result) const;
    bool ReadFromString(const char* text, bool legacy);

private:
    void Grow(int64_t newCapacity);
};
