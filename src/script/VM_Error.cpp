// Run-time errors: recording, reports with the call stack, the dialog, and
// ending the game or the process.
#include "script/VM_Error.h"

#include "base/BaseHost.h"
#include "base/MemoryManager.h"
#include "platform/ErrorDialog.h"
#include "platform/MessageBox.h"
#include "script/Code_Record.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ScriptHost.h"
#include "script/Script_State.h"
#include "script/VMBuffer.h"
#include "script/VM_Context.h"
#include "script/VM_DebugHook.h"
#include "script/VariableList.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


namespace {

// The names in an error report's heading: "<undefined>" (or empty) while no
// game world is attached (built-ins called outside a game).
const char* ObjectName(int32_t objectIndex)
{
    return g_ScriptHost.objectName ? g_ScriptHost.objectName(objectIndex) : "<undefined>";
}

// Like ObjectName, this falls back to "<undefined>" when the host gives no timeline lookup, so a
// report can be built without a game world.
const char* TimelineName(int32_t index)
{
    return g_ScriptHost.timelineName ? g_ScriptHost.timelineName(index) : "<undefined>";
}

// The description is empty when the host gives none, so the heading still formats with an empty
// event part.
const char* EventDescription(int32_t type, int32_t number)
{
    return g_ScriptHost.eventDescription ? g_ScriptHost.eventDescription(type, number) : "";
}

const char* ShaderErrorName()
{
    return g_ScriptHost.shaderErrorName ? g_ScriptHost.shaderErrorName() : "";
}

// Without a host callback this reads false, so a shader report then takes the vertex shader
// heading.
bool ShaderErrorIsFragment()
{
    return g_ScriptHost.shaderErrorIsFragment && g_ScriptHost.shaderErrorIsFragment();
}

// The size of the local copy of g_RuntimeErrorText that the raising functions hand to
// Code_Error_Runtime.
constexpr int MESSAGE_SIZE = 1024;
// The buffer for a report's heading; snprintf cuts a longer heading to 32767 characters.
constexpr int MAIN_TEXT_SIZE = 32768;
// The per-call buffer of TErrStreamConsole::Output; a longer formatted text is cut to 16383
// characters.
constexpr int CONSOLE_MESSAGE_SIZE = 16384;

// A ruler of 92 copies of c ending in a newline: '#' frames the report's heading, '-' starts the
// call stack and each variable dump.
std::string Line(char c) { return std::string(92, c) + "\n"; }

// After the report of a fatal interpreter or built-in error: a game started
// by another game ends and returns to it; otherwise the process ends through
// the normal shutdown with a non-zero exit code, and every run stops.
void EndAfterFatal()
{
    // The host may end the game itself (returning to a game that started this one); when it
    // reports that it did, no global halt or exit code is set.
    if (g_ScriptHost.endAfterFatalError && g_ScriptHost.endAfterFatalError(VM_ERROR_EXIT_CODE)) return;
    g_VMHaltAll = true;
    g_VMErrorExitCode = VM_ERROR_EXIT_CODE;
}

// The number at the end of an event's file name ("fwl_Object_..._3").
bool ActionFromFileName(const char* name, int32_t* action)
{
    // The name must begin with the first ten characters of the prefix; a null name is refused.
    if (!name || std::strncmp(name, "fwl_Object_", 10) != 0) return false;
    size_t len = std::strlen(name);
    // This scans back from the end over digits: for "fwl_Object_a_3", i stops before '3', so
    // action becomes 3; a name with no trailing digits leaves action unchanged.
    size_t i = len;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') i--;
    if (i == len) return false;
    *action = std::atoi(name + i);
    return true;
}

// The base layer's run-time errors arrive as finished text.
void RuntimeErrorOfBase(const char* message)
{
    // The text goes through "%s", so a '%' in the base layer's message is not read as a format
    // directive.
    VM_RuntimeError("%s", message);
}

void RuntimeNoticeOfBase(const char* message)
{
    // Notices are reported as non-fatal, so no ending of the game follows them.
    Code_Error_Runtime(message, false);
}

} // namespace

// ---- the error-text console -----------------------------------------------------------------

