// The load-time check refuses malformed byte code with a message.
#include "VMTestSupport.h"

#include "Assembler.h"
#include "script/Code_ErrorState.h"
#include "script/Code_Exec.h"
#include "script/VM_Error.h"
#include "script/VMBuffer.h"
#include "script/VM.h"
#include "script/VM_Verify.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using VMVerify = VMTest;

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++) out.push_back((uint8_t)(w >> (8 * i)));
    return out;
}

std::string Verify(const std::vector<uint8_t>& code)
{
    char message[256];
    if (VM_VerifyCode(code.data(), (int32_t)code.size(), message, sizeof(message))) return "ok";
    return message;
}

std::string VerifyText(const char* text)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Assembler_AssembleBytes(text, &bytes, &error)) return "assembly failed: " + error;
    return Verify(bytes);
}

TEST_F(VMVerify, RefusesMalformedCode)
{
    AddScript("s", "exit");
    struct { std::vector<uint8_t> code; const char* expect; } cases[] = {
        {Words({0x00000000}), "invalid instruction 00000000 at 00000000"},
        // A word with top byte 0xFF has an operand of its first type too.
        {Words({0xFF000001}), "operand of the instruction at 00000000 runs past the end of the code"},
        // One whose low half is 0xFFFF checks the number on top.
        {Words({0xFF0FFFFF}), "the instruction at 00000000 takes more from the value stack than it holds"},
        {Words({0xC0000000}), "operand of the instruction at 00000000 runs past the end of the code"},
        {{0x9E, 0x00, 0x00}, "code length 3 is not a whole number of words"},
        {Words({0xB7000064}), "branch at 00000000 goes to byte 400, which is not an instruction of the code"},
        {Words({0xB7FFFFFF}), "branch at 00000000 goes to byte -4, which is not an instruction of the code"},
        // a branch into the operand of a push.d
        {Words({0xB7000002, 0xC0000000, 0, 0}), "branch at 00000000 goes to byte 8, which is not an instruction of the code"},
        {Words({0xC0060000, 9999, 0x9F060000}), "string 9999 at 00000000 is not in the string table"},
        {Words({0xC0050000, 0xA0000000u | 199999u, 0x9F050000}), "variable 199999 at 00000000 is not known"},
        {Words({0xC0050000, 0xA0000000u | 9999u, 0x9F050000}), "variable 9999 at 00000000 is not known"},
        {Words({0xDA020000, 99999, 0x9F050000}), "function 99999 at 00000000 is not known"},
        {Words({0xDA020000, 100005, 0x9F050000}), "script 5 at 00000000 is not known"},
        {Words({0xDA020000, 500003, 0x9F050000}), "extension function 3 at 00000000 is not known"},
        {Words({0xDA000000, 1, 0x9F050000}), "call at 00000000 has no function id"},
        {Words({0x9F050000}), "the instruction at 00000000 takes more from the value stack than it holds"},
        {Words({0x08000000}), "the instruction at 00000000 takes more from the value stack than it holds"},
        {Words({0xBB000001}), "the instruction at 00000000 takes more from the value stack than it holds"},
        {Words({0x03050000, 0x9E000000}), "the instruction at 00000000 takes more from the value stack than it holds"},
    };
    for (auto& c : cases) EXPECT_EQ(Verify(c.code), c.expect);

    std::string seventeen;
    for (int i = 0; i < 17; i++) seventeen += "push.d 1\nconv.d.v\n";
    EXPECT_EQ(VerifyText((seventeen + "call s 17\npopz.v").c_str()), "call at 00000110 passes 17 arguments");
    EXPECT_EQ(VerifyText("push.e 1\npushenv e\ne: exit"), "with-block at 00000004 does not end in a popenv");
    EXPECT_EQ(VerifyText("push.b 1\nbt two\npush.d 1\ntwo: exit"),
              "the value stack differs between the paths that reach 00000018 (from 0000000c)");
    EXPECT_EQ(VerifyText("conv.e.d\nexit"), "conversion of types 15, 0 at 00000000");
}

