#include "base/IniFile.h"

#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

#include <climits>
#include <cstring>

namespace {

char* CopyText(const char* s, size_t n)
{
    char* d = (char*)MemoryManager_AllocNoClear((int32_t)(n + 1));
    if (n) std::memcpy(d, s, n);
    d[n] = 0;
    return d;
}

inline bool IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The characters cut from the end of a key name.
inline bool IsBlankOrComment(char c)
{
    return IsBlank(c) || c == '#' || c == ';';
}

// A value is written in double quotes on its key's line. A line break cannot
// be part of that line (a reader ends the value there), so the written value
// stops at its first CR or LF: what follows can never be read back as keys
// or sections of their own.
size_t WrittenValueLength(const char* value)
{
    return value ? std::strcspn(value, "\r\n") : 0;
}

// Names that the written text could not give back as the same one key or
// section: a section name with "]" (the header would end early), a key name
// with "=" (the rest would become the value and, after a line break, more
// keys), or one whose first non-blank character would start a section
// header or a comment on the next read. Parsing never produces such names.
bool IsWritableSectionName(const char* name)
{
    return std::strchr(name, ']') == nullptr;
}

bool IsWritableKeyName(const char* name)
{
    if (std::strchr(name, '=')) return false;
    const char* p = name;
    while (*p && IsBlank(*p)) ++p;
    return *p != '[' && *p != '#' && *p != ';';
}

} // namespace

void SIniSection::Free()
{
    for (SIniKey* k = m_pKeys; k;) {
        SIniKey* next = k->m_pNext;
        MemoryManager_Free(k->m_pName);
        MemoryManager_Free(k->m_pValue);
        MemoryManager_Free(k);
        k = next;
    }
    m_pKeys = nullptr;
    MemoryManager_Free(m_pName);
    m_pName = nullptr;
}

CIniFile::CIniFile()
    : m_pFileName(nullptr), m_Size(0), m_pSections(nullptr), m_Position(0), m_pText(nullptr), m_Line(0),
      m_Dirty(0)
{
}

CIniFile::~CIniFile()
{
    for (SIniSection* s = m_pSections; s;) {
        SIniSection* next = s->m_pNext;
        s->Free();
        MemoryManager_Free(s);
        s = next;
    }
    m_pSections = nullptr;
    MemoryManager_Free(m_pFileName);
    MemoryManager_Free(m_pText);
}

bool CIniFile::ReadFileText()
{
    if (!m_pFileName) return false;
    // The save area first (a file the game wrote shadows the one it came
    // with), then the game's folder.
    int size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(m_pFileName)) bytes = LoadSave_ReadSaveFile(m_pFileName, &size);
    else if (LoadSave_GameFileExists(m_pFileName)) bytes = LoadSave_ReadGameFile(m_pFileName, &size);
    if (!bytes) return false;
    // Held as a terminated text so that it can also be logged.
    m_pText = CopyText((const char*)bytes, (size_t)size);
    m_Size = size;
    MemoryManager_Free(bytes);
    return true;
}

bool CIniFile::Open(const char* fileName, bool logContents)
{
    MemoryManager_Free(m_pFileName);
    m_pFileName = MemStrDup(fileName);
    if (logContents && ReadFileText())
        g_DebugConsole->Output("%s file contents: %s\n", m_pFileName, m_pText);
    return Parse();
}

bool CIniFile::OpenText(const char* text)
{
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (n > (size_t)INT32_MAX - 1) return false;
    MemoryManager_Free(m_pText);
    m_pText = CopyText(text, n);
    m_Size = (int32_t)n;
    return Parse();
}

bool CIniFile::Parse()
{
    if (!m_pText && !ReadFileText()) return false;
    ParseText();
    MemoryManager_Free(m_pText);
    m_pText = nullptr;
    m_Size = 0;
    return true;
}

// Passes tabs, line ends, spaces and comments. A comment ("#" or ";") runs
// to the end of its line, and that line end is passed too. The line counter
// rises at every LF and at the end of every comment; it only tells whether a
// key's value lies on the key's line.
void CIniFile::SkipBlanksAndComments()
{
    while (m_Position < m_Size) {
        char c = m_pText[m_Position];
        if (c == '#' || c == ';') {
            while (m_Position < m_Size && m_pText[m_Position] != '\r' && m_pText[m_Position] != '\n') ++m_Position;
            if (m_Position < m_Size) {
                if (m_pText[m_Position] == '\n') ++m_Line;
                ++m_Position;
            }
            ++m_Line;
        } else if (IsBlank(c)) {
            if (c == '\n') ++m_Line;
            ++m_Position;
        } else {
            break;
        }
    }
}

