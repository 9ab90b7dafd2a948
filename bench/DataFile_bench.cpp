// Loading a large data file against reading its bytes. The file (about
// 50 MB, written once by the data-file writer) holds many code entries whose
// byte code refers to variables and functions, and many strings; no images.
// "Read" is the whole-file read alone; "Load" is the read plus everything the
// loader does with the bytes before the first room: the container check, the
// pre-scan (general chunk, code table, string table, variable references)
// and the chunk dispatch (options, function references).
#include "DataFileWriter.h"
#include "app/App_Startup.h"
#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "runner/files/Runner_Load.h"
#include "script/Code_Function.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include <unistd.h>

namespace {

constexpr int kCodeEntries = 60000;
constexpr int kWordsPerEntry = 200;   // 800 bytes of byte code each
constexpr int kStrings = 100000;
constexpr int kVariables = 20000;
constexpr int kFunctions = 2000;

class NullConsole : public tagIConsole {
public:
    void Output(const char*, ...) override {}
};
NullConsole s_Quiet;

// Writes the file once per process and returns its path.
const std::string& BigFile()
{
    static std::string path;
    if (!path.empty()) return path;
    fwpack::Game g;
    // No room: the loader checks that every entry of the room order names one.
    for (int i = 0; i < kStrings; ++i) g.strings.push_back("string constant number " + std::to_string(i));
    g.variables.resize(kVariables);
    g.functions.resize(kFunctions);
    for (int v = 0; v < kVariables; ++v) g.variables[v].name = "variable_" + std::to_string(v);
    for (int f = 0; f < kFunctions; ++f) g.functions[f].name = "function_" + std::to_string(f);
    for (int e = 0; e < kCodeEntries; ++e) {
        fwpack::CodeEntry entry;
        entry.name = "fwl_Script_entry_" + std::to_string(e);
        entry.words.assign(kWordsPerEntry, 0x0C000000);
        // Four variable references and two calls per entry; each name's
        // references run through many entries.
        for (int k = 0; k < 4; ++k) {
            uint32_t at = 8 * (uint32_t)k;
            entry.words[at / 4] = 0x41250000;
            entry.words[at / 4 + 1] = 0xA0000000;
            g.variables[(e * 4 + k) % kVariables].refs.push_back({(uint32_t)e, at});
        }
        for (int k = 0; k < 2; ++k) {
            uint32_t at = 64 + 8 * (uint32_t)k;
            entry.words[at / 4] = 0xDA020000;
            g.functions[(e * 2 + k) % kFunctions].refs.push_back({(uint32_t)e, at});
        }
        g.code.push_back(std::move(entry));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(g, &bytes, &error)) {
        std::fprintf(stderr, "DataFile_bench: %s\n", error.c_str());
        std::abort();
    }
    char name[] = "/tmp/fw_bench_dataXXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
    if (!fwpack::WriteFile(path, bytes, &error)) std::abort();
    std::atexit([] { std::remove(path.c_str()); });
    return path;
}

void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    g_Headless = true;
    g_DebugConsole = &s_Quiet;
    g_RunnerLoadFailReport_TestSeam = [](const char* message) {
        std::fprintf(stderr, "%s\n", message);
        std::abort();
    };
    // The loader's chunk readers, as start-up installs them.
    App_InstallHosts();
    for (int f = 0; f < kFunctions; ++f) {
        std::string name = "function_" + std::to_string(f);
        Code_Function_Register(name.c_str(), nullptr, 1, 0);
    }
    BigFile();
}

void BM_ReadFileBytes(benchmark::State& state)
{
    Setup();
    int size = 0;
    for (auto _ : state) {
        uint8_t* bytes = LoadSave_ReadWholeFile(BigFile().c_str(), &size);
        benchmark::DoNotOptimize(bytes);
        MemoryManager_Free(bytes);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}

void BM_LoadDataFile(benchmark::State& state)
{
    Setup();
    int size = 0;
    for (auto _ : state) {
        uint8_t* bytes = LoadSave_ReadWholeFile(BigFile().c_str(), &size);
        Runner_UseData(bytes, (size_t)size);
        Runner_PreScan(g_DataFile.data, g_DataFile.size);
        if (!LoadGameData()) std::abort();
        state.PauseTiming();
        Runner_FreeGameData();
        Runner_ReleaseRetiredData();
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}

// The loader's own work alone: the bytes are already in a buffer whose
// pages are mapped (a fresh copy of the file is put there outside the
// timing), so only the checks, tables and patches are measured.
void BM_ScanAndDispatch(benchmark::State& state)
{
    Setup();
    int size = 0;
    uint8_t* pristine = LoadSave_ReadWholeFile(BigFile().c_str(), &size);
    uint8_t* buffer = (uint8_t*)MemoryManager_AllocNoClear(size);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer, pristine, (size_t)size);
        state.ResumeTiming();
        Runner_UseData(buffer, (size_t)size);
        Runner_PreScan(g_DataFile.data, g_DataFile.size);
        if (!LoadGameData()) std::abort();
        state.PauseTiming();
        Runner_FreeGameData();
        state.ResumeTiming();
    }
    // The loader keeps the last buffer it was given until the next load.
    Runner_ReleaseRetiredData();
    MemoryManager_Free(pristine);
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanAndDispatch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
