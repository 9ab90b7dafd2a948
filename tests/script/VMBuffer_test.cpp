// Byte-code buffers, the listing and the debug-table lookups.
#include "VMTestSupport.h"

#include "Assembler.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "script/Code_Variable.h"
#include "script/VMBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

using VMBufferTest = VMTest;

// Console that appends each formatted Output call to text, so a whole listing can be compared as
// one string; vsnprintf cuts each single call to 4095 characters.
class TText : public tagIConsole {
public:
    std::string text;
    void Output(const char* format, ...) override
    {
        char buf[4096];
        va_list args;
        va_start(args, format);
        vsnprintf(buf, sizeof(buf), format, args);
        va_end(args);
        text += buf;
    }
};

// The buffer starts at 16 bytes; the third double would need 24, so the size doubles to 32. Adding
// the int64 (8 bytes) and the bool gives a length of 36 after Finish, so the bool takes one 4-byte
// word. Words 6 and 7 hold -2 as 64 bits, and word 8 holds the bool as 1.
TEST_F(VMBufferTest, WriteBufferDoublesWhenFull)
{
    VMWriteBuffer buffer(16);
    buffer.WriteDouble(1.0);
    buffer.WriteDouble(2.0);
    buffer.WriteDouble(3.0);
    EXPECT_EQ(buffer.m_Size, 32);
    EXPECT_EQ(buffer.Used(), 24);
    buffer.WriteInt64(-2);
    buffer.WriteBool(true);
    buffer.Finish();
    EXPECT_EQ(buffer.m_Length, 36);
    const uint32_t* w = (const uint32_t*)buffer.m_pBuffer;
    EXPECT_EQ(w[6], 0xFFFFFFFEu); // low word first
    EXPECT_EQ(w[7], 0xFFFFFFFFu);
    EXPECT_EQ(w[8], 1u);
}

TEST_F(VMBufferTest, ListingOfCallsBranchesAndOperands)
{
    AddScript("s", "exit");
    std::string error;
    VMBuffer* code = Assembler_Assemble(R"(
        call mk_arr 0
        call s 0
    top:
        b top
        push.s "hi"
        pop.v.v self.x
        push.e -3
        add.d.i
        push.b 1
    )", &error);
    // error holds the assembler's message, which is printed when assembly fails.
    ASSERT_NE(code, nullptr) << error;
    TText out;
    VM_Disassemble(code, &out);
    // User names keep their slots as long as the process: x's slot is the
    // one its name got, in the operand's low 24 bits (low byte first).
    const int32_t x = Code_Variable_FindUser("x");
    ASSERT_GE(x, 100000);
    // The expected pop.v.v line is built at run time because x's slot number depends on when its
    // name was first seen; its three low bytes are printed in ascending order.
    char pop[80];
    std::snprintf(pop, sizeof pop, "0000001c : ffff5541%02x%02x%02xa0         pop.v.v   $x$\n", x & 0xFF,
                  (x >> 8) & 0xFF, (x >> 16) & 0xFF);
    EXPECT_EQ(out.text,
              std::string("00000000 : 000002da05000000         call.i    mk_arr\n"
                          "00000008 : 000002daa0860100         call.i    100000\n"
                          "00000010 : 000000b7                 b         0x00000010\n"
                          "00000014 : 000006c000000000         push.s    \"hi\"\n") +
                  pop +
                  "00000024 : fdff0fc0                 push.e    -3\n"
                  "00000028 : 00002008                 add.d.i   \n"
                  "0000002c : 000004c001000000         push.b    true\n");
    // The opcode-table lookups below do not use the buffer, so it is freed first.
    delete code;
    EXPECT_STREQ(VM_OpcodeName(0x00), "unknown");
    EXPECT_STREQ(VM_OpcodeName(0xFF), "break");
    EXPECT_EQ(VM_OperandSize(7), 0);
    EXPECT_STREQ(VM_TypeSuffix(15), ".e");
}

TEST_F(VMBufferTest, DebugEntriesAndSourceLines)
{
    // With a null table or a null entry, the lookups give null, the unknown-line text and -1.
    EXPECT_EQ(VM_FindDebugEntry(nullptr, 0), nullptr);
    EXPECT_STREQ(VM_SourceLineText(nullptr, "x"), "<unknown source line>");
    EXPECT_EQ(VM_SourceLineOf(nullptr, "x", nullptr), -1);

    // The entries are (code offset, source position) pairs sorted by offset. The lookup returns
    // the last entry whose offset is not past the one asked for: 39 lies between 20 and 40, so it
    // gets pairs[1]; 400 gets the last entry; 4 lies before the first entry, so it gets null.
    SVMDebugEntry pairs[] = {{8, 0}, {20, 5}, {40, 9}};
    VMBuffer table((uint8_t*)pairs, sizeof(pairs), false);
    EXPECT_EQ(VM_FindDebugEntry(&table, 4), nullptr);
    EXPECT_EQ(VM_FindDebugEntry(&table, 8), &pairs[0]);
    EXPECT_EQ(VM_FindDebugEntry(&table, 39), &pairs[1]);
    EXPECT_EQ(VM_FindDebugEntry(&table, 400), &pairs[2]);

    // "one\n" and "two\n" take 4 characters each, so position 4 is the start of "two" and position
    // 9 lies inside "three". Position 500 is past the end and counts as the last line.
    const char* text = "one\ntwo\nthree";
    struct { int32_t position; int32_t line; const char* lineText; } cases[] = {
        {0, 1, "one"}, {4, 2, "two"}, {9, 3, "three"}, {500, 3, "three"},
    };
    for (auto& c : cases) {
        SVMDebugEntry e = {0, c.position};
        EXPECT_EQ(VM_SourceLineOf(&e, text, nullptr), c.line) << c.position;
        EXPECT_STREQ(VM_SourceLineText(&e, text), c.lineText) << c.position;
    }
    // Position 3 is the line feed that ends "one".
    SVMDebugEntry onLineFeed = {0, 3}; // a line feed belongs to the line after it
    EXPECT_EQ(VM_SourceLineOf(&onLineFeed, text, nullptr), 2);
    SVMDebugEntry negative = {0, -1};
    EXPECT_EQ(VM_SourceLineOf(&negative, text, nullptr), -1);

    // A directive names the file and the number of the line after it.
    const char* withLine = "x\n#line foo 10\na\nb";
    SVMDebugEntry onB = {0, 17};
    char* name = nullptr;
    EXPECT_EQ(VM_SourceLineOf(&onB, withLine, &name), 11);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "foo");
    MemoryManager_Free(name);
    // Not recognised on the very first line.
    SVMDebugEntry first = {0, 16};
    EXPECT_EQ(VM_SourceLineOf(&first, "#line foo 10\na\nb", nullptr), 3);
    // Characters, not bytes, count for the line text.
    SVMDebugEntry utf = {0, 3};
    EXPECT_STREQ(VM_SourceLineText(&utf, "\xc3\xa9\n\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
}

} // namespace