TErrStreamConsole::TErrStreamConsole()
{
    // The console starts with 100 KiB, and Append grows it as needed; Append measures the used
    // part with strlen, so the buffer must start as an empty string.
    m_Capacity = 102400;
    m_pText = (char*)MemoryManager_Alloc(m_Capacity);
}

TErrStreamConsole::~TErrStreamConsole()
{
    if (m_pText) MemoryManager_Free(m_pText);
}

void TErrStreamConsole::Append(const char* text)
{
    size_t used = std::strlen(m_pText);
    size_t len = std::strlen(text);
    // The buffer grows by the new text's length plus 1024 when the text, its terminator and one
    // spare byte would not fit; e.g. with capacity 102400, used 102000 and len 500, 102502 >=
    // 102400 gives capacity 103924.
    if ((int64_t)(used + len + 2) >= m_Capacity) {
        m_Capacity += (int32_t)len + 1024;
        m_pText = (char*)MemoryManager_Realloc(m_pText, m_Capacity);
    }
    // The terminator is copied too, so the next Append finds the end with strlen.
    std::memcpy(m_pText + used, text, len + 1);
}

void TErrStreamConsole::Output(const char* format, ...)
{
    // The formatted text is built in a 16 KiB heap buffer rather than on the stack, then appended
    // and freed.
    char* buf = (char*)MemoryManager_AllocNoClear(CONSOLE_MESSAGE_SIZE);
    va_list args;
    va_start(args, format);
    vsnprintf(buf, CONSOLE_MESSAGE_SIZE, format, args);
    va_end(args);
    Append(buf);
    MemoryManager_Free(buf);
}

// ---- raising ----------------------------------------------------------------------------------

void VM_ExecError(SVMContext* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The text stays in g_RuntimeErrorText for callers that look at the last error; it is cut to
    // that buffer's size.
    vsnprintf(g_RuntimeErrorText, sizeof(g_RuntimeErrorText), format, args);
    va_end(args);
    g_RuntimeErrorRaised = true;
    // While a debugger watch is evaluated, the error only stops the run and sets the code error
    // flag: there is no report, dialog or ending.
    if (g_VMWatchEvaluation) {
        VM_StopRun(context);
        g_CodeErrorFlag = true;
        return;
    }
    char message[MESSAGE_SIZE];
    // The report works from a local copy, so another error raised while the report is built cannot
    // change the text it formats.
    std::memcpy(message, g_RuntimeErrorText, sizeof(message));
    Code_Error_Runtime(message, true);
    EndAfterFatal();
    // The current run is stopped last, after the report and after the choice of how the game ends.
    VM_StopRun(context);
}

// This works like VM_ExecError but stops no run; the caller finishes its operation with its
// fallback result.
void VM_RuntimeError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_RuntimeErrorText, sizeof(g_RuntimeErrorText), format, args);
    va_end(args);
    g_RuntimeErrorRaised = true;
    if (g_VMWatchEvaluation) {
        g_CodeErrorFlag = true;
        return;
    }
    char message[MESSAGE_SIZE];
    std::memcpy(message, g_RuntimeErrorText, sizeof(message));
    Code_Error_Runtime(message, true);
    EndAfterFatal();
}

void VM_StackOverflow(const char* codeName)
{
    // A null code name gives the box an empty title; the box is shown before the ending is
    // arranged.
    Platform_FatalMessageBox(codeName ? codeName : "", "Stack overflow...");
    EndAfterFatal();
}

void VM_InstallBaseHost()
{
    // Each base-layer error becomes a fatal report through VM_RuntimeError, and each notice
    // becomes a non-fatal report.
    g_BaseHost.runtimeError = RuntimeErrorOfBase;
    g_BaseHost.runtimeNotice = RuntimeNoticeOfBase;
    g_BaseHost.currentFunctionName = Code_Function_CurrentName;
}

// ---- reports -------------------------------------------------------------------------------------

