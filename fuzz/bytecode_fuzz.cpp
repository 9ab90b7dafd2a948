// Byte code as a data file could hold it: the load-time check first, then,
// for code it accepts, the interpreter. The check must refuse everything the
// interpreter cannot run safely, so that no accepted code reads or frees
// memory it does not own, however it ends (the end of the code, exit, ret or
// a run-time error that unwinds the stack).
//
// The run is bounded by the code's length: only code whose branches all go
// forward is run (a with-block over no instances runs its body once at most),
// and no script exists to call, so every instruction runs at most once; the
// texts it makes stay small (see Bounded).
#include "FuzzQuiet.h"
#include "base/MemoryManager.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"
#include "script/VM_Strings.h"
#include "script/VM_Verify.h"
#include "base/Value.h"

#include <cstdint>
#include <cstring>

namespace {

// Built-ins of every argument-count kind and result kind.
void MakeString(SValue* r, CInstance*, CInstance*, int32_t, SValue* a)
{
    SValue_SetString(r, SValue_Kind(&a[0]) == VALUE_STRING ? a[0].str : "fwl");
}
void MakeArray(SValue* r, CInstance*, CInstance*, int32_t, SValue* a)
{
    SValue_SetIndexed(r, &a[1], (int32_t)a[0].val & 7);
}
void MakeUndefined(SValue* r, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetUndefined(r); }
void MakeInt64(SValue* r, CInstance*, CInstance*, int32_t, SValue* a) { SValue_SetInt64(r, (int64_t)a[0].val); }
void Count(SValue* r, CInstance*, CInstance*, int32_t argc, SValue* a)
{
    double s = argc;
    for (int32_t i = 0; i < argc; i++)
        if (SValue_Kind(&a[i]) == VALUE_REAL) s += a[i].val;
    SValue_SetReal(r, s);
}

const char* const STRINGS[] = {"", "fwl", "a longer text of the string table", "10"};

bool MayHoldText(uint32_t type) { return type == VT_STRING || type == VT_VAR; }

// True when the code runs in bounded time and memory: no branch goes
// backward or to itself, no text is repeated a number of times (a count
// from the code could ask for more than any block holds, which ends the
// process by design), at most 16 additions may join texts (each may double a
// text's length) and a dup makes at most 16 copies.
bool Bounded(const uint8_t* code, int32_t length)
{
    int32_t joins = 0;
    for (int32_t o = 0; o < length;) {
        uint32_t word = VM_ReadWord(code + o);
        uint32_t op = VM_Op(word);
        if (VM_TopOf(word) != 0xFF) {
            if ((op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV || op == OP_POPENV) &&
                !(op == OP_POPENV && ((word >> 16) & 0xFF) == VM_POPENV_LEAVE) && VM_BranchWords(word) <= 0)
                return false;
            if (op == OP_MUL && (MayHoldText(VM_Type1(word)) || MayHoldText(VM_Type2(word)))) return false;
            if (op == OP_DUP && VM_Count16(word) > 15) return false;
            if (op == OP_ADD && (MayHoldText(VM_Type1(word)) || MayHoldText(VM_Type2(word))) && ++joins > 16)
                return false;
        }
        o += 4 + (VM_HasOperand(word) ? VM_InterpOperandSize(VM_Type1(word)) : 0);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_SilenceConsoles();
    VM_Init();
    Runner_InstallScriptHost();
    Code_Function_Register("fwl_string", MakeString, 1, 0);
    Code_Function_Register("fwl_array", MakeArray, 2, 0);
    Code_Function_Register("fwl_undefined", MakeUndefined, 0, 0);
    Code_Function_Register("fwl_int64", MakeInt64, 1, 0);
    Code_Function_Register("fwl_count", Count, -1, 0);
    for (const char* name : {"fwl_a", "fwl_b", "fwl_c"}) Code_Variable_Id(name);
    VM_Strings_SetTable(STRINGS, (int32_t)(sizeof STRINGS / sizeof STRINGS[0]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    int32_t length = (int32_t)(size & ~(size_t)3);
    uint8_t* bytes = (uint8_t*)MemoryManager_AllocNoClear(length ? length : 1);
    if (length) std::memcpy(bytes, data, (size_t)length);
    char message[256];
    if (VM_VerifyCode(bytes, length, message, sizeof message) && length > 0 && Bounded(bytes, length)) {
        VMBuffer code(bytes, length, false);
        SValue result = SValue_Real(0.0);
        VM_ExecCode("fwl_fuzz", nullptr, nullptr, &code, &result, nullptr, nullptr);
        SValue_Free(&result);
        Code_Error_ResetState();
    }
    MemoryManager_Free(bytes);
    return 0;
}
