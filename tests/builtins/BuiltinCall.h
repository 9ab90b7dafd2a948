// Calling built-ins as scripts do: through the registered table, by name,
// with the result preset to real 0.
#pragma once

#include "base/Async_Queue.h"
#include "base/BufferTable.h"
#include "base/Console.h"
#include "builtins/Register.h"
#include "common/CaptureConsole.h"
#include "common/KeepGlobal.h"
#include "builtins/core/Function_Math.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// An owned script value for tests.
struct TestValue {
    SValue v{};
    TestValue() { std::memset(&v, 0, sizeof(v)); }
    explicit TestValue(double d) : TestValue() { SValue_SetReal(&v, d); }
    explicit TestValue(const char* s) : TestValue() { SValue_SetString(&v, s); }
    TestValue(const TestValue& o) : TestValue() { SValue_Assign(&v, &o.v); }
    TestValue& operator=(const TestValue& o)
    {
        SValue_Assign(&v, &o.v);
        return *this;
    }
    ~TestValue() { SValue_Free(&v); }
};

// Calls the built-in `name` as the interpreter does: through the registered
// table, on behalf of `self` and `other`, into `result` preset to real 0
// (an array the built-in makes belongs to that very value). The arguments are
// shallow copies, as on the interpreter's stack: an array argument shares its
// array with the caller's value.
inline void CallBuiltinInto(SValue* result, const char* name, std::vector<TestValue> args, CInstance* self = nullptr,
                            CInstance* other = nullptr)
{
    SValue_SetReal(result, 0);
    int32_t id = Code_Function_Find(name);
    EXPECT_GE(id, 0) << name;
    if (id < 0) return;
    g_CurrentBuiltin = &g_BuiltinFunctions.records[id];
    std::vector<SValue> raw;
    for (TestValue& a : args) raw.push_back(a.v);
    g_BuiltinFunctions.records[id].handler(result, self, other, (int32_t)raw.size(), raw.data());
}
// The same, the result returned as an owned value.
inline TestValue CallBuiltin(const char* name, std::vector<TestValue> args, CInstance* self = nullptr,
                             CInstance* other = nullptr)
{
    TestValue result;
    CallBuiltinInto(&result.v, name, std::move(args), self, other);
    return result;
}

// Fills the stack below the caller with stale values: every 8 bytes read as a
// string value whose text lies at an address nothing owns. A built-in that
// sets a local value of its own without starting it empty (the setters
// release what a value held) then fails at once, not now and then.
__attribute__((noinline)) inline void FillStackWithStaleStrings()
{
    volatile uint32_t words[16 * 1024];
    for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); i += 2) {
        words[i] = 0x10;
        words[i + 1] = VALUE_STRING;
    }
}

// The real result of CallBuiltin, which must be a real.
inline double CallBuiltinReal(const char* name, std::vector<TestValue> args)
{
    TestValue r = CallBuiltin(name, std::move(args));
    EXPECT_EQ(SValue_Kind(&r.v), (uint32_t)VALUE_REAL) << name;
    return r.v.val;
}

class BuiltinTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No error reported yet, no asynchronous event waiting and no
        // buffer, whatever a test before this one in the process left: a
        // fatal report silences every report after it, buffer ids are slots.
        Code_Error_ResetState();
        Async_FreeAll();
        BufferTable_FreeAll();
        g_Headless = true;
        m_Consoles.To(&m_Log);
        InitMathFunctions();
    }
    void TearDown() override
    {
        Code_Function_FreeAll();
        Code_Error_ResetState();
        Async_FreeAll();
        m_Consoles.Back();
    }

    // Calls the built-in `name` with the given arguments; the result is
    // returned as an owned value.
    TestValue Call(const char* name, std::vector<TestValue> args) { return CallBuiltin(name, std::move(args)); }
    double Real(const char* name, std::vector<TestValue> args) { return CallBuiltinReal(name, std::move(args)); }
    // The text of a string result; "<none>" for a string without text.
    std::string Text(const char* name, std::vector<TestValue> args)
    {
        TestValue r = Call(name, std::move(args));
        EXPECT_EQ(r.v.kind, (uint32_t)VALUE_STRING) << name;
        if (r.v.kind != VALUE_STRING) return "<not a string>";
        return r.v.str ? std::string(r.v.str) : std::string("<none>");
    }
    // Whether an error report with this message was logged since the last call.
    bool Reported(const char* message)
    {
        bool found = m_Log.text.find(message) != std::string::npos;
        m_Log.text.clear();
        return found;
    }
    bool NothingReported()
    {
        bool empty = m_Log.text.find("ERROR") == std::string::npos;
        m_Log.text.clear();
        return empty;
    }

    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
    KeepGlobal<bool> m_KeepHeadless{g_Headless};
};

inline TestValue R(double d) { return TestValue(d); }

// Calls the built-in `name` with real arguments on behalf of an instance (and
// an other instance), the result preset to real 0; its real result, or
// `missing` when no built-in has that name.
inline double CallBuiltinAs(const char* name, CInstance* self, const std::vector<double>& args,
                            CInstance* other = nullptr, double missing = -999)
{
    if (Code_Function_Find(name) < 0) {
        ADD_FAILURE() << name;
        return missing;
    }
    std::vector<TestValue> values(args.begin(), args.end());
    return CallBuiltin(name, std::move(values), self, other).v.val;
}

// Writes one element of the array `holder` holds, making it an array first.
inline void SetElement(TestValue& holder, const TestValue& value, int32_t index)
{
    if (holder.v.kind != VALUE_ARRAY) {
        SValue_Free(&holder.v);
        holder.v.arr = nullptr;
        holder.v.kind = VALUE_ARRAY;
    }
    SValueArray_SetElement(&holder.v, &value.v, index);
}
inline TestValue S(const char* s) { return TestValue(s); }
// Integers of the kinds a script value can hold besides reals.
inline TestValue I64(int64_t n)
{
    TestValue t;
    SValue_SetInt64(&t.v, n);
    return t;
}
inline TestValue I32(int32_t n)
{
    TestValue t;
    SValue_SetInt32(&t.v, n);
    return t;
}
// A string value without text.
inline TestValue NoText()
{
    TestValue t;
    SValue_SetString(&t.v, nullptr);
    return t;
}
