// Byte-code programs in the shape the generator gives counted loops over
// local variables, shared by the interpreter's tests and its benchmarks so
// that both run the same instruction sequences.
#pragma once

#include <string>

// "i = 0; while (i < bound) { body; i += 1 }" with the loop head at label
// `top` and the exit branching to label `exit` (not emitted here).
inline std::string VMProgram_Count(const std::string& top, const std::string& exit, const std::string& bound,
                                   const std::string& body)
{
    return "push.d 0\npop.v.d local.i\n" + top + ":\npush.v local.i\npush.d " + bound + "\nslt.d.v\nbf " + exit +
           "\n" + body + "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb " + top + "\n";
}

// "init; for (i = 0; i < bound; i += 1) s = s STEP; return s TAIL": `step`
// has the stack holding s and leaves the new s; `tail` works on s before
// the return.
inline std::string VMProgram_Accumulate(const std::string& init, const std::string& bound, const std::string& step,
                                        const std::string& tail = "")
{
    return init + "\n" + VMProgram_Count("top", "end", bound, "push.v local.s\n" + step + "\npop.v.v local.s\n") +
           "end:\npush.v local.s\n" + tail + "\nret.v\n";
}

// The sum of a[0 .. bound - 1] into s, at label `sum`.
inline std::string VMProgram_ArraySum(const std::string& bound)
{
    return "sum:\n" + VMProgram_Accumulate("push.d 0\npop.v.d local.s", bound,
                                           "push.v local.i\nconv.v.i\npush.v local.a[]\nadd.v.v");
}

// a[i] = i for i from 0 up to bound - 1 (the row grows), then the sum.
inline std::string VMProgram_ArrayFillSum(const std::string& bound)
{
    return VMProgram_Count("fill", "sum", bound, "push.v local.i\npush.v local.i\nconv.v.i\npop.v.v local.a[]\n") +
           VMProgram_ArraySum(bound);
}

// The body of a script "fib": fib(n) by recursion, n read by `read` (by
// default argument0 through the built-in variable, as scripts read it),
// after `prologue`.
inline std::string VMProgram_FibScript(const std::string& read = "push.v self.argument0",
                                       const std::string& prologue = "")
{
    return prologue + read + "\npush.d 2\nslt.d.v\nbf rec\n" + read + "\nret.v\nrec:\n" + read +
           "\npush.d 1\nsub.d.v\ncall fib 1\n" + read + "\npush.d 2\nsub.d.v\ncall fib 1\nadd.v.v\nret.v\n";
}
