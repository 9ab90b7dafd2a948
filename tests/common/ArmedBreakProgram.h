// "2 + 40" as byte code with a breakpoint armed on its push of 40, for tests
// of what meeting a break does. The program gives 42 however the break was
// handled, and the break stays armed after each run.
#pragma once

#include "Assembler.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Break.h"

#include <gtest/gtest.h>

#include <string>

class ArmedBreakProgram {
public:
    ArmedBreakProgram()
    {
        std::string error;
        code = Assembler_Assemble("push.d 2\npush.d 40\nadd.d.d\nconv.d.v\nret.v", &error);
        if (!code) {
            ADD_FAILURE() << error;
            return;
        }
        VM_ClearBreakpoints();
        VM_AddBreakpoint(BreakAt());
        VM_ArmBreakpoints();
    }
    ~ArmedBreakProgram()
    {
        VM_DisarmBreakpoints();
        VM_ClearBreakpoints();
        delete code;
    }
    ArmedBreakProgram(const ArmedBreakProgram&) = delete;
    ArmedBreakProgram& operator=(const ArmedBreakProgram&) = delete;

    uint8_t* BreakAt() const { return code->m_pBuffer + 12; } // push.d 40
    bool BreakArmed() const { return VM_ReadWord(BreakAt()) == VM_WORD_BREAKPOINT; }
    // Runs the program and gives its result.
    double Run()
    {
        SValue result = SValue_Real(0);
        VM_ExecCode("bp", nullptr, nullptr, code, &result, nullptr, nullptr);
        double value = result.val;
        SValue_Free(&result);
        return value;
    }

    VMBuffer* code = nullptr;
};
