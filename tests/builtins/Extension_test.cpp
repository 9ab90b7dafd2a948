// Extension packages read from the EXTN chunk: preparation, name lookup,
// library, stub and code functions, init and final functions, malformed
// chunks; and the library start-up code.
#include "builtins/Register.h"
#include "script/Extension_Class.h"

#include "runner/TestWorld.h"
#include "common/CaptureConsole.h"
#include "script/Code_Constant.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "runner/world/Instance_Scratch.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ExtDLL.h"
#include "script/Library_Init.h"
#include "script/VM.h"
#include "script/VM_Error.h"
#include "script/compiler/Code_CompileEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "common/TestPaths.h"

namespace {

struct Fn {
    const char* name;
    int32_t id;
    const char* external;
    std::vector<int32_t> kinds;
    int32_t resultKind = EXTENSION_KIND_REAL;
};
struct File {
    const char* name;
    int32_t kind;
    std::vector<Fn> functions;
    const char* initName = nullptr;
    const char* finalName = nullptr;
};
struct Package {
    const char* internalName;
    const char* name;
    std::vector<File> files;
};

// Writes an EXTN chunk, its records and its texts into one file image; the
// chunk starts at byte 8 (offsets count from the start of the file).
struct ChunkImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    size_t chunkAt = 8;

    size_t U32(uint32_t v)
    {
        size_t at = bytes.size();
        for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(v >> (8 * i)));
        return at;
    }
    void Patch(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    uint32_t Text(const char* s)
    {
        if (!s) return 0;
        U32((uint32_t)std::strlen(s));
        uint32_t at = (uint32_t)bytes.size();
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    // A list of `count` offsets to patch; returns where the first one is.
    size_t List(size_t count)
    {
        U32((uint32_t)count);
        size_t first = bytes.size();
        for (size_t i = 0; i < count; i++) U32(0);
        return first;
    }

    explicit ChunkImage(const std::vector<Package>& packages)
    {
        size_t list = List(packages.size());
        for (size_t p = 0; p < packages.size(); p++) {
            const Package& pk = packages[p];
            uint32_t texts[3] = {Text(pk.internalName), Text(pk.name), Text(nullptr)};
            Patch(list + 4 * p, (uint32_t)bytes.size());
            for (uint32_t t : texts) U32(t);
            size_t files = List(pk.files.size());
            for (size_t f = 0; f < pk.files.size(); f++) {
                const File& file = pk.files[f];
                uint32_t ft[3] = {Text(file.name), Text(file.finalName), Text(file.initName)};
                std::vector<uint32_t> fnText;
                for (const Fn& fn : file.functions) {
                    fnText.push_back(Text(fn.name));
                    fnText.push_back(Text(fn.external));
                }
                Patch(files + 4 * f, (uint32_t)bytes.size());
                for (uint32_t t : ft) U32(t);
                U32((uint32_t)file.kind);
                size_t fns = List(file.functions.size());
                for (size_t k = 0; k < file.functions.size(); k++) {
                    const Fn& fn = file.functions[k];
                    Patch(fns + 4 * k, (uint32_t)bytes.size());
                    U32(fnText[2 * k]);
                    U32((uint32_t)fn.id);
                    U32(EXTENSION_CALL_PLAIN);
                    U32((uint32_t)fn.resultKind);
                    U32(fnText[2 * k + 1]);
                    U32((uint32_t)fn.kinds.size());
                    for (int32_t kind : fn.kinds) U32((uint32_t)kind);
                }
            }
        }
    }
    bool Load() const { return Extension_Load(bytes.data() + chunkAt, bytes.size() - chunkAt, bytes.data(), bytes.size()); }
};

const std::vector<Package> kTools = {
    {"temp", "Tools",
     {
         {"ExtCallFixture.so", EXTENSION_FILE_LIBRARY, {{"ext_add", 0, "add2", {2, 2}}}},
         {"tools.fwl", EXTENSION_FILE_CODE, {{"ext_code", 1, nullptr, {2, 2}}}},
         {"stubs", EXTENSION_FILE_STUBS, {{"ext_stub", 3, nullptr, {1, 2}}}, "ext_stub", "ext_stub"},
     }},
    {"ZuzoGames", "Maker", {{"maker", EXTENSION_FILE_STUBS, {{"maker_only", 2, nullptr, {}}}}}},
};

class ExtensionTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_Headless = true;
        m_Consoles.To(&m_Log);
        ExtDLL_SetLibraryFolder(fwtest::FixtureDir().c_str());
        Code_Compile_SetHost(Code_Compile_EngineHost());
        VM_Init();
        Variable_InitBuiltIns();
        Variable_InitGlobals();
        TestWorld_Begin();
    }
    void TearDown() override
    {
        Extension_FreeAll();
        TestWorld_End();
        Code_Compile_SetHost(nullptr);
        ExtDLL_FreeAll();
        ExtDLL_SetLibraryFolder(nullptr);
        m_Consoles.Back();
    }
    CExtensionFile* FileOf(int32_t package, int32_t file)
    {
        return g_ExtensionPackages.packages[package]->m_pFiles[file];
    }
    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
};