// Calls read as many arguments as the built-in declares, and items that own
// a text or a value are never taken as plain numbers or copied as bits: the
// interpreter would read past the stack, or free what it never allocated
// when an error unwinds it.
TEST_F(VMVerify, RefusesStackShapesTheInterpreterCannotRunOrUnwind)
{
    struct {
        const char* code;
        const char* expect;
    } cases[] = {
        {"call arg 0\npopz.v", "call of arg at 00000000 passes 0 arguments, it takes 1"},
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall arg 2\npopz.v",
         "call of arg at 00000020 passes 2 arguments, it takes 1"},
        {"push.s \"a\"\npush.v [].x\nexit",
         "the instruction at 00000008 takes a number from the value stack where it holds an item of type 6"},
        {"push.i 0\npush.s \"a\"\npush.v self.x[]\nexit",
         "the instruction at 00000010 takes a number from the value stack where it holds an item of type 6"},
        {"push.d 1\npush.s \"a\"\npop.v.d [].x\nexit",
         "the instruction at 00000014 takes a number from the value stack where it holds an item of type 6"},
        {"push.s \"a\"\nbt e\ne: exit",
         "the instruction at 00000008 takes a number from the value stack where it holds an item of type 6"},
        {"push.s \"a\"\npushenv e\ne: popenv e",
         "the instruction at 00000008 takes a number from the value stack where it holds an item of type 6"},
        {"push.d 1\ndup.s 0\nexit", "dup of type 6 at 0000000c copies an item of type 0"},
        {"push.d 1\nconv.d.v\npush.d 1\ndup.v 0\nexit", "dup of type 5 at 0000001c copies an item of type 0"},
        {"push.s \"a\"\ndup.i 0\nexit", "dup at 00000008 copies a text as bits"},
        {"push.d 1\npopz.s\nexit",
         "the instruction at 0000000c takes an item of type 6 where the value stack holds one of type 0"},
        {"push.s \"a\"\nneg.d\nexit",
         "the instruction at 00000008 takes an item of type 0 where the value stack holds one of type 6"},
        {"push.d 1\nret.s", "the instruction at 0000000c takes an item of type 6 where the value stack holds one of type 0"},
        {"push.e 1\npush.s \"a\"\npop.e.i 0 4\nexit",
         "the instruction at 0000000c takes an item of type 2 where the value stack holds one of type 6"},
        {"push.s \"a\"\npush.e 1\npop.e.i 0 4\nexit", "slot move at 0000000c drops an item of type 6"},
        {"push.s \"a\"\nword 0xFF2FFFFF\nexit",
         "the instruction at 00000008 takes a number from the value stack where it holds an item of type 6"},
        {"push.s \"a\"\npush.d 1\ncall sum 1\nexit",
         "the instruction at 00000014 takes an item of type 5 where the value stack holds one of type 0"},
    };
    for (auto& c : cases) EXPECT_EQ(VerifyText(c.code), c.expect) << c.code;

    // The same shapes with the items they take are accepted.
    EXPECT_EQ(VerifyText("call sum 0\npopz.v\ncall arg_count 0\npopz.v"), "ok"); // any number; none
    EXPECT_EQ(VerifyText("push.i 100001\npush.v [].x\npopz.v\nexit"), "ok");
    EXPECT_EQ(VerifyText("push.s \"a\"\ndup.s 1\npopz.s\npopz.s\npopz.s\nexit"), "ok");
    // A text repeated a number of times is a text, whatever the number's type.
    for (const char* number : {"push.d 2", "push.f 2", "push.i 2", "push.e 2"}) {
        std::string kind(1, std::string(number)[5]);
        std::string code = std::string(number) + "\npush.s \"ab\"\nmul.s." + kind + "\nret.s";
        EXPECT_EQ(VerifyText(code.c_str()), "ok") << code;
        EXPECT_EQ(Run(code.c_str()), "string abab") << code;
    }
}

TEST_F(VMVerify, AFailedReadOfAnInstanceFromTheStackUnwindsCleanly)
{
    // The read fails (no such instance): the error unwinds the stack, which
    // still holds a string below the instance the read took.
    EXPECT_EQ(Run("push.s \"kept\"\npush.i 7\npush.v [].x\nexit"),
              "error Unable to find any instance for object index '7' name 'obj7'");
    EXPECT_EQ(Run("push.s \"kept\"\npush.i 7\npush.i 0\npush.v [].x[]\nexit"),
              "error Unable to find any instance for object index '7' name 'obj7'");
}

TEST_F(VMVerify, AcceptsWellFormedCode)
{
    AddScript("s", "exit");
    EXPECT_EQ(VerifyText("push.d 1\nconv.d.v\ncall s 1\npopz.v\npush.e 5\npushenv e\nb: call visit 0\npopz.v\ne: popenv b\nexit"), "ok");
    EXPECT_EQ(Verify({}), "ok");
    EXPECT_EQ(VerifyText("top: push.b 1\nbf top\nb top"), "ok"); // loops, and branches to itself
    EXPECT_EQ(Verify(Words({0xB7000000})), "ok");                // offset 0 jumps to itself
    EXPECT_EQ(Verify(Words({0xFFFF0000, 0xFF0F0000, 0x9E000000})), "ok");
    // Every word with top byte 0xFF runs in the break handler: with any low
    // half, and with the operand its first type gives it.
    EXPECT_EQ(Verify(Words({0xFF0F1234, 0xFF001234, 0, 0, 0xC0020000, 7, 0xFF2FFFFF, 0xFF00FFFF, 0, 0, 0x9E000000})),
              "ok");
}

