// Byte-code buffers, the listing and the debug-table lookups.
#include "script/VMBuffer.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/VM_DecodedForm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const char** g_VMWatchStrings = nullptr;
int32_t g_VMWatchStringCount = 0;

// Every buffer frees its decoded table and frame layout, but frees the bytes only when m_Owned is
// set; a buffer made over bytes it does not own leaves them alone.
VMBuffer::~VMBuffer()
{
    VM_FreeFusedTable(m_pFused);
    m_pFused = nullptr;
    VM_FreeFrameLayout(m_pFrame);
    m_pFrame = nullptr;
    if (m_Owned && m_pBuffer) MemoryManager_Free(m_pBuffer);
    m_pBuffer = nullptr;
}

VMWriteBuffer::VMWriteBuffer(int32_t capacity)
{
    // The capacity is at least 4, so the doubling in Reserve always starts from a positive size.
    if (capacity < 4) capacity = 4;
    // The block is not cleared: only the first Used() bytes are ever meaningful.
    m_pBuffer = (uint8_t*)MemoryManager_AllocNoClear(capacity);
    m_Owned = true;
    m_Size = capacity;
    m_Length = 0;
    m_pCurrent = m_pBuffer;
}

void VMWriteBuffer::Reserve(int32_t n)
{
    int32_t used = Used();
    // Already room for n more bytes: nothing moves, so m_pCurrent stays valid.
    if (m_Size - used >= n) return;
    // Doubling until n bytes fit. For example, with capacity 16, 12 used and n 8, the loop grows
    // it once to 32. The used bytes are then copied and the write position rebased onto the new
    // block.
    int32_t capacity = m_Size;
    while (capacity - used < n) capacity *= 2;
    uint8_t* block = (uint8_t*)MemoryManager_AllocNoClear(capacity);
    std::memcpy(block, m_pBuffer, (size_t)used);
    MemoryManager_Free(m_pBuffer);
    m_pBuffer = block;
    m_pCurrent = block + used;
    m_Size = capacity;
}

void VMWriteBuffer::WriteWord(uint32_t word)
{
    // Reserve may move the block, so m_pCurrent is read only after it.
    Reserve(4);
    std::memcpy(m_pCurrent, &word, 4);
    m_pCurrent += 4;
    // m_Length follows every write, so the buffer can be listed or read before Finish.
    m_Length = Used();
}

void VMWriteBuffer::WriteWords(int count, ...)
{
    // One Reserve for the whole run, so the WriteWord calls below never reallocate.
    Reserve(4 * count);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; i++) WriteWord(va_arg(args, uint32_t));
    va_end(args);
}

void VMWriteBuffer::WriteDouble(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // The double's bit pattern, unchanged, goes out as two words through WriteInt64.
    WriteInt64((int64_t)bits);
}

void VMWriteBuffer::WriteFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    WriteWord(bits);
}

void VMWriteBuffer::WriteInt(int32_t i) { WriteWord((uint32_t)i); }

void VMWriteBuffer::WriteInt64(int64_t i)
{
    Reserve(8);
    // Low word first, then the high word.
    WriteWord((uint32_t)((uint64_t)i & 0xFFFFFFFFu));
    WriteWord((uint32_t)((uint64_t)i >> 32));
}

void VMWriteBuffer::WriteBool(bool b) { WriteWord(b ? 1u : 0u); }

void VMWriteBuffer::Finish()
{
    m_Length = Used();
    // The capacity shrinks to the used length, so m_Size no longer holds any spare room.
    m_Size = m_Length;
}

// ---- names ------------------------------------------------------------------------------

int32_t VM_OperandSize(uint32_t type)
{
    // Only the low four bits select the type. Types not listed have no operand bytes.
    switch (type & 0xF) {
    case VT_DOUBLE: case VT_LONG: return 8;
    case VT_FLOAT: case VT_INT: case VT_BOOL: case VT_VAR: case VT_STRING: return 4;
    default: return 0;
    }
}