// At a "[": the name runs to the next "]" verbatim (blanks kept, even across
// lines). Without a "]" there is no section and the position is left.
bool CIniFile::ParseSectionHeader()
{
    int32_t start = m_Position + 1;
    int32_t end = start;
    while (end < m_Size && m_pText[end] != ']') ++end;
    if (end >= m_Size) return false;
    SIniSection* s = (SIniSection*)MemoryManager_Alloc(sizeof(SIniSection));
    s->m_pName = CopyText(m_pText + start, (size_t)(end - start));
    s->m_pNext = m_pSections;
    m_pSections = s;
    m_Position = end + 1;
    return true;
}

// One key: the name runs to the next "=" anywhere later in the text, its
// trailing blank and comment characters cut; the value must start on the
// key's line. Gives false with no key (the position may still have moved).
bool CIniFile::ParseKey(SIniKey** outKey)
{
    *outKey = nullptr;
    SkipBlanksAndComments();
    if (m_Position >= m_Size || m_pText[m_Position] == '[') return false;

    int32_t nameStart = m_Position;
    int32_t eq = nameStart;
    while (eq < m_Size && m_pText[eq] != '=') ++eq;
    if (eq >= m_Size) {
        m_Position = m_Size;
        return false;
    }
    int32_t nameEnd = eq;
    while (nameEnd > nameStart && IsBlankOrComment(m_pText[nameEnd - 1])) --nameEnd;
    for (int32_t i = nameStart; i < eq; ++i)
        if (m_pText[i] == '\n') ++m_Line;

    m_Position = eq + 1;
    int32_t line = m_Line;
    SkipBlanksAndComments();
    if (m_Line != line) return false; // the value is not on the key's line

    int32_t valueStart = m_Position;
    int32_t valueEnd;
    bool quoted = false;
    if (m_Position < m_Size && (m_pText[m_Position] == '"' || m_pText[m_Position] == '\'')) {
        char quote = m_pText[m_Position];
        quoted = true;
        valueStart = ++m_Position;
        while (m_Position < m_Size && m_pText[m_Position] != quote && m_pText[m_Position] != '\r' &&
               m_pText[m_Position] != '\n')
            ++m_Position;
    } else {
        while (m_Position < m_Size && m_pText[m_Position] != '#' && m_pText[m_Position] != ';' &&
               m_pText[m_Position] != '\r' && m_pText[m_Position] != '\n')
            ++m_Position;
    }
    valueEnd = m_Position;
    while (valueEnd > valueStart && (m_pText[valueEnd - 1] == ' ' || m_pText[valueEnd - 1] == '\t')) --valueEnd;
    if (quoted) {
        // The rest of the line after a quoted value is ignored.
        while (m_Position < m_Size && m_pText[m_Position] != '\r' && m_pText[m_Position] != '\n') ++m_Position;
    }

    SIniKey* key = (SIniKey*)MemoryManager_Alloc(sizeof(SIniKey));
    key->m_pName = CopyText(m_pText + nameStart, (size_t)(nameEnd - nameStart));
    key->m_pValue = CopyText(m_pText + valueStart, (size_t)(valueEnd - valueStart));
    *outKey = key;
    return true;
}

void CIniFile::ParseText()
{
    m_Position = 0;
    m_Line = 0;
    if (!m_pText) return;
    if (m_Size >= 3 && (uint8_t)m_pText[0] == 0xEF && (uint8_t)m_pText[1] == 0xBB && (uint8_t)m_pText[2] == 0xBF)
        m_Position = 3;

    // Anything before the first section header, keys included, is ignored.
    SkipBlanksAndComments();
    while (m_Position < m_Size && m_pText[m_Position] != '[') ++m_Position;
    if (m_Position >= m_Size || !ParseSectionHeader()) return;
    SIniSection* current = m_pSections;

    while (m_Position < m_Size) {
        int32_t before = m_Position;
        SIniKey* key;
        if (ParseKey(&key)) {
            key->m_pNext = current->m_pKeys;
            current->m_pKeys = key;
            continue;
        }
        if (m_Position < m_Size && m_pText[m_Position] == '[') {
            if (!ParseSectionHeader()) return; // no closing "]": the parse ends here
            current = m_pSections;
            continue;
        }
        if (m_Position == before) break; // no progress possible
    }
}

SIniSection* CIniFile::FindSection(const char* name)
{
    if (!name) return nullptr;
    for (SIniSection* s = m_pSections; s; s = s->m_pNext)
        if (std::strcmp(s->m_pName, name) == 0) return s;
    return nullptr;
}

SIniKey* CIniFile::FindKey(const char* section, const char* key)
{
    SIniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (SIniKey* k = s->m_pKeys; k; k = k->m_pNext)
        if (std::strcmp(k->m_pName, key) == 0) return k;
    return nullptr;
}

