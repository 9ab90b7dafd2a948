// A hash index from names to record indexes, over a table that keeps the
// names itself. The script engine's name tables (built-in functions,
// built-in and user variables, constants) answer name lookups through it so
// that resolving thousands of names stays linear; each table keeps its own
// rule for repeated names by choosing whether a later record replaces the
// indexed one (last wins) or not (first wins).
#pragma once

#include <cstdint>

class CNameIndex {
public:
    typedef const char* (*NameOf)(int32_t index);

    CNameIndex(NameOf nameOf, bool ignoreAsciiCase) : m_NameOf(nameOf), m_IgnoreCase(ignoreAsciiCase) {}
    ~CNameIndex() { Clear(); }
    CNameIndex(const CNameIndex&) = delete;
    CNameIndex& operator=(const CNameIndex&) = delete;

    // The indexed record of that name, or -1.
    int32_t Find(const char* name) const;
    // Indexes record `index` under its name; when a record of that name is
    // indexed already, `replace` decides which one stays.
    void Insert(int32_t index, bool replace);
    void Clear();

private:
    uint32_t Hash(const char* s) const;
    bool Same(const char* a, const char* b) const;
    uint32_t Probe(const char* name) const;
    void Grow();

    NameOf m_NameOf;
    bool m_IgnoreCase;
    int32_t* m_Slots = nullptr; // record index, -1 empty
    uint32_t m_Size = 0;        // power of two, at most half used
    uint32_t m_Used = 0;
};
