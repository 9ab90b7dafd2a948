// The script table and running scripts.
#include "VMTestSupport.h"

#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VM_Error.h"

#include <cstring>
#include <vector>

namespace {

using ScriptTest = VMTest;

TEST_F(ScriptTest, NamesAndLookups)
{
    AddScript("alpha", "exit");
    AddScript("beta", "exit");
    AddScript("alpha", "exit");
    EXPECT_EQ(Script_IndexOf("alpha"), 0); // the lower index wins
    EXPECT_EQ(Script_IndexOf("beta"), 1);
    EXPECT_EQ(Script_IndexOf("gamma"), -1);
    EXPECT_STREQ(Script_GetName(-1), "<undefined>");
    EXPECT_STREQ(Script_GetName(7), "<undefined>");
    EXPECT_STREQ(Script_GetName(1), "beta");
    int32_t id = 0;
    EXPECT_TRUE(Code_Function_Resolve("beta", &id));
    EXPECT_EQ(id, 100001);
}

TEST_F(ScriptTest, RunSetsArgumentsAndRestoresTheCallers)
{
    int32_t s = AddScript("probe", R"(
        call arg_count 0
        push.d 100
        mul.d.v
        push.d 1
        conv.d.v
        call arg 1
        add.v.v
        push.d 2
        conv.d.v
        call arg 1
        add.v.v
        ret.v
    )");
    SValue mine = SValue_Real(55);
    SValue_Assign(&g_Arguments[2], &mine);
    g_ArgumentCount = 3;
    SValue args[2] = {SValue_Real(1), SValue_Real(7)};
    SValue result = SValue_Real(0);
    EXPECT_TRUE(Script_Run(s, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(ValueText(&result), "real 207"); // two arguments, argument1 = 7, argument2 = 0
    EXPECT_EQ(g_Arguments[2].val, 55);
    EXPECT_EQ(g_ArgumentCount, 3);
    EXPECT_FALSE(Script_Run(-1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Run(9, nullptr, nullptr, 0, &result, nullptr));
    SValue_Free(&result);
}

TEST_F(ScriptTest, LoadFromAChunk)
{
    // file: strings (length word, bytes, 0) "one" at 4 and "two" at 12,
    // entries at 16 and 24
    std::vector<uint8_t> file = {3, 0, 0, 0, 'o', 'n', 'e', 0, 3, 0, 0, 0, 't', 'w', 'o', 0};
    uint32_t entries[4] = {4, 0, 12, 1};
    file.insert(file.end(), (uint8_t*)entries, (uint8_t*)entries + sizeof(entries));
    uint32_t chunk[4] = {3, 16, 0, 24};
    g_CodeChunkPresent = true;
    ASSERT_TRUE(Script_Load((const uint8_t*)chunk, sizeof(chunk), file.data(), file.size()));
    EXPECT_EQ(g_Scripts.count, 3);
    EXPECT_STREQ(Script_GetName(0), "one");
    EXPECT_FALSE(Script_Exists(1)); // offset 0: an empty slot
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_EQ(Script_Get(2)->m_CodeIndex, 1);
    SValue result = SValue_Real(0);
    EXPECT_FALSE(Script_Run(1, nullptr, nullptr, 0, &result, nullptr));

    uint32_t bad[3] = {5, 16, 24}; // more scripts than the chunk holds
    EXPECT_FALSE(Script_Load((const uint8_t*)bad, sizeof(bad), file.data(), file.size()));
    uint32_t outside[2] = {1, 4000};
    EXPECT_FALSE(Script_Load((const uint8_t*)outside, sizeof(outside), file.data(), file.size()));
    EXPECT_STREQ(Script_LoadError(), "SCPT entry 0 lies outside the data file");
    // A name that is not a string of the file makes the entry malformed
    // (here: offset 8 has no length word that ends at a 0 byte).
    file[16] = 8;
    EXPECT_FALSE(Script_Load((const uint8_t*)chunk, sizeof(chunk), file.data(), file.size()));
    EXPECT_STREQ(Script_LoadError(), "SCPT entry 0 names a string outside the data file");
    g_CodeChunkPresent = false;
}

TEST_F(ScriptTest, ScriptWithoutByteCodeRunsAsSuccess)
{
    CScript* script = new CScript(nullptr);
    int32_t s = Script_Add(script, "empty");
    ASSERT_TRUE(script->Compile()); // no text: nothing to compile
    SValue result = SValue_Real(3);
    EXPECT_TRUE(Script_Run(s, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(result.val, 3);
    // Called from byte code it gives real 0.
    EXPECT_EQ(Run("call empty 0\nret.v"), "real 0");
}

} // namespace