const char* CIniFile::ReadString(const char* section, const char* key, const char* defaultValue)
{
    SIniKey* k = FindKey(section, key);
    return k ? k->m_pValue : defaultValue;
}

int32_t CIniFile::ReadInt(const char* section, const char* key, int32_t defaultValue)
{
    SIniKey* k = FindKey(section, key);
    if (!k) return defaultValue;
    // A C decimal integer: leading blanks, an optional sign, digits. Values
    // out of range are held at the nearest end of the 32-bit range.
    const char* p = k->m_pValue;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > (int64_t)INT32_MAX + 1) v = (int64_t)INT32_MAX + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return (int32_t)v;
}

bool CIniFile::WriteString(const char* section, const char* key, const char* value)
{
    m_Dirty = 1;
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
            MemoryManager_Free(GetText());
        return true;
    }
    if (!section || !key) return false;
    if (!IsWritableSectionName(section) || !IsWritableKeyName(key)) return false;
    if (!value) value = "";

    SIniSection* s = FindSection(section);
    if (s) {
        for (SIniKey* k = s->m_pKeys; k; k = k->m_pNext) {
            if (std::strcmp(k->m_pName, key) == 0) {
                char* copy = MemStrDup(value);
                MemoryManager_Free(k->m_pValue);
                k->m_pValue = copy;
                return true;
            }
        }
    } else {
        s = (SIniSection*)MemoryManager_Alloc(sizeof(SIniSection));
        s->m_pName = MemStrDup(section);
        s->m_pNext = m_pSections;
        m_pSections = s;
    }
    SIniKey* k = (SIniKey*)MemoryManager_Alloc(sizeof(SIniKey));
    k->m_pName = MemStrDup(key);
    k->m_pValue = MemStrDup(value);
    k->m_pNext = s->m_pKeys;
    s->m_pKeys = k;
    return true;
}

bool CIniFile::DeleteKey(const char* section, const char* key)
{
    SIniSection* s = FindSection(section);
    if (!s || !key) return false;
    for (SIniKey** link = &s->m_pKeys; *link; link = &(*link)->m_pNext) {
        SIniKey* k = *link;
        if (std::strcmp(k->m_pName, key) == 0) {
            *link = k->m_pNext;
            MemoryManager_Free(k->m_pName);
            MemoryManager_Free(k->m_pValue);
            MemoryManager_Free(k);
            m_Dirty = 1;
            return true;
        }
    }
    return false;
}

bool CIniFile::DeleteSection(const char* name)
{
    if (!name) return false;
    for (SIniSection** link = &m_pSections; *link; link = &(*link)->m_pNext) {
        SIniSection* s = *link;
        if (std::strcmp(s->m_pName, name) == 0) {
            *link = s->m_pNext;
            s->Free();
            MemoryManager_Free(s);
            m_Dirty = 1;
            return true;
        }
    }
    return false;
}

int32_t CIniFile::TextSize()
{
    int64_t size = 0;
    for (SIniSection* s = m_pSections; s; s = s->m_pNext) {
        size += (int64_t)std::strlen(s->m_pName) + 4;
        for (SIniKey* k = s->m_pKeys; k; k = k->m_pNext)
            size += (int64_t)std::strlen(k->m_pName) + (int64_t)WrittenValueLength(k->m_pValue) + 5;
    }
    return size > INT32_MAX - 1 ? INT32_MAX - 1 : (int32_t)size;
}

char* CIniFile::GetText()
{
    int32_t size = TextSize();
    char* text = (char*)MemoryManager_AllocNoClear(size + 1);
    char* o = text;
    char* end = text + size;
    auto put = [&](const char* s, size_t n) {
        if (n > (size_t)(end - o)) n = (size_t)(end - o);
        std::memcpy(o, s, n);
        o += n;
    };
    for (SIniSection* s = m_pSections; s; s = s->m_pNext) {
        put("[", 1);
        put(s->m_pName, std::strlen(s->m_pName));
        put("]\r\n", 3);
        for (SIniKey* k = s->m_pKeys; k; k = k->m_pNext) {
            put(k->m_pName, std::strlen(k->m_pName));
            put("=\"", 2);
            put(k->m_pValue, WrittenValueLength(k->m_pValue));
            put("\"\r\n", 3);
        }
    }
    *o = 0;

    if (m_Dirty && m_pFileName) {
        // A failed write leaves the ini dirty, so the next flush or close
        // tries again instead of losing the changes silently.
        if (LoadSave_WriteFile(m_pFileName, text, (int)(o - text))) m_Dirty = 0;
    } else {
        m_Dirty = 0;
    }
    return text;
}
