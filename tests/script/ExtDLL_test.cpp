// External library calls: a fixture library built with the tests, real
// system libraries (libm, libc) and python's ctypes as a second caller of
// the same fixture.
#include "base/Console.h"
#include "base/DS_Map.h"
#include "script/ExtDLL.h"
#include "script/VM_Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/CaptureConsole.h"
#include "common/TestPaths.h"

namespace {

using TLog = TCaptureConsole;

// Each Val frees its own SValue on destruction, and copies go through SValue_Assign, so vectors of
// Val can be built and passed by value.
struct Val {
    SValue v{};
    // A default Val is a real whose value comes from the zeroed member.
    Val() { v.kind = VALUE_REAL; }
    explicit Val(double d) { SValue_SetReal(&v, d); }
    explicit Val(const char* s) { SValue_SetString(&v, s); }
    Val(const Val& o) { SValue_Assign(&v, &o.v); }
    ~Val() { SValue_Free(&v); }
};

constexpr const char* kLib = "ExtCallFixture.so";
// Short names for the argument and result kinds used in Define's lists.
constexpr int R = EXTDLL_KIND_REAL, S = EXTDLL_KIND_STRING;

class ExtDLLTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_Headless = true;
        // An error an earlier test ended its run with would silence the
        // argument checks' reports.
        Code_Error_ResetState();
        // Console output goes to m_Log so tests can search the reports; TearDown restores the
        // consoles.
        m_Consoles.To(&m_Log);
        // Libraries are looked up in the fixture folder; RealSystemLibraries points this elsewhere
        // for part of its run.
        ExtDLL_SetLibraryFolder(fwtest::FixtureDir().c_str());
    }
    void TearDown() override
    {
        // Drops every definition, then clears the folder so that no later test inherits it.
        ExtDLL_FreeAll();
        ExtDLL_SetLibraryFolder(nullptr);
        m_Consoles.Back();
    }
    // kinds gives one type per argument, and its length is passed as the argument count.
    int32_t Define(const char* name, std::vector<int> kinds, bool stringResult, const char* lib = kLib)
    {
        return ExtDLL_Define(lib, name, 0, (int32_t)kinds.size(), kinds.data(), stringResult);
    }
    Val Call(int32_t id, std::vector<Val> args)
    {
        // raw holds bitwise copies of the SValue structs, while args keeps ownership and frees
        // them when Call returns.
        std::vector<SValue> raw;
        for (Val& a : args) raw.push_back(a.v);
        // The result starts as a real 0, which is what a refused or skipped call leaves, as the
        // tests below expect.
        Val result;
        ExtDLL_Call(id, (int32_t)raw.size(), raw.data(), &result.v);
        return result;
    }
    TLog m_Log;
    TConsoleSwap m_Consoles;
};

TEST_F(ExtDLLTest, CallsWithEveryArgumentShape)
{
    int32_t add2 = Define("add2", {R, R}, false);
    int32_t mix4 = Define("mix4", {R, S, R, S}, false);
    int32_t sum16 = Define("sum16", std::vector<int>(16, R), false);
    int32_t sum5 = Define("sum5", std::vector<int>(5, R), false);
    ASSERT_GE(add2, 0);
    ASSERT_GE(mix4, 0);
    ASSERT_GE(sum16, 0);
    ASSERT_GE(sum5, 0);
    EXPECT_EQ(Call(add2, {Val(2.25), Val(3.5)}).v.val, 5.75);
    EXPECT_EQ(Call(mix4, {Val(1.0), Val("ab"), Val(3.0), Val("abcd")}).v.val, 1 + 20 + 300 + 4000);
    std::vector<Val> sixteen;
    double want = 0;
    for (int i = 0; i < 16; ++i) {
        sixteen.emplace_back(0.5 + i);
        // The expected sum weights each argument by its position counted from 1, so arguments
        // passed out of order would give a different total: 1*0.5 + 2*1.5 + and so on.
        want += (i + 1) * (0.5 + i);
    }
    EXPECT_EQ(Call(sum16, sixteen).v.val, want);
    // Five 1.0s giving 15 fits the same positional weighting: 1+2+3+4+5.
    EXPECT_EQ(Call(sum5, {Val(1.0), Val(1.0), Val(1.0), Val(1.0), Val(1.0)}).v.val, 15.0);
}