// Types above VT_STRING have no value-stack size here.
int32_t VM_OperandTypeSize(uint32_t type) { return type > VT_STRING ? 0 : VM_StackSize(type); }

const char* VM_OpcodeName(uint32_t topByte)
{
    static const char* const names[32] = {
        "push", "pop", "dup", "conv", "mul", "div", "rem", "mod", "add", "sub", "and",
        "or", "xor", "neg", "not", "shl", "shr", "slt", "sle", "seq", "sne", "sge",
        "sgt", "b", "bt", "bf", "call", "pushenv", "popenv", "ret", "exit", "popz",
    };
    topByte &= 0xFF;
    // The top byte of the break word is listed as "break" before the table is searched.
    if (topByte == 0xFF) return "break";
    // names[i] belongs to the opcode whose top byte is VM_TopByte[i], so the two tables must keep
    // the same order.
    for (int i = 0; i < 32; i++)
        if (VM_TopByte[i] == topByte) return names[i];
    return "unknown";
}

const char* VM_TypeSuffix(uint32_t type)
{
    static const char* const suffixes[7] = {".d", ".f", ".i", ".l", ".b", ".v", ".s"};
    type &= 0xF;
    // Types 0 to 6 index the suffix table directly, and 15 gets ".e". Any other type gets no
    // suffix.
    if (type <= 6) return suffixes[type];
    if (type == 15) return ".e";
    return "";
}

// ---- listing -------------------------------------------------------------------------------

namespace {

struct SLine {
    char text[1024];
    int len = 0;
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // A full line ignores further text, so an over-long instruction is cut rather than
        // overflowing.
        if (len >= (int)sizeof(text) - 1) return;
        va_list args;
        va_start(args, format);
        // vsnprintf returns the length it would have written, so len is clamped below to the last
        // usable byte.
        int n = vsnprintf(text + len, sizeof(text) - (size_t)len, format, args);
        va_end(args);
        if (n > 0) len += n;
        if (len > (int)sizeof(text) - 1) len = (int)sizeof(text) - 1;
    }
    void PadTo(int column)
    {
        while (len < column && len < (int)sizeof(text) - 1) text[len++] = ' ';
        // PadTo also terminates the text, so it is safe to print after padding even when no spaces
        // were added.
        text[len] = 0;
    }
};

} // namespace

