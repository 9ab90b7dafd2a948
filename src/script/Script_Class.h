// A script: a named piece of game code called like a function (function id
// 100000 + its index).
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;
class CStream;

class CScript {
public:
    explicit CScript(const char* name);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    static void Free(CScript* script) { delete script; }

    // entry: the SCPT entry (name offset, code index or text offset) and the
    // data file it belongs to.
    bool LoadFromChunk(const uint8_t* entry, const uint8_t* file, size_t fileSize);
    // Makes the script's code (defined with the scripts' runs, Script_Main.cpp,
    // above the code table and the compiler).
    bool Compile();
    CCode* GetCode() const { return m_pCode; }
    // The source text: the kept copy, else the old-format stream's text
    // (descrambled once and kept from then on), else "".
    const char* GetText();

    CStream* m_pStream = nullptr;          // owned old-format text; no loader of this runner makes one
    CCode* m_pCode = nullptr;
    const struct SNativeCodeEntry* m_pNative = nullptr;
    char* m_pText = nullptr;               // own copy of the source text, or null
    int32_t m_CodeIndex = -1;
    const char* m_pName = nullptr;         // inside the data file (not owned)
};