TEST_F(ExtDLLTest, StringResultsAreCopiedAndNullGivesNoText)
{
    int32_t greet = Define("greet", {S}, true);
    int32_t none = Define("null_text", {}, true);
    int32_t six = Define("six_text", std::vector<int>(6, R), true);
    Val first = Call(greet, {Val("ann")});
    Val second = Call(greet, {Val("bob")}); // the library reuses its buffer
    ASSERT_EQ(first.v.kind, (uint32_t)VALUE_STRING);
    // first still reads "hello ann" after the second call, so its text must not be the library's
    // buffer.
    EXPECT_STREQ(first.v.str, "hello ann");
    EXPECT_STREQ(second.v.str, "hello bob");
    Val n = Call(none, {});
    EXPECT_EQ(n.v.kind, (uint32_t)VALUE_STRING);
    // A null return still gives a string-kind value, with str set to null.
    EXPECT_EQ(n.v.str, nullptr);
    // A string result does not count against the four-argument limit for strings, so six real
    // arguments are accepted here.
    EXPECT_STREQ(Call(six, {Val(1.0), Val(2.0), Val(3.0), Val(4.0), Val(5.0), Val(6.5)}).v.str, "1 2 3 4 5 6.5");
}

TEST_F(ExtDLLTest, DefinitionsThatAreRefused)
{
    struct Case {
        std::string lib;
        const char* name;
        std::vector<int> kinds;
    } cases[] = {
        {kLib, "sum5", {R, R, S, R, R}},             // strings with more than 4 arguments
        {kLib, "sum16", std::vector<int>(17, R)},     // more than 16
        {kLib, "no_such_export", {R}},
        {"missing.so", "add2", {R, R}},
        {fwtest::FixtureDir() + "ExtCallFixture.so", "add2", {R, R}}, // absolute path
        {"../fixtures/ExtCallFixture.so", "add2", {R, R}},
        {"sub/../ExtCallFixture.so", "add2", {R, R}},
        {"..\\fixtures\\ExtCallFixture.dll", "add2", {R, R}},
        {"", "add2", {R, R}},
    };
    // Each of these must give -1: too many arguments, strings in a long list, an unknown export, a
    // missing file, and library names that are absolute, climb with .., or are empty.
    for (Case& c : cases) EXPECT_EQ(Define(c.name, c.kinds, false, c.lib.c_str()), -1) << c.lib << " " << c.name;
}

TEST_F(ExtDLLTest, DllNamesMapToSharedObjects)
{
    // A .dll name is accepted and loads the fixture .so from the library folder.
    int32_t id = Define("add2", {R, R}, false, "ExtCallFixture.dll");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Call(id, {Val(1.0), Val(2.0)}).v.val, 3.0);
}

TEST_F(ExtDLLTest, ArgumentsAreCheckedAgainstTheDefinition)
{
    int32_t mix4 = Define("mix4", {R, S, R, S}, false);
    int32_t add2 = Define("add2", {R, R}, false);
    struct Case {
        int32_t id;
        std::vector<Val> args;
        bool reported;
    } cases[] = {
        {mix4, {Val(1.0), Val(2.0), Val(3.0), Val("x")}, true}, // a real where text is expected
        {mix4, {Val("a"), Val("b"), Val(3.0), Val("x")}, true}, // text where a real is expected
        {add2, {Val(1.0)}, false},                              // one argument short: nothing called
        {add2, {Val(1.0), Val(2.0), Val(3.0)}, false},
        {add2 + 100, {Val(1.0), Val(2.0)}, false},              // unknown id
        {-1, {}, false},
    };
    for (Case& c : cases) {
        m_Log.text.clear();
        // Every refused call leaves the result a real 0. Only type mismatches are reported as a
        // wrong type, while count mismatches and unknown ids stay silent.
        Val r = Call(c.id, c.args);
        EXPECT_EQ(r.v.kind, (uint32_t)VALUE_REAL);
        EXPECT_EQ(r.v.val, 0.0);
        EXPECT_EQ(m_Log.text.find("wrong type") != std::string::npos, c.reported) << m_Log.text;
    }
}