int32_t VM_DisassembleOne(const uint8_t* code, int32_t length, int32_t offset, tagIConsole* console)
{
    SLine line;
    // An offset outside the code, or without a whole word left, returns length, which ends the
    // VM_Disassemble loop.
    if (offset < 0 || offset + 4 > length) return length;
    uint32_t word = VM_ReadWord(code + offset);
    uint32_t top = VM_TopOf(word);
    uint32_t t1 = VM_Type1(word);
    int32_t operandSize = VM_HasOperand(word) ? VM_OperandSize(t1) : 0;
    // An operand that would run past length is neither dumped nor decoded.
    if (offset + 4 + operandSize > length) operandSize = 0;
    const uint8_t* operand = code + offset + 4;

    // Each line has the offset in eight hex digits, the raw bytes, the mnemonic from column 36 and
    // the operand from column 46.
    line.Add("%08x : ", (unsigned)offset);
    for (int i = 0; i < 4 + operandSize; i++) line.Add("%02x", code[offset + i]);
    line.PadTo(36);
    line.Add("%s", VM_OpcodeName(top));
    // A top byte with bit 0x80 and without bit 0x20 gets one type suffix. Without either bit it
    // gets two, and with bit 0x20 it gets none.
    if ((top & 0x80) && !(top & 0x20)) line.Add("%s", VM_TypeSuffix(t1));
    else if (!(top & 0x80) && !(top & 0x20)) line.Add("%s%s", VM_TypeSuffix(t1), VM_TypeSuffix(VM_Type2(word)));
    line.PadTo(46);

    if (VM_HasOperand(word) && operandSize > 0) {
        switch (t1) {
        case VT_DOUBLE: { double d; std::memcpy(&d, operand, 8); line.Add("%f", d); break; }
        case VT_FLOAT: { float f; std::memcpy(&f, operand, 4); line.Add("%f", (double)f); break; }
        case VT_INT: {
            int32_t v = VM_ReadInt32(operand);
            // For this top byte, an int operand from 0 to 99999 is shown as a built-in function's
            // name, or as "<unknown>" at or past g_BuiltinFunctions.count.
            if ((top & 0xFF) == 0xDA && v >= 0 && v <= 99999) {
                const char* name = v < g_BuiltinFunctions.count ? g_BuiltinFunctions.records[v].name : "<unknown>";
                line.Add("%s", name);
            } else {
                line.Add("%d", v);
            }
            break;
        }
        case VT_LONG: { int64_t v; std::memcpy(&v, operand, 8); line.Add("%lld", (long long)v); break; }
        case VT_BOOL: line.Add("%s", VM_ReadInt32(operand) == 1 ? "true" : "false"); break;
        case VT_VAR: line.Add("$%s$", Code_Variable_Name((int32_t)(VM_ReadWord(operand) & VAR_SLOT_MASK))); break;
        case VT_STRING: {
            int32_t id = VM_ReadInt32(operand);
            const char* s = (id >= 0 && id < g_VMStringCount && g_VMStrings[id]) ? g_VMStrings[id] : "";
            line.Add("\"%s\"", s);
            break;
        }
        default: break;
        }
    } else if (t1 == VT_ERROR && !(top & 0x20) && VM_Op(word) == OP_PUSH) {
        line.Add("%d", VM_Imm16(word));
    } else if (top & 0x20) {
        // Words with bit 0x20 show the absolute target: the offset plus four bytes per branch
        // word.
        line.Add("0x%08x", (unsigned)(offset + 4 * VM_BranchWords(word)));
    }
    line.Add("\n");
    console->Output("%s", line.text);
    return offset + 4 + (VM_HasOperand(word) ? VM_OperandSize(t1) : 0);
}

void VM_Disassemble(const VMBuffer* code, tagIConsole* console)
{
    // A null buffer or empty bytes prints nothing.
    if (!code || !code->m_pBuffer) return;
    int32_t offset = 0;
    while (offset < code->m_Length) offset = VM_DisassembleOne(code->m_pBuffer, code->m_Length, offset, console);
}

// ---- debug table -------------------------------------------------------------------------------

const SVMDebugEntry* VM_FindDebugEntry(const VMBuffer* table, int32_t offset)
{
    // The entries must be sorted by offset, ascending, for the search below.
    if (!table || !table->m_pBuffer) return nullptr;
    int32_t count = table->m_Length / (int32_t)sizeof(SVMDebugEntry);
    if (count <= 0) return nullptr;
    const SVMDebugEntry* entries = (const SVMDebugEntry*)table->m_pBuffer;
    // An offset before the first entry has no entry.
    if (entries[0].offset > offset) return nullptr;
    // Binary search for the last entry with entry.offset <= offset.
    int32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        // Rounding mid up makes `lo = mid` always shrink the range. For offsets 0, 8 and 20 and a
        // lookup of 12, lo moves to 1 (8 <= 12), then hi drops to 1 (20 > 12), which returns the
        // entry at 8.
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (entries[mid].offset <= offset) lo = mid;
        else hi = mid - 1;
    }
    return &entries[lo];
}

