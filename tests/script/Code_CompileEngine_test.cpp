// The engine's compile host resolves names through the engine's own tables
// and records errors in the engine's compile-error record.
#include "script/Code_Constant.h"
#include "script/Code_Variable.h"
#include "script/VM_Error.h"
#include "script/compiler/Code_CompileEngine.h"
#include "script/compiler/Code_Phase1.h"
#include "script/compiler/Code_Phase2.h"

#include <gtest/gtest.h>

namespace {

// Owns the two lists one resolve fills; the destructor frees the resolved items, then the tokens,
// so they are released even when an assert leaves the test early.
struct Resolved {
    bool ok = false;
    STokenList tokens{};
    SResolvedList items{};
    ~Resolved()
    {
        Code_Phase2_Free(&items);
        Code_Phase1_FreeTokens(&tokens);
    }
};

void Resolve(const char* text, Resolved* r)
{
    // Installs the engine host and clears the engine error flag first, so the flag a test checks
    // comes only from this resolve.
    Code_Compile_SetHost(Code_Compile_EngineHost());
    g_CodeErrorFlag = false;
    // Phase 2 runs only when tokenizing succeeded; ok is true only if both phases did.
    r->ok = Code_Phase1_TokenizeText(nullptr, text, &r->tokens) && Code_Phase2_Resolve(nullptr, &r->tokens, &r->items);
}

TEST(CompileEngineHostTest, NamesResolveThroughTheEngineTables)
{
    Code_Constant_DefineReal("c_engine_two", 2.0);
    Resolved r;
    Resolve("score = c_engine_two", &r);
    ASSERT_TRUE(r.ok);
    // Item 0 is the assigned variable and item 2 the constant, which must carry the real 2.0
    // defined above.
    ASSERT_GE(r.items.count, 3);
    EXPECT_EQ(r.items.items[0].kind, 7);
    EXPECT_EQ(r.items.items[0].id, Code_Variable_Id("score"));
    EXPECT_EQ(r.items.items[2].kind, 5);
    EXPECT_TRUE(SValue_IsReal(Code_Phase2_Value(&r.items, 2)));
    EXPECT_EQ(Code_Phase2_Value(&r.items, 2)->val, 2.0);
    // Clears the host so later tests don't resolve through the engine.
    Code_Compile_SetHost(nullptr);
}

TEST(CompileEngineHostTest, UnknownFunctionSetsTheEngineErrorFlag)
{
    Resolved r;
    // An unknown call makes resolving fail and also sets the engine's error flag.
    Resolve("no_such_function_here(1)", &r);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(g_CodeErrorFlag);
    Code_Compile_SetHost(nullptr);
}

} // namespace