TEST_F(ExtDLLTest, FreeUnloadsAndADefinitionLoadsAgain)
{
    int32_t a = Define("add2", {R, R}, false);
    int32_t b = Define("sum5", std::vector<int>(5, R), false);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Call(a, {Val(1.0), Val(1.0)}).v.val, 2.0);
    // Freeing by library name unloads every definition made from it, so both ids then give 0.
    ExtDLL_Free(kLib);
    EXPECT_EQ(Call(a, {Val(1.0), Val(1.0)}).v.val, 0.0);
    EXPECT_EQ(Call(b, {Val(1.0), Val(1.0), Val(1.0), Val(1.0), Val(1.0)}).v.val, 0.0);
    int32_t c = Define("add2", {R, R}, false);
    // Ids are not reused: the new definition takes the id after b.
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(Call(c, {Val(2.0), Val(2.0)}).v.val, 4.0);
    EXPECT_EQ(Call(a, {Val(1.0), Val(1.0)}).v.val, 0.0); // the old entries stay unloaded
}

TEST_F(ExtDLLTest, NothingWhileExternalCallsAreOff)
{
    int32_t id = Define("add2", {R, R}, false);
    // Skipping calls keeps definitions but makes each call give 0, while disabling external calls
    // refuses new definitions.
    g_ExtCallsSkipped = true;
    EXPECT_EQ(Call(id, {Val(1.0), Val(1.0)}).v.val, 0.0);
    g_ExtCallsSkipped = false;
    g_ExternalCallsDisabled = true;
    EXPECT_EQ(Define("add2", {R, R}, false), -1);
    g_ExternalCallsDisabled = false;
}

TEST_F(ExtDLLTest, RealSystemLibraries)
{
    // The game folder holds links to the system's libm and libc.
    Dl_info info{};
    // dladdr finds the file each function was loaded from, so the links point at libraries this
    // process already has open.
    ASSERT_NE(dladdr((void*)&pow, &info), 0);
    std::string libm = info.dli_fname;
    ASSERT_NE(dladdr((void*)&atof, &info), 0);
    std::string libc = info.dli_fname;
    std::string folder = testing::TempDir() + "extgame_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
    ASSERT_EQ(symlink(libm.c_str(), (folder + "libm.so").c_str()), 0);
    ASSERT_EQ(symlink(libc.c_str(), (folder + "libc.so").c_str()), 0);
    ExtDLL_SetLibraryFolder(folder.c_str());
    ExtDLL_NoteGameStart(); // the links were there when the game started

    // The .dll names are resolved through the .so links made above.
    int32_t p = Define("pow", {R, R}, false, "libm.dll");
    int32_t f = Define("atof", {S}, false, "libc.dll");
    int32_t g = Define("getenv", {S}, true, "libc.dll");
    ASSERT_GE(p, 0) << m_Log.text;
    ASSERT_GE(f, 0) << m_Log.text;
    ASSERT_GE(g, 0) << m_Log.text;
    EXPECT_EQ(Call(p, {Val(2.0), Val(10.0)}).v.val, 1024.0);
    EXPECT_EQ(Call(p, {Val(2.0), Val(0.5)}).v.val, std::sqrt(2.0));
    EXPECT_EQ(Call(f, {Val("2.5e3")}).v.val, 2500.0);
    setenv("FW_EXT_TEST_VALUE", "from the environment", 1);
    EXPECT_STREQ(Call(g, {Val("FW_EXT_TEST_VALUE")}).v.str, "from the environment");
    // getenv returns null for an unset name, which arrives as a string-kind value with a null str.
    Val unset = Call(g, {Val("FW_EXT_TEST_UNSET_NAME")});
    EXPECT_EQ(unset.v.kind, (uint32_t)VALUE_STRING);
    EXPECT_EQ(unset.v.str, nullptr);

    // Freed, libm and libc stay loaded (the process uses them) under the
    // descriptor names they were opened through; the next library opened
    // through the same numbers is still itself.
    ExtDLL_FreeAll();
    ExtDLL_SetLibraryFolder(fwtest::FixtureDir().c_str());
    int32_t add2 = Define("add2", {R, R}, false);
    ASSERT_GE(add2, 0) << m_Log.text;
    EXPECT_EQ(Call(add2, {Val(1.0), Val(2.0)}).v.val, 3.0);
    // Removes the temporary folder; the result of the command is not checked.
    system(("rm -rf " + folder).c_str());
}