int32_t VM_SourceLineOf(const SVMDebugEntry* entry, const char* text, char** outName)
{
    if (!entry) return -1;
    int32_t position = entry->position;
    // A negative position means no line, the same as a missing entry.
    if (position < 0) return -1;
    if (!text) text = "";
    int32_t length = (int32_t)std::strlen(text);
    if (length == 0) return 1;
    // The position is a byte index, clamped to the last byte of the text.
    if (position >= length) position = length - 1;

    int32_t count = 0;
    int32_t directive = -1;
    for (int32_t p = position; p >= 0; p--) {
        unsigned char c = (unsigned char)text[p];
        // UTF-8 continuation bytes are skipped while scanning back.
        if ((c & 0xC0) == 0x80) continue;
        if (c == '\n') {
            // Only a "#line " that follows a newline is found, so one on the text's first byte is
            // not.
            if (std::strncmp(text + p + 1, "#line ", 6) == 0) {
                directive = p + 1;
                break;
            }
            // count is the number of newlines between the position and the nearest directive, or
            // the text start.
            count++;
        }
    }
    // Without a directive, the result is the 1-based line number.
    if (directive < 0) return count + 1;

    const char* s = text + directive + 6;
    while (*s == ' ' || *s == '\t') s++;
    const char* nameStart = s;
    while (*s && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') s++;
    const char* nameEnd = s;
    while (*s == ' ' || *s == '\t') s++;
    int32_t n = 0;
    while (*s >= '0' && *s <= '9') n = n * 10 + (*s++ - '0');
    if (outName) {
        size_t len = (size_t)(nameEnd - nameStart);
        // The caller owns this copy and frees it through the memory manager.
        char* name = (char*)MemoryManager_Alloc(len + 1);
        std::memcpy(name, nameStart, len);
        name[len] = 0;
        *outName = name;
    }
    // The line after the directive gets n. For "a\n#line f 10\nb" with the position on 'b', count
    // is 1, which gives 10.
    return n + count - 1;
}

namespace {

// Decodes one UTF-8 character at *p (advancing it); malformed bytes decode
// as themselves.
uint32_t DecodeUtf8(const unsigned char*& p)
{
    uint32_t c = *p++;
    if (c < 0x80) return c;
    // The lead byte sets how many continuation bytes follow, and 0x3F >> extra keeps its payload
    // bits. For C3 A9, the payload 0x03 << 6 | 0x29 gives 0xE9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = c & (0x3F >> extra);
    // Decoding stops early at a byte that is not a continuation, leaving p on it.
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; i++) cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// Writes one to four bytes to out, which must hold four, and returns how many.
int EncodeUtf8(uint32_t cp, char* out)
{
    if (cp < 0x80) { out[0] = (char)cp; return 1; }
    if (cp < 0x800) { out[0] = (char)(0xC0 | (cp >> 6)); out[1] = (char)(0x80 | (cp & 0x3F)); return 2; }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12)); out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F)); return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18)); out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F)); out[3] = (char)(0x80 | (cp & 0x3F)); return 4;
}

} // namespace

const char* VM_SourceLineText(const SVMDebugEntry* entry, const char* text)
{
    // The result lives in this static buffer, so each call overwrites the text of the previous
    // one.
    static char s_Line[256];
    if (!entry) return "<unknown source line>";
    if (!text) text = "";
    // Count the characters, then find the start of the position's line.
    int32_t chars = 0;
    // Here the position counts characters, not bytes as in VM_SourceLineOf. The count clamps it to
    // the last character.
    for (const unsigned char* p = (const unsigned char*)text; *p;) { DecodeUtf8(p); chars++; }
    int32_t position = entry->position;
    // For empty text, chars is 0 and position becomes -1, so the loop below does not run and the
    // result is "".
    if (position > chars - 1) position = chars - 1;
    const unsigned char* p = (const unsigned char*)text;
    const unsigned char* lineStart = p;
    for (int32_t i = 0; i < position && *p; i++) {
        uint32_t c = DecodeUtf8(p);
        // lineStart tracks the character just after the last newline before the position.
        if (c == '\n') lineStart = p;
    }
    int len = 0;
    p = lineStart;
    while (*p) {
        const unsigned char* save = p;
        uint32_t c = DecodeUtf8(p);
        if (c == '\r' || c == '\n') break;
        char buf[4];
        int n = EncodeUtf8(c, buf);
        // The line is cut at 255 bytes on a character boundary, leaving room for the terminator.
        if (len + n > 255) { p = save; break; }
        std::memcpy(s_Line + len, buf, (size_t)n);
        len += n;
    }
    s_Line[len] = 0;
    return s_Line;
}
