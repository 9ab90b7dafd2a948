// Shared helpers of the interpreter tests: a small room of instances of our
// own behind the script host, test built-ins that make values of every
// kind, and a fixture that assembles and runs byte code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/Instance_Fwd.h"
#include "base/Value.h"
#include "script/VariableList.h"

struct TestInstance {
    int32_t id;
    int32_t objectIndex;
    bool deleted = false;
    bool deactivated = false;
    CVariableList vars;
    TestInstance(int32_t i, int32_t o) : id(i), objectIndex(o) {}
};

inline CInstance* AsInstance(TestInstance* t) { return reinterpret_cast<CInstance*>(t); }
inline TestInstance* AsTest(CInstance* c) { return reinterpret_cast<TestInstance*>(c); }

// The room's instances in list order. Tests own and clear them.
extern std::vector<TestInstance*> g_TestRoom;
// Every instance visited by the test built-in "visit" (self's id), in order.
extern std::vector<int32_t> g_TestVisits;

// Text of a value: "real 3", "int32 3", "int64 3", "string ab",
// "undefined", "array".
std::string ValueText(const SValue* v);

// What the script host's run control was asked to do since the last
// VMTest_InstallHost. The event description it gives is "event <type>/<number>",
// the timeline name "timeline <index>", the shader name "fwl_shader".
struct TestRunControl {
    // Answer of endAfterFatalError: the game returns to the one that
    // started it (true) or the process ends (false).
    bool returnsToLauncher = false;
    int fatalEnds = 0;      // endAfterFatalError calls
    int fatalExitCode = 0;  // its last exit code
    int errorEnds = 0;      // endAfterError calls
    int inputClears = 0;    // clearInput calls
};
extern TestRunControl g_TestRunControl;

// Fills g_ScriptHost with the test room and the recording run control (the
// fixture does it in SetUp); the tree executor's with-block collector is left
// empty.
void VMTest_InstallHost();

class VMTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles and runs code; returns the result's text, or "error <message>"
    // when a run-time error was raised.
    std::string Run(const char* code, CInstance* self = nullptr, CInstance* other = nullptr);
    // Adds a script made from code; returns its index.
    int32_t AddScript(const char* name, const char* code);
    // Adds a script from source text and compiles it (for the executor
    // g_UseByteCode chooses); returns its index.
    int32_t AddTextScript(const char* name, const char* text);
    TestInstance* AddInstance(int32_t id, int32_t objectIndex);
    // Captured output-console text.
    std::string Output() const;
    // Clears the error state between cases of a table.
    void ResetErrors();
};
