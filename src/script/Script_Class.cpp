// One script of the game: its record, read from the SCPT chunk, and its text.
#include "script/Script_Class.h"

#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "base/Stream.h"
#include "script/Code_Function.h"
#include "script/Code_Record.h"

#include <cstring>

CScript::CScript(const char* name) : m_pName(name) {}

CScript::~CScript()
{
    delete m_pStream;
    delete m_pCode;
    if (m_pText) MemoryManager_Free(m_pText);
}

bool CScript::LoadFromChunk(const uint8_t* entry, const uint8_t* file, size_t fileSize)
{
    uint32_t nameOffset, second;
    std::memcpy(&nameOffset, entry, 4);
    std::memcpy(&second, entry + 4, 4);
    m_pName = nullptr;
    delete m_pStream;
    m_pStream = nullptr;
    delete m_pCode;
    m_pCode = nullptr;
    if (m_pText) MemoryManager_Free(m_pText);
    m_pText = nullptr;
    // The name and the source text are string fields: one that does not
    // hold a whole string of the file makes the entry malformed.
    CDataReader r(file, fileSize);
    if (!r.StringField(nameOffset, &m_pName)) return false;
    if (g_CodeChunkPresent || g_CodeIsNative) {
        m_CodeIndex = (int32_t)second;
    } else {
        const char* text = nullptr;
        if (!Code_SourceField(r, second, &text)) return false;
        if (text) m_pText = MemStrDup(text);
    }
    return true;
}

const char* CScript::GetText()
{
    if (m_pText) return m_pText;
    if (!m_pStream) return "";
    // The stream holds a length-prefixed text, scrambled. A copy is
    // descrambled, so the stream itself stays as it was loaded.
    CStream copy(0);
    int64_t position = m_pStream->GetPosition();
    copy.CopyFrom(m_pStream, 0, false);
    m_pStream->SetPosition(position);
    copy.Descramble(STREAM_SCRIPT_SEED, 0, 0);
    copy.SetPosition(0);
    copy.ReadString(&m_pText);
    return m_pText ? m_pText : "";
}
