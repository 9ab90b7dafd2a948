// The load-time check of byte code, and the stack layout the interpreter
// reads when it must release what a script left on its stack.
//
// Byte code from the data file is checked before it can run: every
// instruction has a known operation and fits in the code with its operand,
// operand types are ones the operation accepts, branch targets lie inside
// the code and on an instruction, string, variable and function ids are in
// range, script calls pass at most 16 arguments, built-in calls pass the
// number the built-in declares, and no path takes more from the value stack
// than it pushed. Every item is taken as what it is: a text or a variable
// value only where the instruction takes one (it releases or copies it), a
// plain number where the instruction reads bits (an index, an instance, a
// condition), so that no run, and no error that unwinds one, frees what it
// does not own. Malformed code is refused with a message; it never runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Checks code; on failure writes a message into `message` and returns false.
bool VM_VerifyCode(const uint8_t* code, int32_t length, char* message, size_t messageSize);

// The items on the value stack when the instruction at `offset` is reached
// (offset == length: when the code has run to its end), deepest first, as
// type nibbles. False when the layout is not known (the offset is not
// reached, or paths disagree).
bool VM_StackLayoutAt(const uint8_t* code, int32_t length, int32_t offset, uint8_t* types, int32_t maxItems,
                      int32_t* count);
