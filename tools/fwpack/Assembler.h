// A small byte-code assembler: text in, byte code out. Tests and benchmarks
// use it to write interpreter code without the compiler.
//
// One instruction per line; ";" starts a comment; "name:" defines a label.
// Mnemonics are those of the listing with the type suffixes in the
// listing's order (first type = the top operand, second = the one below):
//   push.d 1.5   push.f 1.5   push.i 3   push.l 5   push.b 1   push.e -2
//   push.s "text"                      (the text joins the string table)
//   push.v self.x   push.v local.i[]   push.v 100003.hp   push.v [].x[]
//     instance: self other all noone global selfglobal local localself, a
//     number, or [] for an instance on the stack; a trailing [] takes an
//     array index from the stack
//   pop.v.d self.x                     (store a double into self.x)
//   pop.i.d self.x                     (value on top, then index/instance)
//   pop.e.v 4 0                        (slot move: distance and top
//                                       adjustment in 4-byte units)
//   add.d.d  sub.v.i  slt.v.v  conv.i.v  neg.v  not.b  popz.v  dup.i 1
//   b label  bt label  bf label  pushenv label  popenv label
//   popenv.leave  call name_or_id argc  ret.v  exit  word 0xFFFFFFFF
// Variable names become slots through Code_Variable_Id, function names
// through the built-in table, then the script table (100000 + index).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VMBuffer;

// Assembles `text`. Null with `error` set on a bad line.
VMBuffer* Assembler_Assemble(const char* text, std::string* error);
// The same into a plain byte vector.
bool Assembler_AssembleBytes(const char* text, std::vector<uint8_t>* out, std::string* error);
// Adds a text to the interpreter's string table and returns its index.
int32_t Assembler_AddString(const char* text);
