// The code object record: its name and the byte code it takes over.
#include "script/Code_Record.h"

#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "script/Code_Tree.h"
#include "script/VMBuffer.h"

#include <cctype>
#include <cstring>

const SNativeCodeEntry* g_NativeCodeTable = nullptr;
int32_t g_NativeCodeCount = 0;
SCodeChunk g_CodeChunk = {};
bool g_CodeChunkPresent = false;
bool g_UseByteCode = true;
CCode* g_ChunkCodes = nullptr;
int32_t g_ChunkCodeCount = 0;
bool g_CodeFieldNotText = false;

bool Code_SourceField(const CDataReader& reader, uint32_t offset, const char** text)
{
    if (reader.StringField(offset, text)) return true;
    // The flag is only ever set here, never cleared, so it records whether any code field failed.
    g_CodeFieldNotText = true;
    return false;
}

CCode::~CCode()
{
    // Only records made from a code index, and not from text, were linked into g_ChunkCodes. The
    // walk keeps a pointer to the link, so removing the head and removing an inner node use the
    // same step.
    if (m_MadeFromText == 0 && m_CodeIndex >= 0) {
        for (CCode** p = &g_ChunkCodes; *p; p = &(*p)->m_pNext) {
            if (*p == this) {
                *p = m_pNext;
                g_ChunkCodeCount--;
                break;
            }
        }
    }
    if (m_pRoot) Code_FreeTree(m_pRoot, true);
    SValue_Free(&m_Constant);
    // m_OwnsByteCode covers both the byte-code buffer and the debug-table buffer together.
    if (m_OwnsByteCode) {
        delete m_pByteCode;
        delete m_pDebugTable;
    }
    if (m_OwnsSource && m_pSource) MemoryManager_Free(m_pSource);
    if (m_pName) MemoryManager_Free(m_pName);
}

void CCode::SetName(const char* name)
{
    if (!name) {
        if (m_pName) MemoryManager_Free(m_pName);
        m_pName = nullptr;
        return;
    }
    size_t len = std::strlen(name);
    // The old block is reused when it holds at least the text and its terminator; otherwise it is
    // freed and replaced by a copy.
    if (m_pName && (size_t)MemoryManager_BlockSize(m_pName) >= len + 1) std::memcpy(m_pName, name, len + 1);
    else {
        if (m_pName) MemoryManager_Free(m_pName);
        m_pName = MemStrDup(name);
    }
    // "my script" becomes "my_script". Tabs and newlines are also replaced.
    for (char* p = m_pName; *p; p++)
        if (std::isspace((unsigned char)*p)) *p = '_';
}

void CCode::SetByteCode(VMBuffer* byteCode, VMBuffer* debugTable)
{
    // Buffers that were not owned are left alone. After this call the record owns whatever it is
    // handed.
    if (m_OwnsByteCode) {
        delete m_pByteCode;
        delete m_pDebugTable;
    }
    m_pByteCode = byteCode;
    m_pDebugTable = debugTable;
    m_OwnsByteCode = true;
    // A byte-code buffer of length zero is deleted and leaves no byte code, while the debug table
    // is kept.
    if (m_pByteCode && m_pByteCode->m_Length <= 0) {
        delete m_pByteCode;
        m_pByteCode = nullptr;
    }
}
