// An ini file held in memory as sections of key/value pairs: read from a
// file or a text, looked up, changed, and written back as a whole.
//
// Both lists are newest-first: parsing and adding prepend, and lookups take
// the first match from the head, so a name given twice in a file resolves to
// its last occurrence. Names compare byte for byte (case-sensitive).
#pragma once

#include <cstdint>

struct SIniKey {
    SIniKey* m_pNext;
    char* m_pName;
    char* m_pValue;
};

struct SIniSection {
    SIniSection* m_pNext;
    SIniKey* m_pKeys;
    char* m_pName;

    // Frees the name and every key (not the record itself).
    void Free();
};

class CIniFile {
public:
    char* m_pFileName;       // null for an ini made from a text
    int32_t m_Size;          // length of the text being parsed
    SIniSection* m_pSections;
    int32_t m_Position;      // parse position
    char* m_pText;           // held only while parsing
    int32_t m_Line;          // line counter used while parsing
    uint8_t m_Dirty;         // set by every change, cleared when written out

    CIniFile();
    ~CIniFile();

    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // Takes the file name and parses the file (save area first, then the
    // game's files). With logContents the text is written to the debug
    // console first. False when the file is missing: the ini stays empty and
    // keeps its name, so a later flush creates the file.
    bool Open(const char* fileName, bool logContents);
    // Parses a copy of the text (null counts as the empty text).
    bool OpenText(const char* text);
    // Parses the held text, reading the file first when none is held.
    bool Parse();

    SIniSection* FindSection(const char* name);
    SIniKey* FindKey(const char* section, const char* key);
    const char* ReadString(const char* section, const char* key, const char* defaultValue);
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue);

    // Sets a key, creating the section and the key (at the front) when
    // needed. The section "SYSTEM_COMMAND" stores nothing: the key
    // "INI_FILE_FLUSH" with the value "NOW" writes the file at once.
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* name);

    // Length of the text GetText makes.
    int32_t TextSize();
    // A new text of the whole ini (the caller frees it): "[name]" CR LF per
    // section, then name="value" CR LF per key, in list order. When dirty and
    // named, the text is first written to the save area.
    char* GetText();

private:
    bool ReadFileText();
    void ParseText();
    void SkipBlanksAndComments();
    bool ParseSectionHeader();
    bool ParseKey(SIniKey** outKey);
};