TEST_F(ExtDLLTest, PythonCtypesAgreesOnTheSameFixture)
{
    // The script calls the same fixture exports through ctypes and prints one result per line;
    // repr keeps enough digits for strtod to recover the exact double.
    std::string script = std::string("import ctypes\n"
                                     "l = ctypes.CDLL('") + fwtest::FixtureDir() + kLib + "')\n"
                         "D = ctypes.c_double\n"
                         "l.mix4.restype = D; l.mix4.argtypes = [D, ctypes.c_char_p, D, ctypes.c_char_p]\n"
                         "l.sum16.restype = D; l.sum16.argtypes = [D] * 16\n"
                         "l.greet.restype = ctypes.c_char_p; l.greet.argtypes = [ctypes.c_char_p]\n"
                         "print(repr(l.mix4(7.25, b'xyz', -2.0, b'q')))\n"
                         "print(repr(l.sum16(*[i * 0.1 - 3 for i in range(16)])))\n"
                         "print(l.greet('\\u00e9t\\u00e9'.encode()).decode())\n";
    std::string path = testing::TempDir() + "ctypes_" + std::to_string(getpid()) + ".py";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(script.c_str(), file);
    fclose(file);
    FILE* p = popen(("python3 " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char l1[128] = {}, l2[128] = {}, l3[128] = {};
    ASSERT_NE(fgets(l1, sizeof(l1), p), nullptr);
    ASSERT_NE(fgets(l2, sizeof(l2), p), nullptr);
    ASSERT_NE(fgets(l3, sizeof(l3), p), nullptr);
    // A pclose result of 0 shows that python exited normally.
    EXPECT_EQ(pclose(p), 0);

    int32_t mix4 = Define("mix4", {R, S, R, S}, false);
    int32_t sum16 = Define("sum16", std::vector<int>(16, R), false);
    int32_t greet = Define("greet", {S}, true);
    // Each result must equal the ctypes result exactly, as parsed back from its repr.
    EXPECT_EQ(Call(mix4, {Val(7.25), Val("xyz"), Val(-2.0), Val("q")}).v.val, strtod(l1, nullptr));
    std::vector<Val> args;
    for (int i = 0; i < 16; ++i) args.emplace_back(i * 0.1 - 3);
    EXPECT_EQ(Call(sum16, args).v.val, strtod(l2, nullptr));
    std::string line3(l3);
    // Drops the newline that fgets kept from print's output.
    line3.pop_back();
    // These are the UTF-8 bytes of the text that python encoded, so both callers pass identical
    // bytes to greet.
    EXPECT_EQ(std::string(Call(greet, {Val("\xc3\xa9t\xc3\xa9")}).v.str), line3);
}

TEST_F(ExtDLLTest, RegisterCallbacksOnEveryDefinition)
{
    // The fixture's count is expected to be 1 after the first definition of this export and 2
    // after the second, so each definition registers the callbacks again.
    ASSERT_GE(Define("MyRegisterCallbacksHere", {R, R, R, R}, false), 0);
    int32_t count = Define("registered_count", {}, false);
    EXPECT_EQ(Call(count, {}).v.val, 1.0);
    Define("MyRegisterCallbacksHere", {R, R, R, R}, false);
    EXPECT_EQ(Call(count, {}).v.val, 2.0);
}

TEST_F(ExtDLLTest, CallbacksFromAnotherThreadWaitForTheMainThread)
{
    ASSERT_GE(Define("MyRegisterCallbacksHere", {R, R, R, R}, false), 0);
    int32_t here = Define("fire_here", {}, false);
    int32_t thread = Define("fire_from_thread", {}, false);

    // On the main thread the map is made at once.
    double direct = Call(here, {}).v.val;
    ASSERT_GE(direct, 0.0);
    // The returned number is the index of a map that already exists.
    ASSERT_NE(DS_MapFromIndex((int32_t)direct), nullptr);

    // From another thread: a provisional id, and no map until the queue runs.
    double provisional = Call(thread, {}).v.val;
    EXPECT_LT(provisional, -1.0);
    // The queued map is expected at the index after the direct one, which is still empty before
    // dispatch.
    EXPECT_EQ(DS_MapFromIndex((int32_t)direct + 1), nullptr);
    // Runs the queued callbacks on this thread, which creates the map.
    ExtDLL_DispatchQueuedCallbacks();
    CDS_Map* made = DS_MapFromIndex((int32_t)direct + 1);
    ASSERT_NE(made, nullptr);
    SValue key{};
    SValue_SetString(&key, "d");
    // The map requested from the other thread holds the keys d and c.
    EXPECT_TRUE(made->Exists(&key));
    SValue_SetString(&key, "c");
    EXPECT_TRUE(made->Exists(&key));
    SValue_Free(&key);
}

} // namespace