void Code_Error_Runtime(const char* message, bool fatal)
{
    if (!message) message = "";
    const char* prefix = fatal ? "FATAL " : "";
    // event_action counts from 0 and is reported from 1; a debug entry's file name ending in
    // digits replaces this number.
    int32_t action = event_action + 1;
    SVMContext* ctx = g_VMContext;

    char* fileName = nullptr;
    int32_t line = -1;
    const SVMDebugEntry* entry = nullptr;
    // With no context there is no running code, so the report has no source line and no call
    // stack.
    SVMCodeInfo running = ctx ? VM_RunningCode(ctx) : SVMCodeInfo{nullptr, nullptr, nullptr};
    if (running.debugTable) {
        // fileName is allocated by VM_SourceLineOf and freed below, after the report no longer
        // needs it.
        entry = VM_FindDebugEntry(running.debugTable, ctx->currentInstruction);
        line = VM_SourceLineOf(entry, running.sourceText, &fileName);
        ActionFromFileName(fileName, &action);
    }
    const char* codeName = running.codeName ? running.codeName : "";
    // The location is the source file name when one is known, and otherwise the code's name.
    const char* where = fileName ? fileName : codeName;

    // The call stack, innermost frame first.
    TErrStreamConsole* stack = nullptr;
    // The stack part is built only for nested calls; at depth 0 the error is in the outermost code
    // and no frames are listed.
    if (ctx && ctx->depth > 0) {
        stack = new TErrStreamConsole();
        stack->Append(Line('-').c_str());
        stack->Output("stack frame is\n%s (line %d)\n", where, line);
        uint8_t* end = ctx->stackBase + ctx->stackSize;
        uint8_t* fp = ctx->framePointer;
        for (int32_t d = ctx->depth; d > 0; d--) {
            SVMCallFrame* f = (SVMCallFrame*)fp;
            // A frame without byte code ends the walk early.
            if (!f->byteCode) break;
            SVMCodeInfo caller = VM_RunningCode(ctx, f);
            const char* callerName = caller.codeName ? caller.codeName : "";
            if (caller.debugTable) {
                const SVMDebugEntry* e = VM_FindDebugEntry(caller.debugTable, f->returnPc);
                char* callerFile = nullptr;
                int32_t callerLine = VM_SourceLineOf(e, caller.sourceText, &callerFile);
                // Frames are walked from innermost to outermost, and each caller with a file name
                // overwrites action, so the outermost such frame sets the number in the heading.
                ActionFromFileName(callerFile, &action);
                stack->Output("called from - %s (line %d) - %s\n", callerFile ? callerFile : callerName, callerLine,
                              VM_SourceLineText(e, caller.sourceText));
                if (callerFile) MemoryManager_Free(callerFile);
            } else {
                stack->Output("%s\n", callerName);
            }
            // Each frame stores its caller's frame as a distance from the stack's end, not as a
            // pointer.
            fp = end - f->frameDistance;
        }
    }

    char* mainText = (char*)MemoryManager_AllocNoClear(MAIN_TEXT_SIZE);
    // event_type -1 marks a shader compilation failure: its heading always says FATAL, whatever
    // `fatal` is.
    if (event_type == -1) {
        snprintf(mainText, MAIN_TEXT_SIZE, "%s%s\n\n\n%s\n",
                 ShaderErrorIsFragment() ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                         : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                 ShaderErrorName(), message);
    } else if (event_type == EVENT_TIMELINE) {
        // For a timeline, event_number is the time step and event_object is the timeline's index.
        snprintf(mainText, MAIN_TEXT_SIZE, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                 action, event_number, TimelineName(event_object), message);
    } else {
        snprintf(mainText, MAIN_TEXT_SIZE, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
                 EventDescription(event_type, event_number), ObjectName(event_object), message);
    }

    // The report is a '#' ruler, the heading, the location line, another ruler, and then the call
    // stack.
    TErrStreamConsole report;
    report.Append(Line('#').c_str());
    report.Append(mainText);
    report.Append("\n");
    if (ctx) {
        if (running.debugTable)
            report.Output(" at %s (line %d) - %s\n", where, line, VM_SourceLineText(entry, running.sourceText));
        else report.Output("at %s\n", codeName);
    }
    report.Append(Line('#').c_str());
    if (stack) report.Append(stack->Text());

    // The temporary buffers are released before notifying, because the notice may end the game.
    MemoryManager_Free(mainText);
    if (fileName) MemoryManager_Free(fileName);
    delete stack;

    // After an earlier fatal error has set g_ErrorAbort, the report is built but neither shown nor
    // logged.
    if (g_ErrorAbort) return;
    Code_Error_Notify(report.Text(), fatal);
    // Variable dumps go to the output console only while the dialog switch is on, after the error
    // line that Code_Error_Notify logged.
    if (g_ErrorDialogSwitch) {
        CVariableList locals;
        VM_CollectLocals(ctx, nullptr, &locals);
        if (locals.Count() > 0) {
            g_OutputConsole->Output("%s", Line('-').c_str());
            g_OutputConsole->Output("Local Variables : \n");
            locals.Print(g_OutputConsole);
        }
        // Self variables come from the host; without a context, a self instance or the host
        // callback they are skipped.
        CVariableList* selfVars = ctx && ctx->self && g_ScriptHost.variableList ? g_ScriptHost.variableList(ctx->self) : nullptr;
        if (selfVars && selfVars->Count() > 0) {
            g_OutputConsole->Output("%s", Line('-').c_str());
            g_OutputConsole->Output("Self Variables : \n");
            selfVars->Print(g_OutputConsole);
        }
        if (g_GlobalVariables && g_GlobalVariables->Count() > 0) {
            g_OutputConsole->Output("%s", Line('-').c_str());
            g_OutputConsole->Output("Global Variables : \n");
            g_GlobalVariables->Print(g_OutputConsole);
        }
    }
}

