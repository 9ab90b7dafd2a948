// Script values for the container tests: an owning wrapper that releases
// what it holds, and short constructors.
#pragma once

#include <string>

#include "base/Value.h"

namespace dstest {

class Val {
public:
    Val() { v_ = SValue_Real(0.0); }
    explicit Val(double d) { v_ = SValue_Real(d); }
    explicit Val(const char* text) { v_ = SValue_Real(0.0); SValue_SetString(&v_, text); }
    Val(const Val& o) { v_ = SValue_Real(0.0); SValue_Assign(&v_, &o.v_); }
    Val& operator=(const Val& o) { SValue_Assign(&v_, &o.v_); return *this; }
    ~Val() { SValue_Free(&v_); }

    static Val Int64(int64_t i) { Val v; SValue_SetInt64(&v.v_, i); return v; }
    static Val Undefined() { Val v; SValue_SetUndefined(&v.v_); return v; }
    static Val NullString() { Val v; SValue_SetString(&v.v_, nullptr); return v; }
    static Val Marked(double index, uint32_t flag) { Val v(index); v.v_.kind |= flag; return v; }
    static Val Ptr(intptr_t p) { Val v; SValue_SetPointer(&v.v_, p); return v; }

    SValue* operator&() { return &v_; }
    const SValue* get() const { return &v_; }
    SValue* get() { return &v_; }

private:
    SValue v_{};
};

// A readable form of a stored value for expectations: "r:1.5", "s:abc",
// "s:<null>", "u", "k:<kind word in hex>".
inline std::string Show(const SValue* v)
{
    char buf[64];
    if (v->kind == VALUE_REAL) {
        snprintf(buf, sizeof buf, "r:%g", v->val);
        return buf;
    }
    if (v->kind == VALUE_STRING) return v->str ? std::string("s:") + v->str : "s:<null>";
    if (v->kind == VALUE_UNDEFINED) return "u";
    snprintf(buf, sizeof buf, "k:%X", v->kind);
    return buf;
}

} // namespace dstest
