// Buffers that hold byte code, the debug table that maps code offsets to
// source positions, source-line lookups and the text listing of byte code.
#pragma once

#include <cstdint>

#include "script/VM_Strings.h"

struct tagIConsole;

// A block of byte code (or of debug-table pairs) and its length in bytes.
// A buffer made over the data file's bytes does not own them (owned false).
class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(uint8_t* bytes, int32_t length, bool owned) : m_Length(length), m_pBuffer(bytes), m_Owned(owned) {}
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t m_Length = 0;
    uint8_t* m_pBuffer = nullptr;
    bool m_Owned = true;
    // The interpreter's decoded form of the common instruction sequences of
    // these bytes, built on first use (VM_Decode.cpp); rebuilt when the bytes
    // change.
    mutable struct SVMFusedTable* m_pFused = nullptr;
    // The local variables a call of this code keeps in numbered slots of its
    // frame, found in the bytes on first use (VM_Decode.cpp).
    mutable struct SVMFrameLayout* m_pFrame = nullptr;
};

// A growing byte-code buffer the generator writes into.
class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int32_t capacity);
    ~VMWriteBuffer() override = default;

    void Reserve(int32_t n);
    void WriteWords(int count, ...);
    void WriteWord(uint32_t word);
    void WriteDouble(double d);
    void WriteFloat(float f);
    void WriteInt(int32_t i);
    void WriteInt64(int64_t i);
    void WriteBool(bool b);
    int32_t Used() const { return (int32_t)(m_pCurrent - m_pBuffer); }
    // Ends writing: m_Size and m_Length become the used length.
    void Finish();

    int32_t m_Size;       // capacity while writing, used length after Finish
    uint8_t* m_pCurrent;  // write position
};

// One debug-table entry: byte offset of an instruction, source position.
struct SVMDebugEntry {
    int32_t offset;
    int32_t position;
};

// The watch strings a debugger provides while it evaluates an expression
// (the string table itself is in VM_Strings.h).
extern const char** g_VMWatchStrings;
extern int32_t g_VMWatchStringCount;

int32_t VM_OperandSize(uint32_t type);       // listing / loader sizes (type 7: 0)
int32_t VM_OperandTypeSize(uint32_t type);   // value-stack size of the type
const char* VM_OpcodeName(uint32_t topByte);
const char* VM_TypeSuffix(uint32_t type);

// Prints one instruction at `offset` of `code` and returns the next offset.
// `length` bounds what is read: an operand that would run past it is not
// printed.
int32_t VM_DisassembleOne(const uint8_t* code, int32_t length, int32_t offset, tagIConsole* console);
void VM_Disassemble(const VMBuffer* code, tagIConsole* console);

// The last entry whose offset is not greater than `offset`, or null.
const SVMDebugEntry* VM_FindDebugEntry(const VMBuffer* table, int32_t offset);
// The source line of an entry (-1 without one); `outName` receives a copy of
// a "#line" directive's name (caller frees) when one applies.
int32_t VM_SourceLineOf(const SVMDebugEntry* entry, const char* text, char** outName);
// The text of the entry's line in a static buffer, "<unknown source line>"
// without an entry.
const char* VM_SourceLineText(const SVMDebugEntry* entry, const char* text);