// The interpreter reads no operand an instruction does not have: a pop of
// the slot-move form (first type .e) with the operand bit set has none, and
// as the code's last word nothing lies behind it. The code stands in a block
// of its own length, so the sanitizer build sees a read past it.
TEST_F(VMVerify, ASlotMoveAtTheEndOfTheCodeReadsNothingBehindIt)
{
    const std::vector<uint8_t> words = Words({0x40FF0005, 0x40FF0006, 0x411F0200});
    ASSERT_EQ(Verify(words), "ok");
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[words.size()]);
    std::memcpy(bytes.get(), words.data(), words.size());
    VMBuffer code(bytes.get(), (int32_t)words.size(), false);
    SValue result = SValue_Real(0.0);
    VM_ExecCode("test", nullptr, nullptr, &code, &result, nullptr, nullptr);
    SValue_Free(&result);
    EXPECT_FALSE(g_RuntimeErrorRaised) << g_RuntimeErrorText;
}

// A push of a text of the debugger's watch table is checked against that
// table: outside a watch it is empty, so data-file code can never read it.
TEST_F(VMVerify, WatchTextsExistOnlyWhileAWatchRuns)
{
    const std::vector<uint8_t> code = Words({0xC0070000, 1, 0x9F060000});
    EXPECT_EQ(Verify(code), "watch string 1 at 00000000 is not in the watch table");
    const char* texts[2] = {"a", "b"};
    g_VMWatchStrings = texts;
    struct {
        int32_t count;
        const char* expect;
    } cases[] = {{2, "ok"}, {1, "watch string 1 at 00000000 is not in the watch table"}};
    for (auto& c : cases) {
        g_VMWatchStringCount = c.count;
        EXPECT_EQ(Verify(code), c.expect);
    }
    EXPECT_EQ(Verify(Words({0xC0070000, 0xFFFFFFFF, 0x9F060000})), "watch string -1 at 00000000 is not in the watch table");
    g_VMWatchStrings = nullptr;
    g_VMWatchStringCount = 0;
}

TEST_F(VMVerify, DataFileCodeThatFailsIsALoadError)
{
    // A tiny data file: a code entry (no name, 4 bytes of code: an add on an
    // empty stack).
    std::vector<uint8_t> file(8, 0);
    std::vector<uint8_t> code = Words({0x08000000});
    uint32_t length = 4;
    file.insert(file.end(), (uint8_t*)&length, (uint8_t*)&length + 4);
    file.insert(file.end(), code.begin(), code.end());
    uint32_t offsets[1] = {4};
    g_CodeChunk = {file.data(), file.size(), 1, offsets, nullptr, nullptr, nullptr};
    g_CodeChunkPresent = true;
    EXPECT_EQ(Code_Create(0, false), -1);
    ASSERT_NE(g_CodeErrorText, nullptr);
    EXPECT_NE(std::strstr(g_CodeErrorText, "Malformed byte code in <unnamed>: the instruction at 00000000 takes more"), nullptr)
        << g_CodeErrorText;

    // The same entry with good code is accepted and runs.
    std::vector<uint8_t> good = Words({0x9E000000});
    std::memcpy(file.data() + 12, good.data(), 4);
    int32_t id = Code_Create(0, false);
    ASSERT_GE(id, 0);
    SValue result = SValue_Real(5);
    EXPECT_TRUE(Code_Exec_Run(nullptr, nullptr, Code_Get(id), &result));
    EXPECT_EQ(result.val, 5); // an exit leaves nothing: the result is untouched
    // An entry whose length runs past the file is refused too.
    length = 400;
    std::memcpy(file.data() + 8, &length, 4);
    EXPECT_EQ(Code_Create(0, false), -1);
    // So is one whose name is no string of the file.
    length = 4;
    uint32_t name = 4000;
    std::memcpy(file.data() + 8, &length, 4);
    std::memcpy(file.data() + 4, &name, 4);
    EXPECT_EQ(Code_Create(0, false), -1);
    Code_FreeAll();
    g_CodeChunk = {};
    g_CodeChunkPresent = false;
}

} // namespace
