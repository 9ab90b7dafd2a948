// Code objects: one unit of script code (an event action, a script, room or
// instance creation code, a timeline moment, a watch expression) with its
// source text, byte code, debug table, constant value and name, and the
// switches that say which form of code a game runs, and the list of the
// code objects made from the code chunk. The compiler fills these records;
// a record frees what it owns as it is deleted (here); making and compiling
// them are in Code_Table.h, running them in Code_Exec.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Instance_Fwd.h"
#include "base/Value.h"

class VMBuffer;
struct SParseNode;

enum eCodeKind { CODE_PROGRAM = 1, CODE_EXPRESSION = 2, CODE_CONSTANT = 3 };

// A script or event of a game compiled to native code: its name and its
// function. Events are called as (self, other, null, 0, null); scripts with
// the result, the argument count and the argument addresses. An entry that
// only runs as an event may give `event` instead, called with (self, other).
typedef void (*NativeCodeFunction)(CInstance* self, CInstance* other, SValue* result, int32_t argc, SValue** args);
typedef void (*NativeEventFunction)(CInstance* self, CInstance* other);
struct SNativeCodeEntry {
    const char* name;
    NativeCodeFunction function;
    NativeEventFunction event = nullptr;
};
extern const SNativeCodeEntry* g_NativeCodeTable;
extern int32_t g_NativeCodeCount;

// The data file's code chunk as the loader hands it over: the whole file,
// and per code index the file offset of its entry (name offset u32, byte
// length u32, the byte code). The optional debug information gives per
// index a source text and a debug table (pairs of offset, position).
struct SCodeChunk {
    const uint8_t* file;
    size_t fileSize;
    int32_t count;
    const uint32_t* entryOffsets;
    const char* const* sources;          // may be null, entries may be null
    const uint8_t* const* debugTables;   // may be null: pairs of int32
    const int32_t* debugWordCounts;      // words of each table (2 per pair)
    // Set while the chunks that make code objects are read: the calls of
    // such byte code still hold the distances of the function references'
    // chains, which are replaced by function ids only once the function
    // references are read. A code object made meanwhile keeps its byte code
    // unchecked until Code_CheckChunkCodes.
    bool checkLater = false;
};
extern SCodeChunk g_CodeChunk;
// True when the data file carries byte code (it has a code chunk).
extern bool g_CodeChunkPresent;
// Code compiled from text becomes byte code for the interpreter (the
// default); -oldexec clears it, and such code keeps only its syntax tree,
// which the tree executor runs.
extern bool g_UseByteCode;

struct CDataReader;
// A code field of the data file read as the offset of source text: the text
// (null for offset 0). False when the offset names no string of the file;
// g_CodeFieldNotText then records it, so that the loader can tell a file
// whose code fields hold something else (indices into native code that
// another executable carries) from one that is damaged.
bool Code_SourceField(const CDataReader& reader, uint32_t offset, const char** text);
extern bool g_CodeFieldNotText;

class CCode;
// The code objects made from the code chunk's entries, linked by m_pNext
// (newest first): a code object leaves the list as it is deleted.
extern CCode* g_ChunkCodes;
extern int32_t g_ChunkCodeCount;

class CCode {
public:
    // Making a record (from source text, or from a code index of the data
    // file, checked by the verifier), freeing it and compiling it belong to
    // the code table (Code_Table.cpp).
    CCode(const char* text, bool expression);
    CCode(int32_t codeIndex, bool expression);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    const char* GetText() const { return m_pSource; }
    bool Compile(const char* name);
    // Runs the load-time check of byte code made from the code chunk, once:
    // malformed code is dropped (it never runs), the object is marked
    // failed, the message logged and recorded, and copied into `message`
    // when one is given. True when the code passed, or had passed before.
    bool Check(char* message, size_t messageSize);
    // Names the code (white space becomes "_"); the old block is reused.
    void SetName(const char* name);
    // Takes over byte code (and an optional debug table) made at run time;
    // the code owns both from then on.
    void SetByteCode(VMBuffer* byteCode, VMBuffer* debugTable);

    CCode* m_pNext = nullptr;
    int32_t m_Kind = CODE_PROGRAM;
    int32_t m_Compiled = 0;
    char* m_pSource = nullptr;
    SParseNode* m_pRoot = nullptr;
    SValue m_Constant;
    VMBuffer* m_pByteCode = nullptr;
    VMBuffer* m_pDebugTable = nullptr;
    const char* m_pLineSource = nullptr;
    char* m_pName = nullptr;
    int32_t m_CodeIndex = -1;
    // The id of the code's profiler blocks (see Code_ProfileIndex); -1 until
    // first asked.
    mutable int32_t m_ProfileIndex = -1;
    const SNativeCodeEntry* m_pNative = nullptr;
    uint8_t m_MadeFromText = 0;
    bool m_OwnsByteCode = false;
    bool m_OwnsSource = false;
    // Set when the byte code failed the load-time check; the message is in
    // g_CodeErrorText.
    bool m_LoadFailed = false;
    // The byte code waits for its load-time check (see SCodeChunk::checkLater).
    bool m_Unchecked = false;
};
