/*
 * Supplies the fixture behind the interpreter tests: a room of TestInstance objects that the
 * script-host callbacks search, built-in functions registered at set-up, and helpers that
 * assemble, verify and run byte code. SetUp captures the output console, empties the function and
 * string tables, registers the built-ins, initialises the VM and installs both the base and the
 * script host. TearDown frees scripts, local lists and room instances, zeroes both hosts and puts
 * the saved console back. Run and ValueText turn the outcome of a run into text that tests
 * compare. The room and the visit list are globals shared with the tests, and TearDown empties
 * them.
 */
#include "VMTestSupport.h"

#include "Assembler.h"
#include "base/BaseHost.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "script/Code_Exec.h"
#include "script/Code_ExecTree.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ScriptHost.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"
#include "script/VM_Strings.h"
#include "script/VM_Verify.h"

#include <cstdarg>
#include <cstring>

std::vector<TestInstance*> g_TestRoom;
std::vector<int32_t> g_TestVisits;
TestRunControl g_TestRunControl;

// ---- the script host, served by the test room ----------------------------------------------------

namespace {

// Linear search in room order, with the first match winning. It does not check liveness, so it
// also finds deleted instances; it returns null when no id matches.
CInstance* FindById(int32_t id)
{
    for (TestInstance* t : g_TestRoom)
        if (t->id == id) return AsInstance(t);
    return nullptr;
}

// A null instance, such as an absent other, gives id -1.
int32_t InstanceId(CInstance* instance) { return instance ? AsTest(instance)->id : -1; }

// An instance with either its deleted or its deactivated flag set counts as not live.
bool IsLive(CInstance* instance)
{
    return instance && !AsTest(instance)->deleted && !AsTest(instance)->deactivated;
}

// Offers VM_WithListHas each live instance of the object, or every live instance for INSTANCE_ALL,
// in room order.
void OfferWithInstances(int32_t target)
{
    for (TestInstance* t : g_TestRoom)
        if ((target == INSTANCE_ALL || t->objectIndex == target) && IsLive(AsInstance(t)))
            VM_WithListHas(AsInstance(t));
}

// The name lives in a static buffer, so each call overwrites the last one: index 3 gives "obj3",
// and that pointer stays good only until the next call.
const char* ObjectName(int32_t objectIndex)
{
    static char name[32];
    if (objectIndex < 0) return "<undefined>";
    snprintf(name, sizeof(name), "obj%d", objectIndex);
    return name;
}

CVariableList* VariableListOf(CInstance* instance) { return instance ? &AsTest(instance)->vars : nullptr; }

// Reads from the first live instance that matches. Targets at or above INSTANCE_ID_BASE are
// compared with ids, lower ones with object indices, and INSTANCE_ALL takes the first live
// instance. If none matches, g_VariableNoInstance is set, so the caller can tell a missing
// instance from a failed read.
bool GetFromTarget(int32_t target, int32_t slot, int32_t index, SValue* out)
{
    g_VariableNoInstance = false;
    for (TestInstance* t : g_TestRoom) {
        if (!IsLive(AsInstance(t))) continue;
        if (target == INSTANCE_ALL || (target >= INSTANCE_ID_BASE ? t->id == target : t->objectIndex == target))
            return Variable_GetOnInstance(AsInstance(t), slot, index, out);
    }
    g_VariableNoInstance = true;
    return false;
}

// Writes to every live match in room order and stops with false at the first failed write, keeping
// the earlier writes. It also returns false when nothing matched.
bool SetOnTarget(int32_t target, int32_t slot, int32_t index, const SValue* value)
{
    bool any = false;
    for (TestInstance* t : g_TestRoom) {
        if (!IsLive(AsInstance(t))) continue;
        if (target >= INSTANCE_ID_BASE ? t->id == target : t->objectIndex == target) {
            any = true;
            if (!Variable_SetOnInstance(AsInstance(t), slot, index, value)) return false;
        }
    }
    return any;
}

// A scratch instance has id 0 and object 0 and is never put in the room, so the room lookups do
// not see it.
CInstance* CreateScratch() { return AsInstance(new TestInstance(0, 0)); }
void DeleteScratch(CInstance* instance) { delete AsTest(instance); }

// Gives text such as "event 3/0" in a static buffer that the next call overwrites.
const char* EventDescription(int32_t type, int32_t number)
{
    static char text[48];
    snprintf(text, sizeof(text), "event %d/%d", type, number);
    return text;
}

const char* TimelineName(int32_t index)
{
    static char text[32];
    snprintf(text, sizeof(text), "timeline %d", index);
    return text;
}

const char* ShaderErrorName() { return "fwl_shader"; }
bool ShaderErrorIsFragment() { return true; }
void ClearInput() { g_TestRunControl.inputClears++; }

// Records the call and its exit code, then answers with the flag the test chose.
bool EndAfterFatalError(int exitCode)
{
    g_TestRunControl.fatalEnds++;
    g_TestRunControl.fatalExitCode = exitCode;
    return g_TestRunControl.returnsToLauncher;
}

void EndAfterError() { g_TestRunControl.errorEnds++; }

} // namespace

