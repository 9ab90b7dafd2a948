// Code objects: making and freeing the records, compiling them, the table
// of them and their profiler ids.
#include "script/Code_Table.h"

#include "base/Console.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "script/Code_ErrorState.h"
#include "script/Code_Function.h"
#include "script/VMBuffer.h"
#include "script/VM_Verify.h"
#include "script/compiler/Code_CompileEngine.h"
#include "script/compiler/Code_Phase3.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// The table starts empty; Code_Create allocates it on its first call.
SCodeTable g_CodeTable = {nullptr, 0, 0};

namespace {

// A u32 of the data file, or false when it lies outside.
bool ReadU32(size_t offset, uint32_t* out)
{
    // The offset is compared with the size before the subtraction, so `fileSize - offset` cannot
    // wrap around.
    if (!g_CodeChunk.file || offset > g_CodeChunk.fileSize || g_CodeChunk.fileSize - offset < 4) return false;
    std::memcpy(out, g_CodeChunk.file + offset, 4);
    return true;
}

} // namespace

CCode::CCode(const char* text, bool expression)
{
    // Text code starts with the constant 0.0 and owns its own copy of the text; a null text
    // becomes "".
    m_Constant = SValue_Real(0.0);
    m_pSource = MemStrDup(text ? text : "");
    m_OwnsSource = true;
    m_pLineSource = m_pSource;
    m_Kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
    m_MadeFromText = 1;
}

CCode::CCode(int32_t codeIndex, bool expression)
{
    m_Constant = SValue_Real(0.0);
    m_CodeIndex = codeIndex;
    m_Kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
    // In a native-code game the index selects an entry of the native table. An index out of range
    // leaves the record with no function and no name.
    if (g_CodeIsNative) {
        if (codeIndex >= 0 && codeIndex < g_NativeCodeCount) {
            m_pNative = &g_NativeCodeTable[codeIndex];
            SetName(m_pNative->name);
        }
    } else if (codeIndex >= 0 && codeIndex < g_CodeChunk.count && g_CodeChunk.entryOffsets) {
        size_t entry = g_CodeChunk.entryOffsets[codeIndex];
        uint32_t nameOffset = 0, length = 0;
        const char* name = nullptr;
        // A successful read at entry+4 proves that entry+8 is within the file, so the length check
        // cannot wrap. The name offset must also name a string of the file.
        if (!ReadU32(entry, &nameOffset) || !ReadU32(entry + 4, &length) || g_CodeChunk.fileSize - (entry + 8) < length ||
            !CDataReader(g_CodeChunk.file, g_CodeChunk.fileSize).StringField(nameOffset, &name)) {
            m_LoadFailed = true;
            // The record is marked failed, and Code_Create then deletes it. The destructor removes
            // it from g_ChunkCodes again.
            Code_Error_Compile(this, 0, "code entry lies outside the data file");
        } else {
            if (name) SetName(name);
            if (g_CodeChunk.sources) m_pSource = (char*)g_CodeChunk.sources[codeIndex];
            m_pByteCode = new VMBuffer(const_cast<uint8_t*>(g_CodeChunk.file + entry + 8), (int32_t)length, false);
            m_OwnsByteCode = true; // the record, not the bytes
            // The debug table is counted in 4-byte words, so 6 words give a 24-byte buffer.
            if (g_CodeChunk.debugTables && g_CodeChunk.debugTables[codeIndex] && g_CodeChunk.debugWordCounts)
                m_pDebugTable = new VMBuffer(const_cast<uint8_t*>(g_CodeChunk.debugTables[codeIndex]),
                                             4 * g_CodeChunk.debugWordCounts[codeIndex], false);
            m_Unchecked = true;
            // While checkLater is set the check waits for Code_CheckChunkCodes. Otherwise it runs
            // now and may drop the byte code and set m_LoadFailed.
            if (!g_CodeChunk.checkLater) Check(nullptr, 0);
        }
    }
    if (!m_pSource) m_pSource = nullptr;
    m_pLineSource = m_pSource;
    // Records made this way count as compiled, so a later Compile call reports a recompile error.
    m_Compiled = 1;
    // Every index of zero or more joins the list, including native entries and indices that
    // matched no entry.
    if (codeIndex >= 0) {
        m_pNext = g_ChunkCodes;
        g_ChunkCodes = this;
        g_ChunkCodeCount++;
    }
}

bool CCode::Check(char* message, size_t messageSize)
{
    // Only the first call does work. Later calls return the stored result.
    if (!m_Unchecked) return !m_LoadFailed;
    m_Unchecked = false;
    char reason[256];
    // Without byte code the check fails as well.
    if (m_pByteCode && VM_VerifyCode(m_pByteCode->m_pBuffer, m_pByteCode->m_Length, reason, sizeof(reason))) return true;
    // Malformed code never runs: the object keeps no byte code.
    delete m_pByteCode;
    delete m_pDebugTable;
    m_pByteCode = nullptr;
    m_pDebugTable = nullptr;
    m_LoadFailed = true;
    char text[400];
    snprintf(text, sizeof(text), "Malformed byte code in %s: %s", m_pName ? m_pName : "<unnamed>", reason);
    g_DebugConsole->Output("%s\n", text);
    g_CodeErrorFlag = false;
    Code_Error_Compile(this, 0, text);
    if (message && messageSize) snprintf(message, messageSize, "%s", text);
    return false;
}

