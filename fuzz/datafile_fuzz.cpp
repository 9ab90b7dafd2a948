// Feeds mutated data files to the loader: the container check, the
// pre-scan (general chunk, byte-code table, strings, variable references),
// the chunk dispatcher (options, function references, texture pages and
// textures) and the debug-information file reader. Any read outside the
// bytes is an AddressSanitizer report; a failed check only ends "start-up".
#include "FuzzQuiet.h"
#include "base/MemoryManager.h"
#include "runner/Runner_Load.h"
#include "script/Code_Function.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_SilenceConsoles();
    g_RunnerLoadFailReport = [](const char*) {};
    // A built-in for the seeds' function references to resolve to.
    Code_Function_Register("fw_test_fn", nullptr, 1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* copy = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
    if (size) std::memcpy(copy, data, size);
    if (Runner_UseData(copy, size)) {
        Runner_PreScan(g_DataFile.data, g_DataFile.size);
        LoadGameData();
    }
    Runner_FreeGameData();

    uint8_t* debug = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
    if (size) std::memcpy(debug, data, size);
    Runner_LoadDebugFile(debug, size);
    Runner_FreeGameData();
    return 0;
}
