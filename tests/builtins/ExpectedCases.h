// The expected results computed by tests/builtins/gen_expected.py, and a
// fixture that runs them through the built-in table.
#pragma once

#include "BuiltinCall.h"

namespace expected {
struct SSpec {
    bool text;
    const char* s;
    double d;
};
constexpr SSpec R(double d) { return {false, nullptr, d}; }
constexpr SSpec S(const char* s) { return {true, s, 0}; }
constexpr SSpec T(const char* s) { return {true, s, 0}; }
struct SCallCase {
    const char* name;
    int argc;
    SSpec args[6];
    SSpec result;
};
#include "Function_expected.inc"
} // namespace expected

class CaseTableTest : public BuiltinTest {
protected:
    // Runs one generated case and compares the result exactly (bit for bit,
    // apart from the sign of zero).
    void RunCase(const expected::SCallCase& c)
    {
        std::vector<TestValue> args;
        for (int i = 0; i < c.argc; i++) args.push_back(c.args[i].text ? S(c.args[i].s) : R(c.args[i].d));
        TestValue r = Call(c.name, args);
        std::string where = std::string(c.name) + "(";
        for (int i = 0; i < c.argc; i++) {
            if (i) where += ", ";
            where += c.args[i].text ? std::string("\"") + (c.args[i].s ? c.args[i].s : "") + "\"" : std::to_string(c.args[i].d);
        }
        where += ")";
        SCOPED_TRACE(where);
        if (c.result.text) {
            ASSERT_EQ(r.v.kind, (uint32_t)VALUE_STRING);
            if (!c.result.s) EXPECT_EQ(r.v.str, nullptr);
            else {
                ASSERT_NE(r.v.str, nullptr);
                EXPECT_STREQ(r.v.str, c.result.s);
            }
        } else {
            ASSERT_EQ(r.v.kind, (uint32_t)VALUE_REAL);
            EXPECT_EQ(r.v.val, c.result.d) << std::hexfloat << r.v.val << " != " << c.result.d;
        }
    }
};