bool CCode::Compile(const char* name)
{
    SetName(name);
    // A record is compiled at most once; text records start uncompiled.
    if (m_Compiled) {
        Code_Error_Compile(this, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    return Code_Compile_Code(this);
}

// ---- the table ----------------------------------------------------------------------------

int32_t Code_Create(int32_t indexOrOffset, bool expression)
{
    SCodeTable& t = g_CodeTable;
    if (t.count == t.capacity) {
        // Capacity grows by half: 16 becomes 24. From 0 the formula gives 0, so the fallback takes
        // the chunk's count when it is larger, and otherwise adds 16.
        int32_t capacity = (t.capacity * 3 + 1) / 2;
        if (capacity <= t.capacity) capacity = g_CodeChunk.count > t.capacity ? g_CodeChunk.count : t.capacity + 16;
        t.capacity = capacity;
        t.items = (CCode**)MemoryManager_Realloc(t.items, sizeof(CCode*) * (size_t)t.capacity);
    }
    CCode* code = nullptr;
    // With a code chunk or native code the argument is a code index, and -1 stores a null entry.
    // Without a chunk it is the file offset of source text.
    if (g_CodeChunkPresent || g_CodeIsNative) {
        if (indexOrOffset != -1) code = new CCode(indexOrOffset, expression);
    } else {
        const char* text = nullptr;
        // The offset must be positive and within the file, and a terminator must follow it inside
        // the file. Otherwise the text stays null and the code gets empty source.
        if (indexOrOffset > 0 && g_CodeChunk.file && (size_t)indexOrOffset < g_CodeChunk.fileSize &&
            std::memchr(g_CodeChunk.file + indexOrOffset, 0, g_CodeChunk.fileSize - (size_t)indexOrOffset))
            text = (const char*)g_CodeChunk.file + indexOrOffset;
        code = new CCode(text, expression);
    }
    // A record that failed to load is deleted and not stored, so the table is unchanged and -1 is
    // returned.
    if (code && code->m_LoadFailed) {
        delete code;
        return -1;
    }
    t.items[t.count] = code;
    // The new entry's slot is its id.
    return t.count++;
}

CCode* Code_Get(int32_t id)
{
    // A stored null entry also gives null.
    if (id < 0 || id >= g_CodeTable.count) return nullptr;
    return g_CodeTable.items[id];
}

bool Code_CheckChunkCodes(char* message, size_t messageSize)
{
    // The flag is cleared first, so chunk codes made from now on are checked as they are made.
    g_CodeChunk.checkLater = false;
    // The list is newest first: the first code made is checked first.
    std::vector<CCode*> codes;
    for (CCode* code = g_ChunkCodes; code; code = code->m_pNext)
        if (code->m_Unchecked) codes.push_back(code);
    // Checking stops at the first failure; the records after it stay unchecked.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        if (!(*it)->Check(message, messageSize)) return false;
    return true;
}

namespace {

// The profiler ids of the codes made from text, by name, and their names
// (id - the code chunk's count indexes the names).
std::unordered_map<std::string, int32_t> s_TextProfileIds;
std::vector<std::string> s_TextProfileNames;

} // namespace

int32_t Code_ProfileIndex(const CCode* code)
{
    if (code->m_ProfileIndex >= 0) return code->m_ProfileIndex;
    // Chunk codes use their code index as profiler id. Text codes get ids from the chunk's count
    // upward, one per distinct name: with 200 chunk codes the first name gets 200, the next new
    // name 201, and a repeat of the first name gets 200 again.
    if (code->m_CodeIndex >= 0) return code->m_ProfileIndex = code->m_CodeIndex;
    std::string name = code->m_pName ? code->m_pName : "";
    auto [at, added] =
        s_TextProfileIds.try_emplace(name, g_CodeChunk.count + (int32_t)s_TextProfileNames.size());
    if (added) s_TextProfileNames.push_back(name);
    return code->m_ProfileIndex = at->second;
}

const char* Code_ProfileName(int32_t index)
{
    // The subtraction is done in 64 bits so that it cannot overflow. Ids of chunk codes, unknown
    // ids and unnamed text codes all give null.
    int64_t i = (int64_t)index - g_CodeChunk.count;
    if (i < 0 || i >= (int64_t)s_TextProfileNames.size() || s_TextProfileNames[(size_t)i].empty()) return nullptr;
    return s_TextProfileNames[(size_t)i].c_str();
}

void Code_FreeTable()
{
    // Deleting a record also unlinks it from g_ChunkCodes, and deleting a null entry does nothing.
    // The name maps are cleared because the ids they hold belonged to the deleted records.
    for (int32_t i = 0; i < g_CodeTable.count; i++) delete g_CodeTable.items[i];
    if (g_CodeTable.items) MemoryManager_Free(g_CodeTable.items);
    g_CodeTable = {nullptr, 0, 0};
    s_TextProfileIds.clear();
    s_TextProfileNames.clear();
}
