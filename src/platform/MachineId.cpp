// The machine's identity from /etc/machine-id.
#include "platform/MachineId.h"

#include <cstdio>

#include "base/MemoryManager.h"

void Platform_GetMachineId(char** text)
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
