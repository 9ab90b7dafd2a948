// Run-time error reports, the dialog and compile-error records.
#include "VMTestSupport.h"

#include "Assembler.h"
#include "common/KeepGlobal.h"
#include "base/BaseHost.h"
#include "base/Console.h"
#include "platform/ErrorDialog.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_DebugHook.h"
#include "script/VM_Error.h"

#include <cstring>
#include <string>

namespace {

using VMError = VMTest;

// Rule of 92 '#' characters that frames each error report.
const std::string kHashes(92, '#');

TEST_F(VMError, DivisionByZeroOnTheThirdLineOfAnEvent)
{
    AddInstance(100001, 0);
    event_type = 3;
    event_object = 0;
    std::string error;
    VMBuffer* code = Assembler_Assemble("push.d 1\npush.d 0\ndiv.d.d\npopz.d", &error);
    static SVMDebugEntry pairs[] = {{0, 0}, {24, 14}};
    CCode c("a = 1;\nb = 2;\nc = 1 / 0;\n", false);
    c.SetName("fwl_Object_obj0_Step_0");
    c.SetByteCode(code, new VMBuffer((uint8_t*)pairs, sizeof(pairs), false));
    SValue result = SValue_Real(0);
    EXPECT_TRUE(Code_Exec_Run(AsInstance(g_TestRoom[0]), nullptr, &c, &result));
    // The event's description for type 3, number 0 (event_number), from the
    // host.
    event_number = 0;
    std::string report = kHashes + "\nFATAL ERROR in\naction number 1\nof event 3/0\nfor object obj0:\n\n\n"
                         "DoDiv :: Divide by zero\n at fwl_Object_obj0_Step_0 (line 3) - c = 1 / 0;\n" + kHashes + "\n";
    // The output starts with "ERROR!!! :: ", then the report and one more line feed; only that
    // prefix is compared. g_ErrorLast holds the report without the prefix.
    EXPECT_EQ(Output().substr(0, std::strlen("ERROR!!! :: ") + report.size() + 1), "ERROR!!! :: " + report + "\n");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(std::string(g_ErrorLast), report);
}

// The script's code name, fwl_Script_bad, comes from AddScript. It has no debug table, so its line
// shows as -1. The stack frame lists the innermost code first.
TEST_F(VMError, ErrorInsideAScriptListsTheCallStack)
{
    AddScript("bad", "push.d 1\npush.d 0\nmod.d.d\nret.d");
    std::string error;
    VMBuffer* code = Assembler_Assemble("call bad 0\npopz.v", &error);
    VM_ExecCode("fwl_Object_obj0_Create_0", nullptr, nullptr, code, nullptr, nullptr, nullptr);
    delete code;
    std::string out = Output();
    EXPECT_NE(out.find("DoMod :: Divide by zero\nat fwl_Script_bad\n" + kHashes + "\n" + std::string(92, '-') +
                       "\nstack frame is\nfwl_Script_bad (line -1)\nfwl_Object_obj0_Create_0\n"),
              std::string::npos)
        << out;
}

TEST_F(VMError, PercentSignsAndAbortedGames)
{
    // The message is passed as the argument of %s, so its percent sign prints as it is.
    VM_RuntimeError("%s", "100% sure");
    EXPECT_NE(Output().find("100% sure"), std::string::npos);
    EXPECT_TRUE(g_ErrorAbort);
    EXPECT_EQ(g_VMErrorExitCode, VM_ERROR_EXIT_CODE);
    std::string before = Output();
    // While the game is ending, a second error is not printed, but its text is still recorded.
    VM_RuntimeError("second");
    EXPECT_EQ(Output(), before); // dropped: the game is already ending
    EXPECT_STREQ(g_RuntimeErrorText, "second");
}

// The base layer's errors, once the interpreter is its host, are run-time
// errors of the game that name the built-in being called; their finished text
// is never read as a format again.
TEST_F(VMError, BaseLayerErrorsBecomeRunTimeErrors)
{
    // SetUp already installed the base host; installing it again changes nothing for this test.
    VM_InstallBaseHost();
    Code_Function_Register("base_fail", [](SValue*, CInstance*, CInstance*, int32_t, SValue*) {
        Base_RuntimeError("%s argument incorrect type", Base_CurrentFunctionName());
    }, 0, 0);
    EXPECT_EQ(Run("call base_fail 0\nret.v"), "error base_fail argument incorrect type");
    // A value's own conversion check takes the same road.
    Code_Function_Register("base_convert", [](SValue*, CInstance*, CInstance*, int32_t, SValue*) {
        SValue undefined = {};
        SValue_SetUndefined(&undefined);
        SValue_ToReal(&undefined);
    }, 0, 0);
    EXPECT_EQ(Run("call base_convert 0\nret.v"), "error base_convert argument incorrect type");

    // The finished text keeps "%s" as it is, because it is not formatted again.
    Base_RuntimeError("%s", "100%s sure");
    EXPECT_STREQ(g_RuntimeErrorText, "100%s sure");
    EXPECT_NE(Output().find("100%s sure"), std::string::npos);
    EXPECT_TRUE(g_ErrorAbort);
}

// With returnsToLauncher true, the host is asked once, the exit code stays 0 and nothing halts.
// ResetErrors then clears the abort, so the second error is reported again and sets both the exit
// code and g_VMHaltAll.
TEST_F(VMError, GameToReturnToEndsTheGameInsteadOfTheProcess)
{
    g_TestRunControl.returnsToLauncher = true;
    VM_RuntimeError("oops");
    EXPECT_EQ(g_TestRunControl.fatalEnds, 1); // the host ended the game
    EXPECT_EQ(g_TestRunControl.fatalExitCode, VM_ERROR_EXIT_CODE);
    EXPECT_EQ(g_VMErrorExitCode, 0);
    EXPECT_FALSE(g_VMHaltAll);

    ResetErrors();
    g_TestRunControl.returnsToLauncher = false;
    VM_RuntimeError("oops");
    EXPECT_EQ(g_TestRunControl.fatalEnds, 2); // the host ended the process
    EXPECT_EQ(g_VMErrorExitCode, VM_ERROR_EXIT_CODE);
    EXPECT_TRUE(g_VMHaltAll);
}

// The heading names what was running: a shader being compiled, a timeline
// moment, or an object's event; the names come from the host.
TEST_F(VMError, HeadingNamesShaderTimelineOrEvent)
{
    // Type -1 gives the shader heading. Type 100000 gives a timeline heading, with number as the
    // time step and object as the timeline index. Other types give an event heading. event_action
    // 0 prints as action number 1.
    struct Case {
        int32_t type, number, object;
        const char* heading;
    } cases[] = {
        {-1, 0, 0, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: fwl_shader\n\n\nbad\n"},
        {100000, 30, 2, "FATAL ERROR in\naction number 1\nat time step30\nof time line timeline 2:\n\n\nbad"},
        {7, 4, 1, "FATAL ERROR in\naction number 1\nof event 7/4\nfor object obj1:\n\n\nbad"},
    };
    for (const Case& c : cases) {
        ResetErrors();
        event_type = c.type;
        event_number = c.number;
        event_object = c.object;
        event_action = 0;
        VM_RuntimeError("bad");
        EXPECT_NE(Output().find(c.heading), std::string::npos) << c.type << "\n" << Output();
    }
    // Zeroed so that later tests do not inherit this heading's event.
    event_type = event_number = event_object = 0;
}

TEST_F(VMError, DialogAnswersAndNoErrors)
{
    // With a window, dialogs are shown and answered from the queued answers.
    g_Headless = false;
    int shown = g_ErrorDialogShownCount;
    Platform_PushErrorDialogAnswer(ERROR_DIALOG_IGNORE);
    Code_Error_Runtime("line one\n\tsecond", false);
    EXPECT_EQ(g_ErrorDialogShownCount, shown + 1);
    EXPECT_FALSE(g_ErrorAbort);
    // Dialog text uses CRLF line ends and opens with CRLF, 43 underscores and CRLF; the tab is
    // widened to seven spaces.
    std::string laid = Platform_LastErrorDialogText();
    EXPECT_EQ(laid.substr(0, 47), "\r\n" + std::string(43, '_') + "\r\n");
    EXPECT_NE(laid.find("line one\r\n       second"), std::string::npos) << laid;

    Platform_PushErrorDialogAnswer(ERROR_DIALOG_ABORT);
    Code_Error_Runtime("not fatal", false);
    EXPECT_TRUE(g_ErrorAbort); // abort in the dialog ends the game
    EXPECT_EQ(g_TestRunControl.errorEnds, 1);
    EXPECT_EQ(g_TestRunControl.inputClears, 2); // after each dialog
    ResetErrors();

    // With the switch off, no dialog is shown and the report is logged without the global
    // variables; with it on, the report lists them.
    g_ErrorDialogSwitch = false; // -noerrors
    Variable_InitGlobals();
    SValue v = SValue_Real(1);
    Variable_SetGlobal(Code_Variable_Add("gv"), ARRAY_INDEX_NONE, &v);
    shown = g_ErrorDialogShownCount;
    Code_Error_Runtime("quiet", false);
    EXPECT_EQ(g_ErrorDialogShownCount, shown);
    EXPECT_NE(Output().find("ERROR!!! :: "), std::string::npos);
    EXPECT_EQ(Output().find("Global Variables"), std::string::npos);
    g_ErrorDialogSwitch = true;
    Code_Error_Runtime("loud", false);
    EXPECT_NE(Output().find("Global Variables : \n"), std::string::npos);
    g_Headless = true;
}

// Headless, a report asks no dialog: not even a connected debugger is handed
// it, so nothing waits; the report is still logged. With a window the
// debugger is handed the report instead of the dialog, and the game waits.
TEST_F(VMError, HeadlessAsksNoDialogNorTheDebugger)
{
    KeepGlobal<SVMDebugHook> keepHook(g_VMDebugHook);
    // The counters are static so that the lambdas can use them without captures and still convert
    // to the hook's function pointers.
    static int waits, handed;
    waits = handed = 0;
    g_VMDebugHook.isConnected = [] { return true; };
    g_VMDebugHook.waitWhilePaused = [] { waits++; };
    g_VMDebugHook.setStatusText = [](const char*) { handed++; };
    const int shown = g_ErrorDialogShownCount;

    g_Headless = true;
    Code_Error_Runtime("quiet", false);
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(g_ErrorDialogShownCount, shown);
    EXPECT_FALSE(g_ErrorAbort);
    EXPECT_NE(Output().find("ERROR!!! :: " + kHashes + "\nERROR in\n"), std::string::npos) << Output();
    Code_Error_Runtime("fatal one", true);
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(g_ErrorAbort);
    ResetErrors();

    g_Headless = false;
    Code_Error_Runtime("shown", false);
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(g_ErrorDialogShownCount, shown); // the debugger stands in for the dialog
    g_Headless = true;
}

TEST_F(VMError, CompileErrorsRecordTheFirstOnly)
{
    CCode program("x = 1;\ny = ;", false);
    Code_Error_Compile(&program, 7, "unexpected symbol");
    ASSERT_NE(g_CodeErrorText, nullptr);
    EXPECT_STREQ(g_CodeErrorText, "Error in code at line 2:\n   y = ;\n\nat position 1: unexpected symbol");
    Code_Error_Compile(&program, 0, "another");
    EXPECT_STREQ(g_CodeErrorText, "Error in code at line 2:\n   y = ;\n\nat position 1: unexpected symbol");
    g_CodeErrorFlag = false;
    // Clearing the flag lets a new error be recorded. For an expression, 99 lies past the end of
    // "1 +" and is reported as 4, one past its last character.
    CCode expression("1 +", true);
    Code_Error_Compile(&expression, 99, "end");
    EXPECT_STREQ(g_CodeErrorText, "Error in expression: 1 +\n position 4: end");
}

TEST_F(VMError, CodeObjects)
{
    CCode c("x", false);
    c.SetName("my  code");
    EXPECT_STREQ(c.m_pName, "my__code");
    c.m_Compiled = 1;
    EXPECT_FALSE(c.Compile("again"));
    EXPECT_STREQ(g_CodeErrorText, "Error in code at line 1:\n   x\n\nat position 1: Internal Error: Recompiling compiled code.");

    // Constant code gives its stored constant without evaluating the text.
    CCode constant("3 + 4", true);
    constant.m_Kind = CODE_CONSTANT;
    constant.m_Constant = SValue_Real(7);
    SValue result = SValue_Real(0);
    EXPECT_TRUE(Code_Exec_Run(nullptr, nullptr, &constant, &result));
    EXPECT_EQ(result.val, 7);

    // Empty code leaves the result as it was. Null code makes RunOrError fail and set the result
    // to the string "ERROR". Code_Get gives null for -1 and for 0.
    CCode empty("", false);
    result = SValue_Real(9);
    EXPECT_TRUE(Code_Exec_Run(nullptr, nullptr, &empty, &result));
    EXPECT_EQ(result.val, 9);
    EXPECT_FALSE(Code_Exec_RunOrError(nullptr, nullptr, nullptr, &result));
    EXPECT_EQ(ValueText(&result), "string ERROR");
    SValue_Free(&result);
    EXPECT_EQ(Code_Get(-1), nullptr);
    EXPECT_EQ(Code_Get(0), nullptr);
}

} // namespace