TEST_F(ExtensionTest, PreparedPackagesResolveAndCallTheirFunctions)
{
    ASSERT_TRUE(ChunkImage(kTools).Load());
    ASSERT_EQ(g_ExtensionPackages.count, 2);
    // Code texts and constants come from memory, never from the chunk.
    CExtensionFile* code = FileOf(0, 1);
    code->m_pFunctions[0]->m_pCodeText = MemStrDup("return argument0 * 10 + argument1 + EXT_HUNDRED;");
    code->AddConstant("EXT_HUNDRED", "100");
    ASSERT_TRUE(Extension_Prepare()) << m_Log.text;

    EXPECT_EQ(g_ExtensionPackages.packages[1], nullptr); // the maker's package is left out
    EXPECT_EQ(Extension_FindFunction("maker_only"), -1);
    EXPECT_EQ(Extension_FindFunction("ext_stub"), 3);
    EXPECT_EQ(Extension_FindFunction("nothing"), -1);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Resolve("ext_add", &id));
    EXPECT_EQ(id, FUNCTION_ID_EXTENSION + 0);
    EXPECT_EQ(Code_Function_ArgCount(FUNCTION_ID_EXTENSION + 3), 2);
    char* name = Extension_FunctionName(1);
    EXPECT_STREQ(name, "ext_code");
    MemoryManager_Free(name);
    ASSERT_NE(Code_Constant_Lookup("EXT_HUNDRED"), nullptr);

    SValue args[2] = {SValue_Real(4), SValue_Real(2)};
    SValue result = SValue_Real(7);
    EXPECT_TRUE(Extension_CallFunction(3, 2, args, &result)); // a stub leaves the preset result
    EXPECT_EQ(result.val, 7);
    EXPECT_TRUE(Extension_CallFunction(0, 2, args, &result)); // the library's add2
    EXPECT_EQ(result.val, 6);
    result = SValue_Real(0);
    EXPECT_FALSE(Extension_CallFunction(1, 2, args, &result)); // code functions are not called here
    // An id without a function below the highest is a library id without an
    // entry: the call is taken and gives real 0.
    result = SValue_Real(9);
    EXPECT_TRUE(Extension_CallFunction(2, 2, args, &result));
    EXPECT_EQ(result.val, 0);
    EXPECT_FALSE(Extension_CallFunction(99, 2, args, &result));

    // Invoked, a code function gets its arguments in the slots, which are
    // restored afterwards.
    SValue_SetString(&g_Arguments[0], "kept");
    g_Arguments[5] = SValue_Real(55);
    CInstance* self = Instance_CreateScratch();
    ASSERT_TRUE(Extension_Invoke(1, self, self, 2, args, &result)) << (g_CodeErrorText ? g_CodeErrorText : "");
    EXPECT_EQ(result.val, 142);
    EXPECT_STREQ(g_Arguments[0].str, "kept");
    EXPECT_EQ(g_Arguments[5].val, 55);
    Instance_DeleteScratch(self);
    SValue_Free(&result);
}

// Code calls a package's library function on both executors, and its code
// function on the tree executor (the interpreter calls extension functions
// through Extension_CallFunction, which leaves code functions out); once the
// packages are freed, the tree executor's call fails instead of reaching
// their records.
TEST_F(ExtensionTest, CodeCallsPackageFunctionsOnBothExecutors)
{
    ASSERT_TRUE(ChunkImage(kTools).Load());
    FileOf(0, 1)->m_pFunctions[0]->m_pCodeText = MemStrDup("return argument0 * 10 + argument1;");
    ASSERT_TRUE(Extension_Prepare()) << m_Log.text;
    CInstance* self = Instance_CreateScratch();
    struct Case {
        bool byteCode;
        const char* text;
        double expected;
    } cases[] = {
        {true, "return ext_add(1, 2) * 2;", 6},
        {false, "return ext_add(1, 2) * 2;", 6},
        {false, "return ext_code(4, 2) + ext_add(1, 2);", 45},
    };
    std::vector<CCode*> treeCodes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.byteCode ? "byte code: " : "tree executor: ") + c.text);
        g_UseByteCode = c.byteCode;
        CCode* code = new CCode(c.text, false);
        ASSERT_TRUE(code->Compile("ExtensionCaller")) << (g_CodeErrorText ? g_CodeErrorText : "");
        SValue result = SValue_Real(0);
        EXPECT_TRUE(Code_Exec_Run(self, self, code, &result)) << (g_CodeErrorText ? g_CodeErrorText : "");
        EXPECT_EQ(result.val, c.expected);
        SValue_Free(&result);
        if (c.byteCode) delete code;
        else treeCodes.push_back(code);
    }
    Extension_FreeAll();
    for (CCode* code : treeCodes) {
        SValue result = SValue_Real(0);
        EXPECT_FALSE(Code_Exec_Run(self, self, code, &result)) << code->GetText();
        SValue_Free(&result);
        delete code;
    }
    g_UseByteCode = true;
    Instance_DeleteScratch(self);
}

