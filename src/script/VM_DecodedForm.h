// The records of the interpreter's load-time forms of a code buffer: the
// frame layout of its locals and the decoded table of its instructions,
// which its VMBuffer keeps and frees. They are built in VM_Decode.cpp.
#pragma once

#include <cstdint>

struct SVMFusedStep;

// The local variables of one code that its runs keep in slots of their
// frame: the user-variable slots named as locals by the code's
// instructions, in the order first met (at most VM_FRAME_SLOTS). A local the
// layout does not hold lives in the run's locals list instead.
constexpr int32_t VM_FRAME_SLOTS = 24;
struct SVMFrameLayout {
    const uint8_t* code;       // the bytes it was found in
    int32_t length;
    int32_t count;
    int32_t slots[VM_FRAME_SLOTS];
};

// The kind word of a frame slot whose local was not set yet in this call:
// reads of it act as reads of a variable the locals list does not have. It
// never leaves the frame.
constexpr uint32_t VM_LOCAL_UNSET = 0x00FFFFFEu;

struct SVMFusedTable {
    const uint8_t* code;
    int32_t length;
    uint32_t generation;
    int32_t* index;        // per 4-byte word: a step, -2 - n for another use of frame slot n, or -1
    SVMFusedStep* steps;
    // Per 4-byte word: the handler number (bits 0-7), the size in bytes of
    // the instruction starting there (bits 8-15) and in bits 16-31 a decoded
    // sequence's step number, or for a plain read of a built-in variable of
    // self 1 when "push c; op; pop.v.v self.v" follows it (else 0), so that
    // the loop finds them without decoding the words.
    uint32_t* decoded;
    const SVMFrameLayout* layout; // the frame slots the numbers above name
};

// Releases a decoded form.
void VM_FreeFusedTable(SVMFusedTable* table);
// Releases a frame layout.
void VM_FreeFrameLayout(SVMFrameLayout* layout);