void Code_Error_Notify(const char* message, bool fatal)
{
    // Once a fatal error has set g_ErrorAbort, every later notice is dropped.
    if (g_ErrorAbort) return;
    // With abort-on-all set, any error is treated as fatal.
    if (g_ErrorAbortOnAll) fatal = true;
    // A headless run asks no dialog and has no display to prepare: the
    // report only goes to the log below, and nothing waits for an answer
    // (nor, as the dialog would, for a connected debugger to resume).
    if (!g_Headless) {
        PrepareForDialog();
        if (g_ErrorDialogSwitch) {
            // A fatal error shows the dialog without an ignore choice; a non-fatal one becomes
            // fatal when the player picks abort.
            if (fatal) Code_Error_Dialog(message, false);
            else fatal = Code_Error_Dialog(message, true);
        }
    }
    if (g_ScriptHost.clearInput) g_ScriptHost.clearInput();
    Code_Error_SetLast(message);
    if (!g_VMWatchEvaluation) g_OutputConsole->Output("ERROR!!! :: %s\n", message ? message : "");
    g_ErrorOccurred = true;
    // A fatal error sets g_ErrorAbort so later reports return early, and lets the host end the
    // game.
    if (fatal) {
        g_ErrorAbort = true;
        if (g_ScriptHost.endAfterError) g_ScriptHost.endAfterError();
    }
}

bool Code_Error_Dialog(const char* text, bool ignoreAllowed)
{
    // This can be called without Code_Error_Notify, so it prepares for the dialog itself.
    if (!g_Headless) PrepareForDialog();
    if (!text) text = "";
    std::string laid = "\r\n" + std::string(43, '_') + "\r\n";
    // Line breaks become CR LF, and two break characters in a row count as one: "a\r\nb" and
    // "a\n\nb" both give "a", CR LF, "b"; a break at the very end is dropped.
    for (const char* p = text; *p;) {
        if (*p == '\r' || *p == '\n') {
            char first = *p++;
            if ((*p == '\r' || *p == '\n') && *p != 0) {
                (void)first;
                p++;
            }
            if (*p) laid += "\r\n";
            continue;
        }
        // A tab becomes seven spaces.
        if (*p == '\t') laid += "       ";
        else laid += *p;
        p++;
    }
    Error_CreateForm();
    g_ErrorForm->text = std::move(laid);
    g_ErrorForm->ignoreAllowed = ignoreAllowed;
    if (g_VMDebugHook.isConnected && g_VMDebugHook.isConnected()) {
        // The debugger shows the report instead of the dialog: the game
        // waits until it is resumed, and the debugger learns why.
        if (g_VMDebugHook.setStatusText) g_VMDebugHook.setStatusText(g_ErrorForm->text.c_str());
        g_VMDebugHook.waitWhilePaused();
        // A debugger session never counts as choosing abort.
        return false;
    }
    // This is true only when the player picks abort; any other choice lets the game go on.
    return ErrorDialog_Show() == ERROR_DIALOG_ABORT;
}