// Zeroing g_ScriptHost first leaves every callback not assigned here null. Resetting
// g_TestRunControl also sets returnsToLauncher back to false, so a test sets that flag after this
// call.
void VMTest_InstallHost()
{
    g_ScriptHost = {};
    g_ScriptHost.findById = FindById;
    g_ScriptHost.instanceId = InstanceId;
    g_ScriptHost.isLive = IsLive;
    g_ScriptHost.variableList = VariableListOf;
    g_ScriptHost.offerWithInstances = OfferWithInstances;
    g_ScriptHost.getFromTarget = GetFromTarget;
    g_ScriptHost.setOnTarget = SetOnTarget;
    g_ScriptHost.objectName = ObjectName;
    g_ScriptHost.createScratch = CreateScratch;
    g_ScriptHost.deleteScratch = DeleteScratch;
    g_ScriptHost.eventDescription = EventDescription;
    g_ScriptHost.timelineName = TimelineName;
    g_ScriptHost.shaderErrorName = ShaderErrorName;
    g_ScriptHost.shaderErrorIsFragment = ShaderErrorIsFragment;
    g_ScriptHost.clearInput = ClearInput;
    g_ScriptHost.endAfterFatalError = EndAfterFatalError;
    g_ScriptHost.endAfterError = EndAfterError;
    g_TestRunControl = {};
}

// ---- test built-ins ----------------------------------------------------------------------------

namespace {

// The built-ins ignore self and other unless they name them. The cast truncates the argument's
// double toward zero, so 2.9 becomes 2.
void MkI32(SValue* r, CInstance*, CInstance*, int32_t, SValue* a) { SValue_SetInt32(r, (int32_t)a[0].val); }
void MkI64(SValue* r, CInstance*, CInstance*, int32_t, SValue* a) { SValue_SetInt64(r, (int64_t)a[0].val); }
void MkUndef(SValue* r, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetUndefined(r); }
void MkPtr(SValue* r, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetPointer(r, 0x1234); }
void MkNullStr(SValue* r, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetString(r, nullptr); }
// Makes an array holding real 1 at index 0.
void MkArr(SValue* r, CInstance*, CInstance*, int32_t, SValue*)
{
    SValue one = SValue_Real(1);
    SValue_SetIndexed(r, &one, 0);
}
// Leaves r as the caller set it; it only records self's id, or -1 when there is no self.
void Visit(SValue* r, CInstance* self, CInstance*, int32_t, SValue*) { g_TestVisits.push_back(InstanceId(self)); }
void OtherId(SValue* r, CInstance*, CInstance* other, int32_t, SValue*) { SValue_SetReal(r, InstanceId(other)); }
void SelfId(SValue* r, CInstance* self, CInstance*, int32_t, SValue*) { SValue_SetReal(r, InstanceId(self)); }
void ArgCount(SValue* r, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetReal(r, g_ArgumentCount); }
// Copies the argument slot whose number the first argument gives.
void Argument(SValue* r, CInstance*, CInstance*, int32_t, SValue* a) { SValue_Assign(r, VM_ArgumentSlot((int)a[0].val)); }
// Adds argc arguments; registration gives it -1 as its argument count.
void Sum(SValue* r, CInstance*, CInstance*, int32_t argc, SValue* a)
{
    double s = 0;
    for (int i = 0; i < argc; i++) s += a[i].val;
    SValue_SetReal(r, s);
}

// Same as the listing console, but each single call is cut at 65535 characters, so long error
// reports arrive whole.
class TCapture : public tagIConsole {
public:
    std::string text;
    void Output(const char* format, ...) override
    {
        char buf[65536];
        va_list args;
        va_start(args, format);
        vsnprintf(buf, sizeof(buf), format, args);
        va_end(args);
        text += buf;
    }
};

TCapture* s_Capture = nullptr;
tagIConsole* s_SavedOutput = nullptr;

} // namespace

std::string ValueText(const SValue* v)
{
    switch (SValue_Kind(v)) {
    case VALUE_REAL: {
        char* t = SValue_ToText(v);
        std::string s = std::string("real ") + t;
        MemoryManager_Free(t);
        if (v->val != (double)(int64_t)v->val) {
            char buf[64];
            snprintf(buf, sizeof(buf), "real %.17g", v->val);
            return buf;
        }
        return s;
    }
    case VALUE_INT32: return "int32 " + std::to_string(v->v32);
    case VALUE_INT64: return "int64 " + std::to_string(v->v64);
    case VALUE_STRING: return v->str ? std::string("string ") + v->str : "string <null>";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_ARRAY: return "array";
    default: return "kind " + std::to_string(SValue_Kind(v));
    }
}

