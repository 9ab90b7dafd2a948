// A working stand-in of a service the machine-bound map saves need, weak
// until its own module defines it for good: the machine identity of the
// platform layer.
#include "builtins/Function_DS_Builtins.h"
#include "builtins/Function_Data_Structures.h"

#include <cstdio>

#include "base/MemoryManager.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void ZuzoM_GetMachineId(char** text)
{
    char id[1025] = {};
    if (FILE* f = std::fopen("/etc/machine-id", "rb")) {
        size_t n = std::fread(id, 1, sizeof id - 1, f);
        std::fclose(f);
        id[n] = 0;
        // The file holds one line: the identifier and a line break.
        while (n > 0 && (id[n - 1] == '\n' || id[n - 1] == '\r' || id[n - 1] == ' ')) id[--n] = 0;
    }
    if (*text) MemoryManager_Free(*text);
    *text = MemStrDup(id[0] ? id : "NOT SUPPORTED");
}