// A code function that does not compile stops the preparation with a
// report holding the error text whole: a source line of 2,400 characters,
// then the position and the message.
TEST_F(ExtensionTest, ACompileErrorIsReportedWithItsWholeLine)
{
    ASSERT_TRUE(ChunkImage(kTools).Load());
    const std::string line = "return \"" + std::string(2390, 'a') + "\" + ;";
    FileOf(0, 1)->m_pFunctions[0]->m_pCodeText = MemStrDup(line.c_str());
    EXPECT_FALSE(Extension_Prepare());
    const std::string report = "COMPILATION ERROR in extension package Tools\nError in code at line 1:\n   " + line +
                               "\n\nat position " + std::to_string(line.size()) + ": ";
    EXPECT_NE(m_Log.text.find(report), std::string::npos) << m_Log.text;
}

TEST_F(ExtensionTest, InitAndFinalFunctionsMustExist)
{
    ASSERT_TRUE(ChunkImage(kTools).Load());
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_TRUE(Extension_RunInit());
    EXPECT_TRUE(Extension_RunFinal());

    struct Case {
        bool init;
        const char* message;
    } cases[] = {
        {true, "Could not locate initialization function no_such_init"},
        {false, "Could not locate finalization function no_such_init"},
    };
    for (const Case& c : cases) {
        CExtensionFile* stubs = FileOf(0, 2);
        char** field = c.init ? &stubs->m_pInitName : &stubs->m_pFinalName;
        MemoryManager_Free(*field);
        *field = MemStrDup("no_such_init");
        g_ErrorAbort = false;
        m_Log.text.clear();
        EXPECT_FALSE(c.init ? Extension_RunInit() : Extension_RunFinal());
        EXPECT_NE(m_Log.text.find(c.message), std::string::npos) << m_Log.text;
    }
}

TEST_F(ExtensionTest, MalformedChunksLoadNothing)
{
    ChunkImage good(kTools);
    struct Case {
        const char* what;
        size_t cut;          // bytes kept of the image (0: all)
        size_t patchAt;      // offset of a word to overwrite (0: none)
        uint32_t value;
    } cases[] = {
        {"cut inside the package list", good.chunkAt + 6, 0, 0},
        {"cut inside the records", good.bytes.size() / 2, 0, 0},
        {"cut before the last text's terminator", good.bytes.size() - 1, 0, 0},
        {"package offset past the end", 0, good.chunkAt + 4, 0x7FFFFFF0},
        {"package count past the end", 0, good.chunkAt, 0x40000000},
    };
    for (const Case& c : cases) {
        ChunkImage bad = good;
        if (c.cut) bad.bytes.resize(c.cut);
        if (c.patchAt) bad.Patch(c.patchAt, c.value);
        EXPECT_FALSE(bad.Load()) << c.what;
        EXPECT_EQ(g_ExtensionPackages.count, 0) << c.what;
    }
    // Ids must fit the id tables; argument counts must fit the file.
    std::vector<Package> badIds = {{"temp", "P", {{"s", EXTENSION_FILE_STUBS, {{"neg", -1, nullptr, {}}}}}}};
    EXPECT_FALSE(ChunkImage(badIds).Load());
    badIds[0].files[0].functions[0].id = 1 << 24;
    EXPECT_FALSE(ChunkImage(badIds).Load());
    EXPECT_TRUE(good.Load());
    EXPECT_EQ(g_ExtensionPackages.count, 2);
}

double g_ProbeValue = 0;
void F_LibProbe(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc > 0) g_ProbeValue = args[0].val;
}

TEST_F(ExtensionTest, LibraryStartUpCodeRunsEachTextOnAThrowAwayInstance)
{
    EXPECT_FALSE(Library_RunInitCode()); // no table at all

    Code_Function_Register("lib_probe", F_LibProbe, 1, 0);
    const char* texts[] = {"this is not code (", nullptr, "", "own_value = 5; lib_probe(own_value);"};
    Library_SetInitTexts(texts, 4);
    EXPECT_TRUE(Library_RunInitCode());
    EXPECT_NE(m_Log.text.find("COMPILATION ERROR in library initialization code"), std::string::npos) << m_Log.text;
    EXPECT_EQ(g_ProbeValue, 5) << m_Log.text; // the valid text still ran after the failed one
    Library_FreeInitCode();
    for (int32_t i = 0; i < g_LibraryInitTexts.count; i++) EXPECT_EQ(g_LibraryInitTexts.texts[i], nullptr);
    Library_SetInitTexts(nullptr, 0);
    Code_Function_FreeAll();
}

} // namespace