void VMTest::SetUp()
{
    // When headless, an error report asks no dialog and no debugger; dialog tests switch this off
    // and back on.
    g_Headless = true;
    s_Capture = new TCapture();
    s_SavedOutput = g_OutputConsole;
    g_OutputConsole = s_Capture;
    // The test functions get the first ids and string constants the first
    // entries, whatever an earlier test left in either table.
    Code_Function_FreeAll();
    VM_Strings_Free();
    // No script is running: a run an earlier test's error cut short leaves
    // its argument count behind.
    g_ArgumentBase = g_Arguments;
    g_ArgumentCount = 0;
    Code_Function_Register("mk_i32", MkI32, 1, 0);
    Code_Function_Register("mk_i64", MkI64, 1, 0);
    Code_Function_Register("mk_undef", MkUndef, 0, 0);
    Code_Function_Register("mk_ptr", MkPtr, 0, 0);
    Code_Function_Register("mk_nullstr", MkNullStr, 0, 0);
    Code_Function_Register("mk_arr", MkArr, 0, 0);
    Code_Function_Register("visit", Visit, 0, 0);
    Code_Function_Register("other_id", OtherId, 0, 0);
    Code_Function_Register("self_id", SelfId, 0, 0);
    Code_Function_Register("arg_count", ArgCount, 0, 0);
    Code_Function_Register("arg", Argument, 1, 0);
    Code_Function_Register("sum", Sum, -1, 0);
    VM_Init();
    // Errors of the value layer (conversions, indexing) reach the interpreter
    // as they do in the runner.
    VM_InstallBaseHost();
    VMTest_InstallHost();
    ResetErrors();
}

void VMTest::TearDown()
{
    Script_FreeAll();
    // The tree executor's pool of local lists, freed as a game's end frees it.
    Code_Exec_FreeLocals();
    for (TestInstance* t : g_TestRoom) delete t;
    g_TestRoom.clear();
    g_TestVisits.clear();
    // Both hosts are zeroed, because SetUp installed both of them.
    g_BaseHost = {};
    g_ScriptHost = {};
    g_OutputConsole = s_SavedOutput;
    delete s_Capture;
    s_Capture = nullptr;
}

void VMTest::ResetErrors()
{
    Code_Error_ResetState();
    if (s_Capture) s_Capture->text.clear();
}

// When compilation fails, the test fails with the compiler's error text, but the index is still
// returned.
int32_t VMTest::AddTextScript(const char* name, const char* text)
{
    CScript* script = new CScript(name);
    script->m_pText = MemStrDup(text);
    int32_t index = Script_Add(script, name);
    EXPECT_TRUE(script->Compile()) << (g_CodeErrorText ? g_CodeErrorText : "");
    return index;
}

std::string VMTest::Output() const { return s_Capture ? s_Capture->text : ""; }

// The result starts as undefined, so code that sets none shows "undefined". Rejected code is never
// run. ResetErrors afterwards lets the next Run start clean.
std::string VMTest::Run(const char* code, CInstance* self, CInstance* other)
{
    std::string error;
    VMBuffer* buffer = Assembler_Assemble(code, &error);
    if (!buffer) return "assembly failed: " + error;
    char message[256];
    if (!VM_VerifyCode(buffer->m_pBuffer, buffer->m_Length, message, sizeof(message))) {
        delete buffer;
        return std::string("rejected: ") + message;
    }
    SValue result = SValue_Real(0);
    result.kind = VALUE_UNDEFINED;
    // Cleared so that an error raised before this run is not reported as this run's error.
    g_RuntimeErrorRaised = false;
    VM_ExecCode("test", self, other, buffer, &result, nullptr, nullptr);
    delete buffer;
    std::string text = g_RuntimeErrorRaised ? std::string("error ") + g_RuntimeErrorText : ValueText(&result);
    SValue_Free(&result);
    ResetErrors();
    return text;
}

// Builds a script with no source text. Its assembled code is attached to a CCode named
// fwl_Script_<name> and marked compiled; that name is the one call stacks report. If assembly
// fails, the failure is recorded and a null buffer is attached.
int32_t VMTest::AddScript(const char* name, const char* code)
{
    CScript* script = new CScript(nullptr);
    int32_t index = Script_Add(script, name);
    std::string error;
    VMBuffer* buffer = Assembler_Assemble(code, &error);
    EXPECT_NE(buffer, nullptr) << error;
    CCode* c = new CCode((const char*)nullptr, false);
    std::string codeName = std::string("fwl_Script_") + name;
    c->SetName(codeName.c_str());
    c->SetByteCode(buffer, nullptr);
    c->m_Compiled = 1;
    script->m_pCode = c;
    return index;
}

// Appends to the end of the room; TearDown deletes it.
TestInstance* VMTest::AddInstance(int32_t id, int32_t objectIndex)
{
    TestInstance* t = new TestInstance(id, objectIndex);
    g_TestRoom.push_back(t);
    return t;
}
