// The script-visible stack of values (ds_stack). Values are copies made by
// SValue_Assign; a popped value stays in its slot (as a stale copy) until the
// slot is written again or the stack is cleared.
#pragma once

#include <cstdint>

#include "base/Value.h"

class CDS_Stack {
public:
    int32_t m_Count;     // values on the stack; the top is slot m_Count - 1
    int32_t m_Capacity;  // slots allocated
    SValue* m_pValues;

    CDS_Stack();
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const SValue* value);
    // The popped value, valid until the stack next changes; null when empty.
    SValue* Pop();
    SValue* Top();
    bool Empty() const { return m_Count == 0; }
    int32_t Size() const { return m_Count; }
    // Releases every slot (live and stale) and frees the array.
    void Clear();
    // Copies every slot of the source, stale ones included; null clears.
    void Assign(const CDS_Stack* source);

    // Text form (tag 101): the result becomes a string value.
    void WriteToString(SValue* result) const;
    bool ReadFromString(const char* text, bool legacy);
};
